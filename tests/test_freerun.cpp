// The free run with the models it works on: passes, the log entry, abort, an end signal,
// requests made during a run, the memory reserve, and the blocks' memory.
#include "desktop/Application.h"
#include "freeing/FreeRun.h"
#include "freeing/WorkingProgress.h"
#include "log/LogTableModel.h"
#include "support/ModelFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace quellix;

namespace {

QByteArray logFile()
{
    return TestEnvironment::readFile(TestEnvironment::instance().programDir() + "tolvane.qzx");
}

// The memory the process holds, in memory or moved to swap since: the run's blocks are not
// pinned, and the kernel may swap any of them out. Read without touching the heap: it is asked
// after every block, and freed heap memory stays resident under the address sanitizer, which
// would be counted as memory the run kept.
qint64 heldBytes()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[8192] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    qint64 kb = 0;
    for (const char *field : {"\nVmRSS:", "\nVmSwap:"}) {
        const char *at = std::strstr(text, field);
        if (!at)
            return -1;
        kb += std::strtoll(at + std::strlen(field), nullptr, 10);
    }
    return kb * 1024;
}

// Default fixture: 256 MiB total (sample 257, 3 MiB per percent), 192 MiB available, no swap.
class FreeRunTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        models = std::make_unique<ModelFixture>();
        models->memory.sampleMemory();
    }
    void TearDown() override { models.reset(); }

    // The run's progress as a share of its two steps (obtain, release) per block.
    qint64 workedPercent() const { return workingPercent(models->run.position(), 2 * models->run.blockCount()); }

    std::unique_ptr<ModelFixture> models;
};

TEST_F(FreeRunTest, RunRecordsItsEntrySamplesAfterEachPassAndEnds)
{
    models->preferences.setAttempts(1);
    const int points = models->graph.history().pointCount(0);
    models->duringRun([] {
        // Free memory grows by 8 MiB over the run.
        TestEnvironment::instance().writeMeminfo(262144, 204800, 0, 0);
        return true;
    });
    const RunSummary summary = models->freeRam(5);

    EXPECT_TRUE(summary.ran);
    const QStringList first = models->entry();
    ASSERT_EQ(first.size(), LogTableModel::ColumnCount);
    EXPECT_FALSE(first[LogTableModel::DateTime].isEmpty());
    EXPECT_EQ(first[LogTableModel::FreeRam], "193 MiB");
    EXPECT_EQ(first[LogTableModel::UsedRam], "64 MiB");
    EXPECT_EQ(first[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(first[LogTableModel::RamCleared], "8 MiB");
    EXPECT_TRUE(summary.entrySaved);
    EXPECT_TRUE(logFile().contains("8 MiB"));

    EXPECT_EQ(models->graph.history().pointCount(0), points + 1);
    EXPECT_EQ(models->passesBegun, QStringList{"1 of 1"});
    EXPECT_EQ(models->run.blockCount(), 15);
    EXPECT_EQ(models->run.position(), 30);
    EXPECT_EQ(workedPercent(), 100);
    EXPECT_FALSE(models->run.isRunning());

    // Second run: processes switched off, free memory shrinks; the new entry goes on top.
    models->preferences.setProcesses(false);
    models->duringRun([] {
        TestEnvironment::instance().writeMeminfo(262144, 153600, 0, 0);
        return true;
    });
    models->freeRam(5);
    EXPECT_EQ(models->entry()[LogTableModel::FreeRam], "201 MiB");
    EXPECT_EQ(models->entry()[LogTableModel::RamCleared], "0 MiB");
    EXPECT_EQ(models->entry(2)[LogTableModel::RamCleared], "8 MiB");
    EXPECT_EQ(models->log.model().rowCount(), 2);
    EXPECT_EQ(ModelFixture::storedNumber("Processes"), 0u);
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(FreeRunTest, MakesAsManyPassesAsAttempts)
{
    models->preferences.setAttempts(3);
    const int points = models->graph.history().pointCount(1);
    models->freeRam(5);
    EXPECT_EQ(models->passesBegun, (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_EQ(models->graph.history().pointCount(1), points + 3);
    EXPECT_EQ(workedPercent(), 100);
    EXPECT_EQ(models->log.model().rowCount(), 1);
}

TEST_F(FreeRunTest, AbortStopsAfterTheCurrentPassAndStillRecords)
{
    models->preferences.setAttempts(3);
    const int points = models->graph.history().pointCount(2);
    models->duringRun([&] {
        if (models->passesBegun.size() < 2)
            return false;
        models->run.abort();
        return true;
    });
    models->freeRam(5);

    EXPECT_EQ(models->graph.history().pointCount(2), points + 2);
    EXPECT_EQ(models->passesBegun, (QStringList{"1 of 3", "2 of 3"}));
    // Pass 2 stopped after its first block, which was released again: 2 of 30 steps.
    EXPECT_EQ(models->run.position(), 2);
    EXPECT_EQ(workedPercent(), 7);
    EXPECT_EQ(models->entry()[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(models->entry()[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB"));
    EXPECT_FALSE(models->run.isRunning());
}

TEST_F(FreeRunTest, AnEndSignalStopsTheRunWhichStillRecordsItsEntry)
{
    models->preferences.setAttempts(10);
    const int points = models->graph.history().pointCount(0);
    int calls = 0;
    models->duringRun([&] {
        // The third time the run handles events it holds its first block.
        if (++calls == 3)
            ::raise(SIGTERM);
        return calls > 3;
    });
    models->freeRam(5);

    EXPECT_EQ(models->passesBegun, QStringList{"1 of 10"});
    EXPECT_EQ(models->graph.history().pointCount(0), points + 1) << "sampled once, after pass 1";
    EXPECT_EQ(models->entry()[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB")) << "the entry was saved";
    EXPECT_TRUE(Application::instance()->terminateRequested());
    EXPECT_FALSE(models->run.isRunning());
}

TEST_F(FreeRunTest, RequestDuringARunIsNotNested)
{
    models->preferences.setAttempts(1);
    const int points = models->graph.history().pointCount(0);
    bool droppedWhileRunning = false;
    models->duringRun([&] {
        droppedWhileRunning = !models->freeRam(50).ran && models->run.isRunning();
        return true;
    });
    EXPECT_TRUE(models->freeRam(5).ran);

    EXPECT_TRUE(droppedWhileRunning);
    EXPECT_EQ(models->log.model().rowCount(), 1);
    EXPECT_EQ(models->entry()[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(models->graph.history().pointCount(0), points + 1);
    EXPECT_FALSE(models->run.isRunning());
}

TEST_F(FreeRunTest, BelowTheReserveNothingIsObtained)
{
    // 32 MiB available and 16 MiB of free swap: under the 64 MiB reserve from the start.
    TestEnvironment::instance().writeMeminfo(262144, 32768, 65536, 16384);
    models->memory.sampleMemory();
    models->preferences.setAttempts(2);
    const int points = models->graph.history().pointCount(0);
    models->freeRam(5);

    EXPECT_EQ(models->run.position(), 0);
    EXPECT_EQ(workedPercent(), 0);
    EXPECT_EQ(models->graph.history().pointCount(0), points + 2);
    EXPECT_EQ(models->entry()[LogTableModel::TargetRam], "15 MiB");
    EXPECT_EQ(models->entry()[LogTableModel::RamCleared], "0 MiB");
    EXPECT_TRUE(logFile().contains("15 MiB"));
    EXPECT_FALSE(models->run.isRunning());
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(FreeRunTest, BlocksAreWrittenAndGiveTheirMemoryBack)
{
    models->preferences.setAttempts(1);
    models->freeRam(5); // whatever the first run allocates once is not counted
    const qint64 before = heldBytes();
    ASSERT_GT(before, 0);
    qint64 peak = before;
    models->duringRun([&] {
        peak = std::max(peak, heldBytes());
        return false;
    });
    models->freeRam(10); // 30 blocks of 1 MiB

    const qint64 mebibyte = 1 << 20;
    EXPECT_GE(peak - before, 20 * mebibyte) << "the blocks were never written";
    EXPECT_LE(std::abs(heldBytes() - before), 8 * mebibyte);
    EXPECT_EQ(models->run.position(), 60);
}

} // namespace
