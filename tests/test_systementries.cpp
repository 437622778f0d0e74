// The entries outside the user's settings: the login-start entry, the DLL-unloading value and
// the install record; and where the cleaning log lives.
#include "app/MainWindow.h"
#include "desktop/LoginStart.h"
#include "log/CleaningLog.h"
#include "settings/OutsideEntries.h"
#include "settings/Settings.h"
#include "storage/HiveFile.h"
#include "storage/ProgramFiles.h"
#include "storage/Registry.h"
#include "support/ProgramFixture.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quellix;

namespace {

// Only builds the path and creates nothing, so the tests can use it to check that an entry is
// absent as well as present.
QString entryPath(const QString &name = QStringLiteral("Quellix Pro.desktop"))
{
    return TestEnvironment::instance().configHome() + "/autostart/" + name;
}

// The text after the first "Exec=", with quotes and escapes left as they stand in the file, so it
// compares directly with what desktopExecArgument() returns. Empty when no line starts that way.
QString execLine(const QString &name = QStringLiteral("Quellix Pro.desktop"))
{
    for (const QByteArray &line : TestEnvironment::readFile(entryPath(name)).split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

// What desktop-file-validate says of an entry; empty when it is valid. The tool is installed
// by the project's scripts.
QString validationProblems(const QString &path)
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // waitForFinished() is also false when the tool could not be started, so a machine without it
    // gets a text here and fails the test instead of passing as valid.
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run: ") + validate.errorString();
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // With exit code 0, output that does not contain "error", such as a hint, still counts as
    // valid.
    return validate.exitCode() == 0 && !output.contains("error") ? QString() : output;
}

// Two rounds of escaping show in the table: the one backslash in back\slash becomes two by the
// Exec rules and four by the value escapes, while $ gets one backslash that is then doubled. A
// percent sign is written twice and gets no backslash, so the second round leaves it alone.
TEST(LoginStartEntry, ExecQuotesAndEscapesThePath)
{
    struct Case {
        const char *path;
        // Expected argument including its surrounding quotes; the raw strings show the backslashes
        // exactly as they stand in the entry.
        const char *exec;
    };
    // The Exec rules quote and escape first; the value escapes then double every backslash.
    for (const Case c : {Case{"/opt/quellix/Tolvrun", R"("/opt/quellix/Tolvrun")"},
             Case{"/home/a b/Tolvrun", R"("/home/a b/Tolvrun")"}, Case{"/x/say \"hi\"/T", R"("/x/say \\"hi\\"/T")"},
             Case{"/x/$HOME/T", R"("/x/\\$HOME/T")"}, Case{"/x/100%/T", R"("/x/100%%/T")"},
             Case{"/x/`id`/T", R"("/x/\\`id\\`/T")"}, Case{"/x/back\\slash/T", R"("/x/back\\\\slash/T")"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
    }
}

class SystemEntriesTest : public QuellixTest { };

TEST_F(SystemEntriesTest, LoginStartWritesAValidEntryAndRemovesTheOlderOne)
{
    // An entry under the older name, without "Pro", is planted first, so that its absence below is
    // the work of setLoginStart().
    TestEnvironment::writeFile(entryPath("Quellix.desktop"), "[Desktop Entry]\nType=Application\nName=Old\nExec=old\n");
    // Blank, quote, dollar, percent and backquote in one path, so the validator judges a line in
    // which each of them had to be treated. The program itself is not created; the path matters
    // only as text.
    const QString odd = TestEnvironment::instance().root() + "/odd dir \"q\" $x %y `z`/Tolvrun";
    ASSERT_TRUE(setLoginStart(true, odd));
    EXPECT_FALSE(QFile::exists(entryPath("Quellix.desktop")));
    EXPECT_EQ(execLine(), desktopExecArgument(odd));
    EXPECT_EQ(validationProblems(entryPath()), QString());

    ASSERT_TRUE(setLoginStart(false, odd));
    EXPECT_FALSE(QFile::exists(entryPath()));
    // The entry is already gone after the call above, so this one meets an empty place and must
    // still report success.
    EXPECT_TRUE(setLoginStart(false, odd)) << "nothing to remove is no error";
}

TEST_F(SystemEntriesTest, EveryStartNamesTheLauncherAndAClickTheProgram)
{
    validateSettings();
    // Stored before the program is created, so the entry checked first comes from the start itself
    // and not from a click.
    settingsKey().writeDword("Auto Start", 1);
    auto fixture = createProgram();
    const QString folder = TestEnvironment::instance().programDir();
    EXPECT_EQ(execLine(), desktopExecArgument(folder + "Tolvrun"));

    auto *box = ctl<QCheckBox>(*fixture, "chbAuto_Start");
    // setChecked() signals only a change. The box is ticked from the stored setting, so it has to
    // be cleared first for the later ticking to count as a click that writes the entry.
    box->setChecked(false);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(storedSetting("Auto Start"), 0u);
    box->setChecked(true);
    EXPECT_EQ(execLine(), desktopExecArgument(TestEnvironment::instance().programPath()));

    // The first program is destroyed before the next is created. The entry names the program since
    // the click, and the new start has to turn it back to the launcher.
    fixture.reset();
    fixture = createProgram();
    EXPECT_EQ(execLine(), desktopExecArgument(folder + "Tolvrun"));
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(SystemEntriesTest, SwitchedOffEveryStartRemovesTheEntry)
{
    // The path belongs to no copy in this test: a start with the setting off removes the entry
    // whatever program it names.
    ASSERT_TRUE(setLoginStart(true, "/somewhere/Tolvrun"));
    auto fixture = createProgram(); // "Auto Start" defaults to off
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST(LoginStartEntry, TurnedOffAsTheDesktopDoesIt)
{
    // Ends inside the [Desktop Entry] group and has neither switch in it, so a line appended to it
    // belongs to that group and alone decides the result, unless a new group header comes first.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Quellix Pro\nExec=Tolvrun\n";
    struct Case {
        const char *what;
        QByteArray text;
        bool off;
    } const cases[] = {
        {"as written", autostartEntryText("/p/Tolvrun"), false},
        {"Hidden=true", head + "Hidden=true\n", true},
        {"GNOME's switch off", autostartEntryText("/p/Tolvrun").replace("enabled=true", "enabled=false"), true},
        {"blanks around the sign, CR LF", head + "Hidden = true\r\n", true},
        {"Hidden=false", head + "Hidden=false\nX-GNOME-Autostart-enabled=true\n", false},
        {"in another group", head + "[Desktop Action x]\nHidden=true\nX-GNOME-Autostart-enabled=false\n", false},
        {"a comment", head + "# Hidden=true\n", false},
        {"not the key", head + "X-Hidden=true\nHiddenx=true\n", false},
        {"empty", "", false},
    };
    // One loop of EXPECTs, so a failing row names itself and the remaining rows are still checked.
    for (const Case &c : cases)
        EXPECT_EQ(isTurnedOffEntry(c.text), c.off) << c.what;
}

// The desktop's list of startup programs turned the entry off: the next start shows the box
// unticked, stores that and writes no entry again; one the desktop left on is kept up to date.
TEST_F(SystemEntriesTest, AnEntryTheDesktopTurnedOffIsHonouredAndTheBoxShowsIt)
{
    // Each row replaces "from" by "to" in a freshly made entry, as the desktop would edit it. The
    // KDE row takes out GNOME's key altogether, so Hidden=true has to switch the entry off by
    // itself.
    struct Case {
        const char *what;
        QByteArray from, to;
        bool honoured;
    } const cases[] = {
        {"KDE", "X-GNOME-Autostart-enabled=true\n", "Hidden=true\n", true},
        {"GNOME", "X-GNOME-Autostart-enabled=true\n", "X-GNOME-Autostart-enabled=false\n", true},
        {"left on", "Terminal=false\n", "Terminal=false\nHidden=false\n", false},
    };
    const QString launcher = TestEnvironment::instance().programDir() + "Tolvrun";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        validateSettings();
        // Written anew for each row, because a row whose switch-off was honoured leaves 0 behind.
        // With 1 stored, the setting and a turned-off entry contradict each other, and the entry
        // has to win.
        settingsKey().writeDword("Auto Start", 1);
        // The old path differs from the launcher's, so finding the launcher in the Exec line
        // afterwards proves that the start rewrote the entry.
        TestEnvironment::writeFile(entryPath(), autostartEntryText("/old/Tolvrun").replace(c.from, c.to));
        auto fixture = createProgram();
        EXPECT_EQ(ctl<QCheckBox>(*fixture, "chbAuto_Start")->isChecked(), !c.honoured);
        EXPECT_EQ(storedSetting("Auto Start"), c.honoured ? 0u : 1u);
        if (c.honoured) {
            EXPECT_FALSE(QFile::exists(entryPath()));
        } else {
            EXPECT_EQ(execLine(), desktopExecArgument(launcher));
        }
        // A second start must not undo the first: an honoured switch-off was stored as 0, so no
        // entry returns, while an entry left on is still there.
        fixture.reset();
        fixture = createProgram();
        EXPECT_EQ(QFile::exists(entryPath()), !c.honoured) << "the next start";
        fixture.reset();
        EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
    }
}

TEST_F(SystemEntriesTest, FirstStartWritesTheInstallRecordAndAMovedProgramUpdatesIt)
{
    auto fixture = createProgram();
    auto record = RegistryKey::open(RootKey::LocalMachine, "software\\Corvalen\\Quellix Pro", false);
    // Assertions rather than expectations for both keys, since the lines after them dereference
    // the optional, which must not be empty.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->readString("Install Location"), TestEnvironment::instance().programDir());
    EXPECT_EQ(record->readString("Current Version"), "2.2.0.1");
    auto explorer
        = RegistryKey::open(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", false);
    ASSERT_TRUE(explorer.has_value());
    EXPECT_EQ(explorer->readDword("AlwaysUnloadDLL"), 1u);

    // One click has to reach two places: the value in the machine's hive and the user's own
    // setting.
    ctl<QCheckBox>(*fixture, "cbx_Unload_DLLs")->setChecked(false);
    EXPECT_EQ(explorer->readDword("AlwaysUnloadDLL"), 0u);
    EXPECT_EQ(storedSetting("Unload DLLs"), 0u);

    // Makes the record look like that of an older version in another folder, so both values have
    // something to be corrected.
    record->writeString("Install Location", "/old/place/");
    record->writeString("Current Version", "2.1.0.0");
    // The result is false although both values are brought up to date, and the next test expects
    // false for a hive that cannot be written. A caller cannot tell the two apart by it.
    EXPECT_FALSE(updateInstallRecord("/new/place/"));
    EXPECT_EQ(record->readString("Install Location"), "/new/place/");
    EXPECT_EQ(record->readString("Current Version"), "2.2.0.1");
}

TEST_F(SystemEntriesTest, AMachineHiveThatCannotBeWrittenStaysAsItWasUnannounced)
{
    // One complete start and end, so the machine hive exists with its record before it is blocked.
    // The check below that it is not empty keeps the later comparison from passing on two empty
    // files.
    createProgram().reset();
    auto &environment = TestEnvironment::instance();
    const QByteArray before = TestEnvironment::readFile(environment.machineHive());
    ASSERT_FALSE(before.isEmpty());
    // A folder where the writer's lock file should be: no writer gets in, not even root.
    QFile::remove(environment.machineHive() + ".lock");
    // mkpath() fails where a plain file has the name, hence the removal of a leftover lock file
    // just before.
    ASSERT_TRUE(QDir().mkpath(environment.machineHive() + ".lock"));

    EXPECT_FALSE(updateInstallRecord("/elsewhere/"));
    // The first start left this value at 1, so switching it off is a real change that would show
    // in the bytes if it got through.
    EXPECT_FALSE(setAlwaysUnloadDll(false));
    auto fixture = createProgram();
    ctl<QCheckBox>(*fixture, "cbx_Unload_DLLs")->setChecked(false);
    EXPECT_EQ(TestEnvironment::readFile(environment.machineHive()), before);
    EXPECT_EQ(storedSetting("Unload DLLs"), 0u) << "the user's own choice is stored all the same";
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty())
        << ScriptedDialogs::instance().messages.join('|').toStdString();
}

TEST_F(SystemEntriesTest, AnInstalledProgramKeepsItsLogInTheStateFolder)
{
    auto &environment = TestEnvironment::instance();
    const QString folder = environment.programDir();
    const QString stateLog = environment.stateHome() + "/quellix-pro/tolvane.qzx";
    // Asked before the marker file exists: the same folder gives the log beside the program now
    // and the state folder once tolvane.installed is there.
    EXPECT_EQ(cleaningLogPath(folder), folder + "tolvane.qzx");

    TestEnvironment::writeFile(folder + "tolvane.installed", "installed\n");
    EXPECT_EQ(cleaningLogPath(folder), stateLog);
    auto fixture = createProgram();
    EXPECT_EQ(fixture->cleaningLog().filePath(), stateLog);
    // The program is ended before the files are looked for, so anything it writes on its way out
    // is covered by both checks.
    fixture.reset();
    EXPECT_TRUE(QFile::exists(stateLog));
    EXPECT_FALSE(QFile::exists(folder + "tolvane.qzx")) << "nothing is written into an installation";
}

TEST_F(SystemEntriesTest, AProgramFolderTheUserCannotWriteKeepsTheLogInTheStateFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write every folder; this case needs an ordinary user";
    auto &environment = TestEnvironment::instance();
    const QString folder = environment.programDir();
    // Reading and entering stay allowed; only writing is taken away, which is the one thing the
    // choice of folder should depend on here.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(cleaningLogPath(folder), environment.stateHome() + "/quellix-pro/tolvane.qzx");
    // Write permission is given back for whatever uses the folder next. The check above is an
    // EXPECT, so this line is reached even when it fails.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An installation keeps the machine hive, which it writes, in /var/lib (a program never writes its
// package's conffiles in /etc); any other copy keeps it beside its log.
TEST_F(SystemEntriesTest, OnlyAnInstallationKeepsItsMachineHiveInVarLib)
{
    const QString folder = TestEnvironment::instance().programDir();
    // Both answers are compared as paths only; the test opens no hive, so it needs no root.
    EXPECT_EQ(machineHivePath(folder), folder + "machine.reg");
    TestEnvironment::writeFile(folder + "tolvane.installed", "installed\n");
    EXPECT_EQ(machineHivePath(folder), "/var/lib/quellix-pro/machine.reg");
}

// An installed copy run as root writes its install record under /var/lib/quellix-pro/ and
// nothing under /etc.
TEST_F(SystemEntriesTest, ARootRunOfAnInstalledCopyWritesVarLibAndLeavesEtcAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root may write /var/lib/quellix-pro";
    const QString state = QStringLiteral("/var/lib/quellix-pro");
    if (QFileInfo::exists(state) || QFileInfo::exists("/etc/quellix-pro"))
        GTEST_SKIP() << "an installation's files are there; this test would change them";
    // Set up only after the skip above has made sure that the folder was not there: the guard
    // deletes it with everything in it, which would otherwise be a real installation's data.
    const auto cleanUp = qScopeGuard([&] { QDir(state).removeRecursively(); });
    ASSERT_TRUE(ProgramRunner::install());
    TestEnvironment::writeFile(TestEnvironment::instance().programDir() + "tolvane.installed", "installed\n");
    QProcessEnvironment variables = ProgramRunner::environment();
    // Without this variable the run has to find the place of its machine hive by itself, which is
    // what is being tested.
    variables.remove("QUELLIX_MACHINE_HIVE");
    // An installed copy keeps its log in the state folder, so that is pointed into the test's own
    // tree and not at root's.
    variables.insert("XDG_STATE_HOME", TestEnvironment::instance().stateHome());
    auto run = ProgramRunner::start({"/f:1", "/a:1", "/s:y"}, variables);
    ASSERT_TRUE(run->waitForFinished(60000));
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    // Looks for the record in the hive's text, where a value stands as "name"="value".
    EXPECT_TRUE(
        TestEnvironment::readFile(state + "/machine.reg")
            .contains(
                QStringLiteral("\"Install Location\"=\"%1\"").arg(TestEnvironment::instance().programDir()).toUtf8()));
    EXPECT_FALSE(QFileInfo::exists("/etc/quellix-pro"));
}

// The trial that found it: as root, any run of a copy from a build tree wrote
// /etc/quellix-pro/machine.reg, which a package installed later has as a conffile.
TEST_F(SystemEntriesTest, ARootRunOfACopyThatIsNotInstalledLeavesEtcAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root may write /etc/quellix-pro";
    const QString etc = QStringLiteral("/etc/quellix-pro/machine.reg");
    // The machine may have the package installed, so the state before the run is noted and
    // compared instead of demanding that nothing is there.
    const bool folderBefore = QFileInfo::exists(QFileInfo(etc).absolutePath());
    const bool fileBefore = QFileInfo::exists(etc);
    const QByteArray bytesBefore = fileBefore ? TestEnvironment::readFile(etc) : QByteArray();
    // The time of change catches a rewrite with the same bytes, which comparing the contents would
    // miss. It is compared only if the file existed.
    const QDateTime changedBefore = QFileInfo(etc).lastModified();
    ASSERT_TRUE(ProgramRunner::install());
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.remove("QUELLIX_MACHINE_HIVE");
    auto run = ProgramRunner::start({"/f:1", "/a:1", "/s:y"}, variables);
    ASSERT_TRUE(run->waitForFinished(60000));
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();

    EXPECT_EQ(QFileInfo::exists(etc), fileBefore);
    EXPECT_EQ(QFileInfo::exists(QFileInfo(etc).absolutePath()), folderBefore);
    if (fileBefore) {
        EXPECT_EQ(TestEnvironment::readFile(etc), bytesBefore);
        EXPECT_EQ(QFileInfo(etc).lastModified(), changedBefore);
    } else {
        // Left as the machine was, whatever the run did.
        QFile::remove(etc);
        // rmdir() removes only an empty folder, so files that something else put there meanwhile
        // are not lost.
        if (!folderBefore)
            QDir().rmdir(QFileInfo(etc).absolutePath());
    }
    // The record must turn up beside the program. This shows that the run did write one, so an
    // untouched /etc is not just the result of a run that wrote nothing.
    const QString beside = TestEnvironment::instance().programDir() + "machine.reg";
    EXPECT_TRUE(TestEnvironment::readFile(beside).contains(
        QStringLiteral("\"Install Location\"=\"%1\"").arg(TestEnvironment::instance().programDir()).toUtf8()));
}

} // namespace
