#include "desktop/DisplayChoice.h"

#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quellix {
namespace {

const QByteArray minimalPlatform = "minimal";
const QByteArray offscreenPlatform = "offscreen";

// A platform's name without the options Qt allows after a colon ("minimal:enable_fonts").
QByteArray nameOf(const QByteArray &platform)
{
    const qsizetype colon = platform.indexOf(':');
    return (colon < 0 ? platform : platform.left(colon)).trimmed();
}

bool isWindowless(const QByteArray &platform)
{
    const QByteArray name = nameOf(platform);
    return name == minimalPlatform || name == offscreenPlatform;
}

std::optional<DisplayServer> serverOf(const QByteArray &platform)
{
    const QByteArray name = nameOf(platform);
    if (name == "xcb")
        return DisplayServer::X11;
    if (name.startsWith("wayland"))
        return DisplayServer::Wayland;
    return std::nullopt;
}

// The order in which Qt itself tries platforms when QT_QPA_PLATFORM is not set: X11, or in a
// Wayland session Wayland first, except on GNOME, where Qt keeps to XWayland.
QList<QByteArray> qtOwnOrder(const DisplayEnvironment &environment)
{
    if (environment.sessionType == "wayland" && !environment.desktop.toLower().contains("gnome"))
        return {"wayland", "xcb"};
    return {"xcb"};
}

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
        qgetenv("XDG_CURRENT_DESKTOP") + ':' + qgetenv("XDG_SESSION_DESKTOP"), qgetenv("XDG_RUNTIME_DIR")};
}

bool PlatformChoice::withoutDisplay() const
{
    const QList<QByteArray> platforms = platform.split(';');
    return std::all_of(platforms.begin(), platforms.end(), isWindowless);
}

PlatformChoice choosePlatform(
    StartKind kind, const DisplayEnvironment &environment, const std::function<bool(DisplayServer)> &reachable)
{
    if (kind == StartKind::SilentRun)
        return {minimalPlatform, false};

    QList<QByteArray> tried;
    for (const QByteArray &platform : environment.qtPlatform.split(';')) {
        if (!nameOf(platform).isEmpty())
            tried.append(platform);
    }
    const bool chosenByUser = !tried.isEmpty();
    if (!chosenByUser)
        tried = qtOwnOrder(environment);

    PlatformChoice choice;
    // A platform the user chose names its display; otherwise the display variables do.
    choice.displayNamed = chosenByUser ? std::any_of(tried.begin(), tried.end(),
                              [](const QByteArray &platform) { return serverOf(platform).has_value(); })
                                       : !environment.x11.isEmpty() || !environment.wayland.isEmpty();
    QList<QByteArray> kept;
    for (const QByteArray &platform : tried) {
        const auto server = serverOf(platform);
        // Qt's X11 platform needs DISPLAY; its Wayland platform falls back to "wayland-0".
        if (server == DisplayServer::X11 && environment.x11.isEmpty())
            continue;
        if (server && !reachable(*server))
            continue;
        kept.append(platform);
    }
    if (std::all_of(kept.begin(), kept.end(), isWindowless)) {
        // A run that cannot show its window runs as a silent one.
        if (kind == StartKind::ShownRun)
            return {minimalPlatform, choice.displayNamed};
        choice.platform = kept.isEmpty() ? offscreenPlatform : kept.join(';');
        return choice;
    }
    // Should every platform with windows fail after all (its plugin missing, say), Qt goes
    // on without windows instead of ending the program.
    if (!std::any_of(kept.begin(), kept.end(), isWindowless))
        kept.append(offscreenPlatform);
    choice.platform = kept.join(';');
    return choice;
}

bool displayReachable(DisplayServer server, const DisplayEnvironment &environment)
{
    if (server == DisplayServer::X11) {
        // A whole connection, authorisation included, as Qt will make it.
        xcb_connection_t *connection = xcb_connect(environment.x11.constData(), nullptr);
        const bool connected = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return connected;
    }
    const QByteArray name = environment.wayland.isEmpty() ? QByteArray("wayland-0") : environment.wayland;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        if (environment.runtimeDir.isEmpty())
            return false;
        path = environment.runtimeDir + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A compositor too busy to take the connection at once is there all the same.
    const bool connected
        = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return connected;
}

void applyPlatformChoice(const PlatformChoice &choice)
{
    qputenv("QT_QPA_PLATFORM", choice.platform);
    if (nameOf(choice.platform) != minimalPlatform)
        return;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME"})
        qunsetenv(name);
}

} // namespace quellix
