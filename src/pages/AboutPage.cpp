/*
 * Builds the About tab and opens its links on the desktop. The picture and both links are plain
 * labels, so one event filter turns left clicks and Enter into link actions, and also loads the
 * picture when its label is first shown. Each action asks for its address, which is the one set at
 * build time or, if that is empty, a section of the local manual. The picture leads to the same
 * address as the maker link.
 */
#include "pages/AboutPage.h"

#include "desktop/DesktopOpen.h"
#include "desktop/HandlerEdge.h"
#include "look/Controls.h"
#include "look/PageLayout.h"
#include "look/ProductArt.h"
#include "look/SkinStyleSheets.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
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
    aboutGroup = panel(
        this, "pnlAbout", QStringLiteral("About Quellix Pro (version %1)").arg(QStringLiteral(QUELLIX_FILE_VERSION)));
    aboutText = label(aboutGroup, "memAbout",
        QStringLiteral("Quellix Pro is free to use, and you may pass it on to others as long as "
                       "it stays unchanged and nobody is charged for it.\n\n"
                       "It comes with no warranty: it asks the system for memory it can spare "
                       "and gives it back at once, but how much is freed depends on what your "
                       "programs hold.\n\n"
                       "Visit Corvalen's web sites for updates, news of the program and answers "
                       "to common questions."));
    aboutText->setWordWrap(true);
    aboutText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The product picture in a frame with curved corners and a two-pixel pen.
    auto *artFrame = named<QFrame>(aboutGroup, "shp1");
    artFrame->setStyleSheet(productFrameLook());
    // The picture is drawn when the tab is first shown, not at every start.
    artLabel = named<QLabel>(artFrame, "suiImagePanel1");
    // The fixed size reserves the picture's room while the label is still empty, so the layout
    // does not move when the picture arrives.
    artLabel->setFixedSize(241, 73);
    artLabel->setCursor(Qt::PointingHandCursor);
    auto *frame = new QVBoxLayout(artFrame);
    frame->setContentsMargins(6, 6, 6, 6);
    frame->addWidget(artLabel);

    makerLink = link(aboutGroup, "lblWebSite", QStringLiteral("Corvalen's Website"),
        QStringLiteral("Open a web browser showing Corvalen's website."));
    productLink = link(aboutGroup, "VrHyperLink2", QStringLiteral("Quellix Pro Website"),
        QStringLiteral("Open a web browser showing the Quellix Lite website."));
    for (QLabel *link : {makerLink, productLink}) {
        // Makes Qt repaint the label as the pointer enters or leaves it, which hover rules in a
        // style sheet depend on.
        link->setAttribute(Qt::WA_Hover);
        link->setStyleSheet(linkLook());
        link->setCursor(Qt::PointingHandCursor);
        // Reached with Tab, opened with Enter, as a link of a web page is.
        link->setFocusPolicy(Qt::StrongFocus);
        // Gives assistive tools the hint that others see as a tooltip.
        link->setAccessibleDescription(link->toolTip());
    }
    // The filter compares these pointers, so a further clickable label needs both an entry here
    // and a branch there.
    for (QLabel *clickable : {artLabel, makerLink, productLink})
        clickable->installEventFilter(this);

    auto *layout = new QGridLayout(aboutGroup);
    layout->addWidget(artFrame, 0, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(aboutText, 1, 0, 1, 2);
    layout->addWidget(makerLink, 2, 0, Qt::AlignLeft);
    layout->addWidget(productLink, 2, 1, Qt::AlignRight);
    // The text row takes all spare height, which keeps the picture at the top and the links at the
    // bottom.
    layout->setRowStretch(1, 1);
    layOutPage(this, "tab_About", {aboutGroup});
}

bool AboutPage::eventFilter(QObject *watched, QEvent *event)
{
    // The empty pixmap serves as the "not loaded yet" mark: once the picture is set, later Show
    // events skip this.
    if (watched == artLabel && event->type() == QEvent::Show && artLabel->pixmap().isNull())
        artLabel->setPixmap(productPicture());
    // Key_Return is the main key and Key_Enter the one on the keypad; both open a link.
    const bool enter = event->type() == QEvent::KeyPress
        && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
            || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
    // Acts on the release of the left button; other buttons do nothing here.
    if (enter
        || (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)) {
        if (watched == makerLink || watched == artLabel)
            reportingErrors([this] { onMakerLinkClicked(); })();
        else if (watched == productLink)
            reportingErrors([this] { onProductLinkClicked(); })();
    }
    // The event is passed on even after a link was opened, so the label still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// Takes the configured address as it stands if it has at least one character; otherwise section
// becomes the fragment of the manual's file address.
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
