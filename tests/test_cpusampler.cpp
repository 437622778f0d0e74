/*
 * Feeds made-up stat texts to the sampler of processor loads and checks the figures it derives
 * from them. Each text goes into the fixture's proc root, a collection reads it, and count and
 * load then answer from that collection, or make one themselves if there has been none. A load is
 * the share of ticks not spent idle since the previous collection, so most tests write, collect,
 * write again and collect again. The sampler's state outlives a test, which is why the fixture
 * resets it on both sides. The last test calls the parser directly, with no file.
 */
#include "system/CpuSampler.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QString>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// The aggregate line carries figures that would give other loads, so reading it by mistake
// shows up in every test.
QByteArray statText(const QByteArray &cpuLines)
{
    // Read by mistake, this line would give 1800 of 1900 ticks, about 0.95, on a first collection,
    // and 0 between two, as it never changes.
    return "cpu  900 0 900 100 0 0 0 0 0 0\n" + cpuLines
        + "intr 12345 1 2 3\nctxt 999\nbtime 1700000000\nprocesses 42\n"
          "procs_running 1\nprocs_blocked 0\nsoftirq 1 2 3\n";
}

class CpuSamplerTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        quellix::resetCpuSampler();
    }
    void TearDown() override { quellix::resetCpuSampler(); }

    static QString statPath() { return TestEnvironment::instance().procRoot() + "/stat"; }
    static void writeStat(const QByteArray &cpuLines) { TestEnvironment::writeFile(statPath(), statText(cpuLines)); }
    // An exception of another type is not caught here and fails the test by itself.
    static void expectOutOfBounds(qint32 index)
    {
        try {
            quellix::processorLoad(index);
            ADD_FAILURE() << "no error for index " << index;
        } catch (const std::out_of_range &error) {
            EXPECT_STREQ(error.what(), "CPU index out of bounds");
        }
    }
};

} // namespace

// Fields: user nice system idle iowait irq softirq steal guest guest_nice.
TEST_F(CpuSamplerTest, LoadsCoverTheIntervalBetweenTwoCollections)
{
    struct Case {
        const char *name;
        QByteArray first;
        QByteArray second;
        std::vector<double> loads;
    };
    // Iowait counts as idle. In the first case the total grows from 1000 to 1100 and idle plus
    // iowait from 900 to 963, so 37 of 100 ticks were busy.
    const Case cases[] = {
        {"one entry at 0.37", "cpu0 100 0 0 900 0 0 0 0 0 0\n", "cpu0 120 5 7 950 13 2 3 0 0 0\n", {0.37}},
        {"two entries at 0.20 and 0.61", "cpu0 10 0 10 500 20 0 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0 0 0\n",
            "cpu0 20 0 20 560 40 0 0 0 0 0\ncpu1 40 10 11 30 9 0 0 0 0 0\n", {0.20, 0.61}},
        {"all idle", "cpu0 5 0 5 100 0 0 0 0 0 0\ncpu1 5 0 5 100 0 0 0 0 0 0\n",
            "cpu0 5 0 5 200 0 0 0 0 0 0\ncpu1 5 0 5 180 20 0 0 0 0 0\n", {0.0, 0.0}},
        {"nothing elapsed", "cpu0 5 0 5 100 0 0 0 0 0 0\n", "cpu0 5 0 5 100 0 0 0 0 0 0\n", {0.0}},
        {"offline numbers skipped, file order kept", "cpu3 0 0 0 0\ncpu1 0 0 0 0\n", "cpu3 30 0 0 70\ncpu1 0 0 0 50\n",
            {0.30, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case's first text would be measured against the last text of the case
        // before.
        quellix::resetCpuSampler();
        writeStat(c.first);
        ASSERT_TRUE(quellix::takeCpuSample());
        writeStat(c.second);
        ASSERT_TRUE(quellix::takeCpuSample());
        // Indexes follow the lines of the file, not the processor numbers: in the last case index
        // 0 is cpu3.
        ASSERT_EQ(quellix::processorCount(), static_cast<qint32>(c.loads.size()));
        for (std::size_t i = 0; i < c.loads.size(); ++i)
            EXPECT_NEAR(quellix::processorLoad(static_cast<qint32>(i)), c.loads[i], 1e-12) << i;
    }
}

TEST_F(CpuSamplerTest, FirstCollectionGivesTheLoadSinceBoot)
{
    // 50 of the 100 ticks are idle or iowait, which leaves 0.5.
    writeStat("cpu0 30 10 10 40 10 0 0 0 0 0\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    EXPECT_NEAR(quellix::processorLoad(0), 0.5, 1e-12);
}

TEST_F(CpuSamplerTest, CountAndLoadCollectOnFirstUse)
{
    writeStat("cpu0 25 0 0 75\ncpu1 0 0 0 10\n");
    EXPECT_EQ(quellix::processorCount(), 2);
    // The reset makes the load, like the count before it, start with nothing collected.
    quellix::resetCpuSampler();
    EXPECT_NEAR(quellix::processorLoad(0), 0.25, 1e-12);
}

TEST_F(CpuSamplerTest, ProcessorsGoingOfflineAndOnlineStartAfresh)
{
    writeStat("cpu0 10 0 0 90\ncpu1 20 0 0 80\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    // cpu0 gives 0.1 by either reckoning: 10 busy of 100 since the last text, or 20 of 200 since
    // boot.
    writeStat("cpu0 20 0 0 180\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    EXPECT_EQ(quellix::processorCount(), 1);
    EXPECT_NEAR(quellix::processorLoad(0), 0.1, 1e-12);
    expectOutOfBounds(1);

    // cpu1 is back with fewer idle ticks than it had before, 40 after 80, so its load is taken
    // since boot: 60 of 100. cpu2 has no ticks at all and must give 0, not a division by zero.
    writeStat("cpu0 30 0 0 270\ncpu1 60 0 0 40\ncpu2 0 0 0 0\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    EXPECT_EQ(quellix::processorCount(), 3);
    EXPECT_NEAR(quellix::processorLoad(1), 0.6, 1e-12);
    EXPECT_EQ(quellix::processorLoad(2), 0.0);

    // With the count steady again, the next figures cover the interval only.
    writeStat("cpu0 30 0 0 370\ncpu1 70 0 0 70\ncpu2 50 0 0 50\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    EXPECT_EQ(quellix::processorLoad(0), 0.0);
    EXPECT_NEAR(quellix::processorLoad(1), 0.25, 1e-12);
    EXPECT_NEAR(quellix::processorLoad(2), 0.5, 1e-12);
}

TEST_F(CpuSamplerTest, FailedCollectionChangesNothing)
{
    // With no earlier figures to keep, a failed collection leaves the count at -1 and even index 0
    // out of bounds.
    EXPECT_FALSE(quellix::takeCpuSample());
    EXPECT_EQ(quellix::processorCount(), -1);
    expectOutOfBounds(0);

    writeStat("cpu0 10 0 0 90\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    writeStat("cpu0 40 0 0 160\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    ASSERT_NEAR(quellix::processorLoad(0), 0.3, 1e-12);

    // In order: no text, no numbered processor, a field that is no number, fewer than four fields,
    // a negative field.
    const QByteArray unreadable[] = {"", "cpu  1 2 3 4\nintr 5\n", "cpu0 1 2 x 4\n", "cpu0 1 2 3\n", "cpu0 1 -2 3 4\n"};
    for (const QByteArray &text : unreadable) {
        SCOPED_TRACE(text.toStdString());
        TestEnvironment::writeFile(statPath(), text);
        EXPECT_FALSE(quellix::takeCpuSample());
        EXPECT_EQ(quellix::processorCount(), 1);
        EXPECT_NEAR(quellix::processorLoad(0), 0.3, 1e-12);
    }
    ASSERT_TRUE(QFile::remove(statPath()));
    EXPECT_FALSE(quellix::takeCpuSample());
    EXPECT_NEAR(quellix::processorLoad(0), 0.3, 1e-12);

    // The interval continues from the last good collection.
    writeStat("cpu0 40 0 0 260\n");
    // Only idle ticks were added since the text with 40 and 160, hence 0; counted since boot, the
    // load would be 40 of 300.
    ASSERT_TRUE(quellix::takeCpuSample());
    EXPECT_EQ(quellix::processorLoad(0), 0.0);
}

TEST_F(CpuSamplerTest, ReadsFromTheProcRootOfTheMoment)
{
    const QString otherRoot = TestEnvironment::instance().root() + "/otherproc";
    TestEnvironment::writeFile(otherRoot + "/stat", statText("cpu0 1 0 0 1\ncpu1 0 0 0 1\n"));
    writeStat("cpu0 0 0 0 1\n");
    const QByteArray saved = qgetenv("QUELLIX_PROC_ROOT");
    qputenv("QUELLIX_PROC_ROOT", otherRoot.toLocal8Bit());
    const bool taken = quellix::takeCpuSample();
    // Restored before the assertion, which would otherwise leave the test with the other root
    // still set.
    qputenv("QUELLIX_PROC_ROOT", saved);
    ASSERT_TRUE(taken);
    EXPECT_EQ(quellix::processorCount(), 2);
    EXPECT_NEAR(quellix::processorLoad(0), 0.5, 1e-12);
}

TEST_F(CpuSamplerTest, IndexOutsideTheEntriesIsAnError)
{
    writeStat("cpu0 1 0 0 1\ncpu1 1 0 0 1\n");
    ASSERT_TRUE(quellix::takeCpuSample());
    for (const qint32 index : {-1, 2, 1000})
        expectOutOfBounds(index);
}

TEST(ProcStatParser, ReadsEveryFieldOfEachEntry)
{
    // The total takes in all ten fields, 1 to 10 making 55, and idle is 4 + 5. A tab may follow
    // the name, and "cpufreq" is no processor. The number too large for 64 bits, with 1 added,
    // must stay at the maximum and not wrap round.
    const auto entries = quellix::parseProcStat("cpu  1 1 1 1\ncpu0 1 2 3 4 5 6 7 8 9 10\ncpufreq 1 2\ncpu1\t0 0 0 7\n"
                                                "cpu12 99999999999999999999 1 0 0 0\n");
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 3U);
    EXPECT_EQ((*entries)[0].idle, 9U);
    EXPECT_EQ((*entries)[0].total, 55U);
    EXPECT_EQ((*entries)[1].idle, 7U);
    EXPECT_EQ((*entries)[1].total, 7U);
    EXPECT_EQ((*entries)[2].total, std::numeric_limits<quint64>::max());
}
