// Memory, page-file and processor figures as the models work them out from the kernel's files,
// the unit switch, the target's caption, and the usage graph's points.
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "settings/Preferences.h"
#include "support/ModelFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "system/CpuSampler.h"

#include <QFile>

using namespace quellix;

namespace {

QStringList &messages()
{
    return ScriptedDialogs::instance().messages;
}

class MemoryFiguresTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // 2 GiB of memory, 1 GiB available, 512 MiB of swap with 128 MiB free.
        TestEnvironment::instance().writeMeminfo(2097152, 1048576, 524288, 131072);
    }
};

TEST_F(MemoryFiguresTest, CaptionAtStartThenSampledFigures)
{
    ModelFixture models;
    MemoryFigures &memory = models.memory;
    EXPECT_EQ(memory.totalCaption(), "Total RAM:2048 MiB");
    EXPECT_EQ(memory.memorySnapshot().totalRam, 2048);
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 20% (400 MiB)");
    EXPECT_FALSE(memory.hasSample());
    EXPECT_EQ(memory.usedText(), "0");

    int pointsBefore[UsageHistory::ChannelCount];
    for (int channel = 0; channel < UsageHistory::ChannelCount; ++channel)
        pointsBefore[channel] = models.graph.history().pointCount(channel);
    memory.sampleTick();
    const MemorySnapshot &figures = memory.memorySnapshot();
    EXPECT_EQ(figures.totalRam, 2049);
    EXPECT_EQ(figures.freeRam, 1025);
    EXPECT_EQ(figures.usedRam, 1024);
    EXPECT_EQ(memory.usedText(), "1024 MiB");
    EXPECT_EQ(memory.freeText(), "1025 MiB");
    EXPECT_EQ(memory.freePercent(), 50);
    EXPECT_EQ(memory.usedPercent(), 50);
    EXPECT_EQ(memory.pageTotalText(), "Total: 513 MiB");
    EXPECT_EQ(memory.pageUsedText(), "Used: 384 MiB");
    EXPECT_EQ(memory.pageUsedPercent(), 75);
    // The caption is not a sample: it keeps the snapped total.
    EXPECT_EQ(memory.totalCaption(), "Total RAM:2048 MiB");
    for (int channel = 0; channel < UsageHistory::ChannelCount; ++channel)
        EXPECT_EQ(models.graph.history().pointCount(channel), pointsBefore[channel] + 1) << channel;
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFiguresTest, UnitSwitchRewritesEveryFigureAtOnce)
{
    ModelFixture models;
    MemoryFigures &memory = models.memory;
    memory.sampleTick();

    models.preferences.setIec(false);
    EXPECT_EQ(memory.displayUnits(), DisplayUnits::SI);
    EXPECT_EQ(ModelFixture::storedNumber("IEC"), 0u);
    EXPECT_EQ(memory.totalCaption(), "Total RAM:2147 MB");
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 20% (420 MB)");
    EXPECT_EQ(memory.freeText(), "1074 MB");
    EXPECT_EQ(memory.usedText(), "1073 MB");
    EXPECT_EQ(memory.pageTotalText(), "Total: 537 MB");
    EXPECT_EQ(memory.pageUsedText(), "Used: 403 MB");
    EXPECT_EQ(memory.pageUsedPercent(), 75);

    models.preferences.setIec(true);
    EXPECT_EQ(ModelFixture::storedNumber("IEC"), 1u);
    EXPECT_EQ(memory.totalCaption(), "Total RAM:2048 MiB");
    // The target caption comes from the snapped total, the figures from a fresh sample.
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 20% (400 MiB)");
    EXPECT_EQ(memory.memorySnapshot().totalRam, 2049);
    EXPECT_EQ(memory.freeText(), "1025 MiB");
    EXPECT_EQ(memory.pageUsedText(), "Used: 384 MiB");
    EXPECT_TRUE(messages().isEmpty());
}

// A run moves neither the target nor the units, so the "RAM to free" caption stays as the last
// change of either made it, although the run's samples put the sampled total (2061 MiB) in
// place of the snapped one (2048 MiB) it was worked out from.
TEST_F(MemoryFiguresTest, ARunLeavesTheTargetCaptionAsItWas)
{
    TestEnvironment::instance().writeMeminfo(2060 * 1024, 1536 * 1024, 0, 0);
    validateSettings();
    ModelFixture::settingsKey().writeDword("Target RAM", 5);
    ModelFixture::settingsKey().writeDword("Attempts", 1);
    ModelFixture models;
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 5% (100 MiB)");

    models.freeRam(5);
    EXPECT_EQ(models.memory.memorySnapshot().totalRam, 2061);
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 5% (100 MiB)");

    // Moving the target works it out again, from the total of the moment.
    models.preferences.setTargetRam(6);
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 6% (126 MiB)");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFiguresTest, NoSwapGivesAnEmptyPageFileInBothUnits)
{
    TestEnvironment::instance().writeMeminfo(262144, 196608, 0, 0);
    ModelFixture models;
    MemoryFigures &memory = models.memory;
    memory.sampleTick();
    // The sample rule's plus one applies to an empty page file too.
    EXPECT_EQ(memory.pageTotalText(), "Total: 1 MiB");
    EXPECT_EQ(memory.pageUsedText(), "Used: 0 MiB");
    EXPECT_EQ(memory.pageUsedPercent(), 0);

    models.preferences.setIec(false);
    EXPECT_EQ(memory.pageTotalText(), "Total: 0 MB");
    EXPECT_EQ(memory.pageUsedText(), "Used: 0 MB");
    EXPECT_EQ(memory.pageUsedPercent(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MemoryFiguresTest, MissingMeminfoGivesZeroFiguresWithoutAMessage)
{
    ASSERT_TRUE(QFile::remove(TestEnvironment::instance().procRoot() + "/meminfo"));
    ModelFixture models;
    MemoryFigures &memory = models.memory;
    EXPECT_EQ(memory.totalCaption(), "Total RAM:0 MiB");
    EXPECT_EQ(models.run.targetCaption(), "RAM to free: 20% (0 MiB)");
    memory.sampleTick();
    EXPECT_EQ(memory.memorySnapshot().usedRam, 0);

    models.preferences.setIec(false);
    const MemorySnapshot &figures = memory.memorySnapshot();
    EXPECT_EQ(figures.totalRam, 0);
    EXPECT_EQ(figures.freeRam, 0);
    EXPECT_EQ(figures.usedRam, 0);
    EXPECT_EQ(memory.freeText(), "0 MB");
    EXPECT_EQ(memory.freePercent(), 0);
    EXPECT_EQ(memory.usedPercent(), 0);
    EXPECT_EQ(memory.totalCaption(), "Total RAM:0 MB");
    EXPECT_TRUE(messages().isEmpty());
}

// Figures that cannot come from a sane system: more available than there is.
TEST_F(MemoryFiguresTest, MemoryInUseIsNeverNegative)
{
    ModelFixture models;
    MemoryFigures &memory = models.memory;
    TestEnvironment::instance().writeMeminfo(102400, 307200, 1024, 4096);
    memory.sampleTick();
    EXPECT_EQ(memory.freeText(), "301 MiB");
    EXPECT_GT(memory.freePercent(), 100);
    EXPECT_LT(memory.pageUsedPercent(), 0);
    // Memory in use is never negative, in the text or in the log's entries that copy it.
    EXPECT_EQ(memory.usedText(), "0 MiB");
    EXPECT_EQ(memory.memorySnapshot().usedRam, 0);
    EXPECT_EQ(memory.usedPercent(), 0);
}

class ProcessorFigure : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        resetCpuSampler();
    }
    void TearDown() override { resetCpuSampler(); }

    static void writeStat(const QByteArray &cpuLines)
    {
        TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/stat",
            "cpu  1 2 3 4 5 6 7 8 9 10\n" + cpuLines + "intr 1 2 3\nctxt 4\n");
    }
};

TEST_F(ProcessorFigure, SampleCpuShowsTheMeanLoadOfTheEntries)
{
    CpuLoad cpu;
    struct Step {
        QByteArray stat; // empty: no /proc/stat at all
        const char *text;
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
        cpu.sampleCpu();
        EXPECT_EQ(cpu.loadText(), step.text) << step.stat.toStdString();
        EXPECT_EQ(cpu.barValue(), step.bar) << step.stat.toStdString();
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Every memory sample adds a point to each trace, the processor's with the load last shown.
TEST_F(ProcessorFigure, EachMemorySampleAddsAPointToEveryTrace)
{
    ModelFixture models;
    const UsageHistory &points = models.graph.history();
    const int before = points.pointCount(2);
    models.memory.sampleMemory();
    ASSERT_EQ(points.pointCount(2), before + 1);
    EXPECT_EQ(points.point(0, 0), 75) << "free";
    EXPECT_EQ(points.point(1, 0), 25) << "used";
    EXPECT_EQ(points.point(2, 0), 1) << "no load shown yet";
    writeStat("cpu0 30 0 7 60 3 0 0 0 0 0\n");
    models.cpu.sampleCpu();
    EXPECT_EQ(points.pointCount(2), before + 1) << "the processor's trace moves with the memory samples";
    models.memory.sampleMemory();
    EXPECT_EQ(points.pointCount(2), before + 2);
    EXPECT_EQ(points.point(2, 0), 37);
}

} // namespace
