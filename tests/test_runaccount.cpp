// The account of a run: the parsers of the kernel's counters, the reader over fixture files,
// the account from two readings, the log's "RAM Cleared" and the line that tells it.
#include "freeing/RunAccount.h"
#include "system/RunCounters.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <limits>

using namespace quellix;

namespace {

constexpr quint64 MiB = 1u << 20;
constexpr quint64 GiB = quint64(1) << 30;
constexpr quint64 page = 4096;
constexpr quint64 pagesPerMiB = MiB / page;

QByteArray vmstat(quint64 pswpin, quint64 pswpout, quint64 stealFile, quint64 refaultFile)
{
    return "nr_free_pages 1000\npswpin " + QByteArray::number(pswpin) + "\npswpout " + QByteArray::number(pswpout)
        + "\npgsteal_kswapd 7\npgsteal_direct 3\npgsteal_anon 5\npgsteal_file " + QByteArray::number(stealFile)
        + "\npgscan_kswapd 90\nworkingset_refault_anon 4\nworkingset_refault_file " + QByteArray::number(refaultFile)
        + "\nthp_fault_alloc 2\n";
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
        reading.group = parseCgroupStatLevels(
            version, *stat, swapCurrent ? std::optional<QByteArrayView>(*swapCurrent) : std::nullopt);
    return reading;
}

QByteArray bytes(quint64 value)
{
    return QByteArray::number(value);
}

struct AccountCase {
    const char *what;
    KernelReading before, after;
    std::optional<quint64> cacheDropped;
    std::optional<qint64> swapGrowth;
    qint64 milliseconds;
};

} // namespace

TEST(RunCounters, VmstatLinesOfEveryKernel)
{
    EXPECT_EQ(parseVmstat(vmstat(11, 22, 33, 44)), (VmstatCounters{22, 33, 10, 44}));
    // Before 5.8 no per-kind steal, before 5.9 one refault counter; khugepaged counts when there.
    EXPECT_EQ(parseVmstat("pswpin 1\npswpout 2\npgsteal_kswapd 30\npgsteal_direct 4\npgsteal_khugepaged 1\n"
                          "workingset_refault 6\n"),
        (VmstatCounters{2, std::nullopt, 35, 6}));
    EXPECT_EQ(parseVmstat("pswpout x\npgsteal_kswapd 1\n"), VmstatCounters{});
    EXPECT_EQ(parseMeminfoLevels(meminfo(300, 1024, 512)),
        (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024, 262144 * 1024, 1000 * 1024}));
    EXPECT_EQ(parseMeminfoLevels("SwapCached: 5 kB\n"), MeminfoLevels{});
}

TEST(RunCounters, CgroupStatOfBothHierarchies)
{
    const QByteArray v2 = "anon 100\nfile 2000\nshmem 7\npswpin 3\npswpout 9\nthp_fault_alloc 1\n";
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, v2, QByteArrayView("4096\n")),
        (CgroupStatLevels{CgroupVersion::V2, 2000, 4096}));
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, "file 5\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V2, 5, std::nullopt}));
    EXPECT_EQ(parseCgroupStatLevels(
                  CgroupVersion::V1, "cache 1\nswap 2\ntotal_cache 10\ntotal_rss 4\ntotal_swap 20\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V1, 10, 20}));
    // A group without children below it, or a kernel without swap accounting.
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V1, "cache 1\nrss 4\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V1, 1, std::nullopt}));
}

TEST(RunAccountTable, FromTwoReadings)
{
    const quint64 near32 = (quint64(1) << 32) - 100;
    const quint64 top = std::numeric_limits<quint64>::max();
    const AccountCase cases[] = {
        {"only file cache dropped, some read back during the run",
            machine(1000, vmstat(10, 500, 9000, 40), meminfo(500000, 1024, 1024)),
            machine(3100, vmstat(10, 500, 9000 + 100 * pagesPerMiB, 40 + pagesPerMiB), meminfo(100, 1024, 1024)),
            99 * MiB, 0, 2100},
        {"cache dropped and swap in use grown, whatever the swap counters say",
            machine(0, vmstat(10, 500, 9000, 40), meminfo(0, 1048576, 1048576)),
            machine(2100, vmstat(10 + 8 * pagesPerMiB, 500 + 180 * pagesPerMiB, 9000 + 640 * pagesPerMiB, 40),
                meminfo(0, 1048576, 1048576 - 172 * 1024)),
            640 * MiB, 172 * MiB, 2100},
        {"a kernel before 5.8: every page reclaimed less those written to swap",
            machine(0, "pswpin 0\npswpout 100\npgsteal_kswapd 1000\npgsteal_direct 0\n", std::nullopt),
            machine(5, "pswpin 0\npswpout 356\npgsteal_kswapd 1668\npgsteal_direct 100\n", std::nullopt), 2 * MiB,
            std::nullopt, 5},
        {"container, cgroup v2: its swap level",
            group(0, CgroupVersion::V2, "anon 9\nfile " + bytes(300 * MiB) + "\npswpin 5\npswpout 5\n", bytes(0)),
            group(700, CgroupVersion::V2,
                "anon 3\nfile " + bytes(100 * MiB) + "\npswpin 5\npswpout " + bytes(5 + 9 * pagesPerMiB) + "\n",
                bytes(3 * MiB)),
            200 * MiB, 3 * MiB, 700},
        {"container, cgroup v2 whose cache grew",
            group(0, CgroupVersion::V2, "file " + bytes(50 * MiB) + "\n", bytes(MiB)),
            group(10, CgroupVersion::V2, "file " + bytes(60 * MiB) + "\n", bytes(9 * MiB)), 0, 8 * MiB, 10},
        {"container, cgroup v2 without swap accounting", group(0, CgroupVersion::V2, "file 9\n"),
            group(10, CgroupVersion::V2, "file 9\n"), 0, std::nullopt, 10},
        {"container, cgroup v1",
            group(0, CgroupVersion::V1,
                "total_cache " + bytes(400 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(10 * MiB) + "\n"),
            group(300, CgroupVersion::V1,
                "total_cache " + bytes(150 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(30 * MiB) + "\n"),
            250 * MiB, 20 * MiB, 300},
        {"container, cgroup v1 without swap accounting", group(0, CgroupVersion::V1, "total_cache 4096\n"),
            group(300, CgroupVersion::V1, "total_cache 0\n"), 4096, std::nullopt, 300},
        {"counters of a 32-bit kernel that wrapped", machine(0, vmstat(0, near32, near32 - 50, 0), std::nullopt),
            machine(1, vmstat(0, 156, 2 * pagesPerMiB - 150, 0), std::nullopt), 2 * MiB, std::nullopt, 1},
        {"a counter that ran backwards is no wrap; swap in use fell",
            machine(0, "pswpout 5000\npgsteal_kswapd 10\npgsteal_direct 0\n", meminfo(0, 4, 0)),
            machine(1, "pswpout 100\npgsteal_kswapd 20\npgsteal_direct 0\n", meminfo(0, 4, 4)), std::nullopt, -4096, 1},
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
        // Jumps further than all the machine's memory and swap (256 MiB and 1 GiB here) could hold.
        {"a counter that jumped by 2^64", machine(0, vmstat(0, 0, 0, 0), meminfo(0, 1048576, 1048576)),
            machine(1, vmstat(0, 0, top, 0), meminfo(0, 1048576, 1048576)), std::nullopt, 0, 1},
        {"a counter that jumped by 2^64, the machine's memory unknown", machine(0, vmstat(0, 0, 0, 0), std::nullopt),
            machine(1, vmstat(0, 0, top, 0), std::nullopt), std::nullopt, std::nullopt, 1},
        {"more cache dropped than memory and swap hold", machine(0, vmstat(0, 0, 0, 0), meminfo(0, 1048576, 1048576)),
            machine(1, vmstat(0, 0, 2 * GiB / page, 0), meminfo(0, 1048576, 1048576)), std::nullopt, 0, 1},
        {"a group's swap level that jumped by 2^64", group(0, CgroupVersion::V2, "file 0\n", bytes(0)),
            group(1, CgroupVersion::V2, "file " + bytes(top) + "\n", bytes(top)), 0, std::nullopt, 1},
    };
    for (const AccountCase &c : cases) {
        SCOPED_TRACE(c.what);
        const RunAccount account = accountOfRun(c.before, c.after);
        EXPECT_EQ(account.cacheDroppedBytes, c.cacheDropped);
        EXPECT_EQ(account.swapGrowthBytes, c.swapGrowth);
        EXPECT_EQ(account.milliseconds, c.milliseconds);
    }
}

// Free memory in the terms `free` uses, and the memory it is measured against.
TEST(RunAccountTable, FreeAndAvailableMemoryAgainstTheSameBounds)
{
    const auto reading = [](quint64 memFree, quint64 available, QList<quint64> bounds) {
        KernelReading r = machine(0, std::nullopt, meminfo(0, 0, 0));
        r.meminfo->memFree = memFree;
        r.shown.availPhys = available;
        r.memoryBounds = bounds;
        return r;
    };
    const auto inGroup = [&](std::optional<quint64> groupFree, quint64 available, QList<quint64> bounds) {
        KernelReading r = reading(5 * MiB, available, bounds);
        r.inLimitedGroup = true;
        r.groupFree = groupFree;
        return r;
    };
    const QList<quint64> machineOnly{256 * MiB}, limited{256 * MiB, 128 * MiB}, raised{256 * MiB, 200 * MiB};
    const struct {
        const char *what;
        KernelReading before, after;
        std::optional<qint64> free, available;
        std::optional<quint64> freeBefore;
        bool boundsChanged;
    } cases[] = {
        {"both grew", reading(10 * MiB, 100 * MiB, machineOnly), reading(110 * MiB, 150 * MiB, machineOnly),
            qint64(100 * MiB), qint64(50 * MiB), 10 * MiB, false},
        {"both shrank", reading(110 * MiB, 150 * MiB, machineOnly), reading(10 * MiB, 140 * MiB, machineOnly),
            -qint64(100 * MiB), -qint64(10 * MiB), 110 * MiB, false},
        {"a group: its limit less its usage", inGroup(20 * MiB, 30 * MiB, limited),
            inGroup(60 * MiB, 90 * MiB, limited), qint64(40 * MiB), qint64(60 * MiB), 20 * MiB, false},
        {"a group whose usage could not be read", inGroup(std::nullopt, 30 * MiB, limited),
            inGroup(60 * MiB, 30 * MiB, limited), std::nullopt, 0, std::nullopt, false},
        {"the group's limit raised during the run", inGroup(20 * MiB, 30 * MiB, limited),
            inGroup(92 * MiB, 102 * MiB, raised), std::nullopt, std::nullopt, 20 * MiB, true},
        {"the group's limit gone during the run", inGroup(20 * MiB, 30 * MiB, limited),
            reading(20 * MiB, 130 * MiB, machineOnly), std::nullopt, std::nullopt, 20 * MiB, true},
        {"a jump of 2^64", reading(0, 0, machineOnly),
            reading(std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max(), machineOnly),
            std::nullopt, std::nullopt, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RunAccount account = accountOfRun(c.before, c.after);
        EXPECT_EQ(account.freeGrowthBytes, c.free);
        EXPECT_EQ(account.availableGrowthBytes, c.available);
        EXPECT_EQ(account.freeBeforeBytes, c.freeBefore);
        EXPECT_EQ(account.boundsChanged, c.boundsChanged);
    }
}

// The log's figure is the designed growth of free memory, unless the memory it was measured
// against changed meanwhile: then 0, and standard error says why.
TEST(RunAccountTable, RamClearedOnlyAgainstTheSameTotalAndLimits)
{
    const RunAccount steady;
    RunAccount boundsChanged;
    boundsChanged.boundsChanged = true;
    const struct {
        const char *what;
        MemorySnapshot before, after;
        RunAccount account;
        qint64 cleared;
        const char *said;
    } cases[] = {
        {"free memory grew", {256, 64, 192}, {256, 56, 200}, steady, 8, ""},
        {"free memory shrank", {256, 56, 200}, {256, 64, 192}, steady, 0, ""},
        {"the total changed", {128, 64, 64}, {200, 64, 136}, steady, 0,
            "Tolvane: RAM Cleared is logged as 0 MiB: the total memory or a memory limit changed during the run (from "
            "128 MiB "
            "to 200 MiB), so its change of free memory is not the run's doing\n"},
        {"a limit that does not cap the total changed", {128, 64, 64}, {128, 30, 98}, boundsChanged, 0,
            "Tolvane: RAM Cleared is logged as 0 MiB: the total memory or a memory limit changed during the run, so "
            "its change "
            "of free memory is not the run's doing\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(clearedAmount(c.before, c.after, c.account, DisplayUnits::IEC), c.cleared);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    }
}

TEST(RunResultLine, SaysWhatTheAccountKnowsInTheWordsOfFree)
{
    const auto account = [](std::optional<qint64> free, std::optional<qint64> available, std::optional<quint64> cache,
                             std::optional<qint64> swap, qint64 milliseconds, std::optional<quint64> freeBefore = 0) {
        RunAccount a;
        a.freeGrowthBytes = free;
        a.availableGrowthBytes = available;
        a.cacheDroppedBytes = cache;
        a.swapGrowthBytes = swap;
        a.milliseconds = milliseconds;
        a.freeBeforeBytes = freeBefore;
        return a;
    };
    const RunAccount large = account(qint64(44 * GiB / 10), 0, 48 * GiB / 10, qint64(3 * GiB / 2), 2149, GiB);
    RunAccount limitChanged = account(std::nullopt, std::nullopt, 3 * MiB, 0, 400);
    limitChanged.boundsChanged = true;
    const struct {
        const char *what;
        RunAccount account;
        quint64 held;
        DisplayUnits units;
        const char *line;
    } cases[] = {
        {"from a GiB up, in tenths", large, 8 * GiB, DisplayUnits::IEC,
            "Free memory +4.4 GiB (available +0 MiB): 4.8 GiB of file cache dropped, 1.5 GiB of programs' memory moved "
            "to swap (2.1 s)"},
        {"in SI units", large, 8 * GiB, DisplayUnits::SI,
            "Free memory +4.7 GB (available +0 MB): 5.2 GB of file cache dropped, 1.6 GB of programs' memory moved to "
            "swap (2.1 s)"},
        {"below a GiB, whole MiB",
            account(qint64(812 * MiB), qint64(790 * MiB), 640 * MiB, qint64(172 * MiB), 2160, 100 * MiB), GiB,
            DisplayUnits::IEC,
            "Free memory +812 MiB (available +790 MiB): 640 MiB of file cache dropped, 172 MiB of programs' memory "
            "moved to swap (2.2 s)"},
        {"just short of a GiB rounds to one", account(qint64(GiB - MiB / 3), qint64(MiB), 0, 0, 1000), GiB,
            DisplayUnits::IEC,
            "Free memory +1.0 GiB (available +1 MiB): no file cache dropped, nothing moved to swap (1.0 s)"},
        {"more swap than the run held", account(qint64(MiB), qint64(MiB), 0, qint64(600 * MiB), 1000, 10 * MiB),
            500 * MiB, DisplayUnits::IEC,
            "Free memory +1 MiB (available +1 MiB): no file cache dropped, the system moved 600 MiB of programs' "
            "memory to "
            "swap (1.0 s)"},
        {"a run that fitted in free memory pressed nothing",
            account(qint64(MiB), qint64(MiB), 0, qint64(50 * MiB), 1000, GiB), 100 * MiB, DisplayUnits::IEC,
            "Free memory +1 MiB (available +1 MiB): no file cache dropped, the system moved 50 MiB of programs' memory "
            "to "
            "swap (1.0 s)"},
        {"free memory unknown before the run",
            account(qint64(MiB), qint64(MiB), 0, qint64(50 * MiB), 1000, std::nullopt), 100 * MiB, DisplayUnits::IEC,
            "Free memory +1 MiB (available +1 MiB): no file cache dropped, the system moved 50 MiB of programs' memory "
            "to "
            "swap (1.0 s)"},
        {"shrank, and swap in use fell", account(-qint64(12 * MiB), -qint64(3 * MiB), 0, -qint64(30 * MiB), 400), GiB,
            DisplayUnits::IEC,
            "Free memory -12 MiB (available -3 MiB): no file cache dropped, nothing moved to swap (0.4 s)"},
        {"a limit changed", limitChanged, GiB, DisplayUnits::IEC,
            "Free memory unknown (a memory limit changed during the run): 3 MiB of file cache dropped, nothing moved "
            "to "
            "swap (0.4 s)"},
        {"available memory alone", account(std::nullopt, qint64(7 * MiB), std::nullopt, qint64(5 * MiB), 12), GiB,
            DisplayUnits::IEC, "Available memory +7 MiB: 5 MiB of programs' memory moved to swap (0.0 s)"},
        {"free memory alone", account(qint64(7 * MiB), std::nullopt, std::nullopt, std::nullopt, 12), GiB,
            DisplayUnits::IEC, "Free memory +7 MiB (0.0 s)"},
        {"nothing known", account(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 61000), GiB, DisplayUnits::SI,
            "Free memory unknown (61.0 s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runResultLine(c.account, c.held, c.units), c.line);
    }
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
    EXPECT_EQ(reading.meminfo, (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024, 262144 * 1024, 1000 * 1024}));
    EXPECT_FALSE(reading.inLimitedGroup);
    EXPECT_FALSE(reading.group);
    EXPECT_FALSE(reading.groupFree);
    EXPECT_EQ(reading.shown, (MemoryStatus{256 * MiB, 1000 * 1024, MiB, 512 * 1024}));
    EXPECT_EQ(reading.memoryBounds, QList<quint64>{256 * MiB});
    EXPECT_GT(reading.pageBytes, 0u);
    EXPECT_LE(reading.clockNanoseconds, readKernelReading().clockNanoseconds);
}

TEST_F(RunReading, TheTightestGroupAndAFileThatVanishes)
{
    write(proc() + "/self/cgroup", "0::/box/inner\n");
    write(box() + "/memory.max", bytes(128 * MiB));
    write(box() + "/memory.current", bytes(100 * MiB));
    write(box() + "/memory.stat", "file " + bytes(64 * MiB) + "\n");
    write(box() + "/memory.swap.current", "0\n");
    write(box() + "/inner/memory.max", bytes(200 * MiB));
    write(box() + "/inner/memory.stat", "file 1\n");
    const KernelReading before = readKernelReading();
    EXPECT_TRUE(before.inLimitedGroup);
    EXPECT_EQ(before.group, (CgroupStatLevels{CgroupVersion::V2, 64 * MiB, 0}));
    EXPECT_EQ(before.groupFree, 28 * MiB);
    // The default fixture's 256 MiB, then the capping levels, the program's own first.
    EXPECT_EQ(before.memoryBounds, (QList<quint64>{256 * MiB, 200 * MiB, 128 * MiB}));

    write(box() + "/memory.stat", "file " + bytes(16 * MiB) + "\n");
    write(box() + "/memory.swap.current", bytes(2 * MiB));
    const RunAccount account = accountOfRun(before, readKernelReading());
    EXPECT_EQ(account.cacheDroppedBytes, 48 * MiB);
    EXPECT_EQ(account.swapGrowthBytes, qint64(2 * MiB));
    EXPECT_FALSE(account.boundsChanged);

    // The limit raised while a run works: the change of free memory is not the run's.
    write(box() + "/memory.max", bytes(150 * MiB));
    const RunAccount raised = accountOfRun(before, readKernelReading());
    EXPECT_TRUE(raised.boundsChanged);
    EXPECT_EQ(raised.freeGrowthBytes, std::nullopt);
    EXPECT_EQ(raised.availableGrowthBytes, std::nullopt);

    ASSERT_TRUE(QFile::remove(box() + "/memory.stat"));
    const KernelReading after = readKernelReading();
    EXPECT_TRUE(after.inLimitedGroup);
    EXPECT_FALSE(after.group);
    EXPECT_EQ(accountOfRun(before, after).cacheDroppedBytes, std::nullopt);
}
