#include "pages/AboutPage.h"

#include "look/ProductArt.h"
#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "look/PageLayout.h"
#include "look/SkinStyleSheets.h"
#include "desktop/DesktopOpen.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace quellix {

// Set by the build (QUELLIX_MAKER_URL, QUELLIX_PRODUCT_URL); empty, a link opens its section of
// the manual, so that no address outside the user's machine is opened unless a packager says so.
#ifndef QUELLIX_MAKER_URL
#define QUELLIX_MAKER_URL ""
#endif
#ifndef QUELLIX_PRODUCT_URL
#define QUELLIX_PRODUCT_URL ""
#endif

AboutPage::AboutPage(const QString &manualFile)
    : manual(manualFile)
{
    using namespace controls;
    pnlAbout = panel(this, "pnlAbout",
                     QStringLiteral("About Quellix Pro (version %1)").arg(QStringLiteral(QUELLIX_FILE_VERSION)));
    memAbout = label(pnlAbout, "memAbout",
                     QStringLiteral("Quellix Pro is free to use, and you may pass it on to others as long as "
                                    "it stays unchanged and nobody is charged for it.\n\n"
                                    "It comes with no warranty: it asks the system for memory it can spare "
                                    "and gives it back at once, but how much is freed depends on what your "
                                    "programs hold.\n\n"
                                    "Visit Corvalen's web sites for updates, news of the program and answers "
                                    "to common questions."));
    memAbout->setWordWrap(true);
    memAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The product picture in a frame with curved corners and a two-pixel pen.
    auto *shp1 = named<QFrame>(pnlAbout, "shp1");
    shp1->setStyleSheet(productFrameLook());
    // The picture is drawn when the tab is first shown, not at every start.
    suiImagePanel1 = named<QLabel>(shp1, "suiImagePanel1");
    suiImagePanel1->setFixedSize(241, 73);
    suiImagePanel1->setCursor(Qt::PointingHandCursor);
    auto *frame = new QVBoxLayout(shp1);
    frame->setContentsMargins(6, 6, 6, 6);
    frame->addWidget(suiImagePanel1);

    lblWebSite = label(pnlAbout, "lblWebSite", QStringLiteral("Corvalen's Website"),
                       QStringLiteral("Open a web browser showing Corvalen's website."));
    VrHyperLink2 = label(pnlAbout, "VrHyperLink2", QStringLiteral("Quellix Pro Website"),
                         QStringLiteral("Open a web browser showing the Quellix Lite website."));
    for (QLabel *link : {lblWebSite, VrHyperLink2}) {
        link->setAttribute(Qt::WA_Hover);
        link->setStyleSheet(linkLook());
        link->setCursor(Qt::PointingHandCursor);
        // Reached with Tab, opened with Enter, as a link of a web page is.
        link->setFocusPolicy(Qt::StrongFocus);
        link->setAccessibleDescription(link->toolTip());
    }
    for (QLabel *clickable : {suiImagePanel1, lblWebSite, VrHyperLink2})
        clickable->installEventFilter(this);

    auto *layout = new QGridLayout(pnlAbout);
    layout->addWidget(shp1, 0, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(memAbout, 1, 0, 1, 2);
    layout->addWidget(lblWebSite, 2, 0, Qt::AlignLeft);
    layout->addWidget(VrHyperLink2, 2, 1, Qt::AlignRight);
    layout->setRowStretch(1, 1);
    layOutPage(this, "tab_About", {pnlAbout});
}

bool AboutPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == suiImagePanel1 && event->type() == QEvent::Show && suiImagePanel1->pixmap().isNull())
        suiImagePanel1->setPixmap(productPicture());
    const bool enter = event->type() == QEvent::KeyPress
                       && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                           || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
    if (enter
        || (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)) {
        if (watched == lblWebSite || watched == suiImagePanel1)
            atEdge([this] { onMakerLinkClicked(); })();
        else if (watched == VrHyperLink2)
            atEdge([this] { onProductLinkClicked(); })();
    }
    return QWidget::eventFilter(watched, event);
}

QString AboutPage::linkAddress(const char *configured, const char *section) const
{
    if (*configured)
        return QString::fromUtf8(configured);
    QUrl address = QUrl::fromLocalFile(manual);
    address.setFragment(QString::fromLatin1(section));
    return address.toString(QUrl::FullyEncoded);
}

QString AboutPage::makerAddress() const
{
    return linkAddress(QUELLIX_MAKER_URL, "maker");
}

QString AboutPage::productAddress() const
{
    return linkAddress(QUELLIX_PRODUCT_URL, "product");
}

void AboutPage::onMakerLinkClicked()
{
    openOnDesktop(makerAddress(), window());
}

void AboutPage::onProductLinkClicked()
{
    openOnDesktop(productAddress(), window());
}

} // namespace quellix
