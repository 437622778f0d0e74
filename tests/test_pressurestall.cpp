// The kernel's pressure stall files and its reclaim counters, which pace a free run: the
// parsers on strings, the readers on fixture files.
#include "system/PressureStall.h"
#include "system/ReclaimActivity.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <limits>

using namespace quellix;

namespace {

// The parser takes each figure by itself, so one unusable field leaves the others standing:
// avg10=100.01 would be 10001 hundredths, past the 10000 allowed, and yields no average, yet
// total=1 beside it is still kept.
TEST(PressureText, ParsesWhatTheKernelWritesAndNothingElse)
{
    // The expected figures are the some line's total, its avg10 in hundredths (12.34 becomes 1234)
    // and the full line's total. The full line's averages are read past. An absent figure is
    // nullopt, which is not the same as 0: "avg10=0.00" gives a real 0. The binary row passes its
    // length of 14 because the text would otherwise end at the NUL.
    struct Case {
        const char *name;
        QByteArray text;
        PressureFigures figures;
    } const cases[] = {
        {"memory file",
            "some avg10=12.34 avg60=5.06 avg300=1.20 total=987654321\nfull avg10=3.10 avg60=1.00 avg300=0.25 "
            "total=12345\n",
            {987654321u, 1234u, 12345u}},
        {"no full line (the cpu file of older kernels)", "some avg10=0.41 avg60=0.12 avg300=0.03 total=2375060\n",
            {2375060u, 41u, std::nullopt}},
        {"one decimal, no line feed", "some avg10=7.5 total=3", {3u, 750u, std::nullopt}},
        {"a hundred per cent is the most", "some avg10=100.00 total=1\n", {1u, 10000u, std::nullopt}},
        {"more than a hundred, a sign, three decimals: no average", "some avg10=100.01 total=1\n",
            {1u, std::nullopt, std::nullopt}},
        {"a negative average", "some avg10=-1.00 total=1\n", {1u, std::nullopt, std::nullopt}},
        {"three decimals", "some avg10=1.005 total=1\n", {1u, std::nullopt, std::nullopt}},
        {"a bare dot", "some avg10=1. total=1\n", {1u, std::nullopt, std::nullopt}},
        {"a total past 64 bits saturates", "some total=99999999999999999999999\n",
            {std::numeric_limits<quint64>::max(), std::nullopt, std::nullopt}},
        {"a negative total", "some avg10=0.00 total=-5\nfull total=x\n", {std::nullopt, 0u, std::nullopt}},
        {"the first some line counts", "some total=1\nsome total=2\n", {1u, std::nullopt, std::nullopt}},
        {"keys must match whole", "some xtotal=5 total_=6 total=7\n", {7u, std::nullopt, std::nullopt}},
        {"lines must start with the word", " some total=5\nsomething total=6\nfull total=8\n",
            {std::nullopt, std::nullopt, 8u}},
        {"empty", "", {}},
        {"binary", QByteArray("some \0total=5\n", 14), {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsePressure(c.text), c.figures);
    }
}

// Both helpers work below the fixture's proc root, so the readers meet these texts and not the
// pressure of the machine running the test.
class PressureFilesTest : public QuellixTest {
protected:
    static QString path(const char *name) { return TestEnvironment::instance().procRoot() + "/pressure/" + name; }
    static void write(const char *name, const QByteArray &text) { TestEnvironment::writeFile(path(name), text); }
};

// Opened once and read again with every reading: a new text in the same file is seen.
TEST_F(PressureFilesTest, ReadsBothFilesAgainWithoutOpeningThemAgain)
{
    write("memory", "some avg10=1.00 avg60=0.00 avg300=0.00 total=100\nfull avg10=0.00 total=50\n");
    write("io", "some avg10=2.00 avg60=0.00 avg300=0.00 total=700\n");
    // The files have to be in place before this line, since construction opens them and read()
    // does not try again.
    const PressureFiles files;
    ASSERT_TRUE(files.memoryOpen());
    PressureFiles::Reading reading = files.read();
    ASSERT_TRUE(reading.memory && reading.io);
    EXPECT_EQ(reading.memory->someTotalMicros, 100u);
    EXPECT_EQ(reading.io->someAvg10Hundredths, 200u);

    // Truncating in place keeps the inode, so the descriptor already open sees the new text. A
    // file swapped in by rename would leave the reader on the old one, still giving 100.
    write("memory", "some avg10=1.00 avg60=0.00 avg300=0.00 total=250\n"); // the same file, truncated
    reading = files.read();
    ASSERT_TRUE(reading.memory);
    EXPECT_EQ(reading.memory->someTotalMicros, 250u);

    // A text without a total counts as no reading.
    write("io", "some avg10=2.00\n");
    EXPECT_FALSE(files.read().io);
}

TEST_F(PressureFilesTest, MissingFilesAndFilesThatAreNoRegularFilesAreNeverRead)
{
    {
        // The block gives this reader its own lifetime: what it found at construction holds for
        // it, so the second half needs a fresh object.
        const PressureFiles files;
        EXPECT_FALSE(files.memoryOpen());
        EXPECT_FALSE(files.read().memory);
        EXPECT_FALSE(files.read().io);
    }
    // A FIFO where the file should be: not opened, so no reading ever waits on it.
    write("io", "");
    // Writing io and removing it again leaves the pressure directory behind, which mkfifo needs
    // and does not create.
    QFile::remove(path("io"));
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(path("memory").toLocal8Bit().constData(), 0600), 0);
    write("io", "some total=5\n");
    const PressureFiles files;
    EXPECT_FALSE(files.memoryOpen());
    EXPECT_FALSE(files.read().memory);
    // The two files stand apart: a memory file that cannot be opened does not keep io from being
    // read.
    EXPECT_EQ(files.read().io->someTotalMicros, 5u);
}

// All matching lines are added, overlapping breakdowns included. In the first row kswapd and
// direct make 10+2+30+4 = 46 and anon and file make 0+12+1+33 = 46 again, so the sum is 92. It
// serves to show movement between readings, not as a count of distinct pages.
TEST(ReclaimText, SumsEveryScanAndStealLine)
{
    struct Case {
        const char *name;
        QByteArray text;
        // Without a matching line there is no value, while matching lines that stand at zero give
        // 0, so "cannot be told" and "nothing reclaimed" stay apart.
        std::optional<quint64> pages;
    } const cases[] = {
        {"vmstat of 6.x",
            "nr_free_pages 9\npgsteal_kswapd 10\npgsteal_direct 2\npgscan_kswapd 30\npgscan_direct 4\n"
            "pgscan_direct_throttle 0\npgscan_anon 1\npgscan_file 33\npgsteal_anon 0\npgsteal_file 12\n",
            92u},
        {"a v2 memory.stat", "anon 4096\nfile 8192\npgscan 7\npgsteal 5\npgscan_kswapd 7\npgsteal_kswapd 5\n", 24u},
        {"all still", "pgscan_kswapd 0\npgsteal_kswapd 0\n", 0u},
        {"no such line", "nr_free_pages 9\npswpout 5\n", std::nullopt},
        {"malformed values count for nothing", "pgscan_kswapd x\npgsteal_direct 3\npgscan\n", 3u},
        {"saturates", "pgscan_kswapd 18446744073709551615\npgsteal_kswapd 5\n", std::numeric_limits<quint64>::max()},
        {"lines must start with the word", " pgscan_kswapd 5\nxpgsteal 6\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseReclaimPages(c.text), c.pages);
    }
}

class ReclaimFilesTest : public QuellixTest {
protected:
    static QString proc() { return TestEnvironment::instance().procRoot(); }
    static QString cgroups() { return TestEnvironment::instance().sysRoot() + "/fs/cgroup"; }
    static void write(const QString &path, const QByteArray &text) { TestEnvironment::writeFile(path, text); }
    // The kernel counts pages and the reader answers in bytes, so expectations use the running
    // machine's page size and not a fixed 4096.
    static quint64 pageBytes() { return quint64(::sysconf(_SC_PAGESIZE)); }
};

TEST_F(ReclaimFilesTest, TheMachinesCountersOutsideALimitedGroup)
{
    EXPECT_EQ(ReclaimActivity().readBytes(), std::nullopt) << "no vmstat";
    write(proc() + "/vmstat", "pgscan_kswapd 3\npgsteal_kswapd 2\n");
    // One object serves the readings that follow: 3+2 = 5 pages, then 30+2 = 32 after the rewrite.
    // Removing the file must end in nullopt, whereas a descriptor held open would go on reading
    // the deleted file.
    const ReclaimActivity reclaim;
    EXPECT_EQ(reclaim.readBytes(), 5 * pageBytes());
    write(proc() + "/vmstat", "pgscan_kswapd 30\npgsteal_kswapd 2\n");
    EXPECT_EQ(reclaim.readBytes(), 32 * pageBytes());
    ASSERT_TRUE(QFile::remove(proc() + "/vmstat"));
    EXPECT_EQ(reclaim.readBytes(), std::nullopt);
}

// A limited group's own reclaim shows only in its memory.stat; v1 shows it nowhere.
TEST_F(ReclaimFilesTest, ALimitedGroupsOwnCounters)
{
    // This machine-wide count stays in place for the whole test. It is added to a v2 group's own
    // count, and it must not be returned alone when the group's count is missing.
    write(proc() + "/vmstat", "pgscan_kswapd 3\n");
    write(proc() + "/self/cgroup", "0::/box\n");
    write(cgroups() + "/box/memory.max", QByteArray::number(128 << 20));
    write(cgroups() + "/box/memory.current", QByteArray::number(100 << 20));
    write(cgroups() + "/box/memory.stat", "file 1\npgscan 10\npgsteal 4\n");
    const ReclaimActivity group;
    // Three pages from vmstat plus 10+4 from the group's memory.stat make 17.
    EXPECT_EQ(group.readBytes(), 17 * pageBytes());
    write(cgroups() + "/box/memory.stat", "file 1\n");
    EXPECT_EQ(group.readBytes(), std::nullopt) << "the group's counters cannot be told";

    // The v2 tree has to go first, or the group files written above could still be found once the
    // membership changes to v1.
    QDir(cgroups()).removeRecursively();
    write(proc() + "/self/cgroup", "4:memory:/box\n0::/\n");
    write(cgroups() + "/memory/box/memory.limit_in_bytes", QByteArray::number(128 << 20));
    write(cgroups() + "/memory/box/memory.usage_in_bytes", QByteArray::number(100 << 20));
    write(cgroups() + "/memory/box/memory.stat", "total_inactive_file 0\npgscan 10\n");
    // The v1 memory.stat does hold a pgscan line and vmstat still says 3, yet neither is used: for
    // a limited v1 group the answer is that nothing can be told.
    EXPECT_EQ(ReclaimActivity().readBytes(), std::nullopt);
}

} // namespace
