/*
 * Builds the About tab's widgets in the constructor, under the host it is given, and lays them out
 * in a grid. The widgets stay in members, so the version can be put into the box's title by a
 * separate call after construction.
 */
#include "app/AboutPage.h"

#include "common/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace quellix {

AboutPage::AboutPage(QWidget *host)
{
    using namespace controls;
    // Comes first, as the other widgets and the grid take it as their parent.
    pnlAbout = panel(host, "pnlAbout", QString());
    memAbout = label(pnlAbout, "memAbout",
                     QStringLiteral("Quellix Pro is free to use and to pass on unchanged. "
                                    "Visit Corvalen's web sites for updates and news of the program."));
    memAbout->setWordWrap(true);
    suiImagePanel1 = label(pnlAbout, "suiImagePanel1", QStringLiteral("Quellix Pro"));
    suiImagePanel1->setFixedSize(241, 73);
    suiImagePanel1->setAlignment(Qt::AlignCenter);
    suiImagePanel1->setCursor(Qt::PointingHandCursor);
    // The links open their sites once the shell commands exist; until then they only show.
    const QString linkStyle = QStringLiteral("font-family: 'Times New Roman'; font-size: 19px;"
                                             " text-decoration: underline; color: #C0C0C0;");
    lblWebSite = label(pnlAbout, "lblWebSite", QStringLiteral("Corvalen's Website"),
                       QStringLiteral("Open a web browser showing Corvalen's website."));
    VrHyperLink2 = label(pnlAbout, "VrHyperLink2", QStringLiteral("Quellix Pro Website"),
                         QStringLiteral("Open a web browser showing the Quellix Lite website."));
    for (QLabel *link : {lblWebSite, VrHyperLink2}) {
        link->setStyleSheet(linkStyle);
        link->setCursor(Qt::PointingHandCursor);
    }
    // Given its parent here, the grid becomes the panel's own layout and is deleted with it.
    auto *layout = new QGridLayout(pnlAbout);
    layout->addWidget(suiImagePanel1, 0, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(memAbout, 1, 0, 1, 2);
    layout->addWidget(lblWebSite, 2, 0, Qt::AlignLeft);
    layout->addWidget(VrHyperLink2, 2, 1, Qt::AlignRight);
    // Only the row of words stretches, so spare height goes there and the links stay at the
    // bottom.
    layout->setRowStretch(1, 1);
}

void AboutPage::showVersionCaption()
{
    // QUELLIX_FILE_VERSION has to expand to a string literal, or QStringLiteral does not compile.
    pnlAbout->setTitle(QStringLiteral("About Quellix Pro (version %1)").arg(QStringLiteral(QUELLIX_FILE_VERSION)));
}

} // namespace quellix
