/*
 * Checks the stages that turn kernel files into memory and swap figures: meminfo text is parsed
 * into bytes, the process's cgroup paths are found, the files of a cgroup level become limits and
 * usage, and those levels cap the machine's figures. The plain tests hand text or structs straight
 * to one stage. The fixture tests write a small proc and sys tree under the TestEnvironment roots
 * and mostly read it end to end. Several of them change the tree between readings, so a reader
 * that holds on to outdated folders shows up as a wrong figure.
 */
#include "system/CgroupMemory.h"
#include "system/MemoryStatusReader.h"
#include "system/SystemRoots.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <limits>

using namespace quellix;

namespace {

// The shifts are done in unsigned int, where 1 << 30 still fits. The constants are 64 bits wide,
// so products such as 32 * GiB don't overflow.
constexpr quint64 MiB = 1u << 20;
constexpr quint64 GiB = 1u << 30;
constexpr quint64 maxBytes = std::numeric_limits<quint64>::max();
// 2^63 - 4096, which a v1 controller reports when no limit is set. It parses as an ordinary
// number, so it has to lose its effect later, by being larger than the machine's memory.
constexpr quint64 v1Unlimited = 9223372036854771712ull;

// Kernel files end their single value with a line end, so the parsers must cope with one.
QByteArray number(quint64 value)
{
    return QByteArray::number(value) + '\n';
}

// The files of a level without memory.high or swap files.
CgroupLevelFiles memoryFiles(
    std::optional<QByteArray> limit, std::optional<QByteArray> usage, std::optional<QByteArray> stat)
{
    // An argument of std::nullopt or {} means the file is absent, which is different from a file
    // with empty text.
    CgroupLevelFiles files;
    files.limit = std::move(limit);
    files.usage = std::move(usage);
    files.stat = std::move(stat);
    return files;
}

// The text gives kB, while the expected figures are bytes, in the order total memory, available
// memory, total swap, free swap.
struct MeminfoCase {
    const char *what;
    QByteArray text;
    MemoryStatus expected;
};

} // namespace

TEST(SystemRoots, FollowTheEnvironmentOnEveryCall)
{
    // Saved because these variables belong to the whole process: later tests find their proc and
    // sys trees through them.
    const QByteArray proc = qgetenv("QUELLIX_PROC_ROOT");
    const QByteArray sys = qgetenv("QUELLIX_SYS_ROOT");
    qputenv("QUELLIX_PROC_ROOT", "/elsewhere/proc");
    qputenv("QUELLIX_SYS_ROOT", "/elsewhere/sys");
    EXPECT_EQ(procRoot(), "/elsewhere/proc");
    EXPECT_EQ(sysRoot(), "/elsewhere/sys");
    qunsetenv("QUELLIX_PROC_ROOT");
    // One variable is unset and the other set but empty; both must lead to the real system
    // folders.
    qputenv("QUELLIX_SYS_ROOT", "");
    EXPECT_EQ(procRoot(), "/proc");
    EXPECT_EQ(sysRoot(), "/sys");
    // Put back before the last check, which then also proves that the change back is noticed at
    // once.
    qputenv("QUELLIX_PROC_ROOT", proc);
    qputenv("QUELLIX_SYS_ROOT", sys);
    EXPECT_EQ(procRoot(), TestEnvironment::instance().procRoot());
}

TEST(ParseMeminfo, Cases)
{
    // MemFree differs from MemAvailable here, so the case fails if the wrong one of the two is
    // taken for available memory.
    const QByteArray normal = "MemTotal:       24683548 kB\nMemFree:        24389956 kB\n"
                              "MemAvailable:   24364352 kB\nBuffers:          12 kB\n"
                              "SwapCached:            0 kB\nSwapTotal:       2097148 kB\n"
                              "SwapFree:        1048576 kB\nHugePages_Total:       0\n";
    // Bad numbers give 0, and numbers that are too large stop at the maximum instead of wrapping.
    // 18014398509481983 is 2^54 - 1, and times 1024 that is 2^64 - 1024, or maxBytes - 1023. One
    // kB more would wrap to 0, so maxBytes is expected. For a repeated name the first line counts
    // even if it is unreadable: "MemFree: x" gives 0, not the 3 kB that follow.
    const MeminfoCase cases[] = {
        {"normal", normal, {24683548ull * 1024, 24364352ull * 1024, 2097148ull * 1024, GiB}},
        {"no line end at the end", "MemTotal: 4 kB\nMemAvailable: 2 kB\nSwapTotal: 1 kB\nSwapFree: 1 kB",
            {4096, 2048, 1024, 1024}},
        {"without MemAvailable, MemFree counts", "MemTotal: 8 kB\nMemFree: 3 kB\n", {8192, 3072, 0, 0}},
        {"neither MemAvailable nor MemFree", "MemTotal: 8 kB\nSwapTotal: 2 kB\n", {8192, 0, 2048, 0}},
        {"empty", "", {}},
        {"not numbers", "MemTotal: lots kB\nMemAvailable: -5 kB\nSwapTotal: 12x kB\nSwapFree:\n", {}},
        {"a repeated name: its first line counts", "MemTotal: 1 kB\nMemTotal: 2 kB\nMemFree: x\nMemFree: 3 kB\n",
            {1024, 0, 0, 0}},
        {"names are matched whole", "MemTotalX: 9 kB\nXMemTotal: 9 kB\nSwap: 9 kB\nMemTotal: 1 kB\n", {1024, 0, 0, 0}},
        {"largest that fits", "MemTotal: 18014398509481983 kB\n", {maxBytes - 1023, 0, 0, 0}},
        {"too large for 64 bits after scaling", "MemTotal: 18014398509481984 kB\n", {maxBytes, 0, 0, 0}},
        {"more digits than 64 bits", "MemAvailable: 123456789012345678901234567890 kB\n", {0, maxBytes, 0, 0}},
    };
    for (const MeminfoCase &c : cases)
        EXPECT_EQ(parseMeminfo(c.text), c.expected) << c.what;
}

TEST(ParseProcCgroup, FindsUnifiedAndMemoryControllerPaths)
{
    // The expected pair is the unified path, from the line starting "0::", then the path of the v1
    // memory controller. That controller is matched as a whole entry of the comma list, so
    // "memoryless" does not count. The path is all that follows the second colon, so it may
    // contain colons itself.
    struct Case {
        const char *text;
        CgroupMembership expected;
    } const cases[] = {
        {"0::/user.slice/user-1000.slice/session-2.scope\n",
            {QByteArray("/user.slice/user-1000.slice/session-2.scope"), std::nullopt}},
        {"9:name=systemd:/\n4:memory:/process_api/fb4e\n3:cpuset:/\n0::/\n",
            {QByteArray("/"), QByteArray("/process_api/fb4e")}},
        {"7:cpu,memory,pids:/docker/abc\n", {std::nullopt, QByteArray("/docker/abc")}},
        {"5:memoryless:/a\n6:cpuacct:/b\n", {}},
        {"0::/odd:name\n", {QByteArray("/odd:name"), std::nullopt}},
        {"garbage without colons\n\n", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseProcCgroup(c.text), c.expected) << c.text;
}

TEST(ParseCgroupLimit, MaxAndGarbageMeanNoLimit)
{
    // The v1 value for unlimited comes back as a number, whereas "max", empty text and a negative
    // number give no limit.
    EXPECT_EQ(parseCgroupLimit("536870912\n"), 512 * MiB);
    EXPECT_EQ(parseCgroupLimit("9223372036854771712\n"), v1Unlimited);
    EXPECT_EQ(parseCgroupLimit("max\n"), std::nullopt);
    EXPECT_EQ(parseCgroupLimit(""), std::nullopt);
    EXPECT_EQ(parseCgroupLimit("-1\n"), std::nullopt);
}

TEST(ParseCgroupLevel, ReadsTheReclaimableCacheOfEachVersion)
{
    const QByteArray stat = "cache 100\ninactive_file 4096\nactive_file 10\ntotal_inactive_file 8192\n";
    // In v1, inactive_file covers the cgroup alone and total_inactive_file includes its
    // descendants, as the usage does, so the total is preferred: 8192, not 4096.
    const CgroupMemoryLevel v1 = parseCgroupLevel(CgroupVersion::V1, memoryFiles("1000000\n", "5000\n", stat));
    EXPECT_EQ(v1.limit, 1000000u);
    EXPECT_EQ(v1.usage, 5000u);
    EXPECT_EQ(v1.reclaimable, 8192u);
    // Without the total line, v1 falls back to the cgroup's own inactive_file.
    EXPECT_EQ(parseCgroupLevel(CgroupVersion::V1, memoryFiles({}, {}, "inactive_file 4096\n")).reclaimable, 4096u);
    // The same text read as v2 must give 4096, because v2's inactive_file already includes the
    // descendants.
    const CgroupMemoryLevel v2 = parseCgroupLevel(CgroupVersion::V2, memoryFiles("max\n", {}, stat));
    EXPECT_EQ(v2.limit, std::nullopt);
    EXPECT_EQ(v2.usage, std::nullopt);
    EXPECT_EQ(v2.reclaimable, 4096u);
    EXPECT_EQ(parseCgroupLevel(CgroupVersion::V2, CgroupLevelFiles()).reclaimable, 0u);
}

TEST(CapByCgroups, Cases)
{
    // A level leaves limit - usage, not below 0, plus its reclaimable cache, and at most the
    // limit: 512 - 300 + 50 = 262 MiB. With usage above the limit, 0 + 10 = 10 MiB remain. The
    // tightest level wins, wherever it stands in the list. A limit that is not below the machine's
    // total is ignored altogether: 8 GiB with 7 GiB used would otherwise leave 1 GiB instead of
    // the 6 GiB expected.
    const MemoryStatus machine{8 * GiB, 6 * GiB, 2 * GiB, GiB};
    struct Case {
        const char *what;
        QList<CgroupMemoryLevel> levels;
        quint64 total, available;
    } const cases[] = {
        {"no cgroup", {}, 8 * GiB, 6 * GiB},
        {"no limit anywhere", {{std::nullopt, 5 * GiB, 0}, {std::nullopt, 7 * GiB, 0}}, 8 * GiB, 6 * GiB},
        {"v1 unlimited value", {{v1Unlimited, 7 * GiB, 0}}, 8 * GiB, 6 * GiB},
        {"a limit of the whole machine", {{8 * GiB, 7 * GiB, 0}}, 8 * GiB, 6 * GiB},
        {"real limit, cache counts as available", {{512 * MiB, 300 * MiB, 50 * MiB}}, 512 * MiB, 262 * MiB},
        {"ancestor tighter than the leaf",
            {{GiB, 100 * MiB, 0}, {std::nullopt, 150 * MiB, 0}, {256 * MiB, 200 * MiB, 0}}, 256 * MiB, 56 * MiB},
        {"leaf tighter than the ancestor", {{256 * MiB, 250 * MiB, 0}, {GiB, 300 * MiB, 0}}, 256 * MiB, 6 * MiB},
        {"usage above the limit", {{256 * MiB, 300 * MiB, 10 * MiB}}, 256 * MiB, 10 * MiB},
        {"cache beyond reason", {{256 * MiB, 10 * MiB, maxBytes}}, 256 * MiB, 256 * MiB},
        {"usage unknown: the limit caps", {{256 * MiB, std::nullopt, 0}}, 256 * MiB, 256 * MiB},
        {"machine tighter than the cgroup", {{7 * GiB, 100 * MiB, 0}}, 7 * GiB, 6 * GiB},
    };
    for (const Case &c : cases) {
        const MemoryStatus capped = capByCgroups(machine, c.levels);
        EXPECT_EQ(capped.totalPhys, c.total) << c.what;
        EXPECT_EQ(capped.availPhys, c.available) << c.what;
        // None of these levels has a swap limit, so the swap figures must pass through unchanged.
        EXPECT_EQ(capped.totalPageFile, machine.totalPageFile) << c.what;
        EXPECT_EQ(capped.availPageFile, machine.availPageFile) << c.what;
    }
}

class CgroupReading : public QuellixTest {
protected:
    QString proc() const { return TestEnvironment::instance().procRoot(); }
    QString cgroups() const { return TestEnvironment::instance().sysRoot() + "/fs/cgroup"; }
    static void write(const QString &path, const QByteArray &content) { TestEnvironment::writeFile(path, content); }
    // The limit is passed as text, line end included, so that callers can write "max\n" as well as
    // a number. No memory.high or swap files are written; tests that need them add them
    // afterwards.
    void writeV2(const QString &directory, const QByteArray &max, quint64 current, quint64 inactive)
    {
        write(directory + "/memory.max", max);
        write(directory + "/memory.current", number(current));
        write(directory + "/memory.stat", "anon 1\ninactive_file " + QByteArray::number(inactive) + '\n');
    }
};

// How the figure tests read: once through readMemoryStatus, which finds every folder anew, and
// through one MemoryStatusReader kept for the whole test, with and without watching its
// folders, whose clock stands still: it must read the same figures whatever the fixture
// becomes between its readings.
enum class Reading { Anew, KeptWatched, KeptUnwatched };

// Each TEST_P below runs once for each Reading. GoogleTest builds a new fixture object for each
// run, so a kept reader lasts for one test and carries nothing into the next.
class CgroupFigures : public CgroupReading, public ::testing::WithParamInterface<Reading> {
protected:
    MemoryStatus read() { return GetParam() == Reading::Anew ? readMemoryStatus() : kept.read(); }

private:
    // The clock returns the same time point at each call, so the kept reader cannot count on time
    // passing to notice that folders have changed.
    MemoryStatusReader kept{[] { return std::chrono::steady_clock::time_point(); },
        GetParam() == Reading::KeptUnwatched ? CgroupFolderWatch::None : CgroupFolderWatch::Inotify};
};

std::string readingName(const ::testing::TestParamInfo<Reading> &info)
{
    // Indexed by the value of Reading, so the order must match the enum. GoogleTest makes these
    // names part of the test names and accepts only letters, digits and underscores in them.
    static const char *const names[] = {"Anew", "KeptWatched", "KeptUnwatched"};
    return names[int(info.param)];
}

// A Reading added to the enum is tested only once it is listed here, and it needs an entry in
// readingName too.
INSTANTIATE_TEST_SUITE_P(AnewOrKept, CgroupFigures,
    ::testing::Values(Reading::Anew, Reading::KeptWatched, Reading::KeptUnwatched), readingName);

TEST_F(CgroupReading, LevelDirectoriesFromLeafToMountRoot)
{
    const QString mount = cgroups() + "/memory";
    QDir().mkpath(mount + "/a/b");
    // The leaf comes first and the mount last. When the folder for the path isn't found below the
    // mount, as can happen inside a container, the mount alone remains; without a mount there are
    // no levels.
    EXPECT_EQ(cgroupLevelDirectories(mount, "/a/b"), (QList<QString>{mount + "/a/b", mount + "/a", mount}));
    EXPECT_EQ(cgroupLevelDirectories(mount, "/"), QList<QString>{mount});
    EXPECT_EQ(cgroupLevelDirectories(mount, "/docker/elsewhere"), QList<QString>{mount});
    EXPECT_EQ(cgroupLevelDirectories(mount, "/../a/b"), QList<QString>{mount});
    EXPECT_TRUE(cgroupLevelDirectories(cgroups() + "/absent", "/a").isEmpty());
}

TEST_P(CgroupFigures, WithoutCgroupInformationTheMeminfoFiguresStand)
{
    // The test writes no meminfo of its own; 256 MiB with 192 MiB available and no swap is what
    // the base fixture provides. Tests below that don't call writeMeminfo start from the same
    // figures.
    EXPECT_EQ(read(), (MemoryStatus{256 * MiB, 192 * MiB, 0, 0}));
    // Once the file is gone the figures must drop to zero, also for a kept reader that has just
    // read it successfully.
    QFile::remove(proc() + "/meminfo");
    EXPECT_EQ(read(), MemoryStatus{});
}

TEST_P(CgroupFigures, V1HierarchyWithLimitedAncestor)
{
    // As on the machines this is built on: a v1 memory controller beside an empty v2 mount.
    TestEnvironment::instance().writeMeminfo(8 * GiB / 1024, 6 * GiB / 1024, 1024, 512);
    write(proc() + "/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/fb4e\n0::/\n");
    const QString v1 = cgroups() + "/memory";
    write(v1 + "/memory.limit_in_bytes", number(v1Unlimited));
    write(v1 + "/memory.usage_in_bytes", number(5 * GiB));
    write(v1 + "/process_api/memory.limit_in_bytes", number(128 * MiB));
    write(v1 + "/process_api/memory.usage_in_bytes", number(100 * MiB));
    // 8388608 bytes are 8 MiB, so this level leaves 128 - 100 + 8 = 36 MiB. The levels above and
    // below it are unlimited, and the 5 GiB used at the mount must not matter.
    write(v1 + "/process_api/memory.stat", "inactive_file 1\ntotal_inactive_file 8388608\n");
    write(v1 + "/process_api/fb4e/memory.limit_in_bytes", number(v1Unlimited));
    QDir().mkpath(cgroups() + "/unified");
    EXPECT_EQ(read(), (MemoryStatus{128 * MiB, 36 * MiB, 1024 * 1024, 512 * 1024}));
}

TEST_P(CgroupFigures, V2HierarchyOnPureAndHybridMounts)
{
    write(proc() + "/self/cgroup", "0::/user.slice/app.scope\n");
    for (const QString &mount : {cgroups(), cgroups() + "/unified"}) {
        SCOPED_TRACE(mount.toStdString());
        // Clears the previous mount's files, which could otherwise supply the figures in the
        // second round. A kept reader has to follow the move from one mount to the other.
        QDir(cgroups()).removeRecursively();
        writeV2(mount + "/user.slice/app.scope", "max\n", 20 * MiB, 0);
        writeV2(mount + "/user.slice", number(200 * MiB), 150 * MiB, 10 * MiB);
        // The leaf has no limit, so its parent decides: 200 - 150 + 10 = 60 MiB.
        EXPECT_EQ(read(), (MemoryStatus{200 * MiB, 60 * MiB, 0, 0}));
    }
}

TEST_P(CgroupFigures, ContainerWhoseMountRootIsItsOwnCgroup)
{
    write(proc() + "/self/cgroup", "0::/system.slice/docker-1234.scope\n");
    // The path from /proc/self/cgroup has no folder below this mount, so the limit must be found
    // at the mount itself: 100 - 90 + 4 = 14 MiB.
    writeV2(cgroups(), number(100 * MiB), 90 * MiB, 4 * MiB);
    EXPECT_EQ(read(), (MemoryStatus{100 * MiB, 14 * MiB, 0, 0}));
}

TEST_P(CgroupFigures, AbsentOrUnreadableFilesCapNothingBeyondWhatIsKnown)
{
    write(proc() + "/self/cgroup", "0::/app\n4:memory:/app\n");
    QDir().mkpath(cgroups() + "/app/memory.max"); // a directory cannot be read as a file
    // With memory.max unreadable this level has no limit, so its high usage must not reduce
    // anything.
    write(cgroups() + "/app/memory.current", number(255 * MiB));
    write(cgroups() + "/memory/app/memory.limit_in_bytes", number(160 * MiB));
    // The v1 usage is not there yet, so the limit alone caps: the available figure falls from 192
    // to 160 MiB.
    EXPECT_EQ(read(), (MemoryStatus{160 * MiB, 160 * MiB, 0, 0}));
    write(cgroups() + "/memory/app/memory.usage_in_bytes", number(100 * MiB));
    QDir().mkpath(cgroups() + "/memory/app/memory.stat");
    // The usage now counts, giving 160 - 100 = 60 MiB. The unreadable memory.stat adds no
    // reclaimable cache.
    EXPECT_EQ(read(), (MemoryStatus{160 * MiB, 60 * MiB, 0, 0}));
}

TEST(ParseCgroupLevel, HighLimitsLikeMaxAndSwapFilesAreRead)
{
    // The smaller of memory.max and memory.high becomes the level's limit; "max" or an absent file
    // leaves the decision to the other.
    struct Case {
        const char *what;
        std::optional<QByteArray> max, high;
        std::optional<quint64> limit;
    } const cases[] = {
        {"high below max", "536870912\n", "268435456\n", 256 * MiB},
        {"max below high", "134217728\n", "268435456\n", 128 * MiB},
        {"high alone", "max\n", "268435456\n", 256 * MiB},
        {"high of max", "536870912\n", "max\n", 512 * MiB},
        {"neither", "max\n", "max\n", std::nullopt},
        {"no high file", "536870912\n", std::nullopt, 512 * MiB},
    };
    for (const Case &c : cases) {
        CgroupLevelFiles files;
        files.limit = c.max;
        files.high = c.high;
        EXPECT_EQ(parseCgroupLevel(CgroupVersion::V2, files).limit, c.limit) << c.what;
    }

    CgroupLevelFiles files;
    files.swapLimit = QByteArray("0\n");
    files.swapUsage = QByteArray("4096\n");
    // Parsing copies the swap numbers as they stand and records the version, because the same
    // field means swap alone in v2 but memory and swap together in v1. A limit of 0 must stay
    // distinct from no limit.
    const CgroupMemoryLevel v1 = parseCgroupLevel(CgroupVersion::V1, files);
    EXPECT_EQ(v1.version, CgroupVersion::V1);
    EXPECT_EQ(v1.swapLimit, 0u);
    EXPECT_EQ(v1.swapUsage, 4096u);
    files.swapLimit = QByteArray("max\n");
    files.swapUsage.reset();
    const CgroupMemoryLevel v2 = parseCgroupLevel(CgroupVersion::V2, files);
    EXPECT_EQ(v2.version, CgroupVersion::V2);
    EXPECT_EQ(v2.swapLimit, std::nullopt);
    EXPECT_EQ(v2.swapUsage, std::nullopt);
}

TEST(CapByCgroups, SwapCases)
{
    // 2 GiB of swap on the machine, 1 GiB of it free.
    const MemoryStatus machine{8 * GiB, 6 * GiB, 2 * GiB, GiB};
    // Sets neither a memory limit nor a version; the expected figures rely on the default version
    // being v2.
    const auto v2 = [](std::optional<quint64> swapMax, std::optional<quint64> swapCurrent) {
        CgroupMemoryLevel level;
        level.swapLimit = swapMax;
        level.swapUsage = swapCurrent;
        return level;
    };
    // In v1 the swap fields hold the memsw values, which count memory and swap together.
    const auto v1 = [](quint64 limit, quint64 usage, std::optional<quint64> memsw, std::optional<quint64> memswUsage) {
        CgroupMemoryLevel level(limit, usage, 0);
        level.version = CgroupVersion::V1;
        level.swapLimit = memsw;
        level.swapUsage = memswUsage;
        return level;
    };
    // For v2, free swap is the limit minus its use, 512 - 100 = 412 MiB. For v1, the memory share
    // comes off both first: 768 - 512 = 256 MiB in total, 350 - 300 = 50 MiB used, 206 MiB free.
    // Neither figure may exceed the host's 2 GiB and 1 GiB, and use beyond the limit gives 0
    // rather than wrapping.
    struct Case {
        const char *what;
        QList<CgroupMemoryLevel> levels;
        quint64 available, swapTotal, swapFree;
    } const cases[] = {
        {"v2 may not swap", {v2(0, 0)}, 6 * GiB, 0, 0},
        {"v2 swap limit minus its use", {v2(512 * MiB, 100 * MiB)}, 6 * GiB, 512 * MiB, 412 * MiB},
        {"v2 swap use unknown", {v2(512 * MiB, std::nullopt)}, 6 * GiB, 512 * MiB, 512 * MiB},
        {"v2 no swap limit", {v2(std::nullopt, 100 * MiB)}, 6 * GiB, 2 * GiB, GiB},
        {"v2 limit above the machine's swap", {v2(4 * GiB, 0)}, 6 * GiB, 2 * GiB, GiB},
        {"v2 ancestor may not swap", {v2(GiB, 0), v2(0, 0)}, 6 * GiB, 0, 0},
        {"v1 memsw equal to the limit", {v1(512 * MiB, 300 * MiB, 512 * MiB, 300 * MiB)}, 212 * MiB, 0, 0},
        // 256 MiB beyond the memory limit, 50 MiB of it swapped out already.
        {"v1 memsw above the limit", {v1(512 * MiB, 300 * MiB, 768 * MiB, 350 * MiB)}, 212 * MiB, 256 * MiB, 206 * MiB},
        {"v1 memsw use unknown", {v1(512 * MiB, 300 * MiB, 768 * MiB, std::nullopt)}, 212 * MiB, 256 * MiB, 256 * MiB},
        {"v1 unlimited", {v1(v1Unlimited, 300 * MiB, v1Unlimited, 300 * MiB)}, 6 * GiB, 2 * GiB, GiB},
        {"v1 memsw use beyond its limit", {v1(512 * MiB, 300 * MiB, 512 * MiB, 900 * MiB)}, 212 * MiB, 0, 0},
    };
    for (const Case &c : cases) {
        const MemoryStatus capped = capByCgroups(machine, c.levels);
        EXPECT_EQ(capped.availPhys, c.available) << c.what;
        EXPECT_EQ(capped.totalPageFile, c.swapTotal) << c.what;
        EXPECT_EQ(capped.availPageFile, c.swapFree) << c.what;
    }
}

TEST_P(CgroupFigures, ContainerThatMayNotSwapOnASwappingHost)
{
    // 2 GiB of swap on the host, 1.5 GiB free.
    TestEnvironment::instance().writeMeminfo(8 * GiB / 1024, 6 * GiB / 1024, 2 * GiB / 1024, 3 * GiB / 2048);
    write(proc() + "/self/cgroup", "0::/box\n");
    writeV2(cgroups() + "/box", "max\n", 100 * MiB, 0);
    write(cgroups() + "/box/memory.swap.max", "0\n");
    write(cgroups() + "/box/memory.swap.current", "0\n");
    // The swap limit of 0 hides the host's swap, while the memory figures stay the host's, as
    // memory.max sets no limit.
    EXPECT_EQ(read(), (MemoryStatus{8 * GiB, 6 * GiB, 0, 0}));

    write(cgroups() + "/box/memory.swap.max", "max\n");
    write(cgroups() + "/box/memory.high", number(300 * MiB));
    // Lifting the swap limit brings the host's swap back, and memory.high, a file that was not
    // there at the first reading, now caps memory: 300 - 100 = 200 MiB.
    EXPECT_EQ(read(), (MemoryStatus{300 * MiB, 200 * MiB, 2 * GiB, 3 * GiB / 2}));

    QDir(cgroups()).removeRecursively();
    write(proc() + "/self/cgroup", "4:memory:/box\n0::/\n");
    const QString v1 = cgroups() + "/memory/box";
    write(v1 + "/memory.limit_in_bytes", number(300 * MiB));
    write(v1 + "/memory.usage_in_bytes", number(100 * MiB));
    write(v1 + "/memory.memsw.limit_in_bytes", number(300 * MiB));
    write(v1 + "/memory.memsw.usage_in_bytes", number(100 * MiB));
    // After the change to a v1 tree, a memsw limit equal to the memory limit leaves 300 - 300 = 0
    // for swap.
    EXPECT_EQ(read(), (MemoryStatus{300 * MiB, 200 * MiB, 0, 0}));
}

TEST_P(CgroupFigures, MemswLimitAloneIsReadEvenWhereTheMemoryLimitCapsNothing)
{
    // 32 GiB for memory and for memory and swap together on an 8 GiB host: beyond all of
    // physical memory, 24 GiB of memsw is left for swap, more than the host has.
    TestEnvironment::instance().writeMeminfo(8 * GiB / 1024, 6 * GiB / 1024, 2 * GiB / 1024, GiB / 1024);
    write(proc() + "/self/cgroup", "4:memory:/box\n");
    const QString v1 = cgroups() + "/memory/box";
    write(v1 + "/memory.limit_in_bytes", number(32 * GiB));
    write(v1 + "/memory.memsw.limit_in_bytes", number(32 * GiB));
    write(v1 + "/memory.memsw.usage_in_bytes", number(GiB));
    // What comes off memsw is the smaller of the memory limit and physical memory. Taking off the
    // 32 GiB limit would leave 0 and hide swap that the cgroup may use.
    EXPECT_EQ(read(), (MemoryStatus{8 * GiB, 6 * GiB, 2 * GiB, GiB}));
    // Exactly all of physical memory: no swap at all.
    write(v1 + "/memory.memsw.limit_in_bytes", number(8 * GiB));
    // The memory limit is still 32 GiB, so physical memory comes off again: 8 - 8 = 0 GiB for
    // swap.
    EXPECT_EQ(read(), (MemoryStatus{8 * GiB, 6 * GiB, 0, 0}));
}
