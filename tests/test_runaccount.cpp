// The account of a run: the parsers of the kernel's counters, the reader over fixture files,
// the account from two readings and the line that tells it.
#include "freeing/RunAccount.h"
#include "platform/RunCounters.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <limits>

using namespace quellix;

namespace {

constexpr quint64 MiB = 1u << 20;
constexpr quint64 page = 4096;
constexpr quint64 pagesPerMiB = MiB / page;

QByteArray vmstat(quint64 pswpin, quint64 pswpout, quint64 stealFile, quint64 refaultFile)
{
    return "nr_free_pages 1000\npswpin " + QByteArray::number(pswpin) + "\npswpout " + QByteArray::number(pswpout)
           + "\npgsteal_kswapd 7\npgsteal_direct 3\npgsteal_anon 5\npgsteal_file " + QByteArray::number(stealFile)
           + "\npgscan_kswapd 90\nworkingset_refault_anon 4\nworkingset_refault_file "
           + QByteArray::number(refaultFile) + "\nthp_fault_alloc 2\n";
}

QByteArray meminfo(quint64 cachedKb, quint64 swapTotalKb, quint64 swapFreeKb)
{
    return "MemTotal: 262144 kB\nMemFree: 1000 kB\nCached:  " + QByteArray::number(cachedKb)
           + " kB\nSwapCached: 5 kB\nSwapTotal: " + QByteArray::number(swapTotalKb)
           + " kB\nSwapFree: " + QByteArray::number(swapFreeKb) + " kB\n";
}

KernelReading machine(qint64 milliseconds, const std::optional<QByteArray> &vm, const std::optional<QByteArray> &mem)
{
    KernelReading reading;
    reading.clockNanoseconds = milliseconds * 1000000;
    if (vm)
        reading.vmstat = parseVmstat(*vm);
    if (mem)
        reading.meminfo = parseMeminfoLevels(*mem);
    return reading;
}

// A reading inside a limited group; the machine's counters beside it must not count.
KernelReading group(qint64 milliseconds, CgroupVersion version, const std::optional<QByteArray> &stat,
                    std::optional<QByteArray> swapCurrent = std::nullopt)
{
    KernelReading reading = machine(milliseconds, vmstat(0, milliseconds * 1000, milliseconds * 5000, 0),
                                    meminfo(quint64(milliseconds) * 100, 1024, 0));
    reading.inLimitedGroup = true;
    if (stat)
        reading.group = parseCgroupStatLevels(version, *stat,
                                              swapCurrent ? std::optional<QByteArrayView>(*swapCurrent) : std::nullopt);
    return reading;
}

QByteArray bytes(quint64 value)
{
    return QByteArray::number(value);
}

struct AccountCase {
    const char *what;
    KernelReading before, after;
    std::optional<quint64> cacheDropped, movedToSwap;
    qint64 milliseconds;
};

} // namespace

TEST(RunCounters, VmstatLinesOfEveryKernel)
{
    EXPECT_EQ(parseVmstat(vmstat(11, 22, 33, 44)), (VmstatCounters{11, 22, 33, 10, 44}));
    // Before 5.8 no per-kind steal, before 5.9 one refault counter; khugepaged counts when there.
    EXPECT_EQ(parseVmstat("pswpin 1\npswpout 2\npgsteal_kswapd 30\npgsteal_direct 4\npgsteal_khugepaged 1\n"
                          "workingset_refault 6\n"),
              (VmstatCounters{1, 2, std::nullopt, 35, 6}));
    EXPECT_EQ(parseVmstat("pswpout x\npgsteal_kswapd 1\n"), VmstatCounters{});
    EXPECT_EQ(parseMeminfoLevels(meminfo(300, 1024, 512)), (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024}));
    EXPECT_EQ(parseMeminfoLevels("SwapCached: 5 kB\n"), MeminfoLevels{});
}

TEST(RunCounters, CgroupStatOfBothHierarchies)
{
    const QByteArray v2 = "anon 100\nfile 2000\nshmem 7\npswpin 3\npswpout 9\nthp_fault_alloc 1\n";
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, v2, QByteArrayView("4096\n")),
              (CgroupStatLevels{CgroupVersion::V2, 2000, 4096, 3, 9}));
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, "file 5\n", std::nullopt),
              (CgroupStatLevels{CgroupVersion::V2, 5, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V1, "cache 1\nswap 2\ntotal_cache 10\ntotal_rss 4\ntotal_swap 20\n",
                                    std::nullopt),
              (CgroupStatLevels{CgroupVersion::V1, 10, 20, std::nullopt, std::nullopt}));
    // A group without children below it, or a kernel without swap accounting.
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V1, "cache 1\nrss 4\n", std::nullopt),
              (CgroupStatLevels{CgroupVersion::V1, 1, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(RunAccountTable, FromTwoReadings)
{
    const quint64 near32 = (quint64(1) << 32) - 100;
    const AccountCase cases[] = {
        {"only file cache dropped, some read back during the run",
         machine(1000, vmstat(10, 500, 9000, 40), meminfo(500000, 1024, 1024)),
         machine(3100, vmstat(10, 500, 9000 + 100 * pagesPerMiB, 40 + pagesPerMiB), meminfo(100, 1024, 1024)),
         99 * MiB, 0, 2100},
        {"cache dropped and pages swapped, some swapped back in",
         machine(0, vmstat(10, 500, 9000, 40), std::nullopt),
         machine(2100, vmstat(10 + 8 * pagesPerMiB, 500 + 180 * pagesPerMiB, 9000 + 640 * pagesPerMiB, 40), std::nullopt),
         640 * MiB, 172 * MiB, 2100},
        {"a kernel before 5.8: every page reclaimed less those written to swap",
         machine(0, "pswpin 0\npswpout 100\npgsteal_kswapd 1000\npgsteal_direct 0\n", std::nullopt),
         machine(5, "pswpin 0\npswpout 356\npgsteal_kswapd 1668\npgsteal_direct 100\n", std::nullopt),
         2 * MiB, MiB, 5},
        {"container, cgroup v2 with swap counters",
         group(0, CgroupVersion::V2, "anon 9\nfile " + bytes(300 * MiB) + "\npswpin 5\npswpout 5\n", bytes(0)),
         group(700, CgroupVersion::V2, "anon 3\nfile " + bytes(100 * MiB) + "\npswpin 5\npswpout " + bytes(5 + 3 * pagesPerMiB) + "\n",
               bytes(3 * MiB)),
         200 * MiB, 3 * MiB, 700},
        {"container, cgroup v2 without swap counters: the swap level",
         group(0, CgroupVersion::V2, "file " + bytes(50 * MiB) + "\n", bytes(MiB)),
         group(10, CgroupVersion::V2, "file " + bytes(60 * MiB) + "\n", bytes(9 * MiB)), 0, 8 * MiB, 10},
        {"container, cgroup v1",
         group(0, CgroupVersion::V1, "total_cache " + bytes(400 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(10 * MiB) + "\n"),
         group(300, CgroupVersion::V1, "total_cache " + bytes(150 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(30 * MiB) + "\n"),
         250 * MiB, 20 * MiB, 300},
        {"container, cgroup v1 without swap accounting", group(0, CgroupVersion::V1, "total_cache 4096\n"),
         group(300, CgroupVersion::V1, "total_cache 0\n"), 4096, std::nullopt, 300},
        {"counters of a 32-bit kernel that wrapped",
         machine(0, vmstat(0, near32, near32 - 50, 0), std::nullopt),
         machine(1, vmstat(0, 156, 2 * pagesPerMiB - 150, 0), std::nullopt), 2 * MiB, MiB, 1},
        {"a counter that ran backwards is no wrap",
         machine(0, vmstat(0, 5000, 100, 0), meminfo(0, 4, 0)),
         machine(1, vmstat(0, 100, 100, 0), meminfo(0, 4, 4)), 0, std::nullopt, 1},
        {"vmstat vanished between the readings: the meminfo levels",
         machine(0, vmstat(0, 0, 0, 0), meminfo(300 * 1024, 4096, 4096)),
         machine(40, std::nullopt, meminfo(100 * 1024, 4096, 2048)), 200 * MiB, 2 * MiB, 40},
        {"the cache grew during the run", machine(0, std::nullopt, meminfo(100, 0, 0)),
         machine(40, std::nullopt, meminfo(900, 0, 0)), 0, 0, 40},
        {"the group's memory.stat vanished", group(0, CgroupVersion::V2, "file 9\n", bytes(0)),
         group(90, CgroupVersion::V2, std::nullopt), std::nullopt, std::nullopt, 90},
        {"cgroup v1 before, v2 after", group(0, CgroupVersion::V1, "total_cache 9\ntotal_swap 0\n"),
         group(90, CgroupVersion::V2, "file 1\n", bytes(0)), std::nullopt, std::nullopt, 90},
        {"nothing could be read", machine(7, std::nullopt, std::nullopt), machine(3, std::nullopt, std::nullopt),
         std::nullopt, std::nullopt, 0},
    };
    for (const AccountCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(accountOfRun(c.before, c.after), (RunAccount{c.cacheDropped, c.movedToSwap, c.milliseconds}));
    }
}

TEST(RunResultLine, SaysWhatTheAccountKnowsAndNoMore)
{
    const struct {
        RunAccount account;
        DisplayUnits units;
        const char *cleared, *line;
    } cases[] = {
        {{640 * MiB, 172 * MiB, 2149}, DisplayUnits::IEC, "812 MiB",
         "Freed 812 MiB: 640 MiB of file cache dropped, 172 MiB moved to swap (2.1 s)"},
        {{640 * MiB, 172 * MiB, 2160}, DisplayUnits::SI, "851 MB",
         "Freed 851 MB: 671 MB of file cache dropped, 180 MB moved to swap (2.2 s)"},
        {{3 * MiB, 0, 400}, DisplayUnits::IEC, "5 MiB", "Freed 5 MiB: 3 MiB of file cache dropped, nothing moved to swap (0.4 s)"},
        {{0, std::nullopt, 1000}, DisplayUnits::IEC, "0 MiB", "Freed 0 MiB: no file cache dropped (1.0 s)"},
        {{std::nullopt, 5 * MiB, 12}, DisplayUnits::IEC, "7 MiB", "Freed 7 MiB: 5 MiB moved to swap (0.0 s)"},
        {{std::nullopt, std::nullopt, 61000}, DisplayUnits::SI, "30 MB", "Freed 30 MB (61.0 s)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runResultLine(c.cleared, c.account, c.units), c.line);
}

class RunReading : public QuellixTest {
protected:
    static void write(const QString &path, const QByteArray &content) { TestEnvironment::writeFile(path, content); }
    QString proc() const { return TestEnvironment::instance().procRoot(); }
    QString box() const { return TestEnvironment::instance().sysRoot() + "/fs/cgroup/box"; }
};

TEST_F(RunReading, TheMachinesFilesOutsideALimitedGroup)
{
    write(proc() + "/vmstat", vmstat(1, 2, 3, 4));
    write(proc() + "/meminfo", meminfo(300, 1024, 512));
    // A group whose limit caps nothing is no container.
    write(proc() + "/self/cgroup", "0::/box\n");
    write(box() + "/memory.max", "max\n");
    write(box() + "/memory.stat", "file 1\n");
    const KernelReading reading = readKernelReading();
    EXPECT_EQ(reading.vmstat, parseVmstat(vmstat(1, 2, 3, 4)));
    EXPECT_EQ(reading.meminfo, (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024}));
    EXPECT_FALSE(reading.inLimitedGroup);
    EXPECT_FALSE(reading.group);
    EXPECT_GT(reading.pageBytes, 0u);
    EXPECT_LE(reading.clockNanoseconds, readKernelReading().clockNanoseconds);
}

TEST_F(RunReading, TheTightestGroupAndAFileThatVanishes)
{
    write(proc() + "/self/cgroup", "0::/box/inner\n");
    write(box() + "/memory.max", bytes(128 * MiB));
    write(box() + "/memory.stat", "file " + bytes(64 * MiB) + "\n");
    write(box() + "/memory.swap.current", "0\n");
    write(box() + "/inner/memory.max", bytes(200 * MiB));
    write(box() + "/inner/memory.stat", "file 1\n");
    const KernelReading before = readKernelReading();
    EXPECT_TRUE(before.inLimitedGroup);
    EXPECT_EQ(before.group, (CgroupStatLevels{CgroupVersion::V2, 64 * MiB, 0, std::nullopt, std::nullopt}));

    write(box() + "/memory.stat", "file " + bytes(16 * MiB) + "\n");
    write(box() + "/memory.swap.current", bytes(2 * MiB));
    const RunAccount account = accountOfRun(before, readKernelReading());
    EXPECT_EQ(account.cacheDroppedBytes, 48 * MiB);
    EXPECT_EQ(account.movedToSwapBytes, 2 * MiB);

    ASSERT_TRUE(QFile::remove(box() + "/memory.stat"));
    const KernelReading after = readKernelReading();
    EXPECT_TRUE(after.inLimitedGroup);
    EXPECT_FALSE(after.group);
    EXPECT_EQ(accountOfRun(before, after).cacheDroppedBytes, std::nullopt);
}
