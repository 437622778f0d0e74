// Memory, page-file and processor figures as the main window shows them, the unit switch, and
// the choice of graph traces.
#include "app/MainWindow.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "monitor/ScopeWidget.h"
#include "desktop/Application.h"
#include "system/CpuSampler.h"
#include "storage/Registry.h"
#include "settings/Settings.h"
#include "settings/Preferences.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "support/ProgramFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

#include <memory>

using namespace quellix;

namespace {

QStringList &messages()
{
    return ScriptedDialogs::instance().messages;
}

class MemoryFigures : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // 2 GiB of memory, 1 GiB available, 512 MiB of swap with 128 MiB free.
        TestEnvironment::instance().writeMeminfo(2097152, 1048576, 524288, 131072);
    }
};

TEST_F(MemoryFigures, CaptionAtStartThenSampledFigures)
{
    auto window = createProgram();
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:2048 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lblTRAM")->text(), "Total RAM:2048 MiB");
    EXPECT_EQ(window->memory().memorySnapshot().TotalRAM, 2048);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 20% (400 MiB)");
    EXPECT_EQ(ctl<QLabel>(*window, "lblUsedRAM")->text(), "0");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrUsedRAM")->value(), 1);

    const int pointsBefore = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(0);
    window->memory().sampleTick();
    const MemorySnapshot &figures = window->memory().memorySnapshot();
    EXPECT_EQ(figures.TotalRAM, 2049);
    EXPECT_EQ(figures.FreeRAM, 1025);
    EXPECT_EQ(figures.UsedRAM, 1024);
    EXPECT_EQ(ctl<QLabel>(*window, "lblUsedRAM")->text(), "1024 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lblFreeRAM")->text(), "1025 MiB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrFreeRAM")->value(), 50);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrUsedRAM")->value(), 50);
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Virtual_Memory_Total")->text(), "Total: 513 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Page")->text(), "Used: 384 MiB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 75);
    // The caption is not a sample: it keeps the snapped total.
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:2048 MiB");
    for (int channel = 0; channel < ScopeWidget::ChannelCount; ++channel)
        EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(channel), pointsBefore + 1) << channel;
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFigures, UnitSwitchRewritesEveryFigureAtOnce)
{
    auto window = createProgram();
    window->memory().sampleTick();

    ctl<QRadioButton>(*window, "rb_SI")->setChecked(true);
    EXPECT_EQ(window->memory().displayUnits(), DisplayUnits::SI);
    EXPECT_EQ(storedSetting("IEC"), 0u);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:2147 MB");
    EXPECT_EQ(ctl<QLabel>(*window, "lblTRAM")->text(), "Total RAM:2147 MB");
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 20% (420 MB)");
    EXPECT_EQ(ctl<QLabel>(*window, "lblFreeRAM")->text(), "1074 MB");
    EXPECT_EQ(ctl<QLabel>(*window, "lblUsedRAM")->text(), "1073 MB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Virtual_Memory_Total")->text(), "Total: 537 MB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Page")->text(), "Used: 403 MB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 75);

    ctl<QRadioButton>(*window, "rb_IEC")->setChecked(true);
    EXPECT_EQ(storedSetting("IEC"), 1u);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:2048 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lblTRAM")->text(), "Total RAM:2048 MiB");
    // The target caption comes from the snapped total, the figures from a fresh sample.
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 20% (400 MiB)");
    EXPECT_EQ(window->memory().memorySnapshot().TotalRAM, 2049);
    EXPECT_EQ(ctl<QLabel>(*window, "lblFreeRAM")->text(), "1025 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Page")->text(), "Used: 384 MiB");
    EXPECT_TRUE(messages().isEmpty());
}

// Each figure of the Memory tab says which kernel figure it shows, in the words of `free`; the
// designed hints stay in front.
TEST_F(MemoryFigures, EachFigureNamesItsKernelFigureInTheWordsOfFree)
{
    auto window = createProgram();
    const struct {
        const char *control;
        QStringList says;
    } cases[] = {
        {"pnlTotal", {"Total RAM: MemTotal in /proc/meminfo", "\"total\" on its Mem: line"}},
        {"lblUsedRAM", {"Displays how much RAM is currently is use.\n", "MemTotal minus MemAvailable", "\"used\""}},
        {"pbrUsedRAM", {"Displays how much RAM is currently is use.\n", "MemTotal minus MemAvailable", "\"used\""}},
        {"lblFreeRAM", {"Displays how RAM is currently free (not used).\n", "MemAvailable in /proc/meminfo", "\"available\""}},
        {"pbrFreeRAM", {"Displays how RAM is currently free (not used).\n", "MemAvailable in /proc/meminfo", "\"available\""}},
        {"lbl_Page", {"SwapTotal minus SwapFree", "\"used\" on its Swap: line", "Virtual Memory is swap"}},
        {"pbrVM", {"SwapTotal minus SwapFree", "\"used\" on its Swap: line"}},
        {"lbl_Virtual_Memory_Total", {"SwapTotal in /proc/meminfo", "\"total\" on its Swap: line"}},
        {"lbl_Used_CPU", {"Displays how much load your CPU(s) are taking in real time.\n", "/proc/stat"}},
        {"pbrCPU", {"Displays how much load your CPU(s) are taking in real time.\n", "/proc/stat"}},
    };
    for (const auto &c : cases) {
        const QString tip = ctl<QWidget>(*window, c.control)->toolTip();
        EXPECT_TRUE(tip.startsWith(c.says.first())) << c.control << ": " << tip.toStdString();
        for (const QString &words : c.says)
            EXPECT_TRUE(tip.contains(words)) << c.control << ": " << words.toStdString();
    }
}

// A run moves neither the target nor the units, so the "RAM to free" caption stays as the last
// change of either made it, although the run's samples put the sampled total (2061 MiB) in
// place of the snapped one (2048 MiB) it was worked out from.
TEST_F(MemoryFigures, ARunLeavesTheTargetCaptionAsItWas)
{
    TestEnvironment::instance().writeMeminfo(2060 * 1024, 1536 * 1024, 0, 0);
    ValidateSettings();
    settingsKey().writeDword("Target RAM", 5);
    settingsKey().writeDword("Attempts", 1);
    auto window = createProgram();
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 5% (100 MiB)");

    windowRun(*window, 5);
    EXPECT_EQ(window->memory().memorySnapshot().TotalRAM, 2061);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 5% (100 MiB)");

    // Moving the target works it out again, from the total of the moment.
    ctl<QSlider>(*window, "tbrTarget")->setValue(6);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 6% (126 MiB)");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFigures, NoSwapGivesAnEmptyPageFileBarInBothUnits)
{
    TestEnvironment::instance().writeMeminfo(262144, 196608, 0, 0);
    auto window = createProgram();
    window->memory().sampleTick();
    // The sample rule's plus one applies to an empty page file too.
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Virtual_Memory_Total")->text(), "Total: 1 MiB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Page")->text(), "Used: 0 MiB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 0);

    ctl<QRadioButton>(*window, "rb_SI")->setChecked(true);
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Virtual_Memory_Total")->text(), "Total: 0 MB");
    EXPECT_EQ(ctl<QLabel>(*window, "lbl_Page")->text(), "Used: 0 MB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFigures, MissingMeminfoGivesZeroFiguresWithoutAMessage)
{
    ASSERT_TRUE(QFile::remove(TestEnvironment::instance().procRoot() + "/meminfo"));
    auto window = createProgram();
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:0 MiB");
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlFree")->title(), "RAM to free: 20% (0 MiB)");
    window->memory().sampleTick();
    EXPECT_EQ(window->memory().memorySnapshot().UsedRAM, 0);

    ctl<QRadioButton>(*window, "rb_SI")->setChecked(true);
    const MemorySnapshot &figures = window->memory().memorySnapshot();
    EXPECT_EQ(figures.TotalRAM, 0);
    EXPECT_EQ(figures.FreeRAM, 0);
    EXPECT_EQ(figures.UsedRAM, 0);
    EXPECT_EQ(ctl<QLabel>(*window, "lblFreeRAM")->text(), "0 MB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrFreeRAM")->value(), 0);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrUsedRAM")->value(), 0);
    EXPECT_EQ(ctl<QGroupBox>(*window, "pnlTotal")->title(), "Total RAM:0 MB");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFigures, BarsKeepTheirValueForAPercentageOutsideTheRange)
{
    auto window = createProgram();
    window->memory().sampleTick();
    ASSERT_EQ(ctl<QProgressBar>(*window, "pbrFreeRAM")->value(), 50);
    ASSERT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 75);

    // Figures that cannot come from a sane system: more available than there is.
    TestEnvironment::instance().writeMeminfo(102400, 307200, 1024, 4096);
    window->memory().sampleTick();
    EXPECT_EQ(ctl<QLabel>(*window, "lblFreeRAM")->text(), "301 MiB");
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrFreeRAM")->value(), 50);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrVM")->value(), 75);
    // Memory in use is never negative, in the label or in the log's entries that copy it.
    EXPECT_EQ(ctl<QLabel>(*window, "lblUsedRAM")->text(), "0 MiB");
    EXPECT_EQ(window->memory().memorySnapshot().UsedRAM, 0);
    EXPECT_EQ(ctl<QProgressBar>(*window, "pbrUsedRAM")->value(), 0);
}

class ProcessorFigure : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        ResetCpuSampler();
    }
    void TearDown() override { ResetCpuSampler(); }

    static void writeStat(const QByteArray &cpuLines)
    {
        TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/stat",
                                   "cpu  1 2 3 4 5 6 7 8 9 10\n" + cpuLines + "intr 1 2 3\nctxt 4\n");
    }
};

TEST_F(ProcessorFigure, SampleCpuShowsTheMeanLoadOfTheEntries)
{
    auto window = createProgram();
    struct Step {
        QByteArray stat;  // empty: no /proc/stat at all
        const char *label;
        int bar;
    };
    const Step steps[] = {
        // Load since boot of one entry: 37 busy of 100 ticks.
        {"cpu0 30 0 7 60 3 0 0 0 0 0\n", "37%", 37},
        // A fully idle interval still reads 1 %.
        {"cpu0 30 0 7 150 13 0 0 0 0 0\n", "1%", 1},
        // Busy for 200 of 400 ticks since the previous collection.
        {"cpu0 130 0 107 350 13 0 0 0 0 0\n", "50%", 50},
        // A second entry appears: 20 % and 61 % since boot, mean 40.5 goes to the even 40.
        {"cpu0 20 0 0 80 0 0 0 0 0 0\ncpu1 61 0 0 39 0 0 0 0 0 0\n", "40%", 40},
        // The sampler cannot read: the last figure stays.
        {"", "40%", 40},
    };
    for (const Step &step : steps) {
        if (step.stat.isEmpty())
            QFile::remove(TestEnvironment::instance().procRoot() + "/stat");
        else
            writeStat(step.stat);
        window->cpu().SampleCPU();
        EXPECT_EQ(ctl<QLabel>(*window, "lbl_Used_CPU")->text(), step.label) << step.stat.toStdString();
        EXPECT_EQ(ctl<QProgressBar>(*window, "pbrCPU")->value(), step.bar) << step.stat.toStdString();
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Ticking a box, or a code applied from the settings, stores the code at once; the traces follow
// with the next memory sample.
TEST_F(MemoryFigures, TracesFollowTheBoxesAtTheNextSample)
{
    auto window = createProgram();
    auto *scope = ctl<ScopeWidget>(*window, "scpGraph");
    window->memory().SampleMemory();
    ASSERT_TRUE(scope->isChannelVisible(0) && scope->isChannelVisible(1) && scope->isChannelVisible(2));

    ctl<QCheckBox>(*window, "chbCPU")->setChecked(false);
    EXPECT_EQ(storedSetting("Monitor View"), 4u);
    EXPECT_TRUE(scope->isChannelVisible(2)) << "hidden before the next sample";
    window->memory().SampleMemory();
    EXPECT_FALSE(scope->isChannelVisible(2));

    window->preferences().setMonitorView(5);
    EXPECT_TRUE(ctl<QCheckBox>(*window, "chbCPU")->isChecked());
    EXPECT_TRUE(scope->isChannelVisible(0));
    EXPECT_FALSE(scope->isChannelVisible(2));
    window->memory().SampleMemory();
    EXPECT_FALSE(scope->isChannelVisible(0));
    EXPECT_FALSE(scope->isChannelVisible(1));
    EXPECT_TRUE(scope->isChannelVisible(2));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFigures, MonitorViewCodesTravelBothWays)
{
    auto window = createProgram();
    struct Row {
        bool used, free, cpu;
    };
    const Row table[] = {{false, false, false}, {true, true, true},  {false, true, true},
                         {true, false, true},   {true, true, false}, {false, false, true},
                         {false, true, false},  {true, false, false}};
    for (qint32 code : {3, 0, 7, 1, 5, 2, 6, 4}) {
        window->preferences().setMonitorView(code);
        const Row &row = table[code];
        EXPECT_EQ(ctl<QCheckBox>(*window, "chbUsedRAM")->isChecked(), row.used) << code;
        EXPECT_EQ(ctl<QCheckBox>(*window, "chbFreeRAM")->isChecked(), row.free) << code;
        EXPECT_EQ(ctl<QCheckBox>(*window, "chbCPU")->isChecked(), row.cpu) << code;
        EXPECT_EQ(storedSetting("Monitor View"), quint32(code));
    }

    // Code 4 shows free and used; unticking "Used RAM" leaves free alone: code 6.
    ctl<QCheckBox>(*window, "chbUsedRAM")->setChecked(false);
    EXPECT_EQ(storedSetting("Monitor View"), 6u);
    // A hand-edited code that names no combination leaves the switches as they are.
    for (const qint32 code : {9, -1}) {
        settingsKey().writeDword("Monitor View", quint32(code));
        ASSERT_TRUE(window->preferences().reload());
        EXPECT_FALSE(ctl<QCheckBox>(*window, "chbUsedRAM")->isChecked());
        EXPECT_TRUE(ctl<QCheckBox>(*window, "chbFreeRAM")->isChecked());
        EXPECT_FALSE(ctl<QCheckBox>(*window, "chbCPU")->isChecked());
    }

    // The traces follow at the next sample; hidden ones keep collecting points.
    const int cpuPoints = ctl<ScopeWidget>(*window, "scpGraph")->pointCount(2);
    window->memory().SampleMemory();
    EXPECT_TRUE(ctl<ScopeWidget>(*window, "scpGraph")->isChannelVisible(0));
    EXPECT_FALSE(ctl<ScopeWidget>(*window, "scpGraph")->isChannelVisible(1));
    EXPECT_FALSE(ctl<ScopeWidget>(*window, "scpGraph")->isChannelVisible(2));
    EXPECT_EQ(ctl<ScopeWidget>(*window, "scpGraph")->pointCount(2), cpuPoints + 1);
    EXPECT_TRUE(messages().isEmpty());
}

} // namespace
