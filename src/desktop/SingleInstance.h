#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quellix {

// One running copy per user and program name: a lock file marks the running copy, and its
// Unix socket (user-only access) lets a later copy ask it to come forward. Both live in the
// user's private runtime folder, $XDG_RUNTIME_DIR; without a usable one, in a folder of the
// user's own made with mode 0700 in the temporary folder, or else in the user's cache folder.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // name: the program file name without folder; upper-cased for the lock and server names.
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy holds the lock; otherwise this copy takes it and starts listening.
    bool anotherCopyRunning();
    // Asks the running copy to bring its window forward, handing it the token the desktop
    // wants for that, if any; waits a moment at most. Empty when the request was handed over,
    // else why it could not be.
    QString askRunningCopyToComeForward(const QByteArray &activationToken = {});

    // A client has this long to send its message; at most this many are served at a time.
    static constexpr int ClientMilliseconds = 300;
    static constexpr int MostClients = 8;

    // The token in a message of a later copy; nothing if the message is not a request.
    static std::optional<QByteArray> comeForwardRequestIn(const QByteArray &message);

signals:
    void comeForwardRequested(const QByteArray &activationToken);

private:
    class Client;
    void acceptClients();
    void clientDone(Client *client);

    QString socketPath; // of the server's socket; the lock file adds ".lock"
    std::unique_ptr<QLockFile> lockFile;
    int listener = -1;
    QSocketNotifier *listenerNotifier = nullptr;
    std::list<Client *> clients; // oldest first; children of this object
};

} // namespace quellix
