// The free run on its worker thread: the window goes on working while blocks are slow to
// come, Abort reaches the run within a block, an error on the worker releases every block,
// and the pacing by the kernel's pressure figures shows in the result line.
#include "app/Program.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"
#include "desktop/SingleInstance.h"
#include "freeing/BlockSupply.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "log/RunLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/MemoryReadings.h"
#include "monitor/UsageGraph.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "support/ProgramFixture.h"
#include "support/QuietRunParts.h"
#include "support/RunAndWait.h"
#include "support/RunSupplies.h"
#include "support/StallingMachine.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

class RunThread : public QuellixTest {
protected:
    // Every block takes `delay` to come; one pass.
    void start(std::chrono::milliseconds delay)
    {
        wrapSystemBlockSupply([delay](std::unique_ptr<BlockSupply> system) {
            return std::make_unique<SlowSupply>(std::move(system), delay);
        });
        fixture = createProgram();
        fixture->memory().sampleMemory();
        ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(1);
    }

    QStringList entry() { return fixture->cleaningLog().model().grid().rows.value(1); }

    std::unique_ptr<ProgramFixture> fixture;
};

TEST_F(RunThread, TheFiguresTrayAndSocketKeepWorkingDuringASlowRun)
{
    start(100ms);
    SingleInstance running(QStringLiteral("Tolvane"));
    ASSERT_FALSE(running.anotherCopyRunning());
    FreeRun &run = fixture->freeRun();

    // Samples taken while the run works, besides the one at the end of its pass.
    int samplesDuringRun = 0;
    QObject::connect(&fixture->memory(), &MemoryFigures::memorySampled, [&] { samplesDuringRun += run.isRunning(); });
    QObject::connect(&run, &FreeRun::passDone, [&] { --samplesDuringRun; });
    bool askedDuringRun = false;
    QObject::connect(&running, &SingleInstance::comeForwardRequested, [&] { askedDuringRun = run.isRunning(); });
    QString tooltipDuringRun;
    QObject::connect(&fixture->memory(), &MemoryFigures::memorySampled, [&] {
        if (run.isRunning())
            tooltipDuringRun = fixture->tray().icon()->toolTip();
    });
    // Once the run holds its first block: another copy asks from a thread of its own, and
    // free memory falls to 100 MiB.
    std::thread secondCopy;
    QObject::connect(&run, &FreeRun::progressMade, [&](qint64 position) {
        if (position != 1 || secondCopy.joinable())
            return;
        TestEnvironment::instance().writeMeminfo(262144, 99 * 1024, 0, 0);
        secondCopy = std::thread([] { SingleInstance(QStringLiteral("Tolvane")).askRunningCopyToComeForward(); });
    });

    const RunSummary summary = windowRun(*fixture, 10); // 30 blocks of 100 ms
    if (secondCopy.joinable())
        secondCopy.join();

    EXPECT_EQ(summary.target, "30 MiB");
    EXPECT_EQ(run.position(), 60);
    EXPECT_GE(samplesDuringRun, 2) << "the figures were sampled at their period while blocks were slow to come";
    EXPECT_EQ(tooltipDuringRun, "Quellix Pro: 100 MiB free");
    EXPECT_TRUE(askedDuringRun) << "the single-instance socket answered during the run";
    EXPECT_TRUE(entry().value(LogTableModel::RamCleared).endsWith(" MiB"));
}

TEST_F(RunThread, AbortReachesTheRunWithinOneBlock)
{
    start(100ms);
    FreeRun &run = fixture->freeRun();
    qint64 seenAtAbort = -1;
    QObject::connect(&run, &FreeRun::progressMade, [&](qint64 position) {
        if (position >= 3 && seenAtAbort < 0) {
            seenAtAbort = position;
            run.abort();
        }
    });
    windowRun(*fixture, 30); // 90 blocks

    ASSERT_GE(seenAtAbort, 3);
    // At most the block being obtained then was taken; whatever was taken was released.
    EXPECT_LE(run.position(), 2 * (seenAtAbort + 1));
    EXPECT_EQ(run.position() % 2, 0);
    EXPECT_EQ(entry().value(LogTableModel::TargetRam), "90 MiB");
    EXPECT_FALSE(entry().value(LogTableModel::RamCleared).isEmpty());
    EXPECT_FALSE(run.isRunning());
}

// A run may last minutes: the CPU figure and the graph's CPU trace go on while it works, as the
// memory figures do, and the automatic rule rests until it has ended.
TEST_F(RunThread, TheCpuFigureAndItsTraceStayLiveDuringARun)
{
    const QString stat = TestEnvironment::instance().procRoot() + "/stat";
    const auto writeStat = [&](const QByteArray &cpu0) {
        TestEnvironment::writeFile(stat, "cpu  900 0 900 100 0 0 0 0 0 0\n" + cpu0 + "intr 1\nctxt 2\n");
    };
    writeStat("cpu0 100 0 0 900 0 0 0 0 0 0\n");
    start(100ms);
    CpuLoad &cpu = fixture->cpu();
    cpu.sampleCpu();
    FreeRun &run = fixture->freeRun();
    // Once the run holds its first block the processor is 37 % busy.
    QObject::connect(&run, &FreeRun::progressMade, [&](qint64 position) {
        if (position == 1)
            writeStat("cpu0 137 0 0 963 0 0 0 0 0 0\n");
    });
    QStringList shownDuringRun;
    QObject::connect(&cpu, &CpuLoad::loadShown, [&] {
        if (run.isRunning())
            shownDuringRun.append(cpu.loadText());
    });
    QList<int> traceDuringRun;
    QObject::connect(&fixture->graph(), &UsageGraph::pointsAdded, [&] {
        if (run.isRunning())
            traceDuringRun.append(fixture->graph().history().point(2, 0));
    });
    int checksDuringRun = 0;
    QObject::connect(&cpu, &CpuLoad::cpuChecked, [&] { checksDuringRun += run.isRunning(); });

    windowRun(*fixture, 10); // 30 blocks of 100 ms

    // The next samples find the processor idle again.
    EXPECT_TRUE(shownDuringRun.contains("37%")) << shownDuringRun.join(' ').toStdString();
    EXPECT_TRUE(traceDuringRun.contains(37));
    EXPECT_EQ(checksDuringRun, 0) << "the automatic rule rests while a run works";
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmrCheckCPU")->isActive());
}

// "Exit Quellix Pro" during a run lets the run complete and log its entry, saying so in the
// tooltip; then the program ends.
TEST_F(RunThread, ExitDuringARunEndsTheProgramOnceTheRunHasCompleted)
{
    start(100ms);
    FreeRun &run = fixture->freeRun();
    auto *app = Application::instance();
    ASSERT_FALSE(app->terminateRequested());
    QString tooltipAfterExit;
    bool endRequestedDuringRun = false;
    QObject::connect(&run, &FreeRun::progressMade, [&](qint64 position) {
        if (position == 2)
            fixture->tray().menu()->findChild<QAction *>("erminate1")->trigger();
        if (position == 3)
            tooltipAfterExit = fixture->tray().icon()->toolTip();
        endRequestedDuringRun = endRequestedDuringRun || app->terminateRequested();
    });

    windowRun(*fixture, 10); // 30 blocks of 100 ms
    EXPECT_FALSE(endRequestedDuringRun);
    EXPECT_TRUE(tooltipAfterExit.endsWith(" free (exits when the run ends)")) << tooltipAfterExit.toStdString();
    EXPECT_EQ(run.position(), 60) << "the run completed";
    EXPECT_TRUE(entry().value(LogTableModel::RamCleared).endsWith(" MiB"));
    serveEventsUntil([app] { return app->terminateRequested(); });
}

// The free run's own models, over a supply that throws at its fourth block.
class WorkerFailure : public QuellixTest {
protected:
    struct ThrowingSupply : BlockSupply {
        std::vector<std::uintptr_t> &obtained, &released;
        ThrowingSupply(std::vector<std::uintptr_t> &obtainedBlocks, std::vector<std::uintptr_t> &releasedBlocks)
            : obtained(obtainedBlocks)
            , released(releasedBlocks)
        {
        }
        void *obtain(std::size_t) override
        {
            if (obtained.size() == 3)
                throw std::runtime_error("the system refused the block");
            obtained.push_back((obtained.size() + 1) * 4096);
            return reinterpret_cast<void *>(obtained.back());
        }
        void release(void *block, std::size_t) override { released.push_back(reinterpret_cast<std::uintptr_t>(block)); }
    };
};

TEST_F(WorkerFailure, ReleasesEveryBlockFirstObtainedFirstAndReachesTheCaller)
{
    writeDefaultSettings();
    Preferences preferences;
    ASSERT_TRUE(preferences.loadAtStart());
    FixedFigures figures;
    UnwrittenLog log;
    std::vector<std::uintptr_t> obtained, released;
    FreeRun run(preferences, figures, log, std::make_unique<ThrowingSupply>(obtained, released));
    bool finished = false;
    QObject::connect(&run, &FreeRun::runFinished, [&] { finished = true; });

    EXPECT_THROW(runAndWait(run, {10, 2, RunRequest::Origin::Window}), std::runtime_error);
    EXPECT_EQ(obtained, (std::vector<std::uintptr_t>{4096, 8192, 12288}));
    EXPECT_EQ(released, obtained);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(run.isRunning());
    // The worker is ready for the next run.
    obtained.clear();
    released.clear();
    EXPECT_THROW(runAndWait(run, {10, 1, RunRequest::Origin::Window}), std::runtime_error);
    EXPECT_EQ(released, obtained);
}

TEST_F(RunThread, ARunThatKeepsOthersWaitingEvenAtTheFloorGivesUpSoonAndSaysSo)
{
    start(5ms);
    // While it waits, the run tells the time waited so far, and the Memory tab shows it.
    const FreeRun &run = fixture->freeRun();
    const QLabel *waiting = ctl<QLabel>(*fixture, "lblWaiting");
    QStringList shown;
    qint64 waitedBefore = 0;
    bool waitedGrewOnly = true;
    QObject::connect(&run, &FreeRun::progressMade, [&] {
        waitedGrewOnly = waitedGrewOnly && run.waitedMicros() >= waitedBefore;
        waitedBefore = run.waitedMicros();
        if (!waiting->isHidden())
            shown << waiting->text();
    });
    const StallingMachine machine({0.5});
    const RunSummary summary = windowRun(*fixture, 30); // 90 blocks

    ASSERT_FALSE(shown.isEmpty());
    for (const QString &text : shown)
        EXPECT_TRUE(QRegularExpression("^waiting for other programs: \\d+ s$").match(text).hasMatch())
            << text.toStdString();
    EXPECT_TRUE(waitedGrewOnly);
    EXPECT_EQ(waitedBefore, summary.pacing.waitedMicros) << "the last progress came after the last wait";
    EXPECT_TRUE(waiting->isHidden()) << "once the run has ended";
    EXPECT_FALSE(run.waitingForOthers());
    EXPECT_TRUE(summary.pacing.paced);
    EXPECT_TRUE(summary.pacing.gaveUp);
    EXPECT_LT(summary.pacing.waitedMicros, 10'000'000) << "long before the cap of 30 s";
    EXPECT_LT(summary.pacing.blocksHeld, 90) << "it stopped taking blocks";
    EXPECT_EQ(fixture->freeRun().position(), 2 * summary.pacing.blocksHeld);
    EXPECT_EQ(fixture->freeRun().position() % 2, 0);
    EXPECT_TRUE(
        summary.resultLine.contains(QRegularExpression("; stopped early with \\d+ MiB held because other programs were "
                                                       "waiting for memory \\(waited \\d+\\.\\d s\\)$")))
        << summary.resultLine.toStdString();
    EXPECT_EQ(entry().value(LogTableModel::TargetRam), "90 MiB");
    EXPECT_TRUE(entry().value(LogTableModel::RamCleared).endsWith(" MiB")) << "what it freed is logged";
}

// The first pass holds all its blocks; the second is stopped early: the line names what the
// stopped pass held, not the most any pass held.
TEST_F(RunThread, AStoppedPassSaysWhatItHeldWhenItStopped)
{
    start(5ms);
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(2);
    // Still at first, so the run starts with pressure figures to pace by.
    auto machine = std::make_unique<StallingMachine>(StallingMachine::Shares{0, 0, false});
    bool stalling = false;
    QObject::connect(&fixture->freeRun(), &FreeRun::passDone, [&] {
        if (!std::exchange(stalling, true)) {
            machine.reset();
            machine = std::make_unique<StallingMachine>(StallingMachine::Shares{0.5});
        }
    });
    const RunSummary summary = windowRun(*fixture, 30); // 90 blocks a pass

    ASSERT_TRUE(summary.pacing.gaveUp);
    EXPECT_LT(summary.pacing.blocksHeld, 90);
    EXPECT_EQ(fixture->freeRun().position(), 2 * summary.pacing.blocksHeld);
    EXPECT_TRUE(summary.resultLine.contains(
        QStringLiteral("; stopped early with %1 MiB held because").arg(summary.pacing.blocksHeld)))
        << summary.resultLine.toStdString();
}

TEST_F(RunThread, ARunPacedForAWhileReachesItsTargetAndSaysItWaited)
{
    start(10ms);
    const StallingMachine machine({0.5, 0, true, 300ms});
    const RunSummary summary = windowRun(*fixture, 10); // 30 blocks

    EXPECT_TRUE(summary.pacing.paced);
    EXPECT_FALSE(summary.pacing.gaveUp);
    EXPECT_EQ(fixture->freeRun().position(), 60) << "every block was taken";
    EXPECT_TRUE(summary.resultLine.contains(QRegularExpression("; paced for other programs: waited \\d+\\.\\d s$")))
        << summary.resultLine.toStdString();
}

// Other programs wait for their disks and memory, but the run's memory is free: the kernel
// reclaims nothing, and the run goes at full speed.
TEST_F(RunThread, OthersWaitingWhileTheKernelReclaimsNothingDoNotPaceTheRun)
{
    start(5ms);
    const StallingMachine machine({0.5, 0.9, false});
    const RunSummary summary = windowRun(*fixture, 10);
    EXPECT_FALSE(summary.pacing.paced);
    EXPECT_EQ(summary.pacing.waitedMicros, 0);
    EXPECT_EQ(fixture->freeRun().position(), 60);
    EXPECT_FALSE(summary.resultLine.contains("paced")) << summary.resultLine.toStdString();
}

TEST_F(RunThread, WithoutPressureFiguresOrWhenAskedTheRunIsNotPaced)
{
    start(5ms);
    RunSummary summary = windowRun(*fixture, 10);
    EXPECT_FALSE(summary.pacing.paced);
    EXPECT_FALSE(summary.resultLine.contains("paced"));

    qputenv("QUELLIX_UNPACED", "1");
    const StallingMachine machine({0.5});
    summary = windowRun(*fixture, 10);
    qunsetenv("QUELLIX_UNPACED");
    EXPECT_FALSE(summary.pacing.paced);
    EXPECT_EQ(summary.pacing.waitedMicros, 0);
    EXPECT_EQ(fixture->freeRun().position(), 60);
}

} // namespace
