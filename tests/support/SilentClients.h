#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Clients of a Unix socket that connect and never send a byte, each connecting again as soon
// as the server hangs up on it, from a thread of their own: a broken or hostile program
// flooding the running copy's socket. They stop when told to, or by themselves once `bound`
// has passed (standing for "for ever", so that a server they hold up forever still lets a
// test end).
class SilentClients {
public:
    SilentClients(const QByteArray &socketPath, int count, std::chrono::seconds bound)
        : thread([this, socketPath, count, bound] { flood(socketPath, count, bound); })
    {
    }
    ~SilentClients() { stop(); }
    SilentClients(const SilentClients &) = delete;
    SilentClients &operator=(const SilentClients &) = delete;

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
    // Connections made so far; more than `count` means the server hung up on some.
    int connections() const { return made; }
    // The bound ran out before anyone stopped them.
    bool endedByThemselves() const { return boundReached; }
    bool flooding() const { return !boundReached && !stopping; }

private:
    void flood(const QByteArray &socketPath, int count, std::chrono::seconds bound)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        std::vector<int> sockets(size_t(count), -1);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!stopping) {
            if (std::chrono::steady_clock::now() >= end) {
                boundReached = true;
                break;
            }
            for (int &fd : sockets) {
                if (fd < 0) {
                    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                        ++made;
                    } else {
                        ::close(fd);
                        fd = -1;
                    }
                    continue;
                }
                char byte;
                const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(fd);
                    fd = -1;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const int fd : sockets)
            if (fd >= 0)
                ::close(fd);
    }

    std::atomic<bool> stopping{false}, boundReached{false};
    std::atomic<int> made{0};
    std::thread thread; // last: it starts once everything it uses is there
};
