// The free run through the main window: passes, log entry, abort, requests made during a run,
// the memory reserve, and the target and attempts controls.
#include "app/MainWindow.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/MemoryFigures.h"
#include "log/LogTableModel.h"
#include "monitor/ScopeWidget.h"
#include "platform/Application.h"
#include "platform/Registry.h"
#include "settings/Settings.h"
#include "settings/Preferences.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "support/ProgramFixture.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QCheckBox>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace quellix;

namespace {

// Runs step each time the run lets the application process its messages, until step returns
// true or the run is over.
void duringRun(ProgramFixture *window, std::function<bool()> step)
{
    QMetaObject::invokeMethod(
        &window->program,
        [window, step] {
            if (window->freeRun().isRunning() && !step())
                duringRun(window, step);
        },
        Qt::QueuedConnection);
}

// Grid row 1 is the newest entry; a row may end before its last empty cells.
QStringList entry(ProgramFixture &window, int row = 1)
{
    QStringList cells = window.cleaningLog().model().grid().rows.value(row);
    while (cells.size() < LogTableModel::ColumnCount)
        cells.append(QString());
    return cells;
}

QByteArray logFile()
{
    return TestEnvironment::readFile(TestEnvironment::instance().programDir() + "tolvane.qzx");
}

// Read without touching the heap: it is asked after every block, and freed heap memory stays
// resident under the address sanitizer, which would be counted as memory the run kept.
qint64 residentBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    char *rest = nullptr;
    std::strtoll(text, &rest, 10); // the size; the resident pages follow
    return std::strtoll(rest, nullptr, 10) * sysconf(_SC_PAGESIZE);
}

// Default fixture: 256 MiB total (sample 257, 3 MiB per percent), 192 MiB available, no swap.
class FreeRunTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        window = createProgram();
        window->memory().SampleMemory();
    }

    std::unique_ptr<ProgramFixture> window;
};

TEST_F(FreeRunTest, RunRecordsItsEntryAndGivesTheWindowBack)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(1);
    ctl<QTimer>(*window, "tmrUsage")->stop();
    ctl<QTimer>(*window, "tmrCheckCPU")->stop();
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0);

    bool busyWhileRunning = false;
    duringRun(window.get(), [&] {
        busyWhileRunning = !ctl<QTabWidget>(*window, "pg_RAM")->isEnabled()
                           && ctl<QToolButton>(*window, "btn_Help")->isEnabled() && !ctl<QPushButton>(*window, "btnFreeRAM")->isEnabled()
                           && !ctl<QFrame>(*window, "pnlPass")->isHidden() && !ctl<QLabel>(*window, "pnlFreeing_RAM")->isHidden()
                           && !ctl<QTimer>(*window, "tmrUsage")->isActive() && !ctl<QTimer>(*window, "tmrCheckCPU")->isActive()
                           && !ctl<QTimer>(*window, "tmr_Process")->isActive();
        // Free memory grows by 8 MiB over the run.
        TestEnvironment::instance().writeMeminfo(262144, 204800, 0, 0);
        return true;
    });
    windowRun(*window, 5);

    EXPECT_TRUE(busyWhileRunning);
    const QStringList first = entry(*window);
    ASSERT_EQ(first.size(), LogTableModel::ColumnCount);
    EXPECT_FALSE(first[LogTableModel::DateTime].isEmpty());
    EXPECT_EQ(first[LogTableModel::FreeRam], "193 MiB");
    EXPECT_EQ(first[LogTableModel::UsedRam], "64 MiB");
    EXPECT_EQ(first[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(first[LogTableModel::RamCleared], "8 MiB");
    EXPECT_TRUE(logFile().contains("8 MiB"));

    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0), points + 1);
    EXPECT_EQ(ctl<QLabel>(*window, "lblPass")->text(), "Pass 1 of 1");
    EXPECT_EQ(ctl<QLabel>(*window, "lblWorking")->text(), "100%");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrWorking")->maximum(), 30);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrWorking")->value(), 30);
    EXPECT_TRUE(ctl<QTabWidget>(*window, "pg_RAM")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(*window, "btnFreeRAM")->isEnabled());
    EXPECT_TRUE(ctl<QFrame>(*window, "pnlPass")->isHidden());
    EXPECT_TRUE(ctl<QLabel>(*window, "pnlFreeing_RAM")->isHidden());
    EXPECT_TRUE(ctl<QTimer>(*window, "tmrUsage")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*window, "tmrCheckCPU")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*window, "tmr_Process")->isActive());
    EXPECT_FALSE(window->freeRun().isRunning());

    // Second run: processes switched off, free memory shrinks; the new entry goes on top.
    ctl<QCheckBox>(*window, "cbx_Process")->setChecked(false);
    duringRun(window.get(), [] {
        TestEnvironment::instance().writeMeminfo(262144, 153600, 0, 0);
        return true;
    });
    windowRun(*window, 5);
    EXPECT_EQ(entry(*window)[LogTableModel::FreeRam], "201 MiB");
    EXPECT_EQ(entry(*window)[LogTableModel::RamCleared], "0 MiB");
    EXPECT_EQ(entry(*window, 2)[LogTableModel::RamCleared], "8 MiB");
    EXPECT_EQ(window->cleaningLog().model().rowCount(), 2);
    EXPECT_FALSE(ctl<QTimer>(*window, "tmr_Process")->isActive());
    EXPECT_EQ(storedSetting("Processes"), 0u);
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(FreeRunTest, MakesAsManyPassesAsAttempts)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(3);
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(1);
    QStringList passes;
    duringRun(window.get(), [&] {
        if (passes.value(passes.size() - 1) != ctl<QLabel>(*window, "lblPass")->text())
            passes.append(ctl<QLabel>(*window, "lblPass")->text());
        return false;
    });
    windowRun(*window, 5);
    EXPECT_EQ(passes, (QStringList{"Pass 1 of 3", "Pass 2 of 3", "Pass 3 of 3"}));
    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(1), points + 3);
    EXPECT_EQ(ctl<QLabel>(*window, "lblWorking")->text(), "100%");
    EXPECT_EQ(window->cleaningLog().model().rowCount(), 1);
}

TEST_F(FreeRunTest, AbortStopsAfterTheCurrentPassAndStillRecords)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(3);
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(2);
    duringRun(window.get(), [&] {
        if (ctl<QLabel>(*window, "lblPass")->text() != "Pass 2 of 3")
            return false;
        window->freeRun().abort();
        return true;
    });
    windowRun(*window, 5);

    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(2), points + 2);
    EXPECT_EQ(ctl<QLabel>(*window, "lblPass")->text(), "Pass 2 of 3");
    // Pass 2 stopped after its first block, which was released again: 2 of 30 steps.
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrWorking")->value(), 2);
    EXPECT_EQ(ctl<QLabel>(*window, "lblWorking")->text(), "7%");
    EXPECT_EQ(entry(*window)[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(entry(*window)[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB"));
    EXPECT_TRUE(ctl<QTabWidget>(*window, "pg_RAM")->isEnabled());
}

TEST_F(FreeRunTest, ShowingTheWindowDuringARunChangesNothingUntilItEnds)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(2);
    QStringList passes;
    duringRun(window.get(), [&] {
        if (passes.value(passes.size() - 1) != ctl<QLabel>(*window, "lblPass")->text())
            passes.append(ctl<QLabel>(*window, "lblPass")->text());
        if (passes.size() == 1) {
            // Someone edits the store, then the window is shown and brought forward.
            settingsKey().writeDword("Attempts", 4);
            settingsKey().writeDword("Target RAM", 40);
            window->window().show();
            window->program.comeForward();
        }
        return false;
    });
    windowRun(*window, 5);

    EXPECT_EQ(passes, (QStringList{"Pass 1 of 2", "Pass 2 of 2"}));
    EXPECT_EQ(entry(*window)[LogTableModel::TargetRam], "15 MiB");
    // What the showing would have applied comes once the run is over.
    EXPECT_EQ(ctl<QSpinBox>(*window, "spnAtempts")->value(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctl<QSpinBox>(*window, "spnAtempts")->value(), 4);
    EXPECT_EQ(ctl<QSlider>(*window, "tbrTarget")->value(), 40);
}

TEST_F(FreeRunTest, AnEndSignalStopsTheRunWhichStillRecordsItsEntry)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(10);
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0);
    int calls = 0;
    duringRun(window.get(), [&] {
        // The third time the run handles messages it holds its first block.
        if (++calls == 3)
            ::raise(SIGTERM);
        return calls > 3;
    });
    windowRun(*window, 5);

    EXPECT_EQ(ctl<QLabel>(*window, "lblPass")->text(), "Pass 1 of 10");
    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0), points + 1) << "sampled once, after pass 1";
    EXPECT_EQ(entry(*window)[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB")) << "the entry was saved";
    EXPECT_TRUE(static_cast<Application *>(qApp)->terminateRequested());
    EXPECT_TRUE(ctl<QTabWidget>(*window, "pg_RAM")->isEnabled());
}

TEST_F(FreeRunTest, RequestDuringARunIsNotNested)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(1);
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0);
    bool stillRunningAfterRequest = false;
    duringRun(window.get(), [&] {
        windowRun(*window, 50);
        emit ctl<QPushButton>(*window, "btnFreeRAM")->clicked();
        stillRunningAfterRequest = window->freeRun().isRunning() && !ctl<QTabWidget>(*window, "pg_RAM")->isEnabled()
                                   && !ctl<QPushButton>(*window, "btnFreeRAM")->isEnabled() && !ctl<QFrame>(*window, "pnlPass")->isHidden();
        return true;
    });
    windowRun(*window, 5);

    EXPECT_TRUE(stillRunningAfterRequest);
    EXPECT_EQ(window->cleaningLog().model().rowCount(), 1);
    EXPECT_EQ(entry(*window)[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0), points + 1);
    EXPECT_TRUE(ctl<QTabWidget>(*window, "pg_RAM")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(*window, "btnFreeRAM")->isEnabled());
}

TEST_F(FreeRunTest, BelowTheReserveNothingIsObtained)
{
    // 32 MiB available and 16 MiB of free swap: under the 64 MiB reserve from the start.
    TestEnvironment::instance().writeMeminfo(262144, 32768, 65536, 16384);
    window->memory().SampleMemory();
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(2);
    const int points = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0);
    windowRun(*window, 5);

    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrWorking")->value(), 0);
    EXPECT_EQ(ctl<QLabel>(*window, "lblWorking")->text(), "0%");
    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0), points + 2);
    EXPECT_EQ(entry(*window)[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(entry(*window)[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB"));
    EXPECT_TRUE(ctl<QTabWidget>(*window, "pg_RAM")->isEnabled());
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(FreeRunTest, BlocksAreWrittenAndGiveTheirMemoryBack)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(1);
    windowRun(*window, 5); // whatever the first run allocates once is not counted
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    qint64 peak = before;
    duringRun(window.get(), [&] {
        peak = std::max(peak, residentBytes());
        return false;
    });
    windowRun(*window, 10); // 30 blocks of 1 MiB

    const qint64 mebibyte = 1 << 20;
    EXPECT_GE(peak - before, 20 * mebibyte) << "the blocks were never written";
    EXPECT_LE(std::abs(residentBytes() - before), 8 * mebibyte);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrWorking")->value(), 60);
}

TEST_F(FreeRunTest, TargetIsHeldWithinFiveToNinetyAndStoredOnMouseUp)
{
    struct Case {
        int set, shown;
        const char *caption;
    };
    for (const Case c : {Case{95, 90, "RAM to free: 90% (270 MiB)"}, Case{3, 5, "RAM to free: 5% (15 MiB)"},
                         Case{20, 20, "RAM to free: 20% (60 MiB)"}}) {
        ctl<QSlider>(*window, "tbrTarget")->setValue(c.set);
        EXPECT_EQ(ctl<QSlider>(*window, "tbrTarget")->value(), c.shown);
        EXPECT_EQ(ctl<QProgressBar>(*window, "pbrTargetRAM")->value(), c.shown);
        EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->baseOffset(), c.shown);
        EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), c.caption);
    }
    // Changes by the program are shown, not stored.
    ctl<QSlider>(*window, "tbrTarget")->setValue(95);
    EXPECT_EQ(storedSetting("Target RAM"), 20u);
    window->preferences().storeTargetRam();
    EXPECT_EQ(storedSetting("Target RAM"), 90u);

    // A real release over the track bar stores its final position.
    ctl<QSlider>(*window, "tbrTarget")->setValue(50);
    QTest::mouseClick(ctl<QSlider>(*window, "tbrTarget"), Qt::LeftButton, {}, QPoint(2, ctl<QSlider>(*window, "tbrTarget")->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_LT(ctl<QSlider>(*window, "tbrTarget")->value(), 50);
    EXPECT_EQ(storedSetting("Target RAM"), quint32(ctl<QSlider>(*window, "tbrTarget")->value()));
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

// Keys that move a track bar store its final position when they are let go, as a mouse
// release does; a held key stores once, at its release.
TEST_F(FreeRunTest, TrackBarsMovedWithTheKeyboardAreStoredOnKeyRelease)
{
    struct Case {
        const char *trackBar;
        const char *setting;
        Qt::Key key;
        int from, expected;
    } const cases[] = {
        {"tbrTarget", "Target RAM", Qt::Key_Right, 40, 41},
        {"tbrTarget", "Target RAM", Qt::Key_PageUp, 40, 42},
        {"tbrTarget", "Target RAM", Qt::Key_End, 40, 90},
        {"tbrTarget", "Target RAM", Qt::Key_Home, 40, 5},
        {"tbrAuto_Level", "Automatic Level", Qt::Key_Left, 30, 29},
        {"tbrAuto_Trigger_Level", "Automatic Trigger Level", Qt::Key_Down, 30, 29},
        {"tbrCPU_Threshold", "CPU Threshold", Qt::Key_PageDown, 60, 58},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trackBar);
        auto *trackBar = ctl<QSlider>(*window, c.trackBar);
        trackBar->setValue(c.from);
        QTest::keyClick(trackBar, c.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(trackBar->value(), c.expected);
        EXPECT_EQ(storedSetting(c.setting), quint32(c.expected));
    }
    // A key that does not move it stores nothing.
    auto *target = ctl<QSlider>(*window, "tbrTarget");
    target->setValue(30);
    QTest::keyClick(target, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(storedSetting("Target RAM"), 5u);
}

TEST_F(FreeRunTest, AttemptsAreStoredWithTheirWording)
{
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(1);
    EXPECT_EQ(ctl<QLabel>(*window, "lblttempts")->text(), "attempt to free target RAM.");
    EXPECT_EQ(storedSetting("Attempts"), 1u);
    ctl<QSpinBox>(*window, "spnAtempts")->setValue(10);
    EXPECT_EQ(ctl<QLabel>(*window, "lblttempts")->text(), "attempts to free target RAM.");
    EXPECT_EQ(storedSetting("Attempts"), 10u);
}

} // namespace
