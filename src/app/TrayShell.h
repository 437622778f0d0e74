#pragma once

#include "monitor/DisplayUnits.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace quellix {

class Application;
class AutomaticFreeing;
class GlobalHotKey;
class TrayPresence;

// The window the tray shows and hides: made the first time it is needed.
class TrayWindow {
public:
    virtual ~TrayWindow() = default;
    virtual QWidget *windowIfMade() const = 0;
    virtual QWidget &windowMade() = 0;
};

// The program's place in the notification area: the tray icon with its tooltip and click
// rules, its menu of quick cleans and shell commands, hiding to the tray and restoring, and
// the hot key that shows the test button.
class TrayShell : public QObject {
    Q_OBJECT

public:
    TrayShell(TrayWindow &window, Application &app, AutomaticFreeing &automatic);
    ~TrayShell() override;

    // None on Wayland until a tray (its StatusNotifierWatcher) is there.
    QSystemTrayIcon *icon() const { return tryIcon; }
    QMenu *menu() const { return popTaskBar; }
    // Whether the desktop has a tray now; at login it may appear after the program started.
    bool hasTray() const { return trayPresent(); }
    // Where the tray's presence is learnt from; tests answer it.
    void setTrayPresence(std::function<bool()> present) { trayPresent = std::move(present); }
    // Called on every tick: a tray that went away while the window was hidden there brings
    // the window back, as nothing else could reach it.
    void keepWindowReachable();

    // Visible, not minimised and not hidden to the tray.
    bool isShowing() const;
    void hideToTray();
    void restoreFromTray();
    void showTooltip(const MemorySnapshot &snapshot, DisplayUnits units);

    void onShowMainWindowTriggered();
    void onExitTriggered();
    void onHotKeyPressed();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void buildMenu(AutomaticFreeing &automatic);
    void makeIcon();
    // A StatusNotifierWatcher is there: the icon is made, or shown anew, to register with it.
    void registerWithTray();
    void clickAction();
    void lookForTray();
    void showMenuAtPointer();
    void chooseMenuFace(QMenu *menu);

    TrayWindow &window;
    Application &app;
    AutomaticFreeing &automatic;
    QSystemTrayIcon *tryIcon = nullptr;
    QMenu *popTaskBar;
    // A single click acts only once the double-click time has passed without a second one.
    QTimer pendingClick;
    // At login the tray host often starts after the program: it is looked for a while.
    QTimer trayWatch;
    int trayLooks = 0;
    // The tooltip is set again only when its figure changes.
    std::optional<std::pair<qint64, DisplayUnits>> tooltipShown;
    QString tooltipText;
    GlobalHotKey *hotKey;
    TrayPresence *presence = nullptr; // none without a display
    std::function<bool()> trayPresent;
    bool trayWasThere = false;
};

} // namespace quellix
