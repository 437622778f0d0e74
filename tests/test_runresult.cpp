// The result line of a run: in the window after a run from it, through the desktop's
// notification service after a run from the tray, and the caption a run shows while it goes.
// Fixture: 256 MiB of memory (3 MiB a percent); the kernel's counters are fixture files too.
#include "app/MainWindow.h"
#include "app/RunResultNotice.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "monitor/MemoryFigures.h"
#include "pages/MemoryPage.h"
#include "support/ProgramFixture.h"
#include "support/RecordedNotifications.h"
#include "support/RunAndWait.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>

#include <functional>

using namespace quellix;

namespace {

class RunResult : public QuellixTest {
protected:
    // The default fixture's memory with 20 MiB free, 64 MiB of swap and a file cache (what
    // `free` shows as buff/cache) of 100 MiB less what the kernel dropped.
    static void writeMeminfo(quint64 droppedMiB, quint64 swapUsedMiB)
    {
        TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/meminfo",
            "MemTotal: 262144 kB\nMemFree: 20480 kB\nMemAvailable: 196608 kB\nBuffers: 8192 kB\nCached: "
                + QByteArray::number((80 - droppedMiB) * 1024)
                + " kB\nSReclaimable: 12288 kB\nSwapTotal: 65536 kB\nSwapFree: "
                + QByteArray::number(65536 - swapUsedMiB * 1024) + " kB\n");
    }

    // While the next run works, the kernel drops file cache and swap in use grows.
    void kernelReclaimsDuringTheNextRun(quint64 cacheMiB, quint64 swapMiB)
    {
        writeMeminfo(0, 0);
        QObject::connect(
            &fixture->freeRun(), &FreeRun::runStarted, &fixture->program, [=] { writeMeminfo(cacheMiB, swapMiB); },
            Qt::SingleShotConnection);
    }

    // On a desktop with a tray, where runs from the tray put the window back there.
    void start()
    {
        fixture = createProgram();
        fixture->tray().setTrayPresence([] { return true; });
        ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(false);
    }

    void trigger(const char *item)
    {
        fixture->tray().menu()->findChild<QAction *>(QLatin1String(item))->trigger();
        waitForRunEnd(fixture->freeRun());
    }

    void clickFreeRam()
    {
        ctl<QPushButton>(*fixture, "btnFreeRAM")->click();
        waitForRunEnd(fixture->freeRun());
    }

    bool putAway() const { return !fixture->window().isVisible(); }

    QLabel *resultLabel() { return ctl<QLabel>(*fixture, "lblRunResult"); }
    QString lastCleared() { return fixture->cleaningLog().model().grid().rows.at(1).at(LogTableModel::RamCleared); }

    std::unique_ptr<ProgramFixture> fixture;
};

} // namespace

TEST_F(RunResult, AWindowRunShowsItsLineUntilTheNextRun)
{
    start();
    fixture->window().show();
    EXPECT_TRUE(resultLabel()->isHidden());
    kernelReclaimsDuringTheNextRun(40, 4);
    clickFreeRam();

    const QString line = resultLabel()->text();
    EXPECT_FALSE(resultLabel()->isHidden());
    EXPECT_TRUE(QRegularExpression("\\AAvailable memory \\+0 MiB \\(free \\+0 MiB\\): 40 MiB of file cache dropped, "
                                   "4 MiB of programs' memory moved to swap \\(\\d+\\.\\d s\\)\\z")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
    EXPECT_EQ(lastCleared(), "0 MiB");
    // Whole, on as many lines as the width needs, not cut short.
    EXPECT_TRUE(resultLabel()->wordWrap());
    EXPECT_GE(resultLabel()->height(), resultLabel()->heightForWidth(resultLabel()->width()));
    EXPECT_EQ(fixture->window().memoryPage().resultShown(), line);
    EXPECT_TRUE(RecordedNotifications::instance().received.isEmpty());

    bool hiddenDuringRun = false;
    QMetaObject::invokeMethod(
        qApp, [&] { hiddenDuringRun = resultLabel()->isHidden(); }, Qt::QueuedConnection);
    clickFreeRam();
    EXPECT_TRUE(hiddenDuringRun);
    EXPECT_TRUE(resultLabel()->text().contains(": no file cache dropped, nothing moved to swap ("))
        << line.toStdString();
    // The cleaning log keeps its own five columns: the account is not written into it.
    EXPECT_FALSE(TestEnvironment::readFile(fixture->cleaningLog().filePath()).contains("cache"));
}

TEST_F(RunResult, TrayRunsAreAnnouncedOnceTheWindowIsBackInTheTray)
{
    start();
    const struct {
        const char *what;
        std::function<void()> run;
        bool shownBefore, announced;
    } cases[] = {
        {"quick clean", [this] { trigger("N101"); }, false, true},
        {"named quick clean with the window shown", [this] { trigger("LightClean1"); }, true, true},
        {"automatic run from the tray", [this] { fixture->automatic().onTestButtonClicked(); }, false, true},
        {"automatic run with the window shown", [this] { fixture->automatic().onTestButtonClicked(); }, true, false},
        {"run from the window", [this] { clickFreeRam(); }, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.shownBefore ? fixture->window().showNormal() : fixture->window().hide();
        RecordedNotifications::instance().received.clear();
        bool putAwayWhenAnnounced = false;
        const auto watch = QObject::connect(&fixture->automatic(), &AutomaticFreeing::trayRunEnded, &fixture->program,
            [&] { putAwayWhenAnnounced = putAway(); });
        kernelReclaimsDuringTheNextRun(2, 0);
        c.run();
        waitForRunEnd(fixture->freeRun());
        QObject::disconnect(watch);
        const QString line = resultLabel()->text();
        ASSERT_TRUE(line.startsWith("Available memory +0 MiB (free +0 MiB): 2 MiB of file cache dropped"))
            << line.toStdString();
        if (c.announced) {
            // The summary says the result: "Quellix Pro: available memory ...", the rest is the body.
            EXPECT_EQ(RecordedNotifications::instance().received, QStringList{"Quellix Pro: a" + line.mid(1)});
            EXPECT_TRUE(putAwayWhenAnnounced);
        } else {
            EXPECT_TRUE(RecordedNotifications::instance().received.isEmpty());
        }
    }
}

TEST_F(RunResult, WithoutANotificationServiceTheRunStillEnds)
{
    start();
    RecordedNotifications::instance().serviceRuns = false;
    trigger("HeavyClean1");
    EXPECT_EQ(RecordedNotifications::instance().received.size(), 1);
    EXPECT_FALSE(fixture->freeRun().isRunning());
    EXPECT_TRUE(putAway());
    EXPECT_EQ(fixture->cleaningLog().model().grid().rows.at(1).at(LogTableModel::TargetRam), "240 MiB");
    EXPECT_TRUE(fixture->window().memoryPage().resultShown().startsWith("Available memory "));
}

// A run from the window that was put away during it tells its result as a tray run does; a
// silent automatic run with the window in the tray shows nothing at all.
TEST_F(RunResult, ARunWhoseWindowWasAwayIsAnnouncedASilentOneIsNot)
{
    start();
    const auto awayDuringTheNextRun = [this](const std::function<void()> &away) {
        QObject::connect(&fixture->freeRun(), &FreeRun::runStarted, &fixture->program, away, Qt::SingleShotConnection);
    };
    const auto silentAutomaticRun = [this] {
        ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(true);
        fixture->automatic().onTestButtonClicked();
        waitForRunEnd(fixture->freeRun());
        ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(false);
    };
    const struct {
        const char *what;
        std::function<void()> run;
        bool shownBefore, announced, shownAfter;
    } cases[] = {
        {"run from the window, put in the tray during it",
            [&] {
                awayDuringTheNextRun([this] { fixture->tray().hideToTray(); });
                clickFreeRam();
            },
            true, true, false},
        {"run from the window, minimised (so put in the tray) during it",
            [&] {
                awayDuringTheNextRun([this] { fixture->window().showMinimized(); });
                clickFreeRam();
            },
            true, true, false},
        {"run from the window, shown throughout", [this] { clickFreeRam(); }, true, false, true},
        {"silent automatic run with the window in the tray", silentAutomaticRun, false, false, false},
        {"silent automatic run with the window shown", silentAutomaticRun, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.shownBefore ? fixture->window().showNormal() : fixture->window().hide();
        RecordedNotifications::instance().received.clear();
        kernelReclaimsDuringTheNextRun(2, 0);
        c.run();
        const QString line = fixture->freeRun().resultLine();
        ASSERT_TRUE(line.startsWith("Available memory +0 MiB (free +0 MiB): 2 MiB")) << line.toStdString();
        EXPECT_EQ(RecordedNotifications::instance().received,
            c.announced ? QStringList{"Quellix Pro: a" + line.mid(1)} : QStringList());
        EXPECT_EQ(fixture->window().isVisible(), c.shownAfter);
    }
}

// The notification's summary is the line's head, which servers that show a few words keep;
// the body is the rest.
TEST(RunResultNotice, TheSummarySaysTheResult)
{
    const struct {
        const char *head, *line, *summary, *body;
    } cases[] = {
        {"Available memory +160 MiB (free +4.4 GiB)",
            "Available memory +160 MiB (free +4.4 GiB): 4.5 GiB of file cache dropped, nothing moved to swap (2.1 s); "
            "paced for other programs: waited 3.2 s",
            "Quellix Pro: available memory +160 MiB (free +4.4 GiB)",
            "4.5 GiB of file cache dropped, nothing moved to swap (2.1 s); paced for other programs: waited 3.2 s"},
        {"Available memory unknown", "Available memory unknown (0.3 s)", "Quellix Pro: available memory unknown",
            "(0.3 s)"},
        {"", "Something else", "Quellix Pro", "Something else"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto [summary, body] = runResultNotice(c.head, c.line);
        EXPECT_EQ(summary, c.summary);
        EXPECT_EQ(body, c.body);
    }
}

// The program's group gets a larger limit while a run works: the growth of free memory that
// follows is not the run's, and the log does not take it for memory cleared.
TEST_F(RunResult, ALimitRaisedDuringARunIsNoMemoryCleared)
{
    auto &environment = TestEnvironment::instance();
    const QString box = environment.sysRoot() + "/fs/cgroup/box";
    TestEnvironment::writeFile(environment.procRoot() + "/self/cgroup", "0::/box\n");
    TestEnvironment::writeFile(box + "/memory.max", QByteArray::number(128 << 20));
    TestEnvironment::writeFile(box + "/memory.current", QByteArray::number(100 << 20));
    start();
    fixture->memory().sampleMemory();
    QObject::connect(
        &fixture->freeRun(), &FreeRun::runStarted, &fixture->program,
        [=] { TestEnvironment::writeFile(box + "/memory.max", QByteArray::number(200 << 20)); },
        Qt::SingleShotConnection);

    testing::internal::CaptureStderr();
    clickFreeRam();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lastCleared(), "0 MiB");
    EXPECT_EQ(said,
        "Tolvane: RAM Cleared is logged as 0 MiB: the total memory or a memory limit changed during the run (from "
        "129 MiB to 201 MiB), so its change of free memory is not the run's doing\n");
    EXPECT_TRUE(resultLabel()->text().startsWith("Available memory unknown (a memory limit changed during the run)"))
        << resultLabel()->text().toStdString();
}

// While a run goes, the target panel's caption tells the run's own percentage and amount; the
// trackbar's caption comes back when it ends, and the stored target stays as it was.
TEST_F(RunResult, TheCaptionShowsTheRunsOwnTargetWhileItGoes)
{
    const struct {
        const char *what;
        std::function<void()> run;
        const char *duringRun;
    } cases[] = {
        {"quick clean 10",
            [this] {
                start();
                trigger("N101");
            },
            "RAM to free: 10% (30 MiB)"},
        {"Light Clean",
            [this] {
                start();
                trigger("LightClean1");
            },
            "RAM to free: 25% (75 MiB)"},
        {"visible command-line run at 5 %",
            [this] {
                fixture = createProgram({"/f:5", "/a:1", "/s:no"});
            },
            "RAM to free: 5% (15 MiB)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fixture.reset();
        QString captionDuringRun;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                for (QWidget *widget : QApplication::allWidgets())
                    if (widget->objectName() == "pnlFree")
                        captionDuringRun = static_cast<QGroupBox *>(widget)->title();
            },
            Qt::QueuedConnection);
        c.run();
        EXPECT_EQ(captionDuringRun, c.duringRun);
        EXPECT_EQ(ctl<QGroupBox>(*fixture, "pnlFree")->title(), "RAM to free: 20% (60 MiB)");
        EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 20);
        EXPECT_EQ(storedSetting("Target RAM"), 20u);
    }
}
