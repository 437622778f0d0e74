// Nothing is ever cut off: every named control lies wholly inside its parent and the window,
// with the designed fonts and with whatever stands in for them. CTest runs these at scale 1
// and again at scale 2, as on a HiDPI screen.
#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "look/DesignedFonts.h"
#include "look/ProductArt.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace quellix;

namespace {

class WindowGeometry : public QuellixTest {
protected:
    // Shows every tab in turn, with the controls that appear only at times shown too, and
    // checks each named control against its parent and the window.
    int expectNothingCut(const std::function<void(ProgramFixture &)> &prepare = {})
    {
        auto fixture = createProgram();
        if (prepare)
            prepare(*fixture);
        fixture->window().show();
        fixture->automatic().toggleTestButton();
        ctl<QLabel>(*fixture, "pnlFreeing_RAM")->show();
        auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            const QRect inWindow = fixture->window().rect();
            for (QWidget *control : pages->widget(page)->findChildren<QWidget *>()) {
                const QString name = control->objectName();
                if (name.isEmpty() || name.startsWith("qt_") || qobject_cast<QMenu *>(control)
                    || !control->isVisibleTo(&fixture->window()))
                    continue;
                SCOPED_TRACE(name.toStdString());
                EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
                    << "cut by its parent " << control->parentWidget()->objectName().toStdString();
                EXPECT_TRUE(inWindow.contains(QRect(control->mapTo(&fixture->window(), QPoint()), control->size())))
                    << "cut by the window";
            }
        }
        EXPECT_EQ(fixture->window().minimumHeight(), fixture->window().maximumHeight());
        EXPECT_GE(fixture->window().minimumWidth(), 603);
        return fixture->window().height();
    }
};

TEST_F(WindowGeometry, WithTheDesignedFonts)
{
    loadDesignedFonts();
    if (!QFontDatabase::families().contains("Tahoma"))
        GTEST_SKIP() << "fonts-wine is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(expectNothingCut(), 408) << "the designed height";
    EXPECT_EQ(QFontInfo(QFont("Tahoma")).family(), "Tahoma");
}

TEST_F(WindowGeometry, WithAFallbackFont)
{
    QFontDatabase::removeAllApplicationFonts();
    ASSERT_FALSE(QFontDatabase::families().contains("Tahoma")) << "this case is about Tahoma missing";
    EXPECT_GE(expectNothingCut(), 408);
}

TEST_F(WindowGeometry, AFontTallerThanDesignedMakesTheWindowTaller)
{
    const int height = expectNothingCut([](ProgramFixture &fixture) {
        fixture.window().setStyleSheet(fixture.window().styleSheet().replace("font-size: 8pt", "font-size: 13pt"));
        fixture.window().applySizeRule();
    });
    EXPECT_GT(height, 408);
}

// The tray menu as we draw it (XEmbed trays, and hosts that ask for it): every item wholly
// inside the menu, in a face that is sharp at the screen's scale. The designed face is a
// bitmap one, so a scaled screen gets the scalable face of the same metrics.
TEST_F(WindowGeometry, TheTrayMenuFitsItsItemsInASharpFace)
{
    loadDesignedFonts();
    auto fixture = createProgram();
    QMenu *menu = fixture->tray().menu();
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    const bool scaled = qApp->devicePixelRatio() != 1.0;
    if (QFontDatabase::families().contains("Tahoma")) {
        EXPECT_EQ(QFontInfo(menu->font()).family(), scaled ? "Tahoma" : "MS Sans Serif");
    }
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        const QRect item = menu->actionGeometry(action);
        EXPECT_TRUE(menu->rect().contains(item));
        EXPECT_GE(item.width(), menu->fontMetrics().horizontalAdvance(action->text()) + 34);
    }
}

// The program's icon is drawn for the size and pixel ratio asked, and a place that is not
// square gets it centred, never stretched.
TEST_F(WindowGeometry, TheIconIsDrawnForTheRatioAndNeverStretched)
{
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap sharp = programIcon().pixmap(QSize(22, 22), ratio);
    EXPECT_EQ(sharp.size(), QSize(22, 22) * ratio);
    EXPECT_EQ(sharp.devicePixelRatio(), ratio);

    QImage wide(QSize(44, 22) * ratio, QImage::Format_ARGB32);
    wide.setDevicePixelRatio(ratio);
    wide.fill(Qt::transparent);
    {
        QPainter painter(&wide);
        programIcon().paint(&painter, QRect(0, 0, 44, 22));
    }
    const auto columnHasInk = [&wide](int x) {
        for (int y = 0; y < wide.height(); ++y)
            if (qAlpha(wide.pixel(x, y)) != 0)
                return true;
        return false;
    };
    // The chip's 22 x 22 square sits in the middle: the outer quarters stay empty.
    EXPECT_FALSE(columnHasInk(int(5 * ratio)));
    EXPECT_FALSE(columnHasInk(int(38 * ratio)));
    EXPECT_TRUE(columnHasInk(int(22 * ratio)));
}

} // namespace
