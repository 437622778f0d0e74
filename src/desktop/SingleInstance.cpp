#include "desktop/SingleInstance.h"

#include "desktop/ActivationToken.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quellix {
namespace {

const QByteArray comeForwardMessage = "come-forward\n";
const QByteArray tokenPrefix = "activation-token ";
constexpr int longestMessage = 512;
// A second start finds the running copy's queue of connections full only while something
// floods it; it tries again for this long before it gives up.
constexpr int connectMilliseconds = 2000;
constexpr int connectRetryMilliseconds = 10;

// A folder no other user can enter or put anything into: a real folder (not a symbolic link
// that could be pointed elsewhere), owned by us, with mode 0700.
bool isPrivateFolder(const QString &path)
{
    struct stat status { };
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
    QString temporary = temporaryFolder + QStringLiteral("/quellix-pro-%1").arg(::getuid());
    if (QDir::isAbsolutePath(temporaryFolder) && QFileInfo(temporaryFolder).isDir() && madePrivateFolder(temporary))
        return temporary;
    // Nobody else can make anything in the user's own cache folder.
    const QString cache
        = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quellix-pro");
    QDir().mkpath(cache);
    QString cacheRuntime = cache + QStringLiteral("/run");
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
    // left alone, as other threads may be making files. A long queue: a flood of connections
    // waits there rather than keeping a real request out.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        || ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , socketPath(privateRuntimeFolder() + QStringLiteral("/%1-%2").arg(name.toUpper()).arg(::getuid()))
{
}

SingleInstance::~SingleInstance()
{
    if (listener >= 0) {
        delete listenerNotifier;
        ::close(listener);
        ::unlink(QFile::encodeName(socketPath).constData());
    }
}

bool SingleInstance::anotherCopyRunning()
{
    lockFile = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    // A lock left by a copy that died is stale: QLockFile takes it over when its process is gone.
    lockFile->setStaleLockTime(0);
    if (!lockFile->tryLock(0))
        return lockFile->error() == QLockFile::LockFailedError;

    listener = listeningSocket(socketPath);
    if (listener >= 0) {
        listenerNotifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
        connect(listenerNotifier, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    }
    return false;
}

// One connected client, read from the event loop as its bytes come, so that a client that
// stays silent holds up nothing: it is done when it has closed its end, sent as much as a
// message may hold, or used up its time.
class SingleInstance::Client : public QObject {
public:
    Client(int socket, SingleInstance &server)
        : QObject(&server)
        , fd(socket)
        , readable(socket, QSocketNotifier::Read)
    {
        connect(&readable, &QSocketNotifier::activated, this, [this, &server] {
            if (readSome())
                server.clientDone(this);
        });
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [this, &server] { server.clientDone(this); });
        deadline.start(ClientMilliseconds);
    }
    ~Client() override { close(); }

    // Reads what has come without waiting; true when the client is done.
    bool readSome()
    {
        char buffer[longestMessage];
        for (;;) {
            const qsizetype room = longestMessage - received.size();
            if (room <= 0)
                return true;
            const ssize_t got = ::recv(fd, buffer, size_t(room), MSG_DONTWAIT);
            if (got > 0)
                received.append(buffer, qsizetype(got));
            else if (got == 0)
                return true;
            else if (errno != EINTR)
                return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

    // Stops listening and hangs up; what was received stays.
    void close()
    {
        if (fd < 0)
            return;
        readable.setEnabled(false);
        deadline.stop();
        ::close(fd);
        fd = -1;
    }

    QByteArray received;

private:
    int fd;
    QSocketNotifier readable;
    QTimer deadline;
};

// Each client sends its message at once and goes. Clients are taken a few at a time, so the
// event loop (end signals, the tray) comes round between them; beyond the most served at a
// time, the oldest gives way, so a flood of silent connections cannot keep a real request out.
void SingleInstance::acceptClients()
{
    for (int taken = 0; taken < MostClients; ++taken) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        if (clients.size() >= size_t(MostClients))
            clientDone(clients.front());
        auto *client = new Client(socket, *this);
        clients.push_back(client);
        // A real client has sent its message before it is taken.
        if (client->readSome())
            clientDone(client);
    }
}

void SingleInstance::clientDone(Client *client)
{
    clients.remove(client);
    // A client let go for a newer one may have sent its request since it was last read.
    client->readSome();
    client->close();
    const QByteArray message = client->received;
    // Not at once: it may be in the middle of its own signal.
    client->deleteLater();
    if (message.isEmpty())
        return;
    if (const auto token = comeForwardRequestIn(message))
        emit comeForwardRequested(*token);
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

QString SingleInstance::askRunningCopyToComeForward(const QByteArray &activationToken)
{
    QByteArray message = comeForwardMessage;
    if (isPlausibleActivationToken(activationToken))
        message += tokenPrefix + activationToken + '\n';
    const auto address = socketAddress(socketPath);
    if (!address)
        return QStringLiteral("its socket's path %1 is too long").arg(socketPath);
    const auto failed = [this](const char *what) {
        return QStringLiteral("%1 %2: %3")
            .arg(QLatin1String(what), socketPath, QString::fromLocal8Bit(std::strerror(errno)));
    };
    // Non-blocking: a running copy whose queue of connections is full, or that hung up before
    // the request was sent, is tried again for a moment, never waited for.
    const QDeadlineTimer giveUp(connectMilliseconds);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return failed("no socket to reach");
        bool again = false;
        QString error;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0) {
            const ssize_t sent = ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
            if (sent == message.size()) {
                ::close(fd);
                return QString();
            }
            // Hung up on before a word was sent: under a flood of silent connections the copy
            // lets the oldest go, which may be this one if it was slow to send. It read nothing,
            // so the request is made again.
            again = sent < 0 && (errno == EPIPE || errno == ECONNRESET);
            error = failed("could not write to");
        } else {
            again = errno == EAGAIN || errno == EINTR;
            error = failed("could not connect to");
        }
        ::close(fd);
        if (!again || giveUp.hasExpired())
            return error;
        QThread::msleep(connectRetryMilliseconds);
    }
}

} // namespace quellix
