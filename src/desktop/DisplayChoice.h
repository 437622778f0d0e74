#pragma once

#include <QByteArray>

#include <functional>

namespace quellix {

// What the environment says about displays, read before the application object exists.
struct DisplayEnvironment {
    QByteArray qtPlatform;  // QT_QPA_PLATFORM: Qt's platforms to try, separated by ';'
    QByteArray x11;         // DISPLAY
    QByteArray wayland;     // WAYLAND_DISPLAY
    QByteArray sessionType; // XDG_SESSION_TYPE
    QByteArray desktop;     // XDG_CURRENT_DESKTOP and XDG_SESSION_DESKTOP
    QByteArray runtimeDir;  // XDG_RUNTIME_DIR, where a Wayland display's socket lies

    static DisplayEnvironment current();
};

enum class DisplayServer { X11, Wayland };

enum class StartKind {
    SilentRun, // never shows anything: no display server is ever asked
    ShownRun,  // a command-line run that shows its window where it can
    Plain      // a start into the tray, or a help text
};

struct PlatformChoice {
    QByteArray platform;       // the value for QT_QPA_PLATFORM
    bool displayNamed = false; // the environment names a display, reachable or not
    // No display is to be used: without one a run goes on as a silent run.
    bool withoutDisplay() const;
};

// The platforms Qt would try, less those whose display cannot be reached, with a platform
// without windows as the last resort; a silent run takes the minimal platform at once.
// `reachable` is asked only about the displays a choice depends on.
PlatformChoice choosePlatform(
    StartKind kind, const DisplayEnvironment &environment, const std::function<bool(DisplayServer)> &reachable);

// Whether a connection to the display server the environment names can be made now.
bool displayReachable(DisplayServer server, const DisplayEnvironment &environment);

// Sets QT_QPA_PLATFORM; call before the application object is made. A choice without
// windows also takes the display variables and any platform theme out of this process's
// environment, so that no library (a theme's toolkit, D-Bus autolaunch) reaches a display.
void applyPlatformChoice(const PlatformChoice &choice);

} // namespace quellix
