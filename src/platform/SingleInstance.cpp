#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace quellix {
namespace {

const QByteArray comeForwardMessage = "come-forward\n";
constexpr int waitMilliseconds = 500;

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(QStringLiteral("%1-%2").arg(name.toUpper()).arg(::getuid()))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherCopyRunning()
{
    m_lock = std::make_unique<QLockFile>(QDir::tempPath() + '/' + m_name + ".lock");
    // A lock left by a copy that died is stale: QLockFile takes it over when its process is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        return m_lock->error() == QLockFile::LockFailedError;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_name); // a socket file left by a copy that died
    m_server->listen(m_name);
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
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(waitMilliseconds))
        return;
    socket.write(comeForwardMessage);
    socket.waitForBytesWritten(waitMilliseconds);
    socket.disconnectFromServer();
}

} // namespace quellix
