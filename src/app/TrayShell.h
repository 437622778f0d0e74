#pragma once

#include "freeing/RunWindow.h"
#include "monitor/DisplayUnits.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace quellix {

class Application;
class AutomaticFreeing;
class FreeRun;
class GlobalHotKey;
class MainWindow;
class TrayPresence;

// The window's place on the desktop: the window itself, made the first time it is needed;
// what closing and minimising do with it; showing it for a run and putting it away again;
// and, for a start that stays, the tray icon with its tooltip and click rules, its menu of
// quick cleans and shell commands, and the hot key that shows the test button.
class TrayShell : public QObject, public RunWindow {
    Q_OBJECT

public:
    TrayShell(Application &application, FreeRun &run);
    ~TrayShell() override;

    // How the window is made with its models: given once, before anything shows the window.
    void makeWindowWith(std::function<std::unique_ptr<MainWindow>()> maker) { makeWindow = std::move(maker); }

    // The icon, its menu and the hot key, for a start that stays: a start with parameters ends
    // after them, and another copy may hold the tray already.
    void showInTray(AutomaticFreeing &automatic);

    // The window, made now if it was not yet.
    MainWindow &window();
    MainWindow *windowIfMade() const { return mainWindow.get(); }

    // None on Wayland until a tray (its StatusNotifierWatcher) is there, and none for a start
    // that does not stay.
    QSystemTrayIcon *icon() const { return trayIcon; }
    QMenu *menu() const { return trayMenu; }
    // Whether the desktop has a tray now; at login it may appear after the program started.
    bool hasTray() const { return trayPresent(); }
    // Where the tray's presence is learnt from; tests answer it.
    void setTrayPresence(std::function<bool()> present) { trayPresent = std::move(present); }
    // On every tick: the tooltip follows the figure, and a tray that went away while the
    // window was hidden there brings the window back, as nothing else could reach it.
    void memorySampled(qint32 freePercent, const MemorySnapshot &snapshot, DisplayUnits units);
    void keepWindowReachable();
    // A run whose window was away (a quick clean, an automatic run from the tray, a run from
    // the window hidden meanwhile) has ended: the desktop tells its result.
    void announceRunResult(const QString &resultHead, const QString &resultLine);

    // Visible, not minimised and not hidden to the tray.
    bool isShowing() const;
    bool isWindowShown() const override { return isShowing(); }
    // A run's progress must be seen: a window minimised before is brought back.
    void showMemoryTab() override;
    void hideToTray() override;
    void restoreFromTray();
    void showTooltip(const MemorySnapshot &snapshot, DisplayUnits units);

    void onShowMainWindowTriggered();
    void onExitTriggered();
    // Ends the program; a run in progress completes first (an end signal stops it at once).
    void exitProgram();
    bool exitsAfterRun() const { return exitAfterRun; }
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
    void applyTooltip();

    // With a tray, closing and minimising put the window there; without one it stays a normal
    // window, and closing it ends the program.
    void followWindowRequests();

    Application &app;
    FreeRun &freeRun;
    // Exit was chosen during a run: the program ends once the run has.
    bool exitAfterRun = false;
    std::function<std::unique_ptr<MainWindow>()> makeWindow;
    std::unique_ptr<MainWindow> mainWindow;
    AutomaticFreeing *automatic = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    // A single click acts only once the double-click time has passed without a second one.
    QTimer pendingClick;
    // At login the tray host often starts after the program: it is looked for a while.
    QTimer trayWatch;
    int trayLooks = 0;
    // The tooltip is set again only when its figure changes.
    std::optional<std::pair<qint64, DisplayUnits>> tooltipShown;
    QString tooltipText;
    GlobalHotKey *hotKey = nullptr;
    TrayPresence *presence = nullptr; // none without a display
    std::function<bool()> trayPresent;
    bool trayWasThere = false;
};

} // namespace quellix
