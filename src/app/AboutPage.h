#pragma once

class QGroupBox;
class QLabel;
class QWidget;

namespace quellix {

// The About tab: product picture, words about the program, the two web links, the caption
// with the version.
class AboutPage {
public:
    explicit AboutPage(QWidget *host);

    QGroupBox *aboutPanel() const { return pnlAbout; }
    void showVersionCaption();

private:
    QGroupBox *pnlAbout;
    QLabel *memAbout, *suiImagePanel1, *lblWebSite, *VrHyperLink2;
};

} // namespace quellix
