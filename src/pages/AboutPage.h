#pragma once

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QWidget;

namespace quellix {

// The About tab: product picture, words about the program, the two web links, the caption
// with the version.
class AboutPage : public QWidget {
    Q_OBJECT

public:
    // manualFile: the manual, whose sections the links open unless the build names addresses
    // of its own.
    explicit AboutPage(const QString &manualFile);

    void onMakerLinkClicked();
    void onProductLinkClicked();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // What each link opens.
    QString linkAddress(const char *configured, const char *section) const;
    QString makerAddress() const;
    QString productAddress() const;

    const QString manual;
    QGroupBox *aboutGroup;
    QLabel *aboutText, *artLabel, *makerLink, *productLink;
};

} // namespace quellix
