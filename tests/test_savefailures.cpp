// Saving never destroys what it replaces. Every system call of a save of the settings and of the
// log is made to fail in turn, as a full disk or a failing device would make it fail: the file
// afterwards is byte for byte the old one or the new one, the failure is reported, and the
// log's new entry waits in memory for the next save.
#include "support/FailingFileCalls.h"
#include "support/ProgramFixture.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "settings/Settings.h"
#include "storage/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quellix;

namespace {

constexpr int Errors[] = {ENOSPC, EIO, EDQUOT};
constexpr int EndMs = 60000;

QString logPath()
{
    return TestEnvironment::instance().programDir() + "tolvane.qzx";
}

void run(LogTableModel &log, const QString &date)
{
    log.beginEntry(date, QStringLiteral("612 MiB"), QStringLiteral("1436 MiB"));
    log.setEntryTarget(QStringLiteral("1023 MiB"));
    log.completeEntry(QStringLiteral("388 MiB"));
}

// What a failed save may leave besides the file: copies of an unreadable file, which hold its
// old bytes. Never a temporary file or a lock.
void expectNothingElse(const QString &path, const QByteArray &old)
{
    const QFileInfo file(path);
    for (const QString &name : QDir(file.absolutePath()).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (name == file.fileName())
            continue;
        ASSERT_TRUE(name.startsWith(file.fileName() + ".unreadable-")) << name.toStdString();
        EXPECT_EQ(TestEnvironment::readFile(file.absolutePath() + '/' + name), old) << name.toStdString();
    }
}

// One save tried with each of its calls failing in turn, each with every error. `prepare` puts
// the old file in place and readies what saves; `save` saves, true on success, and leaves why
// it failed in its argument; `kept` checks, after a failure, that what was to be saved waits.
// The number of failures tried.
int failEveryCall(const QString &path, const std::function<void()> &prepare, const std::function<bool(QString &)> &save,
    const std::function<void()> &kept)
{
    FailingFileCalls calls;
    calls.maxWrite = 64; // a save writes in several pieces, each a point that may fail
    prepare();
    const QByteArray old = TestEnvironment::readFile(path);
    QString why;
    calls.restart(0);
    EXPECT_TRUE(save(why)) << why.toStdString();
    const int count = calls.calls;
    const QByteArray written = TestEnvironment::readFile(path);
    EXPECT_NE(written, old);
    EXPECT_GE(count, 10) << "lock, read, write, sync, close and rename at least";

    int tried = 0;
    for (int at = 1; at <= count; ++at) {
        for (const int error : Errors) {
            prepare();
            calls.error = error;
            calls.restart(at);
            why.clear();
            const bool saved = save(why);
            const QByteArray kind = calls.kinds.value(at - 1);
            const bool failed = calls.failed;
            calls.restart(0);
            SCOPED_TRACE(QStringLiteral("call %1 (%2) failing with %3")
                             .arg(at)
                             .arg(kind)
                             .arg(std::strerror(error))
                             .toStdString());
            EXPECT_TRUE(failed);
            ++tried;
            const QByteArray now = TestEnvironment::readFile(path);
            if (saved) {
                // Only what cannot change the file may fail unnoticed: reading the old one to its
                // end, closing a file only read, making the rename durable.
                EXPECT_EQ(now, written);
            } else {
                EXPECT_EQ(now, old) << "a failed save left something else";
                EXPECT_FALSE(why.isEmpty()) << "a failure not reported";
                kept();
            }
            expectNothingElse(path, old);
            // Saved again without a failure, the file is what the save was to write.
            EXPECT_TRUE(save(why)) << why.toStdString();
            EXPECT_EQ(TestEnvironment::readFile(path), written);
        }
    }
    return tried;
}

class SaveFailure : public QuellixTest { };

} // namespace

TEST_F(SaveFailure, TheLogIsTheOldOrTheNewFileWhicheverCallFails)
{
    const QString path = logPath();
    std::unique_ptr<LogTableModel> log;
    const auto writeLog = [&path](const QStringList &dates) {
        LogTableModel written;
        for (const QString &date : dates)
            run(written, date);
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(saveLogFile(path, written));
    };
    struct Scenario {
        const char *what;
        std::function<void()> prepare;
    } const scenarios[] = {
        {"the file as this copy left it",
            [&] {
                writeLog({"14/03/2009 10:15:02"});
                log = std::make_unique<LogTableModel>();
                loadLogFile(path, *log);
                run(*log, "15/03/2009 08:00:00");
            }},
        {"another copy's entry to merge",
            [&] {
                writeLog({"14/03/2009 10:15:02"});
                log = std::make_unique<LogTableModel>();
                loadLogFile(path, *log);
                LogTableModel other;
                loadLogFile(path, other);
                run(other, "14/03/2009 23:00:00");
                ASSERT_TRUE(saveLogFile(path, other));
                run(*log, "15/03/2009 08:00:00");
            }},
        {"a file that is no log, kept aside",
            [&] {
                QDir(QFileInfo(path).absolutePath()).removeRecursively();
                TestEnvironment::writeFile(path, "not a log at all\n");
                log = std::make_unique<LogTableModel>();
                loadLogFile(path, *log);
                run(*log, "15/03/2009 08:00:00");
            }},
    };
    int tried = 0;
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        tried += failEveryCall(
            path, scenario.prepare, [&](QString &why) { return saveLogFile(path, *log, &why); },
            [&] { EXPECT_EQ(log->unsavedEntryCount(), 1) << "the run's entry was dropped"; });
    }
    RecordProperty("LogFailuresTried", tried);
    std::printf("log: %d failing calls tried\n", tried);
}

TEST_F(SaveFailure, TheSettingsAreTheOldOrTheNewFileWhicheverCallFails)
{
    const QString path = TestEnvironment::instance().userHive();
    struct Scenario {
        const char *what;
        QByteArray extra; // after the defaults
    } const scenarios[] = {
        {"a setting changes", "; a note of the user's\n"},
        {"a hive with a line that cannot be read, kept aside", "%% garbage %%\n"},
    };
    int tried = 0;
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        const auto prepare = [&] {
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
            writeDefaultSettings();
            TestEnvironment::writeFile(path, TestEnvironment::readFile(path) + scenario.extra);
        };
        tried += failEveryCall(
            path, prepare,
            [](QString &why) {
                try {
                    settingsKey().writeDword(QStringLiteral("Attempts"), 7);
                    return true;
                } catch (const RegistryError &error) {
                    why = QString::fromUtf8(error.what());
                    return false;
                }
            },
            [] { EXPECT_EQ(storedSetting("Attempts"), 2u); });
    }
    RecordProperty("SettingsFailuresTried", tried);
    std::printf("settings: %d failing calls tried\n", tried);
}

// In the window: the store's own message for the setting, a box for the log (one for a series
// of failures), and the entries saved by the first save that works.
TEST_F(SaveFailure, TheWindowSaysSoAndTheEntriesWaitForTheNextSave)
{
    TestEnvironment::instance().writeMeminfo(262144, 73728, 0, 0);
    auto fixture = createProgram();
    const QByteArray settings = TestEnvironment::readFile(TestEnvironment::instance().userHive());
    auto &shown = ScriptedDialogs::instance().messages;
    shown.clear();
    {
        FailingFileCalls calls;
        calls.failKind = "write";
        ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(1);
        EXPECT_EQ(shown, QStringList{"Unable to attempts to free."});
        EXPECT_EQ(TestEnvironment::readFile(TestEnvironment::instance().userHive()), settings);

        windowRun(*fixture, 10);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(
            shown[1].startsWith("Unable to save the cleaning log; its new entries wait for the next save.\r\n\r\n"
                                "Cannot write "))
            << shown[1].toStdString();
        EXPECT_TRUE(shown[1].endsWith(": No space left on device")) << shown[1].toStdString();
        EXPECT_FALSE(QFile::exists(logPath()));
        windowRun(*fixture, 10);
        EXPECT_EQ(shown.size(), 2) << "a second box for the same failure";
        EXPECT_EQ(fixture->cleaningLog().model().unsavedEntryCount(), 2);
    }
    windowRun(*fixture, 10);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(TestEnvironment::readFile(logPath()).startsWith("5,4\r\n")) << "all three entries saved";
    EXPECT_EQ(fixture->cleaningLog().model().unsavedEntryCount(), 0);
}

// A command-line run tells a script or cron through its exit status and standard error.
TEST_F(SaveFailure, ACommandLineRunWhoseLogCannotBeSavedEndsWithStatus1)
{
    ASSERT_TRUE(ProgramRunner::install());
    // A link to a FIFO: not a regular file to write, so nothing is written at all.
    const QString fifo = TestEnvironment::instance().root() + "/fifo";
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, logPath()));
    const auto run = ProgramRunner::start({"/f:5", "/a:1", "/s:y"});
    ASSERT_TRUE(run->waitForFinished(EndMs)) << "the program did not end";
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(run->readAllStandardError());
    EXPECT_TRUE(
        errors.contains(QStringLiteral("the run's entry could not be saved in the cleaning log %1: Cannot write %1: "
                                       "it is a link to something other than a regular file of this user")
                            .arg(logPath())))
        << errors.toStdString();
    EXPECT_EQ(QFileInfo(logPath()).symLinkTarget(), fifo);
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The trial that found it: a full disk under the settings and under the program folder.
TEST_F(SaveFailure, AFullDiskLeavesEveryFileAsItWasAndTheRunSaysSo)
{
    auto &environment = TestEnvironment::instance();
    writeDefaultSettings();
    const QByteArray settings = TestEnvironment::readFile(environment.userHive());
    {
        const SmallFileSystem disk(QFileInfo(environment.userHive()).absolutePath(), 65536, "0700");
        if (!disk.isMounted())
            GTEST_SKIP() << disk.why();
        TestEnvironment::writeFile(environment.userHive(), settings);
        ASSERT_TRUE(disk.fill());
        ASSERT_TRUE(ProgramRunner::install());
        const auto run = ProgramRunner::start({"/f:5", "/a:3", "/s:y"});
        ASSERT_TRUE(run->waitForFinished(EndMs)) << "the program did not end";
        EXPECT_EQ(run->exitCode(), 1);
        const QByteArray errors = run->readAllStandardError();
        EXPECT_TRUE(errors.contains("Unable to attempts to free.")) << errors.toStdString();
        EXPECT_TRUE(errors.contains("No space left on device")) << errors.toStdString();
        EXPECT_EQ(TestEnvironment::readFile(environment.userHive()), settings);
    }

    // A log of 51 entries in a full program folder.
    LogTableModel log;
    for (int entry = 0; entry < 51; ++entry)
        run(log, QStringLiteral("%1/03/2009").arg(entry % 28 + 1, 2, 10, QLatin1Char('0')));
    const QString scratch = environment.root() + "/scratch.qzx";
    ASSERT_TRUE(saveLogFile(scratch, log));
    const QByteArray oldLog = TestEnvironment::readFile(scratch);
    const QString folder = environment.root() + "/full/";
    const qint64 program = QFileInfo(QStringLiteral(QUELLIX_TOLVANE_PATH)).size();
    const SmallFileSystem disk(folder, program + 256 * 1024);
    ASSERT_TRUE(disk.isMounted()) << disk.why();
    ASSERT_TRUE(ProgramRunner::install(folder));
    TestEnvironment::writeFile(folder + "tolvane.qzx", oldLog);
    ASSERT_TRUE(disk.fill());
    const auto run = ProgramRunner::start({"/f:5", "/a:1", "/s:y"}, ProgramRunner::environment(), folder);
    ASSERT_TRUE(run->waitForFinished(EndMs)) << "the program did not end";
    EXPECT_EQ(run->exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(run->readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("the run's entry could not be saved in the cleaning log %1tolvane.qzx: "
                                               "Cannot write %1tolvane.qzx: No space left on device")
                                    .arg(folder)))
        << errors.toStdString();
    EXPECT_EQ(TestEnvironment::readFile(folder + "tolvane.qzx"), oldLog);
}

// Another copy that keeps a lock: after a second the wait is announced with the lock's path,
// and a log that stayed locked all the time says so; the settings of the machine hive are
// given up unannounced, as any that cannot be written.
TEST_F(SaveFailure, AHeldLockIsAnnouncedAndALogThatStaysLockedSaysSo)
{
    ASSERT_TRUE(ProgramRunner::install());
    writeDefaultSettings();
    struct Case {
        const char *what;
        QString lock;
        QString says;
        int status;
    };
    const Case cases[] = {
        {"the log's", logPath() + ".lock",
            QStringLiteral(
                "the run's entry could not be saved in the cleaning log %1: %1 stayed locked by another copy")
                .arg(logPath()),
            1},
        {"the machine hive's", TestEnvironment::instance().machineHive() + ".lock", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(logPath());
        TestEnvironment::writeFile(c.lock, "");
        const int held = ::open(QFile::encodeName(c.lock).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const auto run = ProgramRunner::start({"/f:5", "/a:1", "/s:y"});
        const bool ended = run->waitForFinished(EndMs);
        ::close(held);
        QFile::remove(c.lock);
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(run->exitCode(), c.status);
        const QString errors = QString::fromLocal8Bit(run->readAllStandardError());
        EXPECT_TRUE(
            errors.contains(QStringLiteral("waiting for another copy of Quellix Pro to let go of %1").arg(c.lock)))
            << errors.toStdString();
        if (c.says.isEmpty())
            EXPECT_FALSE(errors.contains(QStringLiteral("could not be saved"))) << errors.toStdString();
        else
            EXPECT_TRUE(errors.contains(c.says)) << errors.toStdString();
    }
}
