#include "support/TestEnvironment.h"

#include "app/CommandLine.h"
#include "desktop/SingleInstance.h"
#include "settings/Settings.h"
#include "support/LogFixtures.h"
#include "support/SilentClients.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Generous bounds: the program is built with sanitizers and shares the machine.
constexpr int startMs = 60000;
constexpr int endMs = 60000;

// The real program, copied into the fixture's program folder (the log lives beside it) and
// started with every path pointing into the fixture and no display at all.
class Program : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        auto &environment = TestEnvironment::instance();
        environment.writeMeminfo(262144, 73728, 0, 0); // 8 MiB above the reserve
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELLIX_TOLVANE_PATH), environment.programPath()));
        QFile(environment.programPath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QDir(tmpDir()).removeRecursively();
        QDir().mkpath(tmpDir());
        quellix::writeDefaultSettings();
        ASSERT_TRUE(quellix::storeSetting(quellix::Preference::Attempts, 5));
    }

    void TearDown() override
    {
        for (auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(endMs);
            }
        }
    }

    static QString tmpDir() { return TestEnvironment::instance().root() + "/tmp"; }
    static QString logPath() { return TestEnvironment::instance().programDir() + "tolvane.qzx"; }
    static QByteArray logFile() { return TestEnvironment::readFile(logPath()); }
    static QString instancePath()
    {
        return TestEnvironment::instance().runtimeDir() + QStringLiteral("/TOLVANE-%1").arg(::getuid());
    }

    QProcess &start(const QStringList &arguments)
    {
        auto &environment = TestEnvironment::instance();
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert("XDG_CONFIG_HOME", environment.configHome());
        variables.insert("QUELLIX_MACHINE_HIVE", environment.machineHive());
        variables.insert("QUELLIX_PROC_ROOT", environment.procRoot());
        variables.insert("QUELLIX_SYS_ROOT", environment.sysRoot());
        variables.insert("TMPDIR", tmpDir());
        variables.remove("DISPLAY");
        variables.remove("WAYLAND_DISPLAY");
        variables.remove("QT_QPA_PLATFORM");

        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(variables);
        process->setWorkingDirectory(environment.root());
        process->start(environment.programPath(), arguments);
        EXPECT_TRUE(process->waitForStarted(startMs)) << process->errorString().toStdString();
        processes.push_back(std::move(process));
        return *processes.back();
    }

    static void expectCleanEnd(QProcess &process)
    {
        ASSERT_TRUE(process.waitForFinished(endMs)) << "the program did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    static bool waitUntil(const std::function<bool()> &condition, int milliseconds)
    {
        return QTest::qWaitFor(condition, milliseconds);
    }

    // A plain copy is running once its lock is held and its local server listens.
    static bool plainCopyListening()
    {
        return QFile::exists(instancePath() + ".lock") && QFile::exists(instancePath());
    }

    static bool stillRunning(QProcess &process)
    {
        process.waitForFinished(0);
        return process.state() == QProcess::Running;
    }

    static qint32 storedAttempts()
    {
        quellix::SettingsRecord record;
        EXPECT_TRUE(quellix::readSettings(record));
        return record.attempts;
    }

    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(Program, CommandLineRunsLogAndEnd)
{
    expectCleanEnd(start({"/f:50", "/a:2", "/s:true"}));
    const QByteArray log = logFile();
    EXPECT_TRUE(log.startsWith("5,2\r\n")) << log.toStdString();
    // 257 MiB sample total: 3 MiB a percent.
    EXPECT_TRUE(log.contains("\r\n3,1,150 MiB\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n4,1,")) << "the entry was completed";
    EXPECT_EQ(storedAttempts(), 2);

    // A run with its window shown ends all the same.
    expectCleanEnd(start({"/F:10", "/A:3", "/S:off"}));
    const QByteArray second = logFile();
    EXPECT_TRUE(second.startsWith("5,3\r\n")) << second.toStdString();
    EXPECT_TRUE(second.contains("\r\n3,1,30 MiB\r\n")) << "the newest entry is row 1";
    EXPECT_TRUE(second.contains("\r\n3,2,150 MiB\r\n"));
    EXPECT_EQ(storedAttempts(), 3);
}

TEST_F(Program, HelpWithoutDisplayGoesToStandardError)
{
    QProcess &process = start({"/help"});
    expectCleanEnd(process);
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.contains(quellix::commandLineHelpText().toUtf8())) << errors.toStdString();
    EXPECT_FALSE(logFile().contains("\r\n1,1,")) << "nothing ran";
}

TEST_F(Program, UnusableParametersEndWithoutARun)
{
    // Unusable parameters end with status 2; with the help text shown, with 0.
    for (const auto &[parameters, status] :
        {std::pair{QStringList{"/f:50", "/a:2"}, 2}, std::pair{QStringList{"/f:abc", "/a:2", "/s:y"}, 2},
            std::pair{QStringList{"/help", "/f:50", "/a:2"}, 0}}) {
        SCOPED_TRACE(parameters.join(' ').toStdString());
        QProcess &process = start(parameters);
        ASSERT_TRUE(process.waitForFinished(endMs)) << "the program did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), status);
        EXPECT_FALSE(logFile().contains("\r\n1,1,")) << logFile().toStdString();
    }
    EXPECT_EQ(storedAttempts(), 5);
}

TEST_F(Program, EndsInOrderOnEachEndSignalAndLeavesNoLock)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(logPath());
        QProcess &copy = start({});
        ASSERT_TRUE(waitUntil(plainCopyListening, startMs)) << copy.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(copy.processId()), signal), 0);
        expectCleanEnd(copy);
        EXPECT_TRUE(logFile().startsWith("5,2\r\n")) << "the log was saved at the end";
        EXPECT_FALSE(plainCopyListening());
    }
}

TEST_F(Program, ASilentRunWithoutADisplayReportsToStandardErrorAndEnds)
{
    // A settings folder that is a file: the start fails with a message nobody could click.
    const QString folder = TestEnvironment::instance().configHome() + "/quellix-pro";
    QDir(folder).removeRecursively();
    TestEnvironment::writeFile(folder, "not a folder");
    QProcess &run = start({"/f:10", "/a:1", "/s:y"});
    ASSERT_TRUE(run.waitForFinished(endMs)) << "the program did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << "the start failed";
    EXPECT_TRUE(run.readAllStandardError().contains("Quellix Pro has encountered an error:"));
}

TEST_F(Program, QtOptionsAreParametersLikeAnyOther)
{
    // Three parameters as typed: the run happens, and Qt does not act on "-reverse".
    expectCleanEnd(start({"/f:10", "/a:2", "-reverse"}));
    EXPECT_TRUE(logFile().contains("\r\n3,1,30 MiB\r\n")) << logFile().toStdString();
    EXPECT_EQ(storedAttempts(), 2);
}

TEST_F(Program, EndSignalDuringALongRunEndsItAndKeepsItsEntry)
{
    // 240 MiB available of 256: each of the ten passes holds 240 real MiB for a while.
    TestEnvironment::instance().writeMeminfo(262144, 245760, 0, 0);
    QProcess &run = start({"/f:80", "/a:10", "/s:y"});
    const auto residentMiB = [&run] {
        const QByteArray statm = TestEnvironment::readFile(QStringLiteral("/proc/%1/statm").arg(run.processId()));
        return statm.split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE) >> 20;
    };
    const qint64 idleMiB = [&] {
        qint64 last = 0;
        waitUntil([&] { return (last = residentMiB()) > 0; }, startMs);
        return last;
    }();
    ASSERT_TRUE(waitUntil([&] { return residentMiB() > idleMiB + 64; }, startMs)) << "no run in progress";
    ASSERT_EQ(::kill(pid_t(run.processId()), SIGTERM), 0);
    expectCleanEnd(run);
    const QByteArray log = logFile();
    EXPECT_TRUE(log.contains("\r\n3,1,240 MiB\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n4,1,0 MiB\r\n")) << "the entry was completed";
}

TEST_F(Program, LauncherStartsTheProgramBesideItAloneAndEndsAtOnce)
{
    // A folder name a shell would take apart, a stand-in program that records how it was
    // started, and decoys where a careless launcher would look.
    const QString root = TestEnvironment::instance().root();
    const QString folder = root + "/odd dir \"q\" $HOME %f `x`;&/";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUELLIX_TOLVRUN_PATH), folder + "Tolvrun"));
    const auto recorder = [&](const QString &path, const QByteArray &tag) {
        TestEnvironment::writeFile(
            path, "#!/bin/sh\necho \"" + tag + " $# $0 $(pwd -P)\" >> '" + root.toUtf8() + "/started'\n");
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    recorder(folder + "Tolvane", "beside");
    recorder(root + "/decoy/Tolvane", "path");
    QFile::setPermissions(folder + "Tolvrun", QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    QProcess launcher;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("PATH", root + "/decoy:" + variables.value("PATH"));
    launcher.setProcessEnvironment(variables);
    launcher.setWorkingDirectory(root + "/decoy");
    launcher.start(folder + "Tolvrun", {"/f:50", "/a:2", "/s:y"});
    ASSERT_TRUE(launcher.waitForFinished(endMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);

    const QString started = root + "/started";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }, startMs)) << "nothing was started";
    // Whatever the launcher started was running before it ended: once no stand-in runs any
    // longer, every line they record is written.
    const auto standInRunning = [&] {
        const QByteArray place = root.toUtf8();
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (TestEnvironment::readFile("/proc/" + pid + "/cmdline").contains(place))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !standInRunning(); }, endMs)) << "a stand-in did not end";
    // In the caller's working folder, not its own.
    EXPECT_EQ(TestEnvironment::readFile(started),
        "beside 0 " + (folder + "Tolvane").toUtf8() + " " + QFileInfo(root + "/decoy").canonicalFilePath().toUtf8()
            + "\n");
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(launcher.readAllStandardError(), "");
}

TEST_F(Program, LauncherThatCannotStartTheProgramSaysSoAndFails)
{
    const QString folder = TestEnvironment::instance().root() + "/launch/";
    const QString program = folder + "Tolvane";
    const auto executable = [&](const QByteArray &bytes) {
        TestEnvironment::writeFile(program, bytes);
        QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    struct Case {
        const char *what;
        std::function<void()> plant;
        const char *error;
    };
    const Case cases[] = {
        {"missing", [] {}, "No such file or directory"},
        {"not executable", [&] { TestEnvironment::writeFile(program, "#!/bin/sh\n"); }, "Permission denied"},
        {"a folder", [&] { QDir().mkpath(program); }, "Is a directory"},
        {"a dangling link", [&] { QFile::link(folder + "gone", program); }, "No such file or directory"},
        {"junk", [&] { executable(QByteArray(64, '\x7f') + "junk"); }, "Exec format error"},
        {"no interpreter", [&] { executable("#!/nonexistent/interpreter\n"); }, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELLIX_TOLVRUN_PATH), folder + "Tolvrun"));
        QFile::setPermissions(folder + "Tolvrun", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        c.plant();
        QProcess launcher;
        launcher.start(folder + "Tolvrun", {});
        ASSERT_TRUE(launcher.waitForFinished(endMs)) << "the launcher did not end";
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(launcher.exitCode(), 0);
        const QByteArray said = launcher.readAllStandardError();
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith("Tolvrun: ") && said.endsWith("\n")) << said.toStdString();
        EXPECT_TRUE(said.contains(program.toUtf8())) << said.toStdString();
        EXPECT_TRUE(said.contains(c.error)) << said.toStdString();
    }
}

TEST_F(Program, LockOfACopyThatDiedIsTakenOver)
{
    QProcess &dead = start({});
    ASSERT_TRUE(waitUntil(plainCopyListening, startMs)) << dead.readAllStandardError().toStdString();
    dead.kill();
    ASSERT_TRUE(dead.waitForFinished(endMs));
    ASSERT_TRUE(plainCopyListening()) << "the killed copy left its lock and socket behind";

    QProcess &next = start({});
    const auto lockHolder = [] { return TestEnvironment::readFile(instancePath() + ".lock").split('\n').value(0); };
    ASSERT_TRUE(waitUntil([&] { return lockHolder() == QByteArray::number(next.processId()); }, startMs))
        << next.readAllStandardError().toStdString();
    // It took the lock over and keeps running as the one copy.
    QProcess &probe = start({});
    expectCleanEnd(probe);
    EXPECT_TRUE(stillRunning(next));
    next.terminate();
    expectCleanEnd(next);
}

// Every file under the fixture's settings, machine hive, state and program folders, with what
// would show that it was written or replaced.
QMap<QString, QString> fileStamps()
{
    auto &environment = TestEnvironment::instance();
    QMap<QString, QString> stamps;
    for (const QString &top : {environment.configHome(), environment.stateHome(),
             QFileInfo(environment.machineHive()).path(), environment.programDir()}) {
        QDirIterator files(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            struct stat status { };
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
                continue;
            stamps.insert(path,
                QStringLiteral("inode %1 size %2 mtime %3.%4")
                    .arg(status.st_ino)
                    .arg(status.st_size)
                    .arg(status.st_mtim.tv_sec)
                    .arg(status.st_mtim.tv_nsec));
        }
    }
    return stamps;
}

// A plain second start hands over to the running copy and ends: it makes no window and writes
// no file. The running copy here is the test itself, so only the second copy can write.
TEST_F(Program, SecondPlainCopyAsksTheFirstForwardAndWritesNothing)
{
    auto &environment = TestEnvironment::instance();
    TestEnvironment::writeFile(logPath(), OneEntryLogFile);
    quellix::SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &quellix::SingleInstance::comeForwardRequested);
    const QMap<QString, QString> before = fileStamps();
    ASSERT_TRUE(before.contains(logPath()));
    ASSERT_TRUE(before.contains(environment.userHive()));

    // Plain, and as the application menu starts it.
    for (const QStringList &parameters : {QStringList(), QStringList{"--show"}}) {
        QProcess &second = start(parameters);
        // The request arrives while the second copy waits for it to be taken.
        EXPECT_TRUE(cameForward.wait(startMs)) << parameters.join(' ').toStdString();
        expectCleanEnd(second);
        EXPECT_EQ(fileStamps(), before);
    }
    EXPECT_FALSE(QFile::exists(environment.configHome() + "/autostart/Quellix Pro.desktop"));
}

TEST_F(Program, SecondPlainCopyEndsAndTheFirstKeepsRunningUntilTerminated)
{
    QProcess &first = start({});
    ASSERT_TRUE(waitUntil(plainCopyListening, startMs)) << first.readAllStandardError().toStdString();

    QProcess &second = start({});
    expectCleanEnd(second);
    EXPECT_TRUE(stillRunning(first));

    first.terminate();
    expectCleanEnd(first);
    EXPECT_TRUE(logFile().startsWith("5,2\r\n")) << "the log was saved at the end";
}

// Programs that connect to the running copy's socket and never send, connecting again whenever
// they are hung up on, hold up neither its end on a signal nor a second start's request.
TEST_F(Program, SilentClientsHoldUpNeitherAnEndSignalNorASecondStart)
{
    QProcess &copy = start({});
    ASSERT_TRUE(waitUntil(plainCopyListening, startMs)) << copy.readAllStandardError().toStdString();
    constexpr int count = 20;
    SilentClients flood(QFile::encodeName(instancePath()), count, std::chrono::seconds(90));
    ASSERT_TRUE(waitUntil([&] { return flood.connections() > 2 * count || !flood.flooding(); }, startMs));
    ASSERT_TRUE(flood.flooding()) << "the copy took no client";

    QProcess &second = start({});
    expectCleanEnd(second);
    EXPECT_EQ(second.readAllStandardError(), QByteArray());

    ASSERT_EQ(::kill(pid_t(copy.processId()), SIGTERM), 0);
    expectCleanEnd(copy);
    EXPECT_TRUE(flood.flooding()) << "the copy ended only when the clients gave up by themselves";
    flood.stop();
    EXPECT_TRUE(logFile().startsWith("5,2\r\n")) << "the log was saved at the end";
}

// A socket that takes no connection: whatever was connected fills its queue (a queue of
// none holds one), so the next connection finds it full.
int fullSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 0) != 0)
        return -1;
    for (int i = 0; i < 64; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            break; // full; the clients made stay open until the test ends
    }
    return listener;
}

// A second start finds the lock held but cannot hand its request over: it says so in one line
// and ends with 1, instead of ending as if the window had come forward.
TEST_F(Program, ASecondStartThatCannotHandOverSaysSoAndEndsWithOne)
{
    const struct {
        const char *what;
        std::function<bool()> socket;
    } cases[] = {
        {"no socket", [] { return true; }},
        {"a file in the socket's place",
            [] {
                TestEnvironment::writeFile(instancePath(), "x");
                return true;
            }},
        {"a socket whose queue is full", [] { return fullSocket(instancePath()) >= 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(instancePath());
        // The running copy's lock, held by this living test process.
        QLockFile lock(instancePath() + ".lock");
        ASSERT_TRUE(lock.tryLock(0));
        ASSERT_TRUE(c.socket());
        QProcess &second = start({});
        ASSERT_TRUE(second.waitForFinished(endMs)) << "the program did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1);
        const QByteArray said = second.readAllStandardError();
        EXPECT_TRUE(
            said.startsWith("Tolvane: Quellix Pro is already running, but it could not be asked to show its window: "))
            << said.toStdString();
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_EQ(second.readAllStandardOutput(), QByteArray());
    }
}

// Start-up measurements end a plain start once its event loop first has nothing to do: it
// ends as when told to, with the log saved and its socket and lock gone.
TEST_F(Program, QuitWhenIdleEndsAPlainStartInOrder)
{
    qputenv("QUELLIX_QUIT_WHEN_IDLE", "1");
    const auto unset = qScopeGuard([] { qunsetenv("QUELLIX_QUIT_WHEN_IDLE"); });
    expectCleanEnd(start({}));
    EXPECT_TRUE(logFile().startsWith("5,2\r\n"));
    EXPECT_FALSE(QFile::exists(instancePath()));
    EXPECT_FALSE(QFile::exists(instancePath() + ".lock"));
}

TEST_F(Program, CommandLineRunWhileAPlainCopyRunsStillLogs)
{
    QProcess &plain = start({});
    ASSERT_TRUE(waitUntil(plainCopyListening, startMs)) << plain.readAllStandardError().toStdString();

    expectCleanEnd(start({"/f:50", "/a:2", "/s:y"}));
    EXPECT_TRUE(logFile().contains("\r\n3,1,150 MiB\r\n")) << logFile().toStdString();
    EXPECT_TRUE(stillRunning(plain));

    // The plain copy saves at its end without losing the other copy's entry.
    plain.terminate();
    expectCleanEnd(plain);
    const QByteArray log = logFile();
    EXPECT_TRUE(log.startsWith("5,2\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n3,1,150 MiB\r\n")) << log.toStdString();
}

} // namespace
