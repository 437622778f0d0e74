// Nothing is ever cut off: every named control lies wholly inside its parent and the window,
// with the designed fonts and with whatever stands in for them.
#include "app/MainWindow.h"
#include "freeing/AutomaticFreeing.h"
#include "platform/DesignedFonts.h"
#include "support/TestEnvironment.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace quellix;

namespace {

class WindowGeometry : public QuellixTest {
protected:
    // Shows every tab in turn, with the controls that appear only at times shown too, and
    // checks each named control against its parent and the window.
    int expectNothingCut(const std::function<void(TfrmQLmain &)> &prepare = {})
    {
        auto window = createWindow();
        if (prepare)
            prepare(*window);
        window->show();
        window->automatic().toggleTestButton();
        ctl<QLabel>(*window, "pnlFreeing_RAM")->show();
        auto *pages = ctl<QTabWidget>(*window, "pg_RAM");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            const QRect inWindow = window->rect();
            for (QWidget *control : pages->widget(page)->findChildren<QWidget *>()) {
                const QString name = control->objectName();
                if (name.isEmpty() || name.startsWith("qt_") || qobject_cast<QMenu *>(control)
                    || !control->isVisibleTo(window.get()))
                    continue;
                SCOPED_TRACE(name.toStdString());
                EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
                    << "cut by its parent " << control->parentWidget()->objectName().toStdString();
                EXPECT_TRUE(inWindow.contains(QRect(control->mapTo(window.get(), QPoint()), control->size())))
                    << "cut by the window";
            }
        }
        EXPECT_EQ(window->minimumHeight(), window->maximumHeight());
        EXPECT_GE(window->minimumWidth(), 603);
        return window->height();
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
    const int height = expectNothingCut([](TfrmQLmain &window) {
        window.setStyleSheet(window.styleSheet().replace("font-size: 8pt", "font-size: 13pt"));
        window.applySizeRule();
    });
    EXPECT_GT(height, 408);
}

} // namespace
