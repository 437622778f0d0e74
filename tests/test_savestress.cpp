// The real program killed while it saves, and two copies running side by side: the log and
// the settings hive are never torn, no entry is lost, and no lock outlives its holder.
#include "support/ProgramRunner.h"
#include "support/TestEnvironment.h"

#include "log/GridFile.h"
#include "log/LogTableModel.h"
#include "settings/Settings.h"
#include "storage/RegistryHive.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quellix;

namespace {

constexpr int KillCount = 200;
constexpr int RunsPerCopy = 50;
constexpr int EndMs = 60000;

const QString SettingsKey = QStringLiteral("HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro");

QString logPath()
{
    return TestEnvironment::instance().programDir() + "tolvane.qzx";
}

// The entries of a log file, newest first; nothing when the bytes are not a log file.
std::optional<QList<QStringList>> logEntries(const QByteArray &text)
{
    if (text.isEmpty())
        return QList<QStringList>();
    if (!isGridFile(text))
        return std::nullopt;
    GridData grid = LogTableModel::defaultGrid();
    readGridFile(text, grid);
    QList<QStringList> entries = grid.rows.mid(1);
    entries.removeIf([](const QStringList &row) { return row.value(LogTableModel::FreeRam).isEmpty(); });
    return entries;
}

// The stored attempts of a hive text; nothing when the text does not read cleanly.
std::optional<quint32> storedAttempts(const QByteArray &text)
{
    const RegistryHive hive = RegistryHive::parse(text);
    const auto *key = hive.findKey(SettingsKey);
    const auto *value = key ? key->findValue(u"Attempts") : nullptr;
    if (!hive.isClean() || !value)
        return std::nullopt;
    return value->dword;
}

// True when nobody holds the flock of the lock file (or there is none).
bool lockIsFree(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Waits until a file of the given name in a watched folder is opened (a save taking its lock)
// or the process ends.
class OpenWatch {
public:
    OpenWatch()
        : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~OpenWatch() { ::close(fd); }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    void watch(const QString &folder) { ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_OPEN); }
    void drain()
    {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) { }
    }
    bool waitForOpen(const QByteArray &name, QProcess &process)
    {
        alignas(inotify_event) char buffer[4096];
        while (process.state() != QProcess::NotRunning) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 5) <= 0) {
                process.waitForFinished(0);
                continue;
            }
            const ssize_t size = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && name == event->name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd;
};

class SaveStress : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        auto &fixture = TestEnvironment::instance();
        fixture.writeMeminfo(262144, 73728, 0, 0); // 8 MiB above the reserve; /f:1 is 3 MiB
        ASSERT_TRUE(ProgramRunner::install());
        QDir().mkpath(fixture.root() + "/tmp");
        writeDefaultSettings();
    }

    static void finish(QProcess &process)
    {
        ASSERT_TRUE(process.waitForFinished(EndMs)) << "the program did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(SaveStress, KilledWhileSavingLeavesEveryFileOldOrNewAndNoLockBehind)
{
    const QString hivePath = TestEnvironment::instance().userHive();
    // One whole run shows how long a run takes here, so that the kills of the third kind
    // fall anywhere in it.
    QElapsedTimer clock;
    clock.start();
    auto first = ProgramRunner::start({"/f:1", "/a:1", "/s:y"});
    finish(*first);
    const qint64 runMicroseconds = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);

    OpenWatch watch;
    watch.watch(TestEnvironment::instance().programDir());
    watch.watch(QFileInfo(hivePath).absolutePath());
    QRandomGenerator random(20261215);
    int killed = 0, logOld = 0, logNew = 0, hiveOld = 0, hiveNew = 0, torn = 0, lost = 0, locksLeft = 0;
    for (int round = 0; round < KillCount; ++round) {
        SCOPED_TRACE(round);
        const QByteArray oldLog = TestEnvironment::readFile(logPath());
        const QByteArray oldHive = TestEnvironment::readFile(hivePath);
        const auto oldEntries = logEntries(oldLog);
        const auto oldAttempts = storedAttempts(oldHive);
        ASSERT_TRUE(oldEntries && oldAttempts);
        // Passes other than those stored, so that every run writes the hive.
        const quint32 passes = *oldAttempts == 1 ? 2 : 1;

        watch.drain();
        auto process = ProgramRunner::start({"/f:1", QStringLiteral("/a:%1").arg(passes), "/s:y"});
        ASSERT_TRUE(process->waitForStarted(EndMs));
        // A third of the kills follow the hive's lock being taken, a third the log's, a third
        // fall anywhere in the run; those after a lock, within the few milliseconds a save takes.
        bool due = true;
        if (round % 3 == 0)
            due = watch.waitForOpen("user.reg.lock", *process);
        else if (round % 3 == 1)
            due = watch.waitForOpen("tolvane.qzx.lock", *process);
        QThread::usleep(round % 3 == 2 ? random.bounded(runMicroseconds) : random.bounded(4000));
        if (due)
            ::kill(pid_t(process->processId()), SIGKILL);
        ASSERT_TRUE(process->waitForFinished(EndMs));
        if (process->exitStatus() == QProcess::CrashExit)
            ++killed;

        const QByteArray newLog = TestEnvironment::readFile(logPath());
        const auto newEntries = logEntries(newLog);
        if (newLog == oldLog) {
            ++logOld;
        } else if (newEntries && newEntries->size() == oldEntries->size() + 1) {
            ++logNew;
            if (newEntries->mid(1) != *oldEntries)
                ++lost;
        } else {
            ++torn;
            ADD_FAILURE() << "log neither old nor new:\n" << newLog.toStdString();
        }
        const QByteArray newHive = TestEnvironment::readFile(hivePath);
        if (newHive == oldHive) {
            ++hiveOld;
        } else if (storedAttempts(newHive) == passes) {
            ++hiveNew;
        } else {
            ++torn;
            ADD_FAILURE() << "hive neither old nor new:\n" << newHive.toStdString();
        }
        for (const QString &lock : {logPath() + ".lock", hivePath + ".lock"}) {
            if (!lockIsFree(lock)) {
                ++locksLeft;
                ADD_FAILURE() << "a killed copy still holds " << lock.toStdString();
            }
        }
    }
    // Temporary files of interrupted writes, if the platform leaves any.
    const QStringList stray = QDir(TestEnvironment::instance().programDir()).entryList({"tolvane.qzx.*"}, QDir::Files)
        + QDir(QFileInfo(hivePath).absolutePath()).entryList({"user.reg.?*"}, QDir::Files);
    std::cout << "[ figures  ] " << KillCount << " runs, " << killed << " killed; log old " << logOld << ", new "
              << logNew << "; hive old " << hiveOld << ", new " << hiveNew << "; torn " << torn << ", entries lost "
              << lost << ", locks left " << locksLeft << "; other files " << stray.join(' ').toStdString() << std::endl;
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(locksLeft, 0);
    // Most runs were killed, and kills fell both before and after the files were written.
    EXPECT_GT(killed, KillCount / 2);
    EXPECT_GT(logOld, 0);
    EXPECT_GT(hiveOld, 0);
    EXPECT_GT(hiveNew, 0);

    // Later saves are not kept out: a whole run logs its entry and stores its passes.
    const auto before = logEntries(TestEnvironment::readFile(logPath()));
    const quint32 passes = storedAttempts(TestEnvironment::readFile(hivePath)) == 1u ? 2 : 1;
    auto last = ProgramRunner::start({"/f:1", QStringLiteral("/a:%1").arg(passes), "/s:y"});
    finish(*last);
    const auto after = logEntries(TestEnvironment::readFile(logPath()));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->size(), before->size() + 1);
    EXPECT_EQ(after->mid(1), *before);
    EXPECT_EQ(storedAttempts(TestEnvironment::readFile(hivePath)), passes);
    // What the killed writes left is gone with the saves of that whole run.
    EXPECT_EQ(
        QDir(TestEnvironment::instance().programDir()).entryList({"tolvane.qzx.new-*"}, QDir::Files), QStringList());
    EXPECT_EQ(QDir(QFileInfo(hivePath).absolutePath()).entryList({"user.reg.new-*"}, QDir::Files), QStringList());
}

TEST_F(SaveStress, TwoCopiesRunningSideBySideLoseNoEntry)
{
    // Each copy runs RunsPerCopy times, one run after another; the two overlap throughout.
    // Meanwhile the copy that lives in the tray (a plain start) is ended halfway, and saves
    // the log it loaded at its start, merged with what the others wrote since.
    auto trayCopy = ProgramRunner::start({});
    ASSERT_TRUE(trayCopy->waitForStarted(EndMs));
    // It is the one running copy once it holds the instance lock; only then do the others come.
    const QString instanceLock
        = TestEnvironment::instance().runtimeDir() + QStringLiteral("/TOLVANE-%1.lock").arg(::getuid());
    QDeadlineTimer lockDeadline(EndMs);
    while (!QFile::exists(instanceLock) && !lockDeadline.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(instanceLock)) << trayCopy->readAllStandardError().toStdString();
    int started[2] = {0, 0};
    std::unique_ptr<QProcess> running[2];
    int failures = 0;
    const auto launch = [&](int copy) {
        running[copy] = ProgramRunner::start({"/f:1", QStringLiteral("/a:%1").arg(1 + started[copy] % 2), "/s:y"});
        ++started[copy];
    };
    launch(0);
    launch(1);
    while (running[0] || running[1]) {
        for (int copy = 0; copy < 2; ++copy) {
            if (!running[copy] || !running[copy]->waitForFinished(5))
                continue;
            if (running[copy]->exitStatus() != QProcess::NormalExit || running[copy]->exitCode() != 0) {
                ++failures;
                ADD_FAILURE() << running[copy]->readAllStandardError().toStdString();
            }
            running[copy].reset();
            if (started[copy] < RunsPerCopy)
                launch(copy);
            if (trayCopy && started[0] == RunsPerCopy / 2) {
                EXPECT_FALSE(trayCopy->waitForFinished(0)) << "the tray copy ended by itself";
                trayCopy->terminate();
                ASSERT_TRUE(trayCopy->waitForFinished(EndMs)) << "the tray copy did not end";
                EXPECT_EQ(trayCopy->exitCode(), 0) << trayCopy->readAllStandardError().toStdString();
                trayCopy.reset();
            }
        }
    }
    EXPECT_FALSE(trayCopy) << "the tray copy was never ended";
    const auto entries = logEntries(TestEnvironment::readFile(logPath()));
    ASSERT_TRUE(entries);
    const qsizetype lost = 2 * RunsPerCopy - entries->size();
    std::cout << "[ figures  ] " << 2 * RunsPerCopy << " runs by two copies, " << failures << " failed, "
              << entries->size() << " entries logged, " << lost << " lost" << std::endl;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(entries->size(), 2 * RunsPerCopy);
}

} // namespace
