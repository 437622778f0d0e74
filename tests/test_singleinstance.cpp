// The single-instance rule in one process: the second holder of the name finds the first and
// asks it to come forward through its local server, both kept in a folder only the user can enter.
#include "desktop/SingleInstance.h"
#include "support/SilentClients.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using quellix::SingleInstance;

namespace {

QString instanceName()
{
    return QStringLiteral("TOLVANE-%1").arg(::getuid());
}

bool makeFolder(const QString &path, mode_t mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The folder's owner and permission bits, or nothing when it is not a folder of its own.
std::optional<std::pair<uid_t, mode_t>> folderStatus(const QString &path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return std::pair(status.st_uid, mode_t(status.st_mode & 07777));
}

std::vector<std::pair<const char *, std::optional<QByteArray>>> savedVariables(
    std::initializer_list<const char *> names)
{
    std::vector<std::pair<const char *, std::optional<QByteArray>>> saved;
    for (const char *name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    return saved;
}

} // namespace

class SingleInstanceRule : public QuellixTest { };

TEST_F(SingleInstanceRule, SecondCopyFindsTheFirstAndAsksItToComeForward)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);

    SingleInstance second(QStringLiteral("tolvane")); // the name is matched upper-cased
    ASSERT_TRUE(second.anotherCopyRunning());
    EXPECT_EQ(second.askRunningCopyToComeForward(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cameForward.count() == 1; }, 5000));
}

// Only the user may connect, and only the program's message brings the window forward.
TEST_F(SingleInstanceRule, SocketIsTheUsersAndOnlyItsMessageCounts)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);
    const QByteArray path = QFile::encodeName(TestEnvironment::instance().runtimeDir() + '/' + instanceName());
    struct stat status { };
    ASSERT_EQ(::lstat(path.constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    for (const QByteArray &message : {QByteArray("hello\n"), QByteArray()}) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        if (!message.isEmpty()) {
            ASSERT_EQ(::send(client, message.constData(), size_t(message.size()), 0), message.size());
        }
        ::close(client);
    }
    // Clients are served in order: once the real request is seen, the others were turned away.
    SingleInstance(QStringLiteral("Tolvane")).askRunningCopyToComeForward();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameForward.count() > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(cameForward.count(), 1);
}

// A second start on Wayland hands over the compositor's token for bringing the window to the
// front; only a plausible one on a line of its own is passed on.
TEST_F(SingleInstanceRule, TheActivationTokenTravelsWithTheRequest)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);
    SingleInstance(QStringLiteral("Tolvane")).askRunningCopyToComeForward("sway-token_42:7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameForward.count() == 1; }, 5000));
    EXPECT_EQ(cameForward.at(0).at(0).toByteArray(), "sway-token_42:7");

    const struct {
        QByteArray message;
        std::optional<QByteArray> token;
    } cases[] = {
        {"come-forward\n", QByteArray()},
        {"come-forward", QByteArray()},
        {"come-forward\nactivation-token abc\n", QByteArray("abc")},
        {"come-forward\nactivation-token abc", QByteArray()},
        {"come-forward\nactivation-token a b\n", QByteArray()},
        {"come-forward\nactivation-token \x01\n", QByteArray()},
        {"come-forward\nactivation-token " + QByteArray(256, 'x') + "\n", QByteArray()},
        {"hello\nactivation-token abc\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(SingleInstance::comeForwardRequestIn(c.message), c.token);
    }
}

// Clients that connect and stay silent, connecting again whenever they are hung up on, must
// hold up neither the event loop (end signals, the tray) nor a real second start meanwhile.
TEST_F(SingleInstanceRule, SilentClientsHoldUpNeitherTheEventLoopNorARealRequest)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);
    constexpr int count = 20;
    SilentClients flood(QFile::encodeName(TestEnvironment::instance().runtimeDir() + '/' + instanceName()), count,
        std::chrono::seconds(40));
    // The copy has taken clients and hung up on some of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.connections() > 2 * count || !flood.flooding(); }, 60000));

    bool handled = false, handledWhileFlooding = false;
    QTimer::singleShot(0, [&] {
        handled = true;
        handledWhileFlooding = flood.flooding();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 60000));
    EXPECT_TRUE(handledWhileFlooding) << "the event waited until the clients gave up by themselves";

    // A second start, from a thread of its own as it would be from a process of its own.
    auto asked = std::async(std::launch::async,
        [] { return SingleInstance(QStringLiteral("Tolvane")).askRunningCopyToComeForward("token-1"); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    EXPECT_EQ(asked.get(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cameForward.count() == 1; }, 60000));
    EXPECT_TRUE(flood.flooding());
    flood.stop();
    ASSERT_EQ(cameForward.count(), 1);
    EXPECT_EQ(cameForward.at(0).at(0).toByteArray(), "token-1");
}

// A client that sends part of a request and then nothing: what came within its time counts.
TEST_F(SingleInstanceRule, AClientThatStopsHalfWayIsServedWithWhatItSent)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);
    const QByteArray path = QFile::encodeName(TestEnvironment::instance().runtimeDir() + '/' + instanceName());
    for (const QByteArray &message : {QByteArray("come-forward\nactivation-tok"), QByteArray("come-forw")}) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::send(client, message.constData(), size_t(message.size()), 0), message.size());
        // Held open: the copy hangs up when the client's time is up.
        char byte;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0; }, 60000));
        ::close(client);
    }
    EXPECT_EQ(cameForward.count(), 1);
    EXPECT_EQ(cameForward.value(0).value(0).toByteArray(), QByteArray());
}

TEST_F(SingleInstanceRule, OtherProgramNamesDoNotMeet)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    SingleInstance other(QStringLiteral("Tolvrun"));
    EXPECT_FALSE(other.anotherCopyRunning());
}

// Another user who could create the lock first in a shared folder would keep this user's
// program from starting, so lock and socket go only where nobody else can write.
TEST_F(SingleInstanceRule, LockAndSocketLiveInAFolderOnlyTheUserCanEnter)
{
    const QString base = TestEnvironment::instance().root() + "/places";
    const QString session = base + "/session";
    const QString temporary = base + "/tmp";
    const QString ownTemporary = temporary + QStringLiteral("/quellix-pro-%1").arg(::getuid());
    const QString cache = base + "/cache";
    const QString ownCache = cache + "/quellix-pro/run";
    const auto restore = qScopeGuard([saved = savedVariables({"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"})] {
        for (const auto &[name, value] : saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    });

    struct Case {
        const char *what;
        std::optional<QString> runtime; // XDG_RUNTIME_DIR; nothing: unset
        std::function<bool()> prepare;
        QString expected;
        std::optional<QString> tmpdir = {}; // TMPDIR, when not the temporary folder made for the case
    };
    const auto privateSession = [&] { return makeFolder(session, 0700); };
    const auto otherUser = [](const QString &path) {
        return makeFolder(path, 0700) && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    std::vector<Case> cases = {
        {"the session's runtime folder", session, privateSession, session},
        {"no runtime folder", std::nullopt, [] { return true; }, ownTemporary},
        {"a relative runtime folder", QDir::current().relativeFilePath(session), privateSession, ownTemporary},
        {"a runtime folder others may enter", session, [&] { return makeFolder(session, 0755); }, ownTemporary},
        {"a runtime folder that is a link", session,
            [&] { return makeFolder(base + "/real", 0700) && QFile::link(base + "/real", session); }, ownTemporary},
        {"a runtime folder that is a file", session,
            [&] {
                TestEnvironment::writeFile(session, "x");
                return true;
            },
            ownTemporary},
        {"our temporary folder taken with other permissions", std::nullopt,
            [&] { return makeFolder(ownTemporary, 0777); }, ownCache},
        {"our temporary folder taken by a link", std::nullopt,
            [&] { return makeFolder(base + "/real", 0700) && QFile::link(base + "/real", ownTemporary); }, ownCache},
        // Not the root of the file system, which is where a path made from it would lead.
        {"a temporary folder that does not exist", std::nullopt, [] { return true; }, ownCache, base + "/absent"},
    };
    // Only root can give a folder away to another user.
    if (::geteuid() == 0) {
        cases.push_back(
            {"a runtime folder of another user", session, [&] { return otherUser(session); }, ownTemporary});
        cases.push_back({"our temporary folder taken by another user", std::nullopt,
            [&] { return otherUser(ownTemporary); }, ownCache});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_TRUE(c.prepare());
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(c.tmpdir.value_or(temporary)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

        SingleInstance first(QStringLiteral("Tolvane"));
        ASSERT_FALSE(first.anotherCopyRunning());
        EXPECT_TRUE(QFile::exists(c.expected + '/' + instanceName() + ".lock"));
        EXPECT_TRUE(QFile::exists(c.expected + '/' + instanceName()));
        EXPECT_EQ(folderStatus(c.expected), std::pair(::getuid(), mode_t(0700)));
        EXPECT_FALSE(QFile::exists(temporary + '/' + instanceName() + ".lock"));
        SingleInstance second(QStringLiteral("Tolvane"));
        EXPECT_TRUE(second.anotherCopyRunning());
    }
}
