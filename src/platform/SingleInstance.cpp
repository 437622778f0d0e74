#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace quellix {
namespace {

const QByteArray comeForwardMessage = "come-forward\n";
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
    // own in the temporary folder, unless someone else has taken its name first.
    const QString temporary = QDir::tempPath() + QStringLiteral("/quellix-pro-%1").arg(::getuid());
    if (madePrivateFolder(temporary))
        return temporary;
    // Nobody else can make anything in the user's own cache folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/quellix-pro");
    QDir().mkpath(cache);
    const QString cacheRuntime = cache + QStringLiteral("/run");
    madePrivateFolder(cacheRuntime);
    return cacheRuntime;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_path(privateRuntimeFolder() + QStringLiteral("/%1-%2").arg(name.toUpper()).arg(::getuid()))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherCopyRunning()
{
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // A lock left by a copy that died is stale: QLockFile takes it over when its process is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        return m_lock->error() == QLockFile::LockFailedError;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_path); // a socket file left by a copy that died
    m_server->listen(m_path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().startsWith(comeForwardMessage.trimmed()))
                    emit comeForwardRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return false;
}

void SingleInstance::askRunningCopyToComeForward()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(waitMilliseconds))
        return;
    socket.write(comeForwardMessage);
    socket.waitForBytesWritten(waitMilliseconds);
    socket.disconnectFromServer();
}

} // namespace quellix
