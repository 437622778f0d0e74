// A reader kept from tick to tick finds the cgroup folders once: a move to another group is
// seen when the membership is read again after 30 s, or at once when a kept folder says so.
#include "system/CgroupFolderCache.h"
#include "system/MemoryStatusReader.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <QMap>

#include <chrono>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

constexpr quint64 MiB = 1u << 20;
// The default fixture's meminfo (256 MiB, 192 MiB available) capped by group a or b.
constexpr MemoryStatus InGroupA{100 * MiB, 50 * MiB, 0, 0};
constexpr MemoryStatus InGroupB{200 * MiB, 180 * MiB, 0, 0};

class KeptReader : public QuellixTest {
protected:
    QString cgroups() const { return TestEnvironment::instance().sysRoot() + "/fs/cgroup"; }
    static void writeMembership(const QByteArray &path)
    {
        TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/self/cgroup", "0::" + path + '\n');
    }
    static void writeGroup(const QString &directory, quint64 maxMiB, quint64 currentMiB)
    {
        TestEnvironment::writeFile(directory + "/memory.max", QByteArray::number(maxMiB * MiB) + '\n');
        TestEnvironment::writeFile(directory + "/memory.current", QByteArray::number(currentMiB * MiB) + '\n');
    }
    // Two groups; the program is in a.
    void writeGroups() const
    {
        writeGroup(cgroups() + "/a", 100, 50);
        writeGroup(cgroups() + "/b", 200, 20);
        writeMembership("/a");
    }
    SteadyClock clock()
    {
        return [this] { return now; };
    }

    std::chrono::steady_clock::time_point now;
};

TEST_F(KeptReader, MembershipIsReadAgainOnlyAfterThirtySeconds)
{
    for (const CgroupFolderWatch watch : {CgroupFolderWatch::Inotify, CgroupFolderWatch::None}) {
        SCOPED_TRACE(watch == CgroupFolderWatch::Inotify ? "watched" : "unwatched");
        QDir(cgroups()).removeRecursively();
        writeGroups();
        MemoryStatusReader reader(clock(), watch);
        EXPECT_EQ(reader.read(), InGroupA);
        writeMembership("/b");
        for (int second = 1; second < 30; ++second) {
            now += 1s;
            ASSERT_EQ(reader.read(), InGroupA) << second << " s";
        }
        now += 1s;
        EXPECT_EQ(reader.read(), InGroupB);
        // The limit files themselves are read on every tick.
        writeGroup(cgroups() + "/b", 200, 120);
        now += 1s;
        EXPECT_EQ(reader.read(), (MemoryStatus{200 * MiB, 80 * MiB, 0, 0}));
    }
}

TEST_F(KeptReader, AKeptFolderThatChangedIsFoundAgainOnTheSameTick)
{
    // Between two ticks a second apart the program moves to b; what else happens to a says
    // whether the move is seen at once, or only after 30 s.
    struct Case {
        const char *what;
        std::function<void(const QString &a)> change;
        bool seenWatched, seenUnwatched;
    } const cases[] = {
        {"a stays as it was", [](const QString &) {}, false, false},
        {"a's files are written again", [](const QString &a) { writeGroup(a, 100, 50); }, false, false},
        {"a is removed", [](const QString &a) { QDir(a).removeRecursively(); }, true, true},
        {"a is renamed", [](const QString &a) { QDir().rename(a, a + "-old"); }, true, true},
        {"a is removed and made again",
            [](const QString &a) {
                QDir(a).removeRecursively();
                writeGroup(a, 100, 50);
            },
            true, false},
        {"a has emptied",
            [](const QString &a) { TestEnvironment::writeFile(a + "/cgroup.events", "populated 0\nfrozen 0\n"); }, true,
            false},
    };
    for (const Case &c : cases) {
        for (const CgroupFolderWatch watch : {CgroupFolderWatch::Inotify, CgroupFolderWatch::None}) {
            const bool watched = watch == CgroupFolderWatch::Inotify;
            SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", unwatched"));
            QDir(cgroups()).removeRecursively();
            writeGroups();
            MemoryStatusReader reader(clock(), watch);
            ASSERT_EQ(reader.read(), InGroupA);
            writeMembership("/b");
            c.change(cgroups() + "/a");
            now += 1s;
            EXPECT_EQ(reader.read(), (watched ? c.seenWatched : c.seenUnwatched) ? InGroupB : InGroupA);
        }
    }
}

// The program's folder removed, a reading in between that finds it gone, and the folder made
// again at the same path with another limit: the new folder's limit counts from then on.
TEST_F(KeptReader, AFolderMadeAgainAfterAReadingFoundItGoneIsReadAgain)
{
    constexpr MemoryStatus Machine{256 * MiB, 192 * MiB, 0, 0};
    const struct {
        const char *what;
        QByteArray membership;
        QString removed; // below the cgroups' root
        MemoryStatus before;
    } cases[] = {
        {"the program's own group", "/a", "/a", InGroupA},
        {"the program's group inside a kept one", "/b/inner", "/b/inner", MemoryStatus{50 * MiB, 30 * MiB, 0, 0}},
        {"a group and the one inside it", "/b/inner", "/b", MemoryStatus{50 * MiB, 30 * MiB, 0, 0}},
    };
    for (const auto &c : cases) {
        for (const CgroupFolderWatch watch : {CgroupFolderWatch::Inotify, CgroupFolderWatch::None}) {
            const bool watched = watch == CgroupFolderWatch::Inotify;
            SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", unwatched"));
            QDir(cgroups()).removeRecursively();
            writeGroups();
            writeGroup(cgroups() + "/b/inner", 50, 20);
            writeMembership(c.membership);
            MemoryStatusReader reader(clock(), watch);
            ASSERT_EQ(reader.read(), c.before);

            ASSERT_TRUE(QDir(cgroups() + c.removed).removeRecursively());
            now += 1s;
            const MemoryStatus gone = reader.read();
            EXPECT_EQ(gone, Machine) << "the group's limit stayed with its folder gone";
            writeGroup(cgroups() + "/b", 200, 20);
            writeGroup(cgroups() + c.membership, 150, 50);
            constexpr MemoryStatus Again{150 * MiB, 100 * MiB, 0, 0};
            now += 1s;
            EXPECT_EQ(reader.read(), watched ? Again : gone) << "at the next tick";
            now += CgroupFolderCache::MembershipCheck;
            EXPECT_EQ(reader.read(), Again) << "when the membership is read again";
        }
    }
}

// The open flags of each inotify instance this process holds, by descriptor.
QMap<int, int> inotifyInstances()
{
    QMap<int, int> instances;
    for (const QString &name :
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + name);
        if (::readlink(link.constData(), target, sizeof target - 1) < 0
            || std::strcmp(target, "anon_inode:inotify") != 0)
            continue;
        const QByteArray info = TestEnvironment::readFile("/proc/self/fdinfo/" + name);
        const qsizetype at = info.indexOf("flags:") + 6;
        instances.insert(name.toInt(), info.mid(at, info.indexOf('\n', at) - at).trimmed().toInt(nullptr, 8));
    }
    return instances;
}

TEST_F(KeptReader, WatchesWithOneInstanceThatNeverBlocksNorOutlivesIt)
{
    writeGroups();
    const QMap<int, int> before = inotifyInstances();
    {
        MemoryStatusReader reader(clock());
        reader.read();
        reader.read();
        QMap<int, int> during = inotifyInstances();
        for (const int fd : before.keys())
            during.remove(fd);
        ASSERT_EQ(during.size(), 1);
        EXPECT_EQ(during.first() & (O_NONBLOCK | O_CLOEXEC), O_NONBLOCK | O_CLOEXEC);
    }
    EXPECT_EQ(inotifyInstances(), before);
}

} // namespace
