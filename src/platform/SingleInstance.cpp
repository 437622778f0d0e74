#include "platform/SingleInstance.h"

#include "platform/ActivationToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quellix {
namespace {

const QByteArray comeForwardMessage = "come-forward\n";
const QByteArray tokenPrefix = "activation-token ";
constexpr int longestMessage = 512;
constexpr int waitMilliseconds = 500;

// A folder no other user can enter or put anything into: a real folder (not a symbolic link
// that could be pointed elsewhere), owned by us, with mode 0700.
bool isPrivateFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700;
}

// Makes the folder with mode 0700 unless something has that name already; either way only a
// private folder is good enough.
bool madePrivateFolder(const QString &path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivateFolder(path);
}

// Where the lock and the socket live. In a shared folder such as /tmp another user could
// create them first and so keep this user's program from ever starting.
QString privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // No session folder (a cron job, su, an SSH shell without a login session): a folder of our
    // own in the temporary folder, unless someone else has taken its name first. A TMPDIR that
    // names no folder gives no temporary folder at all (Qt then answers with an empty path), not
    // the root of the file system.
    const QString temporaryFolder = QDir::tempPath();
    const QString temporary = temporaryFolder + QStringLiteral("/quellix-pro-%1").arg(::getuid());
    if (QDir::isAbsolutePath(temporaryFolder) && QFileInfo(temporaryFolder).isDir() && madePrivateFolder(temporary))
        return temporary;
    // Nobody else can make anything in the user's own cache folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/quellix-pro");
    QDir().mkpath(cache);
    const QString cacheRuntime = cache + QStringLiteral("/run");
    madePrivateFolder(cacheRuntime);
    return cacheRuntime;
}

std::optional<sockaddr_un> socketAddress(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// A plain Unix socket: the program needs no more than a connection and one short message,
// and so does without the network module's code and libraries.
int listeningSocket(const QString &path)
{
    const auto address = socketAddress(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    ::unlink(address->sun_path); // a socket file left by a copy that died
    // Only the user may connect (the folder is private as well); the process-wide umask is
    // left alone, as other threads may be making files.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        || ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_path(privateRuntimeFolder() + QStringLiteral("/%1-%2").arg(name.toUpper()).arg(::getuid()))
{
}

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        delete m_listening;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool SingleInstance::anotherCopyRunning()
{
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // A lock left by a copy that died is stale: QLockFile takes it over when its process is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        return m_lock->error() == QLockFile::LockFailedError;

    m_listener = listeningSocket(m_path);
    if (m_listener >= 0) {
        m_listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
        connect(m_listening, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    }
    return false;
}

// Each client sends its message at once and goes: it is read when it has come, waiting half a
// second at most for a client that stays silent.
void SingleInstance::acceptClients()
{
    for (int client; (client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        pollfd ready{client, POLLIN, 0};
        char message[longestMessage];
        ssize_t got = 0;
        if (::poll(&ready, 1, waitMilliseconds) == 1)
            got = ::recv(client, message, sizeof message, MSG_DONTWAIT);
        ::close(client);
        if (got <= 0)
            continue;
        if (const auto token = comeForwardRequestIn(QByteArray(message, qsizetype(got))))
            emit comeForwardRequested(*token);
    }
}

std::optional<QByteArray> SingleInstance::comeForwardRequestIn(const QByteArray &message)
{
    if (!message.startsWith(comeForwardMessage.trimmed()))
        return std::nullopt;
    // An optional second line carries the token; one that is not a whole line is not used.
    const QByteArray rest = message.mid(comeForwardMessage.size());
    if (!rest.startsWith(tokenPrefix) || !rest.endsWith('\n'))
        return QByteArray();
    const QByteArray token = rest.mid(tokenPrefix.size()).chopped(1);
    return isPlausibleActivationToken(token) ? token : QByteArray();
}

void SingleInstance::askRunningCopyToComeForward(const QByteArray &activationToken)
{
    QByteArray message = comeForwardMessage;
    if (isPlausibleActivationToken(activationToken))
        message += tokenPrefix + activationToken + '\n';
    const auto address = socketAddress(m_path);
    if (!address)
        return;
    // Non-blocking: a running copy too busy to take connections is not waited for.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0)
        (void)::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    ::close(fd);
}

} // namespace quellix
