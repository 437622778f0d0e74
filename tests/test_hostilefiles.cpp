// Hostile files and folders where the program keeps its own: a log whose size line claims more
// than it holds, links planted in place of the files, FIFOs and devices that would block or
// never end. Reading never hangs or takes more memory than the bytes call for; saving writes
// only regular files of the user's own; the program always ends, at once on a second signal.
#include "support/MeasuredRun.h"
#include "support/ProgramRunner.h"
#include "support/TestEnvironment.h"

#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "settings/Settings.h"
#include "storage/FileLock.h"
#include "storage/OwnFile.h"
#include "storage/ProgramFiles.h"
#include "system/KernelText.h"
#include "system/ProcessSource.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quellix;

namespace {

constexpr int EndMs = 60000;
constexpr uid_t OtherUser = 65534;

QString logPath()
{
    return TestEnvironment::instance().programDir() + "tolvane.qzx";
}

bool makeFifo(const QString &path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

std::optional<struct stat> statusOf(const QString &path, bool followLink = true)
{
    struct stat status { };
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        return std::nullopt;
    return status;
}

bool isFifo(const QString &path)
{
    const auto status = statusOf(path, false);
    return status && S_ISFIFO(status->st_mode);
}

// The files beside `path` that keep what could not be read.
QStringList keptCopies(const QString &path)
{
    const QFileInfo file(path);
    return QDir(file.absolutePath()).entryList({file.fileName() + ".unreadable-*"}, QDir::AllEntries | QDir::System);
}

class HostileFiles : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        ASSERT_TRUE(ProgramRunner::install());
        writeDefaultSettings();
    }

    std::unique_ptr<QProcess> runToTheEnd(
        const QStringList &arguments, const QProcessEnvironment &variables = ProgramRunner::environment())
    {
        auto process = ProgramRunner::start(arguments, variables);
        if (!process->waitForFinished(EndMs)) {
            ADD_FAILURE() << "the program did not end";
            process->kill();
            process->waitForFinished(EndMs);
        }
        return process;
    }
};

} // namespace

// "5,<n>" and n empty lines: each line may name a row, but a row without text costs no cells,
// and a save neither decodes nor copies them all.
TEST_F(HostileFiles, ALogOfEmptyRowsTakesMemoryInProportionToItsBytes)
{
    QProcessEnvironment variables = ProgramRunner::environment();
    // Freed memory goes back at once, so that the peak is what the program holds at a time.
    variables.insert("ASAN_OPTIONS", variables.value("ASAN_OPTIONS") + ":quarantine_size_mb=0:detect_leaks=0");
    const auto [baseStatus, baseline] = runMeasured({"/f:5", "/a:1", "/s:y"}, variables);
    ASSERT_EQ(baseStatus, 0);

    // One byte a row, the most rows a file of its size can claim.
    constexpr int Rows = 512 * 1024;
    QByteArray hostile = "5," + QByteArray::number(Rows) + "\n";
    hostile += QByteArray("\n").repeated(Rows);
    TestEnvironment::writeFile(logPath(), hostile);
    const auto [status, peak] = runMeasured({"/f:5", "/a:1", "/s:y"}, variables);
    ASSERT_EQ(status, 0);
    std::printf("peak %ld KiB, %ld KiB without the log, for a log of %lld KiB\n", peak, baseline,
        qint64(hostile.size()) / 1024);
    // Some 40 bytes a row (the rows, the table view's rows, the file's index); the fault took 600.
    EXPECT_LT((peak - baseline) * 1024, 64 * hostile.size()) << "resident KiB: " << peak << " against " << baseline;
    const QByteArray saved = TestEnvironment::readFile(logPath());
    EXPECT_TRUE(saved.contains("\r\n3,1,")) << "the run's entry was saved: " << saved.left(400).toStdString();
}

// Running out of memory while reading the log (here: no block of more than 4 MiB to be had,
// and a log of 8 MiB) counts as a file that cannot be read: kept aside, never a crash.
TEST_F(HostileFiles, RunningOutOfMemoryWhileReadingTheLogKeepsItAside)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocation limit is AddressSanitizer's";
#endif
    LogTableModel big;
    for (int entry = 0; entry < 100000; ++entry) {
        big.beginEntry(QStringLiteral("entry %1").arg(entry), "612 MiB", "1436 MiB");
        big.completeEntry("388 MiB");
    }
    ASSERT_TRUE(saveLogFile(logPath(), big));
    const QByteArray old = TestEnvironment::readFile(logPath());
    ASSERT_GT(old.size(), 6 * 1024 * 1024);

    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert(
        "ASAN_OPTIONS", variables.value("ASAN_OPTIONS") + ":max_allocation_size_mb=4:allocator_may_return_null=1");
    const auto run = runToTheEnd({"/f:5", "/a:1", "/s:y"}, variables);
    EXPECT_EQ(run->exitCode(), 0);
    const QByteArray errors = run->readAllStandardError();
    EXPECT_TRUE(errors.contains("tolvane.qzx could not be read (it is larger than the memory left); it is kept as "))
        << errors.toStdString();
    const QByteArray saved = TestEnvironment::readFile(logPath());
    EXPECT_TRUE(saved.startsWith("5,2\r\n")) << saved.left(200).toStdString();
    EXPECT_TRUE(saved.contains("\r\n3,1,"));
    const QStringList copies = keptCopies(logPath());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(TestEnvironment::readFile(TestEnvironment::instance().programDir() + copies[0]), old);
}

// Another user could plant a link or a lock under the log's name in a folder others may write
// into, as into /tmp: the log goes to the state folder, as an installed program's does.
TEST_F(HostileFiles, TheLogStaysOutOfAFolderOthersMayWriteInto)
{
    const QString folder = TestEnvironment::instance().root() + "/folder/";
    const QString state = TestEnvironment::instance().stateHome() + "/quellix-pro/tolvane.qzx";
    struct Case {
        const char *what;
        mode_t mode;
        std::optional<gid_t> group; // given to the folder (root only)
        bool beside;
    };
    std::vector<Case> cases = {
        {"the user's own", 0755, {}, true},
        {"the user's own, its group the user's", 0775, {}, true},
        {"writable by everyone, sticky as /tmp", 01777, {}, false},
        {"writable by everyone", 0777, {}, false},
        {"writable by others, not readable", 0703, {}, false},
    };
    if (::geteuid() == 0)
        cases.push_back({"writable by a group of others", 0775, OtherUser, false});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.group) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), ::geteuid(), *c.group), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        EXPECT_EQ(cleaningLogPath(folder), c.beside ? folder + "tolvane.qzx" : state);
    }
}

// Saving through a symbolic link writes only a regular file of the user's own; anything else
// counts as a file that cannot be written, and is left exactly as it was.
TEST_F(HostileFiles, LinksAreFollowedOnlyToRegularFilesOfTheUser)
{
    const QString elsewhere = TestEnvironment::instance().root() + "/elsewhere/";
    struct Case {
        const char *what;
        std::function<bool(const QString &file)> plant; // puts something at the file's path
        bool written;
        bool needsRoot;
    };
    const auto linkTo = [&](const QString &target, const std::function<bool()> &make) {
        return [target, make](const QString &file) { return make() && QFile::link(target, file); };
    };
    const QString own = elsewhere + "own", fifo = elsewhere + "fifo", device = elsewhere + "null";
    const QString theirs = elsewhere + "theirs", missing = elsewhere + "missing";
    const std::vector<Case> cases = {
        {"a link to a file of the user's",
            linkTo(own,
                [&] {
                    TestEnvironment::writeFile(own, "mine");
                    return true;
                }),
            true, false},
        {"a link to a FIFO", linkTo(fifo, [&] { return makeFifo(fifo); }), false, false},
        {"a link to nothing", linkTo(missing, [] { return true; }), false, false},
        {"a link to a device",
            linkTo(device,
                [&] { return ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; }),
            false, true},
        {"a link to a file of another user, with a second name",
            linkTo(theirs,
                [&] {
                    TestEnvironment::writeFile(theirs, "secret");
                    return ::link(
                               QFile::encodeName(theirs).constData(), QFile::encodeName(theirs + ".hard").constData())
                        == 0
                        && ::chown(QFile::encodeName(theirs).constData(), OtherUser, OtherUser) == 0;
                }),
            false, true},
        // Not a link, but not in its owner's own folder: not the user's to replace (root may
        // replace a user's file only in that user's folder, and keeps it theirs).
        {"a file of another user",
            [](const QString &file) {
                TestEnvironment::writeFile(file, "secret");
                return ::chown(QFile::encodeName(file).constData(), OtherUser, OtherUser) == 0;
            },
            false, true},
        {"a lock that is a link", [&](const QString &file) { return QFile::link(missing, file + ".lock"); }, false,
            false},
    };
    struct Target {
        const char *what;
        QString path;
        std::function<bool()> save;
    } const targets[] = {
        {"log", logPath(),
            [] {
                LogTableModel log;
                log.beginEntry("15/03/2009 08:00:00", "612 MiB", "1436 MiB");
                return saveLogFile(logPath(), log);
            }},
        {"settings", TestEnvironment::instance().userHive(),
            [] {
                try {
                    writeDefaultSettings();
                    return true;
                } catch (const std::exception &) {
                    return false;
                }
            }},
    };
    for (const Target &target : targets) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(target.what, c.what).toStdString());
            if (c.needsRoot && ::geteuid() != 0)
                continue; // only root can make devices and give files away
            QDir(elsewhere).removeRecursively();
            QDir().mkpath(elsewhere);
            QFile::remove(target.path);
            QFile::remove(target.path + ".lock");
            ASSERT_TRUE(c.plant(target.path));
            const auto before = statusOf(target.path);
            const auto linkBefore = statusOf(target.path, false);
            const QByteArray bytes = before && S_ISREG(before->st_mode) ? TestEnvironment::readFile(target.path) : "";
            EXPECT_EQ(target.save(), c.written);
            const auto linkAfter = statusOf(target.path, false);
            ASSERT_EQ(linkAfter.has_value(), linkBefore.has_value());
            if (linkAfter) {
                EXPECT_EQ(linkAfter->st_mode, linkBefore->st_mode) << "a link stays a link, a file a file";
            }
            if (c.written) {
                const auto after = statusOf(target.path);
                ASSERT_TRUE(after);
                EXPECT_NE(TestEnvironment::readFile(target.path), bytes) << "not written";
                EXPECT_EQ(after->st_uid, before->st_uid) << "the file changed hands";
                EXPECT_EQ(after->st_mode, before->st_mode);
                continue;
            }
            EXPECT_FALSE(QFile::exists(missing)) << "created through a link";
            const auto after = statusOf(target.path);
            ASSERT_EQ(after.has_value(), before.has_value());
            if (!after)
                continue;
            EXPECT_EQ(after->st_ino, before->st_ino);
            EXPECT_EQ(after->st_mode, before->st_mode);
            EXPECT_EQ(after->st_uid, before->st_uid);
            EXPECT_EQ(after->st_nlink, before->st_nlink);
            if (S_ISREG(after->st_mode)) {
                EXPECT_EQ(TestEnvironment::readFile(target.path), bytes);
            }
        }
    }
}

// The trial that found it, as root: another user plants the log and its lock as links in a
// sticky folder everyone may write into, and root runs the program from there.
TEST_F(HostileFiles, PlantedLinksInASharedProgramFolderAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant files as another user";
    const QString shared = TestEnvironment::instance().root() + "/shared/";
    const QString victim = TestEnvironment::instance().root() + "/victim/";
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    TestEnvironment::writeFile(victim + "secret.conf", "secret");
    ASSERT_TRUE(ProgramRunner::install(shared));
    ASSERT_TRUE(QFile::link(victim + "secret.conf", shared + "tolvane.qzx"));
    ASSERT_TRUE(QFile::link(victim + "nologin", shared + "tolvane.qzx.lock"));
    for (const char *name : {"tolvane.qzx", "tolvane.qzx.lock"})
        ASSERT_EQ(::lchown(QFile::encodeName(shared + name).constData(), OtherUser, OtherUser), 0);
    ASSERT_EQ(::chown(QFile::encodeName(victim + "secret.conf").constData(), OtherUser, OtherUser), 0);

    auto process = ProgramRunner::start({"/f:5", "/a:1", "/s:y"}, ProgramRunner::environment(), shared);
    ASSERT_TRUE(process->waitForFinished(EndMs));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    EXPECT_EQ(TestEnvironment::readFile(victim + "secret.conf"), "secret");
    EXPECT_EQ(statusOf(victim + "secret.conf")->st_uid, OtherUser);
    EXPECT_FALSE(QFile::exists(victim + "nologin"));
    EXPECT_TRUE(TestEnvironment::readFile(TestEnvironment::instance().stateHome() + "/quellix-pro/tolvane.qzx")
                    .contains("\r\n3,1,"));
}

// A FIFO made in place of the log or a hive: opened without waiting, never read, kept aside as
// a file of the user's own that cannot be read, with a word on standard error; the new file
// takes its name.
TEST_F(HostileFiles, FifosInPlaceOfTheFilesNeitherHangNorAreWrittenInto)
{
    const QString paths[]
        = {logPath(), TestEnvironment::instance().userHive(), TestEnvironment::instance().machineHive()};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray settings = TestEnvironment::readFile(TestEnvironment::instance().userHive());
        QFile::remove(logPath());
        ASSERT_TRUE(makeFifo(path));
        const auto run = ProgramRunner::start({"/f:5", "/a:1", "/s:y"});
        ASSERT_TRUE(run->waitForFinished(EndMs)) << "the program waits on the FIFO";
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_TRUE(
            run->readAllStandardError().contains(" could not be read (it is not a regular file); it is kept as "));
        const QStringList copies = keptCopies(path);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(isFifo(QFileInfo(path).absolutePath() + '/' + copies[0]));
        EXPECT_TRUE(statusOf(path) && S_ISREG(statusOf(path)->st_mode));
        QFile::remove(QFileInfo(path).absolutePath() + '/' + copies[0]);
        TestEnvironment::writeFile(TestEnvironment::instance().userHive(), settings);
    }
}

// A link to a device that never ends: the program is not read into the ground; the log is
// not written through it and the run says so.
TEST_F(HostileFiles, ALogThatIsALinkToADeviceIsNeitherReadNorWritten)
{
    ASSERT_TRUE(QFile::link("/dev/zero", logPath()));
    const auto run = runToTheEnd({"/f:5", "/a:1", "/s:y"});
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_TRUE(run->readAllStandardError().contains("the run's entry could not be saved in the cleaning log"));
    EXPECT_EQ(QFileInfo(logPath()).symLinkTarget(), "/dev/zero");
}

// Kernel files are read through the fixture roots, where anything may lie.
TEST_F(HostileFiles, KernelFilesAreReadWithoutWaitingAndWithACap)
{
    const QString proc = TestEnvironment::instance().procRoot();
    const QByteArray large(KernelFileCap + 1, 'x');
    TestEnvironment::writeFile(proc + "/large", large);
    ASSERT_TRUE(makeFifo(proc + "/fifo"));
    ASSERT_TRUE(QFile::link("/dev/zero", proc + "/zero"));
    const QByteArray small = TestEnvironment::readFile(proc + "/meminfo");
    EXPECT_EQ(readKernelFile(proc + "/meminfo"), small);
    EXPECT_EQ(readKernelFile(proc + "/large"), std::nullopt);
    const auto fifoText = readKernelFile(proc + "/fifo");
    EXPECT_TRUE(!fifoText || fifoText->isEmpty());
    EXPECT_EQ(readKernelFile(proc + "/zero"), std::nullopt);

    // A process whose status file is a FIFO or a device is skipped.
    TestEnvironment::writeFile(proc + "/100/status", "Name:\tplain\nVmHWM:\t2 kB\nVmRSS:\t1 kB\nVmSwap:\t0 kB\n");
    QDir().mkpath(proc + "/101");
    QDir().mkpath(proc + "/102");
    ASSERT_TRUE(makeFifo(proc + "/101/status"));
    ASSERT_TRUE(QFile::link("/dev/zero", proc + "/102/status"));
    const QList<ProcessRecord> processes = listProcesses();
    ASSERT_EQ(processes.size(), 1);
    EXPECT_EQ(processes[0].name, "plain");
}

// The first end signal asks for the orderly end; when that waits (here for the log's lock,
// held by another copy), a second one ends the program at once.
TEST_F(HostileFiles, ASecondEndSignalEndsTheProgramAtOnce)
{
    const QByteArray lockPath = QFile::encodeName(logPath() + ".lock");
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto copy = ProgramRunner::start({});
    const QString instance = TestEnvironment::instance().runtimeDir() + QStringLiteral("/TOLVANE-%1").arg(::getuid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(instance) && QFile::exists(instance + ".lock"); }, EndMs))
        << "the program did not start";
    ASSERT_EQ(::kill(pid_t(copy->processId()), SIGTERM), 0);
    ASSERT_EQ(::kill(pid_t(copy->processId()), SIGINT), 0);
    ASSERT_TRUE(copy->waitForFinished(EndMs));
    EXPECT_EQ(copy->exitStatus(), QProcess::CrashExit) << "ended in order after the lock's wait";
    ::close(lock);
}

// A TMPDIR that names no folder (here without XDG_RUNTIME_DIR, as under cron): nothing is made
// at the root of the file system, neither the program's own folder nor Qt's runtime folder.
TEST_F(HostileFiles, ATemporaryFolderThatDoesNotExistMakesNoFolderAtTheRoot)
{
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString own = QStringLiteral("quellix-pro-%1").arg(::getuid()), qt = "runtime-" + user;
    // What the run may make in /tmp, the temporary folder then, is taken away again.
    std::vector<QString> made;
    for (const QString &folder : {"/" + own, "/" + qt, "/tmp/" + own, "/tmp/" + qt}) {
        if (!QFileInfo::exists(folder))
            made.push_back(folder);
    }
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert("TMPDIR", TestEnvironment::instance().root() + "/absent");
    variables.insert("XDG_CACHE_HOME", TestEnvironment::instance().root() + "/cache");
    variables.remove("XDG_RUNTIME_DIR");
    const auto run = runToTheEnd({"/f:5", "/a:1", "/s:y"}, variables);
    EXPECT_EQ(run->exitCode(), 0);
    for (const QString &folder : made) {
        EXPECT_TRUE(folder.startsWith("/tmp/") || !QFileInfo::exists(folder)) << folder.toStdString();
        QDir(folder).removeRecursively();
    }
}

// A save killed before its rename leaves its new file beside the file. The next writer of that
// file removes it, holding the file's lock, which a live writer would hold; and nothing else:
// not another file's, nor a link, folder, FIFO or file of another user under such a name.
TEST_F(HostileFiles, NewFilesLeftByAKilledSaveGoWithTheNextSave)
{
    const QString folder = TestEnvironment::instance().programDir();
    const auto regular = [](const QString &path) {
        TestEnvironment::writeFile(path, "5,2\r\n");
        return true;
    };
    struct Planted {
        const char *name;
        std::function<bool(const QString &)> make;
        bool stale;
    };
    const Planted planted[] = {
        {"tolvane.qzx.new-1a2b3c4d", regular, true},
        {"tolvane.qzx.new-0", regular, true},
        {"tolvane.qzx.new-1a2b3c4d5", regular, false},
        {"tolvane.qzx.new-ABC", regular, false},
        {"tolvane.qzx.new-", regular, false},
        {"tolvane.qzx.new-12.csv", regular, false},
        {"tolvane.qzx.unreadable-2026", regular, false},
        {"user.reg.new-12", regular, false},
        {"xtolvane.qzx.new-12", regular, false},
        {"tolvane.qzx.new-dead", [&](const QString &path) { return QFile::link(folder + "user.reg.new-12", path); },
            false},
        {"tolvane.qzx.new-abc", [](const QString &path) { return QDir().mkpath(path); }, false},
        {"tolvane.qzx.new-fee", makeFifo, false},
        {"tolvane.qzx.new-bee",
            [&](const QString &path) {
                return regular(path)
                    && (::geteuid() != 0 || ::chown(QFile::encodeName(path), OtherUser, OtherUser) == 0);
            },
            ::geteuid() != 0},
    };
    {
        // A writer that holds the lock may still rename its new file: a second one waits in vain.
        const OwnFile log(logPath());
        const FileLock writer(log, 1000);
        ASSERT_TRUE(writer.held());
        for (const Planted &p : planted)
            ASSERT_TRUE(p.make(folder + p.name)) << p.name;
        const FileLock waiter(log, 200);
        EXPECT_FALSE(waiter.held());
        for (const Planted &p : planted)
            EXPECT_TRUE(statusOf(folder + p.name, false)) << p.name << " went while its writer held the lock";
    }
    const auto run = runToTheEnd({"/f:5", "/a:1", "/s:y"});
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    EXPECT_TRUE(TestEnvironment::readFile(logPath()).contains("\r\n1,1,")) << "the run saved its entry";
    for (const Planted &p : planted)
        EXPECT_EQ(statusOf(folder + p.name, false).has_value(), !p.stale) << p.name;
}
