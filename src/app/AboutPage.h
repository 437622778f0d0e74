#pragma once

#include <QObject>

class QGroupBox;
class QLabel;
class QWidget;

namespace quellix {

// The About tab: product picture, words about the program, the two web links, the caption
// with the version.
class AboutPage : public QObject {
    Q_OBJECT

public:
    explicit AboutPage(QWidget *host);

    static const char *makerAddress;
    static const char *productAddress;

    QGroupBox *aboutPanel() const { return pnlAbout; }
    void showVersionCaption();

    void lblWebSiteClick();
    void VrHyperLink2Click();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    QGroupBox *pnlAbout;
    QLabel *memAbout, *suiImagePanel1, *lblWebSite, *VrHyperLink2;
};

} // namespace quellix
