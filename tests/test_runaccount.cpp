// The account of a run: the parsers of the kernel's levels, the reader over fixture files,
// the account from two readings, the log's "RAM Cleared" and the line that tells it.
#include "freeing/RunAccount.h"
#include "system/RunCounters.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <limits>

using namespace quellix;

namespace {

// Unsigned, so a fall has to be cast before the sign goes on: -qint64(404 * MiB). Negating the
// quint64 itself would wrap to a huge positive number.
constexpr quint64 MiB = 1u << 20;
constexpr quint64 GiB = quint64(1) << 30;

// MemTotal is fixed at 262144 kB, which is 256 MiB, and MemFree at 1000 kB; tests below rely on
// both. The SwapCached line is there so that a parser that looks for "Cached" without matching the
// whole key is caught. Buffers, SReclaimable and MemAvailable are left out on purpose of this
// overload, so their absence can be tested.
QByteArray meminfo(quint64 cachedKb, quint64 swapTotalKb, quint64 swapFreeKb)
{
    return "MemTotal: 262144 kB\nMemFree: 1000 kB\nCached:  " + QByteArray::number(cachedKb)
        + " kB\nSwapCached: 5 kB\nSwapTotal: " + QByteArray::number(swapTotalKb)
        + " kB\nSwapFree: " + QByteArray::number(swapFreeKb) + " kB\n";
}

// With the other two parts of what `free` shows as buff/cache, and 1 GiB of swap.
QByteArray meminfo(quint64 buffersKb, quint64 cachedKb, quint64 reclaimableSlabKb, quint64 swapUsedKb)
{
    // Swap is given as the amount in use and turned into the free amount the text needs: 172 *
    // 1024 kB used gives SwapFree 872448 kB. A value above 1048576 would wrap, as the subtraction
    // is unsigned. Slab is a decoy beside SReclaimable; taking its 99999 kB would break the
    // expected levels.
    return meminfo(cachedKb, 1048576, 1048576 - swapUsedKb) + "Buffers: " + QByteArray::number(buffersKb)
        + " kB\nSlab: 99999 kB\nSReclaimable: " + QByteArray::number(reclaimableSlabKb) + " kB\n";
}

// An empty mem stands for a meminfo that could not be read: the reading keeps its clock but has no
// levels, which is how the cases below lose a file between two readings.
KernelReading machine(qint64 milliseconds, const std::optional<QByteArray> &mem)
{
    KernelReading reading;
    // The reading keeps nanoseconds while the account is checked in milliseconds, so 2100 here
    // becomes 2100000000 and has to come back as 2100.
    reading.clockNanoseconds = milliseconds * 1000000;
    if (mem)
        reading.meminfo = parseMeminfoLevels(*mem);
    return reading;
}

// A reading inside a limited group; the machine's levels beside it must not count.
KernelReading group(qint64 milliseconds, CgroupVersion version, const std::optional<QByteArray> &stat,
    std::optional<QByteArray> swapCurrent = std::nullopt)
{
    // The machine's Cached grows with the clock, 100 kB for each millisecond, to expose an account
    // that takes it for the group's. In a case that runs from 0 to 700 ms it would show a growth
    // of 70000 kB where the group's own file pages fell by 200 MiB.
    KernelReading reading = machine(milliseconds, meminfo(quint64(milliseconds) * 100, 1024, 0));
    reading.inLimitedGroup = true;
    // Without a stat text the group's levels stay unset although inLimitedGroup is true; the
    // account must then say unknown and not fall back on the machine's levels. The view points
    // into the by-value parameter swapCurrent, which outlives the parse call.
    if (stat)
        reading.group = parseCgroupStatLevels(
            version, *stat, swapCurrent ? std::optional<QByteArrayView>(*swapCurrent) : std::nullopt);
    return reading;
}

QByteArray bytes(quint64 value)
{
    return QByteArray::number(value);
}

// One row of the table: two readings and the account expected from them. Growth is after less
// before in bytes, so dropped cache is negative. An empty optional means unknown and is a
// different result from 0, which means measured and unchanged.
struct AccountCase {
    const char *what;
    KernelReading before, after;
    std::optional<qint64> cacheGrowth;
    std::optional<qint64> swapGrowth;
    qint64 milliseconds;
};

} // namespace

TEST(RunCounters, MeminfoLevels)
{
    // The kB figures come out as bytes, in the order cached, swap total, swap free, memory total,
    // memory free, buffers, reclaimable slab. The last two are empty, not 0, when the text lacks
    // their lines; the next check gives them as 7 and 9 kB.
    EXPECT_EQ(parseMeminfoLevels(meminfo(300, 1024, 512)),
        (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024, 262144 * 1024, 1000 * 1024, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseMeminfoLevels(meminfo(7, 300, 9, 0)),
        (MeminfoLevels{300 * 1024, GiB, GiB, 262144 * 1024, 1000 * 1024, 7 * 1024, 9 * 1024}));
    // No key matches here, so each level must keep its default; a 5 kB cache would mean SwapCached
    // was read as Cached.
    EXPECT_EQ(parseMeminfoLevels("SwapCached: 5 kB\n"), MeminfoLevels{});
}

TEST(RunCounters, CgroupStatOfBothHierarchies)
{
    // Of these counters the file line alone is expected in the result. The level of swap comes
    // from a text of its own, "4096\n", whose line end must not spoil the number; pswpin and
    // pswpout count moves and are no substitute for it.
    const QByteArray v2 = "anon 100\nfile 2000\nshmem 7\npswpin 3\npswpout 9\nthp_fault_alloc 1\n";
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, v2, QByteArrayView("4096\n")),
        (CgroupStatLevels{CgroupVersion::V2, 2000, 4096}));
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V2, "file 5\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V2, 5, std::nullopt}));
    // In v1 the total_ lines take precedence over the plain ones, so 10 and 20 are expected rather
    // than 1 and 2. Swap stands in the same text here, which is why no separate swap text is
    // passed.
    EXPECT_EQ(parseCgroupStatLevels(
                  CgroupVersion::V1, "cache 1\nswap 2\ntotal_cache 10\ntotal_rss 4\ntotal_swap 20\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V1, 10, 20}));
    // A group without children below it, or a kernel without swap accounting.
    EXPECT_EQ(parseCgroupStatLevels(CgroupVersion::V1, "cache 1\nrss 4\n", std::nullopt),
        (CgroupStatLevels{CgroupVersion::V1, 1, std::nullopt}));
}

// The cache as `free` shows it: buff/cache, Buffers + Cached + SReclaimable (procps 4).
TEST(RunAccountTable, FromTwoReadings)
{
    // The largest 64-bit value. Cast to signed it is -1, so a careless subtraction from 0 would
    // report a plausible fall of one byte instead of an impossible jump.
    const quint64 top = std::numeric_limits<quint64>::max();
    // In the first row 4096 + 512000 + 2048 kB fall to 1024 + 102400 + 1024 kB, which is 413696 kB
    // or 404 MiB less. Cache and swap are judged apart: dropping 2 GiB of cache exceeds the 1.25
    // GiB of memory and swap and becomes unknown, while the swap growth beside it stays 0.
    // Readings from two cgroup versions are not compared at all. A clock that runs back from 7 to
    // 3 ms gives 0 ms, not -4.
    const AccountCase cases[] = {
        {"buff/cache fell in all three parts", machine(1000, meminfo(4096, 500 * 1024, 2048, 0)),
            machine(3100, meminfo(1024, 100 * 1024, 1024, 0)), -qint64(404 * MiB), 0, 2100},
        {"cache dropped and swap in use grown", machine(0, meminfo(0, 700 * 1024, 0, 0)),
            machine(2100, meminfo(0, 60 * 1024, 0, 172 * 1024)), -qint64(640 * MiB), qint64(172 * MiB), 2100},
        {"a kernel without Buffers and SReclaimable: Cached alone", machine(0, meminfo(300 * 1024, 4096, 4096)),
            machine(40, meminfo(100 * 1024, 4096, 2048)), -qint64(200 * MiB), qint64(2 * MiB), 40},
        {"the cache grew during the run", machine(0, meminfo(10, 100, 10, 0)), machine(40, meminfo(10, 900, 10, 0)),
            qint64(800 * 1024), 0, 40},
        {"container, cgroup v2: its file pages and its swap level",
            group(0, CgroupVersion::V2, "anon 9\nfile " + bytes(300 * MiB) + "\npswpin 5\npswpout 5\n", bytes(0)),
            group(
                700, CgroupVersion::V2, "anon 3\nfile " + bytes(100 * MiB) + "\npswpin 5\npswpout 9\n", bytes(3 * MiB)),
            -qint64(200 * MiB), qint64(3 * MiB), 700},
        {"container, cgroup v2 whose cache grew",
            group(0, CgroupVersion::V2, "file " + bytes(50 * MiB) + "\n", bytes(MiB)),
            group(10, CgroupVersion::V2, "file " + bytes(60 * MiB) + "\n", bytes(9 * MiB)), qint64(10 * MiB),
            qint64(8 * MiB), 10},
        {"container, cgroup v2 without swap accounting", group(0, CgroupVersion::V2, "file 9\n"),
            group(10, CgroupVersion::V2, "file 9\n"), 0, std::nullopt, 10},
        {"container, cgroup v1",
            group(0, CgroupVersion::V1,
                "total_cache " + bytes(400 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(10 * MiB) + "\n"),
            group(300, CgroupVersion::V1,
                "total_cache " + bytes(150 * MiB) + "\ntotal_rss 1\ntotal_swap " + bytes(30 * MiB) + "\n"),
            -qint64(250 * MiB), qint64(20 * MiB), 300},
        {"container, cgroup v1 without swap accounting", group(0, CgroupVersion::V1, "total_cache 4096\n"),
            group(300, CgroupVersion::V1, "total_cache 0\n"), -4096, std::nullopt, 300},
        {"swap in use fell", machine(0, meminfo(0, 4, 0)), machine(1, meminfo(0, 4, 4)), 0, -4096, 1},
        {"meminfo vanished between the readings", machine(0, meminfo(0, 300, 0, 0)), machine(40, std::nullopt),
            std::nullopt, std::nullopt, 40},
        {"the group's memory.stat vanished", group(0, CgroupVersion::V2, "file 9\n", bytes(0)),
            group(90, CgroupVersion::V2, std::nullopt), std::nullopt, std::nullopt, 90},
        {"cgroup v1 before, v2 after", group(0, CgroupVersion::V1, "total_cache 9\ntotal_swap 0\n"),
            group(90, CgroupVersion::V2, "file 1\n", bytes(0)), std::nullopt, std::nullopt, 90},
        {"nothing could be read", machine(7, std::nullopt), machine(3, std::nullopt), std::nullopt, std::nullopt, 0},
        // Moves further than all the machine's memory and swap (256 MiB and 1 GiB here) could hold.
        {"more cache dropped than memory and swap hold", machine(0, meminfo(0, 2 * GiB / 1024, 0, 0)),
            machine(1, meminfo(0, 0, 0, 0)), std::nullopt, 0, 1},
        {"a group's levels that jumped by 2^64", group(0, CgroupVersion::V2, "file 0\n", bytes(0)),
            group(1, CgroupVersion::V2, "file " + bytes(top) + "\n", bytes(top)), std::nullopt, std::nullopt, 1},
    };
    for (const AccountCase &c : cases) {
        SCOPED_TRACE(c.what);
        const RunAccount account = accountOfRun(c.before, c.after);
        // Comparing the optionals as a whole tells unknown from 0; a value_or(0) here would let a
        // lost file pass as an unchanged cache.
        EXPECT_EQ(account.cacheGrowthBytes, c.cacheGrowth);
        EXPECT_EQ(account.swapGrowthBytes, c.swapGrowth);
        EXPECT_EQ(account.milliseconds, c.milliseconds);
    }
}

// Free memory in the terms `free` uses, and the memory it is measured against.
TEST(RunAccountTable, FreeAndAvailableMemoryAgainstTheSameBounds)
{
    // The levels are set directly, so these cases test the account without the parsers. machine()
    // gets a text here, which is what gives meminfo a value to write memFree into.
    const auto reading = [](quint64 memFree, quint64 available, QList<quint64> bounds) {
        KernelReading r = machine(0, meminfo(0, 0, 0));
        r.meminfo->memFree = memFree;
        r.shown.availPhys = available;
        r.memoryBounds = bounds;
        return r;
    };
    // The machine's own free memory is 5 MiB in each group reading. Were it used in place of
    // groupFree, the growth would come out as 0 and the amount before the run as 5 MiB, not the 40
    // and 20 MiB expected.
    const auto inGroup = [&](std::optional<quint64> groupFree, quint64 available, QList<quint64> bounds) {
        KernelReading r = reading(5 * MiB, available, bounds);
        r.inLimitedGroup = true;
        r.groupFree = groupFree;
        return r;
    };
    // The machine's total comes first, then the limit of the group. Comparing whole lists catches
    // both a changed limit and one that went away, as the list is then shorter.
    const QList<quint64> machineOnly{256 * MiB}, limited{256 * MiB, 128 * MiB}, raised{256 * MiB, 200 * MiB};
    // When the limit rises from 128 to 200 MiB, free memory goes from 20 to 92 MiB: all 72 MiB
    // come from the limit, so neither growth may be reported. The amount free before the run
    // remains known, since it depends on the first reading alone. In the last row the bounds are
    // equal, so the jump must be rejected by its size, without setting boundsChanged.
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
    // No growth is filled in, so the flag alone must be enough to make the logged figure 0.
    RunAccount boundsChanged;
    boundsChanged.boundsChanged = true;
    // The snapshots hold total, used and free memory in MiB. In the third row free memory rises
    // from 64 to 136, but so does the total by the same 72, hence 0. In the fourth the total stays
    // at 128 and the flag decides; without it 34 would be logged. The message then has no "from
    // ... to", because the totals are equal. A fall from 200 to 192 is logged as 0, not -8, and
    // silently.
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
        // Capturing has to start before clearedAmount runs and end after it, so the order of these
        // three lines matters. The empty text in the first rows also checks that an ordinary run
        // prints nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(clearedAmount(c.before, c.after, c.account, DisplayUnits::IEC), c.cleared);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    }
}

// Led by the figure the window shows as free (available memory), then free's "free"; the cache
// is free's buff/cache.
TEST(RunResultLine, SaysWhatTheAccountKnowsInTheWordsOfFree)
{
    // freeBefore defaults to 0, so an amount held by the run is more than was free and swap growth
    // can be put down to the run. Rows that test the other wording pass a larger amount or none.
    const auto account = [](std::optional<qint64> free, std::optional<qint64> available, std::optional<qint64> cache,
                             std::optional<qint64> swap, qint64 milliseconds, std::optional<quint64> freeBefore = 0) {
        RunAccount a;
        a.freeGrowthBytes = free;
        a.availableGrowthBytes = available;
        a.cacheGrowthBytes = cache;
        a.swapGrowthBytes = swap;
        a.milliseconds = milliseconds;
        a.freeBeforeBytes = freeBefore;
        return a;
    };
    const qint64 KiB = 1024;
    // Chosen so that both units show tenths: 4.4 GiB is about 4.72 GB and appears as 4.7, 4.8 GiB
    // as 5.2 GB and 1.5 GiB as 1.6 GB. The 2149 ms round down to 2.1 s, whereas 2160 ms in a later
    // row give 2.2 s.
    const RunAccount large = account(qint64(44 * GiB / 10), 0, -qint64(48 * GiB / 10), qint64(3 * GiB / 2), 2149, GiB);
    RunAccount limitChanged = account(std::nullopt, std::nullopt, -qint64(3 * MiB), 0, 400);
    // Both growths are unknown either way; the flag is what adds the reason in brackets to the
    // line.
    limitChanged.boundsChanged = true;
    // Swap is called the system's doing when more moved than the run held (600 against 500 MiB),
    // when the run fitted in free memory (100 MiB in 1 GiB), or when the amount free before is
    // unknown. Rounding comes before the choice of unit and words: a third of a MiB short of a GiB
    // rounds to 1024 MiB and reads 1.0 GiB, and a cache fall of 400 KiB rounds to 0 and reads as
    // none dropped. Unknown parts are left out, not shown as 0.
    const struct {
        const char *what;
        RunAccount account;
        quint64 held;
        DisplayUnits units;
        const char *line;
    } cases[] = {
        {"from a GiB up, in tenths", large, 8 * GiB, DisplayUnits::IEC,
            "Available memory +0 MiB (free +4.4 GiB): 4.8 GiB of file cache dropped, 1.5 GiB of programs' memory "
            "moved to swap (2.1 s)"},
        {"in SI units", large, 8 * GiB, DisplayUnits::SI,
            "Available memory +0 MB (free +4.7 GB): 5.2 GB of file cache dropped, 1.6 GB of programs' memory moved "
            "to swap (2.1 s)"},
        {"below a GiB, whole MiB",
            account(qint64(812 * MiB), qint64(790 * MiB), -qint64(640 * MiB), qint64(172 * MiB), 2160, 100 * MiB), GiB,
            DisplayUnits::IEC,
            "Available memory +790 MiB (free +812 MiB): 640 MiB of file cache dropped, 172 MiB of programs' memory "
            "moved to swap (2.2 s)"},
        {"just short of a GiB rounds to one", account(qint64(GiB - MiB / 3), qint64(MiB), 0, 0, 1000), GiB,
            DisplayUnits::IEC,
            "Available memory +1 MiB (free +1.0 GiB): no file cache dropped, nothing moved to swap (1.0 s)"},
        {"more swap than the run held", account(qint64(MiB), qint64(MiB), 0, qint64(600 * MiB), 1000, 10 * MiB),
            500 * MiB, DisplayUnits::IEC,
            "Available memory +1 MiB (free +1 MiB): no file cache dropped, the system moved 600 MiB of programs' "
            "memory to swap (1.0 s)"},
        {"a run that fitted in free memory pressed nothing",
            account(qint64(MiB), qint64(MiB), 0, qint64(50 * MiB), 1000, GiB), 100 * MiB, DisplayUnits::IEC,
            "Available memory +1 MiB (free +1 MiB): no file cache dropped, the system moved 50 MiB of programs' "
            "memory to swap (1.0 s)"},
        {"free memory unknown before the run",
            account(qint64(MiB), qint64(MiB), 0, qint64(50 * MiB), 1000, std::nullopt), 100 * MiB, DisplayUnits::IEC,
            "Available memory +1 MiB (free +1 MiB): no file cache dropped, the system moved 50 MiB of programs' "
            "memory to swap (1.0 s)"},
        {"shrank, and swap in use fell", account(-qint64(12 * MiB), -qint64(3 * MiB), 0, -qint64(30 * MiB), 400), GiB,
            DisplayUnits::IEC,
            "Available memory -3 MiB (free -12 MiB): no file cache dropped, nothing moved to swap (0.4 s)"},
        {"falls that round to nothing are no negative zero", account(-100 * KiB, -1, -400 * KiB, 200 * KiB, 400, GiB),
            2 * GiB, DisplayUnits::IEC,
            "Available memory +0 MiB (free +0 MiB): no file cache dropped, nothing moved to swap (0.4 s)"},
        {"the cache grew", account(-qint64(5 * MiB), -qint64(5 * MiB), qint64(300 * MiB), 0, 400), GiB,
            DisplayUnits::IEC,
            "Available memory -5 MiB (free -5 MiB): file cache grew 300 MiB, nothing moved to swap (0.4 s)"},
        {"a limit changed", limitChanged, GiB, DisplayUnits::IEC,
            "Available memory unknown (a memory limit changed during the run): 3 MiB of file cache dropped, "
            "nothing moved to swap (0.4 s)"},
        {"available memory alone", account(std::nullopt, qint64(7 * MiB), std::nullopt, qint64(5 * MiB), 12), GiB,
            DisplayUnits::IEC, "Available memory +7 MiB: 5 MiB of programs' memory moved to swap (0.0 s)"},
        {"free memory alone", account(qint64(7 * MiB), std::nullopt, std::nullopt, std::nullopt, 12), GiB,
            DisplayUnits::IEC, "Available memory unknown; free +7 MiB (0.0 s)"},
        {"nothing known", account(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 61000), GiB, DisplayUnits::SI,
            "Available memory unknown (61.0 s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = runResultLine(c.account, c.held, c.units);
        EXPECT_EQ(line, c.line);
        // The line's first part is its head, what a notification's summary says.
        const QString head = runResultHead(c.account, c.units);
        // The head must end where the line goes on with ": ", or with " (" when neither cache nor
        // swap is known and just the time follows. A head worded differently from the line would
        // leave the notification's body without a clean place to start.
        EXPECT_TRUE(line.startsWith(head + ": ") || line.startsWith(head + " (")) << head.toStdString();
    }
}

// The paths lie under the test environment's proc and sys roots, so readKernelReading finds these
// fixture files instead of those of the machine running the tests.
class RunReading : public QuellixTest {
protected:
    static void write(const QString &path, const QByteArray &content) { TestEnvironment::writeFile(path, content); }
    QString proc() const { return TestEnvironment::instance().procRoot(); }
    // Matches the group path "/box" written to self/cgroup: that path is looked up below
    // fs/cgroup, so the two names have to change together.
    QString box() const { return TestEnvironment::instance().sysRoot() + "/fs/cgroup/box"; }
};

TEST_F(RunReading, TheMachinesFilesOutsideALimitedGroup)
{
    write(proc() + "/meminfo", meminfo(300, 1024, 512));
    // A group whose limit caps nothing is no container.
    write(proc() + "/self/cgroup", "0::/box\n");
    write(box() + "/memory.max", "max\n");
    // Bait: were the unlimited group taken for a container, this single byte of file pages would
    // appear as the group's cache and the checks on the group below would fail.
    write(box() + "/memory.stat", "file 1\n");
    const KernelReading reading = readKernelReading();
    EXPECT_EQ(reading.meminfo,
        (MeminfoLevels{300 * 1024, 1024 * 1024, 512 * 1024, 262144 * 1024, 1000 * 1024, std::nullopt, std::nullopt}));
    EXPECT_FALSE(reading.inLimitedGroup);
    EXPECT_FALSE(reading.group);
    EXPECT_FALSE(reading.groupFree);
    // The text has no MemAvailable, and the available memory expected is then MemFree, 1000 kB,
    // without the 300 kB of Cached. The last two values are swap, 1024 kB in total and 512 kB
    // free.
    EXPECT_EQ(reading.shown, (MemoryStatus{256 * MiB, 1000 * 1024, MiB, 512 * 1024}));
    // A limit of "max" adds no bound, so the list holds the machine's total alone.
    EXPECT_EQ(reading.memoryBounds, QList<quint64>{256 * MiB});
    // The second reading is taken after the first, so its clock may be equal but never earlier;
    // the length of a run depends on this.
    EXPECT_LE(reading.clockNanoseconds, readKernelReading().clockNanoseconds);
}

TEST_F(RunReading, TheTightestGroupAndAFileThatVanishes)
{
    // The program sits in the inner group, but the outer one is tighter, 128 against 200 MiB. The
    // levels have to come from the outer group, which means looking at the ancestors too and not
    // just at the program's own directory.
    write(proc() + "/self/cgroup", "0::/box/inner\n");
    write(box() + "/memory.max", bytes(128 * MiB));
    write(box() + "/memory.current", bytes(100 * MiB));
    write(box() + "/memory.stat", "file " + bytes(64 * MiB) + "\n");
    write(box() + "/memory.swap.current", "0\n");
    write(box() + "/inner/memory.max", bytes(200 * MiB));
    // The looser group's figure differs from the outer group's 64 MiB, so reading the wrong level
    // shows up as a cache of 1 byte.
    write(box() + "/inner/memory.stat", "file 1\n");
    const KernelReading before = readKernelReading();
    EXPECT_TRUE(before.inLimitedGroup);
    EXPECT_EQ(before.group, (CgroupStatLevels{CgroupVersion::V2, 64 * MiB, 0}));
    // The outer limit less its usage: 128 - 100 = 28 MiB.
    EXPECT_EQ(before.groupFree, 28 * MiB);
    // The default fixture's 256 MiB, then the capping levels, the program's own first.
    EXPECT_EQ(before.memoryBounds, (QList<quint64>{256 * MiB, 200 * MiB, 128 * MiB}));

    write(box() + "/memory.stat", "file " + bytes(16 * MiB) + "\n");
    write(box() + "/memory.swap.current", bytes(2 * MiB));
    // The cache fell from 64 to 16 MiB and swap grew from 0 to 2 MiB while the limits stayed the
    // same. The first reading is kept as the base for the later comparisons as well.
    const RunAccount account = accountOfRun(before, readKernelReading());
    EXPECT_EQ(account.cacheGrowthBytes, -qint64(48 * MiB));
    EXPECT_EQ(account.swapGrowthBytes, qint64(2 * MiB));
    EXPECT_FALSE(account.boundsChanged);

    // The limit raised while a run works: the change of free memory is not the run's.
    write(box() + "/memory.max", bytes(150 * MiB));
    // Usage is still 100 MiB, yet the free amount of the group rises from 28 to 50 MiB. Those 22
    // MiB come from the limit alone. The outer group stays the tighter one at 150 MiB, so the
    // changed bound is what is tested and not a switch of group.
    const RunAccount raised = accountOfRun(before, readKernelReading());
    EXPECT_TRUE(raised.boundsChanged);
    EXPECT_EQ(raised.freeGrowthBytes, std::nullopt);
    EXPECT_EQ(raised.availableGrowthBytes, std::nullopt);

    // An assertion that ends the test, since the checks below mean nothing while the file still
    // exists.
    ASSERT_TRUE(QFile::remove(box() + "/memory.stat"));
    const KernelReading after = readKernelReading();
    // The limit is still in memory.max, so the program remains in a limited group although its
    // levels are gone. Neither the inner group's memory.stat nor the machine's meminfo may stand
    // in for them.
    EXPECT_TRUE(after.inLimitedGroup);
    EXPECT_FALSE(after.group);
    // One missing side makes the growth unknown; counting it as 0 would report the whole 64 MiB as
    // dropped.
    EXPECT_EQ(accountOfRun(before, after).cacheGrowthBytes, std::nullopt);
}
