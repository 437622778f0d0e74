// The window by keyboard alone: Tab leaves the tables as it leaves every control, Ctrl+Tab in
// a table still changes the tab; the tables' menus show the keyboard's item; Escape stops a
// run, which offers Abort once it has lasted and gives the keyboard back to "Free RAM"; Ctrl+Q
// ends the program as the tray's "Exit Quellix Pro" does.
#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "monitor/MemoryFigures.h"
#include "support/ProgramFixture.h"
#include "support/RunAndWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <functional>
#include <memory>

using namespace quellix;

namespace {

// The time of a timer of the window has come, without the test waiting for it.
void timeIsUp(QTimer *timer)
{
    ASSERT_TRUE(timer->isActive()) << timer->objectName().toStdString();
    QTimerEvent due(timer->timerId());
    QCoreApplication::sendEvent(timer, &due);
}

// Runs step each time the run lets the window handle its events, as long as the run works
// and step asks for more.
void duringRun(ProgramFixture *program, std::function<bool()> step)
{
    QMetaObject::invokeMethod(
        &program->program,
        [program, step] {
            if (program->freeRun().isRunning() && step())
                duringRun(program, step);
        },
        Qt::QueuedConnection);
}

// The window shown and active, as the user has it in front; a process table to walk through
// (every process of the fixture) and a log with an entry.
class WindowByKeyboard : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        for (int pid : {1, 2, 3})
            TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + QStringLiteral("/%1/status").arg(pid),
                "Name:\tbash\nVmHWM:\t 2000 kB\nVmRSS:\t 1000 kB\nVmSwap:\t 0 kB\n");
        program = createProgram();
        program->memory().sampleMemory();
        ctl<QSpinBox>(*program, "spnAtempts")->setValue(1);
        windowRun(*program, 5);
        window().show();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    MainWindow &window() { return program->window(); }
    QTabWidget *pages() { return ctl<QTabWidget>(*program, "pg_RAM"); }
    static QWidget *focused() { return QApplication::focusWidget(); }

    std::unique_ptr<ProgramFixture> program;
};

TEST_F(WindowByKeyboard, TabLeavesTheTablesAndCtrlTabInThemStillChangesTheTab)
{
    const struct {
        int page;
        const char *table;
    } tables[] = {{2, "grd_Process"}, {3, "grd_Log"}};
    const struct {
        const char *keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier}, {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        auto *table = ctl<QTableView>(*program, t.table);
        pages()->setCurrentIndex(t.page);
        ASSERT_GT(table->model()->rowCount(), 0);
        for (const auto &way : ways) {
            SCOPED_TRACE(way.keys);
            table->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(focused(), table);
            QTest::keyClick(table, way.key, way.modifiers);
            EXPECT_NE(focused(), table) << "the keyboard stayed in the table";
            EXPECT_EQ(pages()->currentIndex(), t.page);
        }
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages()->currentIndex(), t.page + 1);
    }
}

// Shift+F10 in a table opens its menu, as the Menu key does, with its first item the keyboard's,
// filled in the skin's highlight (#8A8A8A) unlike the other items; Down moves on from it.
TEST_F(WindowByKeyboard, TheTablesMenusFillTheKeyboardsItem)
{
    const struct {
        int page;
        const char *table, *menu;
    } menus[] = {{2, "grd_Process", "pop_Sort"}, {3, "grd_Log", "pop_Log"}};
    const QColor highlight(0x8A, 0x8A, 0x8A);
    for (const auto &m : menus) {
        SCOPED_TRACE(m.menu);
        pages()->setCurrentIndex(m.page);
        auto *table = ctl<QTableView>(*program, m.table);
        auto *menu = ctl<QMenu>(*program, m.menu);
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(menu->isVisible()) << "Shift+F10 opened no menu";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction *chosen = menu->activeAction();
        ASSERT_NE(chosen, nullptr) << "the menu opened with no item chosen";
        EXPECT_EQ(chosen, menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Down);
        EXPECT_NE(menu->activeAction(), chosen) << "Down did not move on";
        chosen = menu->activeAction();
        ASSERT_NE(chosen, nullptr);
        const QImage shot = menu->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        // A point inside each item, left of its text.
        const auto colourOf = [&](QAction *item) {
            const QRect place = menu->actionGeometry(item);
            return shot.pixelColor(int((place.left() + 4) * scale), int(place.center().y() * scale));
        };
        EXPECT_EQ(colourOf(chosen), highlight);
        for (QAction *other : menu->actions()) {
            if (other != chosen && !other->isSeparator()) {
                EXPECT_NE(colourOf(other), colourOf(chosen)) << other->text().toStdString();
            }
        }
        menu->hide();

        // A right click opens it at the pointer with nothing chosen yet.
        const QPoint at = table->viewport()->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table->viewport(), &click);
        EXPECT_TRUE(menu->isVisible()) << "a right click opened no menu";
        EXPECT_EQ(menu->activeAction(), nullptr);
        menu->hide();
    }
}

// Space on "Free RAM" starts a run of many passes; once it has lasted three seconds Abort shows,
// and Escape stops it in its first pass. The keyboard, moved off the disabled button meanwhile,
// is back on "Free RAM", so that Space starts the next run rather than opening the manual.
TEST_F(WindowByKeyboard, EscapeStopsARunAbortShowsOnceItLastsAndFreeRamHasTheKeyboardAfter)
{
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(10);
    auto *freeButton = ctl<QPushButton>(*program, "btnFreeRAM");
    auto *abort = ctl<QPushButton>(*program, "btn_Abort");
    auto *abortDelay = ctl<QTimer>(*program, "tmrShowAbort");
    int passes = 0;
    QObject::connect(&program->freeRun(), &FreeRun::passBegun, &window(), [&passes] { ++passes; });

    freeButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(freeButton, Qt::Key_Space);
    ASSERT_TRUE(program->freeRun().isRunning());
    bool hiddenAtFirst = false, shownWhenDue = false, keyboardMoved = false, stopped = false;
    duringRun(program.get(), [&] {
        hiddenAtFirst = abort->isHidden() && abortDelay->isActive() && abortDelay->interval() == 3000;
        keyboardMoved = focused() != freeButton;
        timeIsUp(abortDelay);
        shownWhenDue = abort->isVisible() && abort->isEnabled();
        QTest::keyClick(focused(), Qt::Key_Escape);
        stopped = true;
        return false;
    });
    waitForRunEnd(program->freeRun());

    EXPECT_TRUE(stopped);
    EXPECT_TRUE(hiddenAtFirst) << "Abort showed before the run had lasted";
    EXPECT_TRUE(shownWhenDue) << "Abort was not there to be pressed once the run had lasted";
    EXPECT_TRUE(keyboardMoved);
    EXPECT_EQ(passes, 1) << "Escape did not stop the run";
    EXPECT_TRUE(abort->isHidden());
    EXPECT_FALSE(abortDelay->isActive());
    EXPECT_EQ(focused(), freeButton);

    // Escape outside a run stops nothing and starts nothing.
    QTest::keyClick(freeButton, Qt::Key_Escape);
    EXPECT_FALSE(program->freeRun().isRunning());
    // The next Space starts the next run.
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(1);
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(program->freeRun().isRunning());
    waitForRunEnd(program->freeRun());
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

// A run started from the tray while the keyboard was on another tab's control: after the run
// the keyboard is on "Free RAM" of the Memory tab the run was shown on.
TEST_F(WindowByKeyboard, AfterARunShownFromTheTrayFreeRamHasTheKeyboard)
{
    pages()->setCurrentIndex(4);
    auto *attempts = ctl<QSpinBox>(*program, "spnAtempts");
    attempts->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), attempts);
    program->automatic().quickClean(10);
    waitForRunEnd(program->freeRun());
    EXPECT_EQ(pages()->currentIndex(), 0);
    EXPECT_EQ(focused(), ctl<QPushButton>(*program, "btnFreeRAM"));
}

// The keyboard that the user put on the help button stays there.
TEST_F(WindowByKeyboard, TheKeyboardTheRunDidNotMoveStaysWhereItWas)
{
    auto *help = ctl<QWidget>(*program, "btn_Help");
    help->setFocus(Qt::TabFocusReason);
    program->automatic().quickClean(10);
    waitForRunEnd(program->freeRun());
    EXPECT_EQ(focused(), help);
}

// Ctrl+Q ends the program as "Exit Quellix Pro" does, here without a tray; the program is
// asked to end once per test process, so idle and during a run are two tests.
class CtrlQ : public WindowByKeyboard {
protected:
    bool endAskedByCtrlQ()
    {
        auto *quit = window().findChild<QAction *>(QStringLiteral("actQuit"));
        EXPECT_NE(quit, nullptr);
        EXPECT_EQ(quit ? quit->shortcut() : QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        EXPECT_FALSE(Application::instance()->terminateRequested());
        QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier);
        return Application::instance()->terminateRequested();
    }
};

TEST_F(CtrlQ, EndsTheProgramAsTheTraysExitDoes)
{
    EXPECT_TRUE(endAskedByCtrlQ());
}

// As Exit does, Ctrl+Q lets a run complete and log its entry before the program ends.
TEST_F(CtrlQ, EndsTheProgramOnceARunHasCompletedAsTheTraysExitDoes)
{
    bool askedDuringRun = true;
    ctl<QPushButton>(*program, "btnFreeRAM")->click();
    ASSERT_TRUE(program->freeRun().isRunning());
    duringRun(program.get(), [&] {
        askedDuringRun = endAskedByCtrlQ();
        return false;
    });
    waitForRunEnd(program->freeRun());
    EXPECT_FALSE(askedDuringRun) << "the run was cut short";
    serveEventsUntil([] { return Application::instance()->terminateRequested(); });
}

} // namespace
