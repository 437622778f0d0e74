// The main window over the models: the Memory and Monitor tabs show the figures, their hints
// and the traces; a run holds the window and gives it back; the track bars, boxes and spin
// boxes store what they edit.
#include "app/MainWindow.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/ScopeWidget.h"
#include "settings/Preferences.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "system/CpuSampler.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace quellix;

namespace {

QStringList &messages()
{
    return ScriptedDialogs::instance().messages;
}

// What a control shows: a label's text, a panel's title, a bar's value.
QString shown(ProgramFixture &program, const char *name)
{
    if (auto *label = qobject_cast<QLabel *>(ctl<QWidget>(program, name)))
        return label->text();
    if (auto *panel = qobject_cast<QGroupBox *>(ctl<QWidget>(program, name)))
        return panel->title();
    return QString::number(ctl<QProgressBar>(program, name)->value());
}

// Runs step each time the run lets the application process its events, until step returns
// true or the run is over.
void duringRun(ProgramFixture *program, std::function<bool()> step)
{
    QMetaObject::invokeMethod(
        &program->program,
        [program, step] {
            if (program->freeRun().isRunning() && !step())
                duringRun(program, step);
        },
        Qt::QueuedConnection);
}

class MemoryTabs : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        resetCpuSampler();
        // 2 GiB of memory, 1 GiB available, 512 MiB of swap with 128 MiB free.
        TestEnvironment::instance().writeMeminfo(2097152, 1048576, 524288, 131072);
    }
    void TearDown() override { resetCpuSampler(); }
};

// The caption at the start, the figures of each sample, and all of them again in the other
// units as soon as the units are switched.
TEST_F(MemoryTabs, ShowTheCaptionAtStartThenTheSampledFiguresInTheChosenUnits)
{
    auto program = createProgram();
    struct Moment {
        const char *what;
        std::function<void()> step;
        QList<std::pair<const char *, QString>> shows;
    } const moments[] = {
        {"at the start", [] {},
            {{"pnlTotal", "Total RAM:2048 MiB"}, {"lblTRAM", "Total RAM:2048 MiB"},
                {"pnlFree", "RAM to free: 20% (400 MiB)"}, {"lblUsedRAM", "0"}, {"pbrUsedRAM", "1"}}},
        {"sampled",
            [&] {
                TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/stat",
                    "cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 30 0 7 60 3 0 0 0 0 0\nintr 1\n");
                program->cpu().sampleCpu();
                program->memory().sampleTick();
            },
            {{"lblUsedRAM", "1024 MiB"}, {"lblFreeRAM", "1025 MiB"}, {"pbrFreeRAM", "50"}, {"pbrUsedRAM", "50"},
                {"lbl_Virtual_Memory_Total", "Total: 513 MiB"}, {"lbl_Page", "Used: 384 MiB"}, {"pbrVM", "75"},
                {"lbl_Used_CPU", "37%"}, {"pbrCPU", "37"}, {"pnlTotal", "Total RAM:2048 MiB"}}},
        {"in SI units", [&] { ctl<QRadioButton>(*program, "rb_SI")->setChecked(true); },
            {{"pnlTotal", "Total RAM:2147 MB"}, {"lblTRAM", "Total RAM:2147 MB"},
                {"pnlFree", "RAM to free: 20% (420 MB)"}, {"lblFreeRAM", "1074 MB"}, {"lblUsedRAM", "1073 MB"},
                {"lbl_Virtual_Memory_Total", "Total: 537 MB"}, {"lbl_Page", "Used: 403 MB"}, {"pbrVM", "75"}}},
        {"in IEC units again", [&] { ctl<QRadioButton>(*program, "rb_IEC")->setChecked(true); },
            {{"pnlTotal", "Total RAM:2048 MiB"}, {"lblTRAM", "Total RAM:2048 MiB"},
                {"pnlFree", "RAM to free: 20% (400 MiB)"}, {"lblFreeRAM", "1025 MiB"}, {"lbl_Page", "Used: 384 MiB"}}},
    };
    for (const Moment &moment : moments) {
        SCOPED_TRACE(moment.what);
        moment.step();
        for (const auto &[control, text] : moment.shows)
            EXPECT_EQ(shown(*program, control), text) << control;
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Each figure of the Memory tab says which kernel figure it shows, in the words of `free`; the
// designed hints stay in front.
TEST_F(MemoryTabs, EachFigureNamesItsKernelFigureInTheWordsOfFree)
{
    auto program = createProgram();
    const struct {
        const char *control;
        QStringList says;
    } cases[] = {
        {"pnlTotal", {"Total RAM: MemTotal in /proc/meminfo", "\"total\" on its Mem: line"}},
        {"lblUsedRAM", {"Displays how much RAM is currently is use.\n", "MemTotal minus MemAvailable", "\"used\""}},
        {"pbrUsedRAM", {"Displays how much RAM is currently is use.\n", "MemTotal minus MemAvailable", "\"used\""}},
        {"lblFreeRAM",
            {"Displays how RAM is currently free (not used).\n", "MemAvailable in /proc/meminfo", "\"available\""}},
        {"pbrFreeRAM",
            {"Displays how RAM is currently free (not used).\n", "MemAvailable in /proc/meminfo", "\"available\""}},
        {"lbl_Page", {"SwapTotal minus SwapFree", "\"used\" on its Swap: line", "Virtual Memory is swap"}},
        {"pbrVM", {"SwapTotal minus SwapFree", "\"used\" on its Swap: line"}},
        {"lbl_Virtual_Memory_Total", {"SwapTotal in /proc/meminfo", "\"total\" on its Swap: line"}},
        {"lbl_Used_CPU", {"Displays how much load your CPU(s) are taking in real time.\n", "/proc/stat"}},
        {"pbrCPU", {"Displays how much load your CPU(s) are taking in real time.\n", "/proc/stat"}},
    };
    for (const auto &c : cases) {
        const QString tip = ctl<QWidget>(*program, c.control)->toolTip();
        EXPECT_TRUE(tip.startsWith(c.says.first())) << c.control << ": " << tip.toStdString();
        for (const QString &words : c.says)
            EXPECT_TRUE(tip.contains(words)) << c.control << ": " << words.toStdString();
    }
}

// What a screen reader is told: the window as a window (so that it can be active) and its
// frame as a panel, the meters named with their figure and no value whose changes would be read
// out, the trackbars with their unit and the range their value is held in, links as links, the
// graph as a chart described in words.
TEST_F(MemoryTabs, ScreenReadersAreToldRolesNamesUnitsAndHeldRanges)
{
    auto program = createProgram();
    program->memory().sampleMemory();
    QWidget &window = program->window();
    const auto told = [&](const char *name) {
        QWidget *control = name ? ctl<QWidget>(*program, name) : &window;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        if (!face)
            throw std::runtime_error(std::string("nothing told of ") + (name ? name : "the window"));
        return face;
    };
    const struct {
        const char *control;
        QAccessible::Role role;
        const char *name; // none: whatever caption it lies under
        bool value;
    } cases[] = {
        {nullptr, QAccessible::Window, " Quellix Pro 2.2", false},
        {"skn_Form", QAccessible::Pane, "", false},
        {"pnlPass", QAccessible::Pane, nullptr, false},
        {"pbrUsedRAM", QAccessible::ProgressBar, "Memory now in use, 50 %", false},
        {"pbrFreeRAM", QAccessible::ProgressBar, "Memory currenty free, 50 %", false},
        {"pbrTargetRAM", QAccessible::ProgressBar, "Percentage of RAM to free, 20 %", false},
        {"pbrWorking", QAccessible::ProgressBar, "Attempting to free RAM", true},
        {"tbrTarget", QAccessible::Slider, "Targeted RAM to free, in percent", true},
        {"spnSec", QAccessible::SpinBox, "Update RAM statistics every, in seconds", true},
        {"lblWebSite", QAccessible::Link, "Corvalen's Website", false},
        {"VrHyperLink2", QAccessible::Link, "Quellix Pro Website", false},
        {"scpGraph", QAccessible::Chart, "RAM Usage Monitor", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control ? c.control : "window");
        QAccessibleInterface *face = told(c.control);
        EXPECT_EQ(face->role(), c.role);
        if (c.name) {
            EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.name);
        }
        EXPECT_EQ(face->valueInterface() != nullptr, c.value);
    }
    // The graph is described while it is on screen.
    window.show();
    ctl<QTabWidget>(*program, "pg_RAM")->setCurrentIndex(1);
    EXPECT_TRUE(told("scpGraph")->text(QAccessible::Description).endsWith("The white line marks the target, 20 %."))
        << told("scpGraph")->text(QAccessible::Description).toStdString();

    const struct {
        const char *control;
        int lowest, highest;
    } held[] = {{"tbrTarget", 5, 90}, {"tbrAuto_Level", 5, 75}, {"tbrAuto_Trigger_Level", 0, 75},
        {"tbrCPU_Threshold", 25, 100}};
    for (const auto &h : held) {
        SCOPED_TRACE(h.control);
        QAccessibleValueInterface *value = told(h.control)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->minimumValue().toInt(), h.lowest);
        EXPECT_EQ(value->maximumValue().toInt(), h.highest);
        // The designed control keeps its 0..100.
        EXPECT_EQ(ctl<QSlider>(*program, h.control)->minimum(), 0);
        EXPECT_EQ(ctl<QSlider>(*program, h.control)->maximum(), 100);
        // A reader's setting is held in the range too.
        value->setCurrentValue(h.highest + 5);
        EXPECT_EQ(value->currentValue().toInt(), h.highest);
    }
}

TEST_F(MemoryTabs, BarsKeepTheirValueForAPercentageOutsideTheRange)
{
    auto program = createProgram();
    program->memory().sampleTick();
    ASSERT_EQ(ctl<QProgressBar>(*program, "pbrFreeRAM")->value(), 50);
    ASSERT_EQ(ctl<QProgressBar>(*program, "pbrVM")->value(), 75);

    // Figures that cannot come from a sane system: more available than there is.
    TestEnvironment::instance().writeMeminfo(102400, 307200, 1024, 4096);
    program->memory().sampleTick();
    EXPECT_EQ(ctl<QLabel>(*program, "lblFreeRAM")->text(), "301 MiB");
    EXPECT_EQ(ctl<QProgressBar>(*program, "pbrFreeRAM")->value(), 50);
    EXPECT_EQ(ctl<QProgressBar>(*program, "pbrVM")->value(), 75);
    // Memory in use is never negative, in the label or in the log's entries that copy it.
    EXPECT_EQ(ctl<QLabel>(*program, "lblUsedRAM")->text(), "0 MiB");
    EXPECT_EQ(program->memory().memorySnapshot().usedRam, 0);
    EXPECT_EQ(ctl<QProgressBar>(*program, "pbrUsedRAM")->value(), 0);
}

// Ticking a box, or a code applied from the settings, stores the code at once; the traces follow
// with the next memory sample.
TEST_F(MemoryTabs, TracesFollowTheBoxesAtTheNextSample)
{
    auto program = createProgram();
    auto *scope = ctl<ScopeWidget>(*program, "scpGraph");
    program->memory().sampleMemory();
    ASSERT_TRUE(scope->isChannelVisible(0) && scope->isChannelVisible(1) && scope->isChannelVisible(2));

    ctl<QCheckBox>(*program, "chbCPU")->setChecked(false);
    EXPECT_EQ(storedSetting("Monitor View"), 4u);
    EXPECT_TRUE(scope->isChannelVisible(2)) << "hidden before the next sample";
    program->memory().sampleMemory();
    EXPECT_FALSE(scope->isChannelVisible(2));

    program->preferences().setMonitorView(5);
    EXPECT_TRUE(ctl<QCheckBox>(*program, "chbCPU")->isChecked());
    EXPECT_TRUE(scope->isChannelVisible(0));
    EXPECT_FALSE(scope->isChannelVisible(2));
    program->memory().sampleMemory();
    EXPECT_FALSE(scope->isChannelVisible(0));
    EXPECT_FALSE(scope->isChannelVisible(1));
    EXPECT_TRUE(scope->isChannelVisible(2));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryTabs, MonitorViewCodesTravelBothWays)
{
    auto program = createProgram();
    struct Row {
        bool used, free, cpu;
    };
    const Row table[] = {{false, false, false}, {true, true, true}, {false, true, true}, {true, false, true},
        {true, true, false}, {false, false, true}, {false, true, false}, {true, false, false}};
    for (qint32 code : {3, 0, 7, 1, 5, 2, 6, 4}) {
        program->preferences().setMonitorView(code);
        const Row &row = table[code];
        EXPECT_EQ(ctl<QCheckBox>(*program, "chbUsedRAM")->isChecked(), row.used) << code;
        EXPECT_EQ(ctl<QCheckBox>(*program, "chbFreeRAM")->isChecked(), row.free) << code;
        EXPECT_EQ(ctl<QCheckBox>(*program, "chbCPU")->isChecked(), row.cpu) << code;
        EXPECT_EQ(storedSetting("Monitor View"), quint32(code));
    }

    // Code 4 shows free and used; unticking "Used RAM" leaves free alone: code 6.
    ctl<QCheckBox>(*program, "chbUsedRAM")->setChecked(false);
    EXPECT_EQ(storedSetting("Monitor View"), 6u);
    // A hand-edited code that names no combination leaves the switches as they are.
    for (const qint32 code : {9, -1}) {
        settingsKey().writeDword("Monitor View", quint32(code));
        ASSERT_TRUE(program->preferences().reload());
        EXPECT_FALSE(ctl<QCheckBox>(*program, "chbUsedRAM")->isChecked());
        EXPECT_TRUE(ctl<QCheckBox>(*program, "chbFreeRAM")->isChecked());
        EXPECT_FALSE(ctl<QCheckBox>(*program, "chbCPU")->isChecked());
    }

    // The traces follow at the next sample; hidden ones keep collecting points.
    const int cpuPoints = ctl<ScopeWidget>(*program, "scpGraph")->pointCount(2);
    program->memory().sampleMemory();
    EXPECT_TRUE(ctl<ScopeWidget>(*program, "scpGraph")->isChannelVisible(0));
    EXPECT_FALSE(ctl<ScopeWidget>(*program, "scpGraph")->isChannelVisible(1));
    EXPECT_FALSE(ctl<ScopeWidget>(*program, "scpGraph")->isChannelVisible(2));
    EXPECT_EQ(ctl<ScopeWidget>(*program, "scpGraph")->pointCount(2), cpuPoints + 1);
    EXPECT_TRUE(messages().isEmpty());
}

// Default fixture: 256 MiB total (sample 257, 3 MiB per percent), 192 MiB available, no swap.
class RunInTheWindow : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        program = createProgram();
        program->memory().sampleMemory();
    }

    // Grid row 1 is the newest entry.
    QStringList entry() { return program->cleaningLog().model().grid().rows.value(1); }

    std::unique_ptr<ProgramFixture> program;
};

// A screen reader is told each pass and the result once, together, a moment after the run
// (a reader drops what comes amid the window's own burst of changes), as a notification; not
// while the window is hidden, nor after it is shown again.
TEST_F(RunInTheWindow, AScreenReaderIsToldThePassesAndTheResultOnceAMomentLater)
{
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(2);
    QWidget &window = program->window();
    window.show();
    const auto said = [&] {
        QStringList sentences;
        for (QWidget *notice : window.findChildren<QWidget *>(QStringLiteral("announcement")))
            if (notice->isVisible()) {
                EXPECT_EQ(QAccessible::queryAccessibleInterface(notice)->role(), QAccessible::Notification);
                EXPECT_EQ(notice->size(), QSize(0, 0)) << "never seen";
                sentences << notice->accessibleName();
            }
        return sentences;
    };
    const RunSummary summary = windowRun(*program, 5);
    EXPECT_TRUE(said().isEmpty()) << "told amid the run's own changes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said().isEmpty(); }, 5000));
    EXPECT_EQ(said(), QStringList{"Pass 1 of 2. Pass 2 of 2. " + summary.resultLine});

    windowRun(*program, 5);
    window.hide();
    window.show();
    EXPECT_FALSE(QTest::qWaitFor([&] { return !said().isEmpty(); }, 2500)) << said().join('|').toStdString();
}

// While a run works the window is busy: the tabs and the button rest, the progress shows over
// the target and the timers rest; a request made then starts nothing. Its end gives it all back.
TEST_F(RunInTheWindow, ARunHoldsTheWindowAndGivesItBack)
{
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(1);
    // The run's end starts the sampling timers again even where they were stopped before.
    ctl<QTimer>(*program, "tmrUsage")->stop();
    ctl<QTimer>(*program, "tmrCheckCPU")->stop();
    const int points = ctl<ScopeWidget>(*program, "scpGraph")->pointCount(0);
    bool busyWhileRunning = false;
    duringRun(program.get(), [&] {
        // The tabs and every page's controls rest, but for the progress with Abort.
        busyWhileRunning = !ctl<QTabWidget>(*program, "pg_RAM")->tabBar()->isEnabled()
            && !ctl<QWidget>(*program, "tab_Settings")->isEnabled()
            && !ctl<QWidget>(*program, "tab_Report")->isEnabled() && !ctl<QSlider>(*program, "tbrTarget")->isEnabled()
            && ctl<QFrame>(*program, "pnlPass")->isEnabled() && ctl<QToolButton>(*program, "btn_Help")->isEnabled()
            && !ctl<QPushButton>(*program, "btnFreeRAM")->isEnabled() && !ctl<QFrame>(*program, "pnlPass")->isHidden()
            && !ctl<QLabel>(*program, "pnlFreeing_RAM")->isHidden() && !ctl<QTimer>(*program, "tmrUsage")->isActive()
            && !ctl<QTimer>(*program, "tmrCheckCPU")->isActive() && !ctl<QTimer>(*program, "tmr_Process")->isActive();
        emit ctl<QPushButton>(*program, "btnFreeRAM")->clicked();
        busyWhileRunning = busyWhileRunning && program->freeRun().isRunning();
        return true;
    });
    windowRun(*program, 5);

    EXPECT_TRUE(busyWhileRunning);
    EXPECT_EQ(program->cleaningLog().model().rowCount(), 1) << "the request during the run started none";
    EXPECT_EQ(entry().value(LogTableModel::TargetRam), "15 MiB");
    EXPECT_EQ(ctl<ScopeWidget>(*program, "scpGraph")->pointCount(0), points + 1);
    EXPECT_EQ(ctl<QLabel>(*program, "lblPass")->text(), "Pass 1 of 1");
    EXPECT_EQ(ctl<QLabel>(*program, "lblWorking")->text(), "100%");
    EXPECT_EQ(ctl<QProgressBar>(*program, "pbrWorking")->maximum(), 30);
    EXPECT_EQ(ctl<QProgressBar>(*program, "pbrWorking")->value(), 30);
    EXPECT_TRUE(ctl<QTabWidget>(*program, "pg_RAM")->tabBar()->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(*program, "tab_Settings")->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(*program, "tab_Report")->isEnabled());
    EXPECT_TRUE(ctl<QSlider>(*program, "tbrTarget")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(*program, "btnFreeRAM")->isEnabled());
    EXPECT_TRUE(ctl<QFrame>(*program, "pnlPass")->isHidden());
    EXPECT_TRUE(ctl<QLabel>(*program, "pnlFreeing_RAM")->isHidden());
    EXPECT_TRUE(ctl<QTimer>(*program, "tmrUsage")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*program, "tmrCheckCPU")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*program, "tmr_Process")->isActive());

    // With the processes switched off, their timer stays at rest after the next run.
    ctl<QCheckBox>(*program, "cbx_Process")->setChecked(false);
    windowRun(*program, 5);
    EXPECT_EQ(program->cleaningLog().model().rowCount(), 2);
    EXPECT_FALSE(ctl<QTimer>(*program, "tmr_Process")->isActive());
    EXPECT_EQ(storedSetting("Processes"), 0u);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(RunInTheWindow, ShowingTheWindowDuringARunChangesNothingUntilItEnds)
{
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(2);
    QStringList passes;
    duringRun(program.get(), [&] {
        if (passes.value(passes.size() - 1) != ctl<QLabel>(*program, "lblPass")->text())
            passes.append(ctl<QLabel>(*program, "lblPass")->text());
        if (passes.size() == 1) {
            // Someone edits the store, then the window is shown and brought forward.
            settingsKey().writeDword("Attempts", 4);
            settingsKey().writeDword("Target RAM", 40);
            program->window().show();
            program->program.comeForward();
        }
        return false;
    });
    windowRun(*program, 5);

    EXPECT_EQ(passes, (QStringList{"Pass 1 of 2", "Pass 2 of 2"}));
    EXPECT_EQ(entry().value(LogTableModel::TargetRam), "15 MiB");
    // What the showing would have applied comes once the run is over.
    EXPECT_EQ(ctl<QSpinBox>(*program, "spnAtempts")->value(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctl<QSpinBox>(*program, "spnAtempts")->value(), 4);
    EXPECT_EQ(ctl<QSlider>(*program, "tbrTarget")->value(), 40);
}

TEST_F(RunInTheWindow, TargetIsHeldWithinFiveToNinetyAndStoredOnMouseUp)
{
    struct Case {
        int set, shown;
        const char *caption;
    };
    for (const Case c : {Case{95, 90, "RAM to free: 90% (270 MiB)"}, Case{3, 5, "RAM to free: 5% (15 MiB)"},
             Case{20, 20, "RAM to free: 20% (60 MiB)"}}) {
        ctl<QSlider>(*program, "tbrTarget")->setValue(c.set);
        EXPECT_EQ(ctl<QSlider>(*program, "tbrTarget")->value(), c.shown);
        EXPECT_EQ(ctl<QProgressBar>(*program, "pbrTargetRAM")->value(), c.shown);
        EXPECT_EQ(ctl<ScopeWidget>(*program, "scpGraph")->baseOffset(), c.shown);
        EXPECT_EQ(ctl<QGroupBox>(*program, "pnlFree")->title(), c.caption);
    }
    // Changes by the program are shown, not stored.
    ctl<QSlider>(*program, "tbrTarget")->setValue(95);
    EXPECT_EQ(storedSetting("Target RAM"), 20u);
    program->preferences().storeTargetRam();
    EXPECT_EQ(storedSetting("Target RAM"), 90u);

    // A real release over the track bar stores its final position.
    ctl<QSlider>(*program, "tbrTarget")->setValue(50);
    QTest::mouseClick(ctl<QSlider>(*program, "tbrTarget"), Qt::LeftButton, {},
        QPoint(2, ctl<QSlider>(*program, "tbrTarget")->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_LT(ctl<QSlider>(*program, "tbrTarget")->value(), 50);
    EXPECT_EQ(storedSetting("Target RAM"), quint32(ctl<QSlider>(*program, "tbrTarget")->value()));
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

// Keys that move a track bar store its final position when they are let go, as a mouse
// release does; a held key stores once, at its release.
TEST_F(RunInTheWindow, TrackBarsMovedWithTheKeyboardAreStoredOnKeyRelease)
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
        auto *trackBar = ctl<QSlider>(*program, c.trackBar);
        trackBar->setValue(c.from);
        QTest::keyClick(trackBar, c.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(trackBar->value(), c.expected);
        EXPECT_EQ(storedSetting(c.setting), quint32(c.expected));
    }
    // A key that does not move it stores nothing.
    auto *target = ctl<QSlider>(*program, "tbrTarget");
    target->setValue(30);
    QTest::keyClick(target, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(storedSetting("Target RAM"), 5u);
}

TEST_F(RunInTheWindow, AttemptsAreStoredWithTheirWording)
{
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(1);
    EXPECT_EQ(ctl<QLabel>(*program, "lblttempts")->text(), "attempt to free target RAM.");
    EXPECT_EQ(storedSetting("Attempts"), 1u);
    ctl<QSpinBox>(*program, "spnAtempts")->setValue(10);
    EXPECT_EQ(ctl<QLabel>(*program, "lblttempts")->text(), "attempts to free target RAM.");
    EXPECT_EQ(storedSetting("Attempts"), 10u);
}

} // namespace
