// The command line as an administrator uses it, on the real program: exit statuses, what goes
// to each stream, runs without a reachable display, under cron's bare environment, at a
// terminal, and the options for scripts.
#include "support/ProgramFixture.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include "app/CommandLine.h"
#include "log/CleaningLog.h"
#include "pages/ReportPage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Generous: the program is built with sanitizers and shares the machine.
constexpr int endMs = 60000;

// Texts, so that a failure shows them as such.
struct Ended {
    int status = -1;
    std::string out, err;
};

Ended run(const QStringList &parameters, const QProcessEnvironment &variables = ProgramRunner::environment())
{
    auto process = ProgramRunner::start(parameters, variables);
    process->closeWriteChannel();
    EXPECT_TRUE(process->waitForFinished(endMs)) << "the program did not end";
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    return {process->exitCode(), process->readAllStandardOutput().toStdString(),
        process->readAllStandardError().toStdString()};
}

QString logPath()
{
    return TestEnvironment::instance().programDir() + "tolvane.qzx";
}

QByteArray helpText()
{
    return quellix::commandLineHelpText().toUtf8();
}

// A run of the fixture's 257 MiB sample total holds 3 MiB a percent; its entry is the only one.
void expectOneEntryOf(int percent)
{
    const QByteArray log = TestEnvironment::readFile(logPath());
    EXPECT_TRUE(log.startsWith("5,2\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n3,1," + QByteArray::number(3 * percent) + " MiB\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n4,1,")) << "the entry was completed";
}

void expectNoEntry()
{
    EXPECT_FALSE(TestEnvironment::readFile(logPath()).contains("\r\n1,1,")) << "nothing ran";
}

class CommandLineProgram : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        TestEnvironment::instance().writeMeminfo(262144, 73728, 0, 0); // 8 MiB above the reserve
        ASSERT_TRUE(ProgramRunner::install());
    }
};

// ---------------------------------------------------------------------------------------
// The exit status of each of the command line's edge cases, with no display, both streams
// being pipes: nothing on standard output, and on standard error only what the case says.

const QByteArray withoutWindow = "Tolvane: no display is set; the run goes on silently\n";

struct StatusCase {
    const char *name;
    QStringList parameters;
    int status;
    int percent;    // of the one run logged; 0 for none
    QByteArray err; // "{help}" stands for the usage text
    QByteArray out;
};

void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.name << ": " << c.parameters.join(' ').toStdString();
}

class ExitStatus : public CommandLineProgram, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(ExitStatus, TellsWhatTheStartDid)
{
    const StatusCase &c = GetParam();
    const Ended ended = run(c.parameters);
    EXPECT_EQ(ended.status, c.status);
    QByteArray err = c.err;
    err.replace("{help}", helpText());
    QByteArray out = c.out;
    out.replace("{help}", helpText().replace("\r\n", "\n"));
    EXPECT_EQ(ended.err, err.toStdString());
    EXPECT_EQ(ended.out, out.toStdString());
    if (c.percent > 0)
        expectOneEntryOf(c.percent);
    else
        expectNoEntry();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus,
    ::testing::Values(StatusCase{"silent", {"/f:50", "/a:2", "/s:true"}, 0, 50, "", ""},
        StatusCase{"caseIgnored", {"/F:50", "/A:2", "/S:ON"}, 0, 50, "", ""},
        StatusCase{"capped", {"/f:95", "/a:2", "/s:no"}, 0, 90, withoutWindow, ""},
        StatusCase{"raisedToOne", {"/f:0", "/a:0", "/s:x"}, 0, 1, withoutWindow, ""},
        StatusCase{"passes256", {"/f:50", "/a:256", "/s:y"}, 0, 50, "", ""},
        StatusCase{"passes300", {"/f:50", "/a:300", "/s:y"}, 0, 50, "", ""},
        StatusCase{"passesMinusOne", {"/f:50", "/a:-1", "/s:y"}, 0, 50, "", ""},
        StatusCase{"otherKeyIgnored", {"/f:50", "/a:2", "/x:1"}, 0, 50, withoutWindow, ""},
        StatusCase{"extraStopsReading", {"/f:50", "/a:2", "extra"}, 0, 50, withoutWindow, ""},
        StatusCase{"laterReplaces", {"/f:50", "/f:60", "/a:3"}, 0, 60, withoutWindow, ""},
        StatusCase{"help", {"/help"}, 0, 0, "{help}\n", ""}, StatusCase{"questionMark", {"/?"}, 0, 0, "{help}\n", ""},
        StatusCase{"helpUpper", {"/HELP"}, 0, 0, "{help}\n", ""},
        StatusCase{"helpThenRun", {"/f:50", "/a:2", "/?"}, 0, 50, withoutWindow + "{help}\n", ""},
        StatusCase{"helpStopsReading", {"/help", "/f:50", "/a:2"}, 0, 0, "{help}\n", ""},
        StatusCase{"twoParameters", {"/f:50", "/a:2"}, 2, 0,
            "Tolvane: nothing was freed: exactly three parameters are read (2 given)\n", ""},
        StatusCase{"oneParameter", {"/f:5"}, 2, 0,
            "Tolvane: nothing was freed: exactly three parameters are read (1 given)\n", ""},
        StatusCase{"notANumber", {"/f:abc", "/a:2", "/s:y"}, 2, 0,
            "Tolvane: nothing was freed: /f: takes a whole number, the percent of memory to free "
            "(\"/f:abc\")\n",
            ""},
        StatusCase{"passesNotANumber", {"/f:50", "/a:two", "/s:y"}, 2, 0,
            "Tolvane: nothing was freed: /a: takes a whole number, the number of passes (\"/a:two\")\n", ""},
        StatusCase{"formStopsFirst", {"extra", "/f:50", "/a:2"}, 2, 0,
            "Tolvane: nothing was freed: each parameter is a switch, a colon and a value, such as /f:50 "
            "(\"extra\")\n",
            ""},
        StatusCase{"noPasses", {"/f:50", "/s:y", "/x:1"}, 2, 0,
            "Tolvane: nothing was freed: a run needs both /f: and /a:\n", ""},
        // Only as the one parameter: among others, a parameter like any other.
        StatusCase{"gnuHelpAmongOthers", {"/f:50", "/a:2", "--help"}, 0, 50, withoutWindow, ""},
        StatusCase{"showAmongOthers", {"/f:50", "/a:2", "--show"}, 0, 50, withoutWindow, ""},
        StatusCase{"gnuHelpAndAnother", {"--help", "/f:50"}, 2, 0,
            "Tolvane: nothing was freed: exactly three parameters are read (2 given)\n", ""}),
    [](const ::testing::TestParamInfo<StatusCase> &instance) { return std::string(instance.param.name); });

// "--help" and "-h" (options for scripts, in the GNU manner) describe the program as it is on
// Linux, with the files of this copy; "/help" and "/?" keep the designed text (above).
TEST_F(CommandLineProgram, GnuHelpDescribesThisProgramAndItsFiles)
{
    const Ended help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const QString out = QString::fromStdString(help.out);
    EXPECT_TRUE(out.startsWith("Usage: Tolvane /f:PERCENT /a:PASSES /s:WORD\n")) << help.out;
    for (const char *truth :
        {"/f:PERCENT  percent of physical memory to free, 1 to 90", "/a:PASSES   number of passes, 1 to 10",
            "/s:WORD     y, yes, t, true or on", "  -h, --help  ", "  --log       ", "  --show      ", "  /help, /?   ",
            "\nExit status:\n  0  ", "\n  1  ", "\n  2  the parameters could not be used"})
        EXPECT_TRUE(out.contains(QLatin1String(truth))) << truth;
    auto &fixture = TestEnvironment::instance();
    for (const QString &file : {logPath(), fixture.configHome() + "/quellix-pro/user.reg", fixture.machineHive()})
        EXPECT_TRUE(out.contains("\n  " + file + "\n")) << file.toStdString();
    for (const char *windows : {"100%", "Quellix.exe", "\r"})
        EXPECT_FALSE(out.contains(QLatin1String(windows))) << windows;
    // For a terminal of 80 columns, but for the paths, which are as long as they are.
    for (const QString &line : out.split('\n')) {
        if (!line.startsWith(QLatin1String("  ") + fixture.root())) {
            EXPECT_LE(line.size(), 80) << line.toStdString();
        }
    }
    const Ended shortHelp = run({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    expectNoEntry();
}

// ---------------------------------------------------------------------------------------
// Runs in the environments of timers, cron and old SSH sessions.

// A Unix socket that listens and never answers: a connection made to it waits there, so
// after the program has ended it shows whether the program tried to talk to it.
class SilentServer {
public:
    SilentServer(const QByteArray &path, bool abstract)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), size_t(path.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 || ::listen(fd, 8) != 0) {
            ::close(fd);
            fd = -1;
        }
        if (!abstract && fd >= 0)
            file = path;
    }
    ~SilentServer()
    {
        if (fd >= 0)
            ::close(fd);
        if (!file.isEmpty())
            ::unlink(file.constData());
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool listening() const { return fd >= 0; }
    bool wasCalled() const
    {
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }

private:
    int fd = -1;
    QByteArray file;
};

// An X display number nothing uses: its socket (abstract, as X servers on Linux listen
// first) is free and no socket file has its name.
int freeDisplayNumber()
{
    for (int number = 4000; number < 5000; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        if (SilentServer("/tmp/.X11-unix/X" + QByteArray::number(number), true).listening())
            return number;
    }
    ADD_FAILURE() << "no free display number";
    return 4000;
}

struct Servers {
    std::unique_ptr<SilentServer> x11, wayland, bus;
};

struct EnvironmentCase {
    const char *name;
    QStringList parameters;
    std::function<void(QProcessEnvironment &, Servers &)> setUp;
    QByteArray err; // "{display}" stands for the X display's name
};

void PrintTo(const EnvironmentCase &c, std::ostream *out)
{
    *out << c.name;
}

const QStringList silentRun = {"/f:10", "/a:1", "/s:y"};
const QStringList shownRun = {"/f:10", "/a:1", "/s:n"};

void staleX11(QProcessEnvironment &variables, Servers &)
{
    variables.insert("DISPLAY", ":" + QString::number(freeDisplayNumber()));
}

void staleWayland(QProcessEnvironment &variables, Servers &)
{
    variables.insert("WAYLAND_DISPLAY", "wayland-9");
    variables.insert("XDG_SESSION_TYPE", "wayland");
}

// Displays and a session bus that answer nothing: a desktop session as the environment
// tells it, where a silent run must not put an icon in a tray or anything on a screen.
void desktopThatNeverAnswers(QProcessEnvironment &variables, Servers &servers)
{
    const int number = freeDisplayNumber();
    servers.x11 = std::make_unique<SilentServer>("/tmp/.X11-unix/X" + QByteArray::number(number), true);
    const QString root = TestEnvironment::instance().root();
    servers.wayland = std::make_unique<SilentServer>(
        QFile::encodeName(TestEnvironment::instance().runtimeDir() + "/wayland-quiet"), false);
    servers.bus = std::make_unique<SilentServer>(QFile::encodeName(root + "/bus"), false);
    ASSERT_TRUE(servers.x11->listening() && servers.wayland->listening() && servers.bus->listening());
    variables.insert("DISPLAY", ":" + QString::number(number));
    variables.insert("WAYLAND_DISPLAY", "wayland-quiet");
    variables.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/bus");
    variables.insert("XDG_SESSION_TYPE", "wayland");
    variables.insert("XDG_CURRENT_DESKTOP", "sway");
    variables.insert("QT_QPA_PLATFORMTHEME", "gtk3");
}

// What cron gives a job: a home, a name, a short PATH and a shell; no locale, no session.
void cron(QProcessEnvironment &variables, Servers &)
{
    QProcessEnvironment bare;
    for (const char *name : {"HOME", "LOGNAME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "QUELLIX_MACHINE_HIVE",
             "QUELLIX_PROC_ROOT", "QUELLIX_SYS_ROOT", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (variables.contains(name))
            bare.insert(name, variables.value(name));
    }
    bare.insert("PATH", "/usr/bin:/bin");
    bare.insert("SHELL", "/bin/sh");
    variables = bare;
}

void tracePlugins(QProcessEnvironment &variables, Servers &)
{
    variables.insert("QT_DEBUG_PLUGINS", "1");
}

class WithoutAReachableDisplay : public CommandLineProgram, public ::testing::WithParamInterface<EnvironmentCase> { };

TEST_P(WithoutAReachableDisplay, TheRunIsDoneLoggedAndSaysOnlyWhatConcernsTheUser)
{
    const EnvironmentCase &c = GetParam();
    QProcessEnvironment variables = ProgramRunner::environment();
    Servers servers;
    c.setUp(variables, servers);
    const Ended ended = run(c.parameters, variables);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    QByteArray err = c.err;
    err.replace("{display}", variables.value("DISPLAY").toUtf8());
    EXPECT_EQ(ended.err, err.toStdString());
    expectOneEntryOf(10);
    for (const auto *server : {servers.x11.get(), servers.wayland.get(), servers.bus.get()})
        EXPECT_FALSE(server && server->wasCalled()) << "the silent run talked to a server of the desktop";
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutAReachableDisplay,
    ::testing::Values(EnvironmentCase{"noDisplay", silentRun, [](QProcessEnvironment &, Servers &) {}, ""},
        EnvironmentCase{"staleX11", silentRun, staleX11, ""},
        EnvironmentCase{"staleWayland", silentRun, staleWayland, ""},
        EnvironmentCase{"desktopThatNeverAnswers", silentRun, desktopThatNeverAnswers, ""},
        EnvironmentCase{"noRuntimeFolder", silentRun,
            [](QProcessEnvironment &variables, Servers &) { variables.remove("XDG_RUNTIME_DIR"); }, ""},
        EnvironmentCase{
            "noHome", silentRun, [](QProcessEnvironment &variables, Servers &) { variables.remove("HOME"); }, ""},
        EnvironmentCase{"noLocale", silentRun,
            [](QProcessEnvironment &variables, Servers &) {
                for (const QString &name : variables.keys()) {
                    if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_"))
                        variables.remove(name);
                }
            },
            ""},
        EnvironmentCase{"cron", silentRun, cron, ""}, EnvironmentCase{"cronShownRun", shownRun, cron, withoutWindow},
        // Qt Core alone serves a run that shows nothing: Qt's trace of the plugins it loads (a
        // platform, a style, an input method) stays empty.
        EnvironmentCase{"pluginsTraced", silentRun, tracePlugins, ""},
        EnvironmentCase{"cronShownRunPluginsTraced", shownRun,
            [](QProcessEnvironment &variables, Servers &servers) {
                cron(variables, servers);
                tracePlugins(variables, servers);
            },
            withoutWindow},
        EnvironmentCase{"shownRunStaleX11", shownRun, staleX11,
            "Tolvane: the display {display} cannot be reached; the run goes on silently\n"},
        EnvironmentCase{"shownRunStaleWayland", shownRun, staleWayland,
            "Tolvane: the display wayland-9 cannot be reached; the run goes on silently\n"}),
    [](const ::testing::TestParamInfo<EnvironmentCase> &instance) { return std::string(instance.param.name); });

// Qt speaks of the missing runtime folder when it shows a window without a display; that
// concerns nobody, and a start without parameters shows its window where there is no tray.
TEST_F(CommandLineProgram, QtsNoticesAboutTheSessionStayOutOfTheOutput)
{
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.remove("XDG_RUNTIME_DIR");
    variables.insert("QUELLIX_QUIT_WHEN_IDLE", "1");
    const Ended ended = run({}, variables);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

// ---------------------------------------------------------------------------------------
// Failures end with 1.

TEST_F(CommandLineProgram, AHomeNothingCanBeWrittenInEndsWithOne)
{
    const QString home = TestEnvironment::instance().root() + "/home-is-a-file";
    TestEnvironment::writeFile(home, "not a folder");
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert("HOME", home);
    variables.remove("XDG_CONFIG_HOME");
    variables.remove("XDG_STATE_HOME");
    const Ended ended = run(silentRun, variables);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err.rfind("Quellix Pro has encountered an error:\r\n\r\nCannot create the folder ", 0), 0u)
        << ended.err;
    expectNoEntry();
}

TEST_F(CommandLineProgram, ALogThatCannotBeSavedEndsWithOne)
{
    // An installed program keeps its log in the state folder, here under a file.
    auto &fixture = TestEnvironment::instance();
    TestEnvironment::writeFile(fixture.programDir() + "tolvane.installed", "");
    TestEnvironment::writeFile(fixture.root() + "/state-is-a-file", "");
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert("XDG_STATE_HOME", fixture.root() + "/state-is-a-file");
    const Ended ended = run(silentRun, variables);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    const std::string log = fixture.root().toStdString() + "/state-is-a-file/quellix-pro/tolvane.qzx";
    EXPECT_EQ(ended.err,
        "Tolvane: the run's entry could not be saved in the cleaning log " + log + ": Cannot lock " + log
            + ".lock: " + fixture.root().toStdString() + "/state-is-a-file is not a folder\n");
}

// ---------------------------------------------------------------------------------------
// At a terminal, a finished run says in one line what it did.

struct TerminalCase {
    const char *name;
    QStringList parameters;
    QString line; // a pattern
};

void PrintTo(const TerminalCase &c, std::ostream *out)
{
    *out << c.name;
}

class AtATerminal : public CommandLineProgram, public ::testing::WithParamInterface<TerminalCase> { };

TEST_P(AtATerminal, AFinishedRunPrintsItsFiguresAndItsAccount)
{
    const TerminalCase &c = GetParam();
    QString command = "'" + TestEnvironment::instance().programPath() + "'";
    for (const QString &parameter : c.parameters)
        command += " '" + parameter + "'";
    QProcess terminal;
    terminal.setProcessEnvironment(ProgramRunner::environment());
    terminal.setWorkingDirectory(TestEnvironment::instance().root());
    terminal.start("script", {"-q", "-e", "-c", command, "/dev/null"});
    terminal.closeWriteChannel();
    ASSERT_TRUE(terminal.waitForFinished(endMs));
    EXPECT_EQ(terminal.exitCode(), 0);
    // Both streams go to the terminal, which ends lines with CR LF.
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    // Then the run's account, in the line a run from the tray tells.
    EXPECT_TRUE(QRegularExpression("\\A" + c.line
        + "\r\nAvailable memory [-+]\\d+ MiB \\(free [-+]\\d+ MiB\\): [^\r\n]+ "
          "\\(\\d+\\.\\d s\\)\r\n\\z")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, AtATerminal,
    ::testing::Values(
        TerminalCase{"onePass", {"/f:10", "/a:1", "/s:y"}, "Target RAM 30 MiB, 1 pass, RAM Cleared \\d+ MiB"},
        TerminalCase{"passes", {"/F:20", "/A:3", "/S:on"}, "Target RAM 60 MiB, 3 passes, RAM Cleared \\d+ MiB"}),
    [](const ::testing::TestParamInfo<TerminalCase> &instance) { return std::string(instance.param.name); });

// ---------------------------------------------------------------------------------------
// --log writes what "Save Log" writes.

class LogForScripts : public CommandLineProgram {
protected:
    // The CSV that "Save Log" on the Report tab writes from the log file as it is now.
    static QByteArray savedThroughTheMenu()
    {
        const QString name = TestEnvironment::instance().root() + "/saved";
        ScriptedDialogs::instance().nextSaveFileName(name);
        createProgram()->window().findChild<quellix::ReportPage *>()->onSaveLogTriggered();
        return TestEnvironment::readFile(name + ".csv");
    }
};

TEST_F(LogForScripts, IsTheCsvOfSaveLogHeaderFirst)
{
    ASSERT_EQ(run(silentRun).status, 0);
    ASSERT_EQ(run({"/f:20", "/a:2", "/s:y"}).status, 0);
    const Ended ended = run({"--log"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(ended.out.rfind("Date & Time,Free RAM,Used RAM,Target RAM,RAM Cleared\r\n", 0), 0u) << ended.out;
    EXPECT_EQ(QByteArray::fromStdString(ended.out).count("\r\n"), 3) << "the header and two entries";
    EXPECT_EQ(ended.out, savedThroughTheMenu().toStdString());
}

TEST_F(LogForScripts, OfNoLogIsTheEmptyLog)
{
    const Ended ended = run({"--log"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_FALSE(QFile::exists(logPath())) << "reading the log makes none";
    EXPECT_EQ(ended.out, savedThroughTheMenu().toStdString());
}

// The state folder the log would be in cannot be: there is no log, rather than an empty one.
TEST_F(LogForScripts, OfAStateFolderUnderAFileEndsWithOne)
{
    auto &fixture = TestEnvironment::instance();
    TestEnvironment::writeFile(fixture.programDir() + "tolvane.installed", "");
    const QString file = fixture.root() + "/state-is-a-file";
    TestEnvironment::writeFile(file, "");
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert("XDG_STATE_HOME", file);
    const Ended ended = run({"--log"}, variables);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err,
        "Tolvane: the cleaning log " + file.toStdString()
            + "/quellix-pro/tolvane.qzx cannot be read: " + file.toStdString() + "/quellix-pro is not a folder\n");
}

// What only reads (the usage, the log) makes no file and no folder, for an installed copy whose
// state folder is not there yet as for one beside its log; --log of such a copy is the empty log.
TEST_F(LogForScripts, ReadOnlyCommandsMakeNothing)
{
    auto &fixture = TestEnvironment::instance();
    const auto everything = [&] {
        QStringList found;
        QDirIterator entries(fixture.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (entries.hasNext())
            found << entries.next();
        found.sort();
        return found;
    };
    const QByteArray emptyLog = savedThroughTheMenu();
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "beside its log");
        if (installed)
            TestEnvironment::writeFile(fixture.programDir() + "tolvane.installed", "");
        QProcessEnvironment variables = ProgramRunner::environment();
        variables.insert("XDG_STATE_HOME", fixture.root() + "/no-state-yet/state");
        const QStringList before = everything();
        for (const char *option : {"--help", "-h", "--log"}) {
            SCOPED_TRACE(option);
            const Ended ended = run({option}, variables);
            EXPECT_EQ(ended.status, 0);
            EXPECT_EQ(ended.err, "");
            if (QByteArray(option) == "--log") {
                EXPECT_EQ(ended.out, emptyLog.toStdString());
            }
        }
        EXPECT_EQ(everything(), before);
        EXPECT_FALSE(QFile::exists(fixture.root() + "/no-state-yet"));
    }
}

struct UnreadableCase {
    const char *name;
    std::function<bool(const QByteArray &path)> make;
};

void PrintTo(const UnreadableCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadableLog : public CommandLineProgram, public ::testing::WithParamInterface<UnreadableCase> { };

TEST_P(UnreadableLog, EndsWithOneAndALine)
{
    ASSERT_TRUE(GetParam().make(QFile::encodeName(logPath())));
    const Ended ended = run({"--log"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "Tolvane: the cleaning log " + logPath().toStdString() + " cannot be read\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableLog,
    ::testing::Values(
        // Nobody writes into the pipe: a reader that opened it would wait for ever.
        UnreadableCase{"fifo", [](const QByteArray &path) { return ::mkfifo(path.constData(), 0600) == 0; }},
        UnreadableCase{"folder", [](const QByteArray &path) { return ::mkdir(path.constData(), 0700) == 0; }},
        UnreadableCase{"notALog",
            [](const QByteArray &path) {
                TestEnvironment::writeFile(QFile::decodeName(path), "Date,Free\n1,2\n");
                return true;
            }}),
    [](const ::testing::TestParamInfo<UnreadableCase> &instance) { return std::string(instance.param.name); });

} // namespace
