// Links that another user plants in the way of the program's own files, and links swapped while
// the real program saves: a run as root with a user's HOME (sudo -E) writes nothing through
// them, says which file it refused and why and ends with 1; a swapped link never turns the save
// into a write somewhere else, and no run that ends with 0 has lost its entry.
#include "support/ProgramRunner.h"
#include "support/TestEnvironment.h"

#include "log/GridFile.h"
#include "log/LogTableModel.h"
#include "settings/Settings.h"
#include "storage/OwnFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace quellix;

namespace {

constexpr int EndMs = 60000;
constexpr uid_t User = 65534;  // the user whose HOME root runs with
constexpr uid_t Other = 65533; // another user, who plants files where everyone may write

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<struct stat> statusOf(const QString &path)
{
    struct stat status { };
    if (::lstat(encoded(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool giveTo(const QString &path, uid_t owner)
{
    return ::lchown(encoded(path).constData(), owner, owner) == 0;
}

bool linkAs(const QString &target, const QString &link, uid_t owner)
{
    return QFile::link(target, link) && giveTo(link, owner);
}

bool folderAs(const QString &path, uid_t owner, mode_t mode = 0755)
{
    return QDir().mkpath(path) && giveTo(path, owner) && ::chmod(encoded(path).constData(), mode) == 0;
}

// The entries a log file holds; nothing when its bytes are not a log.
std::optional<qsizetype> entryCount(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    if (!isGridFile(text))
        return std::nullopt;
    GridData grid = LogTableModel::defaultGrid();
    readGridFile(text, grid);
    return std::count_if(grid.rows.begin() + 1, grid.rows.end(),
        [](const QStringList &row) { return !row.value(LogTableModel::FreeRam).isEmpty(); });
}

// A file of root's that a planted link points at, to see that nothing reached it.
struct Victim {
    QString path;
    QByteArray bytes = "root's own\n";
    struct stat before { };

    explicit Victim(const QString &where)
        : path(where)
    {
        TestEnvironment::writeFile(path, bytes);
        ::chmod(encoded(path).constData(), 0600);
        before = *statusOf(path);
    }
    void expectUntouched() const
    {
        const auto after = statusOf(path);
        ASSERT_TRUE(after) << path.toStdString() << " is gone";
        EXPECT_EQ(after->st_ino, before.st_ino) << path.toStdString() << " was replaced";
        EXPECT_EQ(after->st_uid, before.st_uid);
        EXPECT_EQ(after->st_mode, before.st_mode);
        EXPECT_EQ(TestEnvironment::readFile(path), bytes);
    }
};

class PlantedLinks : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the cases are root runs over files other users planted";
        auto &fixture = TestEnvironment::instance();
        ASSERT_TRUE(ProgramRunner::install());
        // An installation keeps its log in the state folder of HOME, where the user's links are.
        TestEnvironment::writeFile(fixture.programDir() + "tolvane.installed", "installed\n");
        home = fixture.root() + "/home/";
        QDir(home).removeRecursively();
        ASSERT_TRUE(folderAs(home, User) && folderAs(home + ".config", User) && folderAs(home + ".local", User));
    }

    // Root with the user's HOME and nothing else of the fixture's folders, as with sudo -E.
    QProcessEnvironment rootWithUsersHome() const
    {
        QProcessEnvironment variables = ProgramRunner::environment();
        variables.remove("XDG_CONFIG_HOME");
        variables.remove("XDG_STATE_HOME");
        variables.insert("HOME", home);
        return variables;
    }

    std::pair<int, QString> run(const QProcessEnvironment &variables)
    {
        auto process = ProgramRunner::start({"/f:5", "/a:1", "/s:y"}, variables);
        if (!process->waitForFinished(EndMs)) {
            process->kill();
            process->waitForFinished(EndMs);
            return {-1, "the program did not end"};
        }
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            QString::fromLocal8Bit(process->readAllStandardError())};
    }

    QString home;
};

} // namespace

// Each link below is the user's, or sits in a folder where the user or anyone may write: root
// follows none of them, says which file it could not write and why, and ends with 1.
TEST_F(PlantedLinks, ARootRunWritesThroughNoLinkAUserPlanted)
{
    const QString elsewhere = TestEnvironment::instance().root() + "/elsewhere/";
    const QString settings = home + ".config/quellix-pro/user.reg";
    const QString log = home + ".local/state/quellix-pro/tolvane.qzx";
    struct Case {
        const char *what;
        std::function<bool(const Victim &)> plant;
        QString refused;   // the path the message names
        QString reason;    // what it says of it
        QString untouched; // a folder nothing may appear in
    };
    const std::vector<Case> cases = {
        {"the settings, a link of the user's to a file of root's",
            [&](const Victim &victim) {
                return folderAs(home + ".config/quellix-pro", User) && linkAs(victim.path, settings, User);
            },
            settings, "is a link that another user could have made", {}},
        {"the log, a link of the user's to a file of root's",
            [&](const Victim &victim) {
                return folderAs(home + ".local/state/quellix-pro", User) && linkAs(victim.path, log, User);
            },
            log, "is a link that another user could have made", {}},
        {"the state folder, a link of the user's to a folder of root's",
            [&](const Victim &) {
                return QDir().mkpath(elsewhere + "state") && linkAs(elsewhere + "state", home + ".local/state", User);
            },
            home + ".local/state", "is a link that another user could have made", elsewhere + "state"},
        {"the settings folder, a link into a sticky folder where another user planted the settings",
            [&](const Victim &victim) {
                return folderAs(elsewhere + "shared", 0, 01777)
                    && linkAs(elsewhere + "shared", home + ".config/quellix-pro", User)
                    && linkAs(victim.path, elsewhere + "shared/user.reg", Other);
            },
            home + ".config/quellix-pro", "is a link that another user could have made", elsewhere + "shared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const Victim victim(elsewhere + "secret");
        ASSERT_TRUE(c.plant(victim));
        const QStringList before = c.untouched.isEmpty()
            ? QStringList()
            : QDir(c.untouched).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

        const auto [status, errors] = run(rootWithUsersHome());
        EXPECT_EQ(status, 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.refused)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason)) << errors.toStdString();
        EXPECT_FALSE(errors.contains("kept as")) << errors.toStdString();
        victim.expectUntouched();
        if (!c.untouched.isEmpty()) {
            EXPECT_EQ(QDir(c.untouched).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
        }
    }
}

// What root may do with a user's HOME: replace the user's own files in the user's own folders,
// which keep their owner and mode, and make the log there. A file of another user that is not
// in that user's own folder is refused.
TEST_F(PlantedLinks, ARootRunKeepsTheUsersOwnFilesTheirsAndLeavesOthersAlone)
{
    const QString settings = home + ".config/quellix-pro/user.reg";
    ASSERT_TRUE(folderAs(home + ".config/quellix-pro", User));
    TestEnvironment::writeFile(settings, "not a hive\n");
    ASSERT_TRUE(giveTo(settings, User));
    ASSERT_EQ(::chmod(encoded(settings).constData(), 0640), 0);

    const auto [status, errors] = run(rootWithUsersHome());
    EXPECT_EQ(status, 0) << errors.toStdString();
    const auto after = statusOf(settings);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->st_uid, User);
    EXPECT_EQ(after->st_mode & 07777, 0640u);
    EXPECT_TRUE(TestEnvironment::readFile(settings).startsWith("Windows Registry Editor"))
        << "the settings were written";
    EXPECT_TRUE(entryCount(TestEnvironment::readFile(home + ".local/state/quellix-pro/tolvane.qzx")).value_or(0) == 1);

    // The same file of the user's, but in a folder of root's: not the user's to have replaced.
    const QString config = TestEnvironment::instance().root() + "/rootconfig";
    QDir(config).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(config + "/quellix-pro"));
    TestEnvironment::writeFile(config + "/quellix-pro/user.reg", "theirs\n");
    ASSERT_TRUE(giveTo(config + "/quellix-pro/user.reg", User));
    const Victim theirs(config + "/quellix-pro/user.reg");
    ASSERT_TRUE(giveTo(theirs.path, User));
    const struct stat given = *statusOf(theirs.path);
    QProcessEnvironment variables = rootWithUsersHome();
    variables.insert("XDG_CONFIG_HOME", config);
    const auto [refusedStatus, refusedErrors] = run(variables);
    EXPECT_EQ(refusedStatus, 1) << refusedErrors.toStdString();
    EXPECT_TRUE(refusedErrors.contains(theirs.path + ": it belongs to another user, in a folder that is not theirs"))
        << refusedErrors.toStdString();
    EXPECT_EQ(statusOf(theirs.path)->st_ino, given.st_ino);
    EXPECT_EQ(TestEnvironment::readFile(theirs.path), theirs.bytes);
}

// The same rule for an ordinary user: the settings folder is the user's own link into a sticky
// folder everyone may write into, where another user planted the settings, as a link to a file
// of the user's or as a file anyone may write. Neither is written; a link of the user's own to
// a folder of the user's own is followed.
TEST_F(PlantedLinks, AnOrdinaryUserFollowsOnlyLinksNobodyElseCouldHaveMade)
{
    auto &fixture = TestEnvironment::instance();
    const QString base = fixture.root() + "/ordinary/";
    QDir(base).removeRecursively();
    ASSERT_EQ(::chmod(encoded(fixture.root()).constData(), 0711), 0);
    ASSERT_TRUE(folderAs(base, 0) && folderAs(base + "program", User) && folderAs(base + "home/.config", User)
        && folderAs(base + "run", User, 0700) && folderAs(base + "tmp", User) && folderAs(base + "shared", 0, 01777)
        && folderAs(base + "mine", User));
    ASSERT_TRUE(giveTo(base + "home", User));
    ASSERT_TRUE(ProgramRunner::install(base + "program/"));
    ASSERT_TRUE(giveTo(base + "program/Tolvane", User));
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.remove("XDG_CONFIG_HOME");
    variables.remove("XDG_STATE_HOME");
    variables.insert("HOME", base + "home");
    variables.insert("TMPDIR", base + "tmp");
    variables.insert("XDG_RUNTIME_DIR", base + "run");
    const auto runAsUser = [&] {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(variables);
        process->setWorkingDirectory(base + "tmp");
        process->setChildProcessModifier([] {
            const gid_t group = User;
            if (::setgroups(1, &group) != 0 || ::setgid(User) != 0 || ::setuid(User) != 0)
                ::_exit(99);
        });
        process->start(base + "program/Tolvane", {"/f:5", "/a:1", "/s:y"});
        EXPECT_TRUE(process->waitForFinished(EndMs));
        return std::pair{process->exitCode(), QString::fromLocal8Bit(process->readAllStandardError())};
    };
    const QString settings = base + "home/.config/quellix-pro";
    const QString planted = base + "shared/user.reg";
    const QString usersFile = base + "mine/notes";
    TestEnvironment::writeFile(usersFile, "the user's notes\n");
    ASSERT_TRUE(giveTo(usersFile, User));
    ASSERT_TRUE(linkAs(base + "shared", settings, User));

    ASSERT_TRUE(linkAs(usersFile, planted, Other));
    auto [status, errors] = runAsUser();
    EXPECT_EQ(status, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(settings + "/user.reg: it is a link that another user could have made"))
        << errors.toStdString();
    EXPECT_EQ(TestEnvironment::readFile(usersFile), "the user's notes\n");

    ASSERT_TRUE(QFile::remove(planted));
    TestEnvironment::writeFile(planted, "another user's\n");
    ASSERT_TRUE(giveTo(planted, Other) && ::chmod(encoded(planted).constData(), 0666) == 0);
    std::tie(status, errors) = runAsUser();
    EXPECT_EQ(status, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(settings + "/user.reg: it belongs to another user, in a folder that is not theirs"))
        << errors.toStdString();
    EXPECT_EQ(TestEnvironment::readFile(planted), "another user's\n");
    EXPECT_EQ(statusOf(planted)->st_uid, Other);

    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_TRUE(linkAs(base + "mine", settings, User));
    std::tie(status, errors) = runAsUser();
    EXPECT_EQ(status, 0) << errors.toStdString();
    EXPECT_TRUE(TestEnvironment::readFile(base + "mine/user.reg").startsWith("Windows Registry Editor"));
    EXPECT_EQ(statusOf(base + "mine/user.reg")->st_uid, User);
}

// The rule for links, case by case, as root: only links of root's in folders only root may
// write into are followed, on the way as well as at the file; a relative link too.
TEST_F(PlantedLinks, OnlyLinksOfRootInFoldersOfRootAreFollowedByRoot)
{
    const QString base = TestEnvironment::instance().root() + "/rule/";
    const QString target = base + "target/file";
    struct Case {
        const char *what;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t linkOwner;
        QString linkTarget; // to the target file unless set
        bool written;
    };
    const Case cases[] = {
        {"root's link in root's folder", 0, 0, 0755, 0, {}, true},
        {"a relative link", 0, 0, 0755, 0, "../target/file", true},
        {"root's link in a folder root's group may write into", 0, 0, 0775, 0, {}, true},
        {"root's link in a folder another group may write into", 0, Other, 0775, 0, {}, false},
        {"root's link in a sticky folder everyone may write into", 0, 0, 01777, 0, {}, false},
        {"a user's link in root's folder", 0, 0, 0755, User, {}, false},
        {"root's link in a user's folder", User, User, 0755, 0, {}, false},
        {"root's link to root's link in a user's folder", 0, 0, 0755, 0, base + "theirs/link", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        TestEnvironment::writeFile(target, "old");
        ASSERT_TRUE(folderAs(base + "theirs", User) && QFile::link(target, base + "theirs/link"));
        ASSERT_TRUE(QDir().mkpath(base + "folder"));
        ASSERT_EQ(::chown(encoded(base + "folder").constData(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(encoded(base + "folder").constData(), c.folderMode), 0);
        const QString link = base + "folder/link";
        ASSERT_TRUE(linkAs(c.linkTarget.isEmpty() ? target : c.linkTarget, link, c.linkOwner));
        QString error;
        EXPECT_EQ(replaceFile(link, "new", error), c.written) << error.toStdString();
        EXPECT_EQ(TestEnvironment::readFile(target), c.written ? "new" : "old");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        if (!c.written) {
            EXPECT_TRUE(error.contains("a link that another user could have made")) << error.toStdString();
        }
    }
    // A folder on the way that is root's link in root's folder: followed.
    QDir(base).removeRecursively();
    TestEnvironment::writeFile(target, "old");
    ASSERT_TRUE(QFile::link(base + "target", base + "way"));
    QString error;
    EXPECT_TRUE(replaceFile(base + "way/file", "new", error)) << error.toStdString();
    EXPECT_EQ(TestEnvironment::readFile(target), "new");
}

// A race: while runs save, the log's name is swapped atomically between a link to
// the real log and a link to a device node. Every run writes the log it checked or nothing: the
// node stays a node, and every run that ended with 0 has its entry in the real log.
TEST_F(PlantedLinks, ALinkSwappedWhileRunsSaveReplacesNothingAndLosesNoEntry)
{
    auto &fixture = TestEnvironment::instance();
    QFile::remove(fixture.programDir() + "tolvane.installed"); // the log beside the program
    const QString log = fixture.programDir() + "tolvane.qzx";
    const QString real = fixture.root() + "/logs/real.qzx";
    const QString node = fixture.root() + "/logs/null";
    QDir(fixture.root() + "/logs").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(fixture.root() + "/logs"));
    TestEnvironment::writeFile(real, "");
    ASSERT_EQ(::mknod(encoded(node).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_TRUE(QFile::link(real, log));

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        const QByteArray name = encoded(log), spare = encoded(log + ".swap");
        for (bool toNode = true; !stop; toNode = !toNode) {
            ::unlink(spare.constData());
            if (::symlink(encoded(toNode ? node : real).constData(), spare.constData()) == 0
                && ::rename(spare.constData(), name.constData()) == 0)
                ++swaps;
            ::usleep(500);
        }
    });
    // Two runs at a time for a bounded time, as the machine allows.
    int ended0 = 0, ended1 = 0, runs = 0;
    const QDeadlineTimer deadline(20000);
    QStringList unexpected;
    while (!deadline.hasExpired() && runs < 200) {
        auto first = ProgramRunner::start({"/f:1", "/a:1", "/s:y"});
        auto second = ProgramRunner::start({"/f:1", "/a:1", "/s:y"});
        for (auto *process : {first.get(), second.get()}) {
            ++runs;
            if (!process->waitForFinished(EndMs) || process->exitStatus() != QProcess::NormalExit) {
                unexpected << "a run did not end normally";
                continue;
            }
            const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
            if (process->exitCode() == 0) {
                ++ended0;
            } else {
                ++ended1;
                if (!errors.contains("the run's entry could not be saved in the cleaning log"))
                    unexpected << errors;
            }
        }
    }
    stop = true;
    swapper.join();
    std::printf("%d runs, %d ended with 0, %d with 1, %d swaps\n", runs, ended0, ended1, int(swaps));
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join("\n---\n").toStdString();
    const auto device = statusOf(node);
    ASSERT_TRUE(device);
    EXPECT_TRUE(S_ISCHR(device->st_mode)) << "the node was replaced";
    EXPECT_EQ(device->st_rdev, makedev(1, 3));
    const auto entries = entryCount(TestEnvironment::readFile(real));
    ASSERT_TRUE(entries) << "the real log is no log";
    EXPECT_GE(*entries, ended0) << "runs that ended with 0 lost their entry";
    EXPECT_LE(*entries, runs);
    EXPECT_GT(ended0, 0) << "no run could save at all";
    EXPECT_TRUE(
        QDir(fixture.root() + "/logs").entryList({"*.unreadable-*"}, QDir::AllEntries | QDir::System).isEmpty());
}
