#include "app/TrayShell.h"

#include "app/MainWindow.h"
#include "app/RunResultNotice.h"
#include "desktop/Application.h"
#include "desktop/GlobalHotKey.h"
#include "desktop/HandlerEdge.h"
#include "desktop/TrayPresence.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "look/DesignedFonts.h"
#include "look/ProductArt.h"
#include "look/SkinStyleSheets.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace quellix {
namespace {

// The skinned menu: a grey bar down the left edge beside the items.
class SkinnedMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMenu::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRect(1, 1, 26, height() - 2), QColor(0x6A, 0x6A, 0x6A));
    }
};

constexpr int trayLookMilliseconds = 2000;
constexpr int trayLooksAtMost = 90; // three minutes
constexpr int reopenMilliseconds = 100;

// The designed face is a bitmap one, drawn at one size only: on a scaled screen its letters
// stay small and are spread apart, so there the scalable face of the same metrics stands in.
const char *const designedMenuFace = "MS Sans Serif";
const char *const scalableMenuFace = "Tahoma";

const char *faceForScreenAt(const QPoint &point)
{
    const QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen && screen->devicePixelRatio() != 1.0 ? scalableMenuFace : designedMenuFace;
}

void applyMenuFace(QMenu *menu)
{
    const char *face = faceForScreenAt(QCursor::pos());
    // Set again only when it changes: a new style sheet makes the menu lay itself out anew.
    if (menu->property("face").toByteArray() != face) {
        menu->setProperty("face", QByteArray(face));
        menu->setStyleSheet(menuLook(face));
    }
}

} // namespace

TrayShell::TrayShell(Application &application, FreeRun &run)
    : app(application)
    , freeRun(run)
{
    trayPresent = [this] { return presence && presence->present(); };
    connect(&run, &FreeRun::runFinished, this, [this] {
        // Once the run has told its end to whoever started it.
        if (exitAfterRun)
            QTimer::singleShot(0, this, [this] { app.requestTerminate(); });
    });
}

void TrayShell::showInTray(AutomaticFreeing &freeing)
{
    automatic = &freeing;
    buildMenu(freeing);
    pendingClick.setSingleShot(true);
    connect(&pendingClick, &QTimer::timeout, this, reportingErrors([this] { clickAction(); }));
    hotKey = new GlobalHotKey('a', this);
    connect(hotKey, &GlobalHotKey::pressed, this, reportingErrors([this] { onHotKeyPressed(); }));

    // Without a display (cron, SSH) there is no desktop to show an icon on.
    if (!hasDisplay()) {
        makeIcon();
        return;
    }
    presence = new TrayPresence(this);
    trayWasThere = hasTray();
    if (presence->followsWatcher()) {
        // The toolkit decides, when the first icon is made, whether it serves a StatusNotifierItem
        // tray, and never again: the icon is made once a watcher is there to register it with.
        connect(presence, &TrayPresence::watcherAppeared, this, reportingErrors([this] { registerWithTray(); }));
        if (trayWasThere)
            registerWithTray();
        return;
    }
    // An XEmbed icon is shown even while no tray exists: it goes into a tray as soon as one
    // appears, and one is looked for a while, as the toolkit may miss its arrival.
    makeIcon();
    trayIcon->show();
    if (!trayWasThere) {
        connect(&trayWatch, &QTimer::timeout, this, reportingErrors([this] { lookForTray(); }));
        trayWatch.start(trayLookMilliseconds);
    }
}

TrayShell::~TrayShell()
{
    // The menu is a top-level widget; the icon must not outlive it pointing at it.
    if (trayIcon)
        trayIcon->setContextMenu(nullptr);
    delete trayMenu;
}

void TrayShell::makeIcon()
{
    trayIcon = new QSystemTrayIcon(programIcon(), this);
    trayIcon->setObjectName(QStringLiteral("tryIcon"));
    trayIcon->setContextMenu(trayMenu);
    applyTooltip();
    connect(trayIcon, &QSystemTrayIcon::activated, this,
        reportingErrors([this](QSystemTrayIcon::ActivationReason reason) { onTrayIconActivated(reason); }));
}

void TrayShell::registerWithTray()
{
    // A watcher that comes again after going away forgets the items it had: showing the icon
    // anew registers it.
    if (trayIcon)
        trayIcon->hide();
    else
        makeIcon();
    trayIcon->show();
}

void TrayShell::buildMenu(AutomaticFreeing &freeing)
{
    trayMenu = new SkinnedMenu;
    trayMenu->setObjectName(QStringLiteral("popTaskBar"));
    chooseMenuFace(trayMenu);
    const auto add = [](QMenu *menu, const char *name, const QString &caption, auto handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, menu, reportingErrors(handler));
        return action;
    };
    QMenu *clean = new SkinnedMenu(QStringLiteral("Cleam RAM"), trayMenu);
    trayMenu->addMenu(clean);
    clean->menuAction()->setObjectName(QStringLiteral("CleamRAM1"));
    chooseMenuFace(clean);
    // The items' design names; each runs its percentage.
    const std::pair<const char *, qint32> items[] = {
        {"N951", 95},
        {"N901", 90},
        {"N851", 85},
        {"itm_N801", 80},
        {"itm_N751", 75},
        {"N701", 70},
        {"N651", 65},
        {"N601", 60},
        {"N551", 55},
        {"N501", 50},
        {"N51", 40},
        {"N401", 30},
        {"N201", 20},
        {"N101", 10},
    };
    for (const auto &[name, percentage] : items)
        add(clean, name, QString::number(percentage),
            [&freeing, percentage = percentage] { freeing.quickClean(percentage); });
    trayMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    add(trayMenu, "LightClean1", QStringLiteral("Light Clean"), [&freeing] { freeing.namedClean(25); });
    add(trayMenu, "MediumClean1", QStringLiteral("Medium Clean"), [&freeing] { freeing.namedClean(55); });
    add(trayMenu, "HeavyClean1", QStringLiteral("Heavy Clean"), [&freeing] { freeing.namedClean(80); });
    trayMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
    add(trayMenu, "ShowMainWindow1", QStringLiteral("Show Main Window"), [this] { onShowMainWindowTriggered(); });
    trayMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    add(trayMenu, "erminate1", QStringLiteral("Exit Quellix Pro"), [this] { onExitTriggered(); });
}

void TrayShell::chooseMenuFace(QMenu *menu)
{
    applyMenuFace(menu);
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Before the menu measures its items.
        needDesignedFonts();
        applyMenuFace(menu);
    });
}

MainWindow &TrayShell::window()
{
    if (!mainWindow) {
        mainWindow = makeWindow();
        followWindowRequests();
    }
    return *mainWindow;
}

void TrayShell::followWindowRequests()
{
    connect(mainWindow.get(), &MainWindow::closeRequested, this, [this] {
        // With a tray, closing puts the window there. Without one, a closed window could
        // never be reached again, so closing ends the program as "Exit Quellix Pro" does.
        if (hasTray())
            hideToTray();
        else
            exitProgram();
    });
    // Ctrl+Q in the window ends the program as the tray's "Exit Quellix Pro" does, tray or none.
    connect(mainWindow.get(), &MainWindow::quitRequested, this, reportingErrors([this] { onExitTriggered(); }));
    connect(mainWindow.get(), &MainWindow::minimised, this, [this] {
        // With a tray, minimising hides the window there; once the state change is done with.
        if (hasTray())
            QTimer::singleShot(0, mainWindow.get(), [this] {
                if (mainWindow->isMinimized())
                    hideToTray();
            });
    });
}

bool TrayShell::isShowing() const
{
    return mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized();
}

void TrayShell::showMemoryTab()
{
    restoreFromTray();
    window().showMemoryTab();
}

void TrayShell::hideToTray()
{
    // Without a tray a hidden or minimised window may never be reached again (many desktops
    // have no task bar, some cannot minimise): it stays where it is.
    if (hasTray()) {
        if (mainWindow)
            mainWindow->hide();
        // Seen now, whenever the tick last looked: if it goes, the window must come back.
        trayWasThere = true;
    }
}

void TrayShell::keepWindowReachable()
{
    const bool there = hasTray();
    if (trayWasThere && !there && !(mainWindow && mainWindow->isVisible()))
        restoreFromTray();
    trayWasThere = there;
}

void TrayShell::restoreFromTray()
{
    // Back as the user left it: a minimised window is restored, a maximised one stays so.
    QWidget &shown = window();
    shown.setWindowState(shown.windowState() & ~Qt::WindowMinimized);
    shown.show();
    shown.raise();
    shown.activateWindow();
}

void TrayShell::memorySampled(qint32, const MemorySnapshot &snapshot, DisplayUnits units)
{
    showTooltip(snapshot, units);
    keepWindowReachable();
}

void TrayShell::announceRunResult(const QString &resultHead, const QString &resultLine)
{
    // No icon yet where no tray has appeared: the result stays in the window.
    if (trayIcon)
        announceTrayRunResult(*trayIcon, resultHead, resultLine);
}

void TrayShell::showTooltip(const MemorySnapshot &snapshot, DisplayUnits units)
{
    const std::pair figure(snapshot.freeRam, units);
    if (tooltipShown == figure)
        return;
    tooltipShown = figure;
    tooltipText = QStringLiteral("Quellix Pro: %1%2 free").arg(snapshot.freeRam).arg(unitSuffix(units));
    applyTooltip();
}

void TrayShell::applyTooltip()
{
    if (trayIcon)
        trayIcon->setToolTip(exitAfterRun ? tooltipText + QStringLiteral(" (exits when the run ends)") : tooltipText);
}

void TrayShell::onShowMainWindowTriggered()
{
    restoreFromTray();
}

void TrayShell::onExitTriggered()
{
    exitProgram();
}

void TrayShell::exitProgram()
{
    // A run in progress completes first and logs its entry: its blocks are what the user
    // asked for, and the tooltip says the program ends after it.
    if (freeRun.isRunning()) {
        exitAfterRun = true;
        applyTooltip();
        return;
    }
    app.requestTerminate();
}

void TrayShell::onHotKeyPressed()
{
    automatic->toggleTestButton();
}

void TrayShell::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        pendingClick.start(QApplication::doubleClickInterval());
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        pendingClick.stop();
        clickAction();
    } else if (reason == QSystemTrayIcon::Context) {
        showMenuAtPointer();
    }
}

void TrayShell::showMenuAtPointer()
{
    // A StatusNotifierItem host that asks for the menu instead of drawing the exported one gets
    // it drawn here, every time it asks: a menu left open (on Wayland one may stay open, unseen,
    // with a submenu that could not be shown, or after the window it hung from went away) is
    // closed and opened anew. An XEmbed tray has opened the menu already.
    const bool hostAsks = presence && presence->followsWatcher();
    if (trayMenu->isVisible() && !hostAsks)
        return;
    if (trayMenu->isVisible()) {
        for (QMenu *submenu : trayMenu->findChildren<QMenu *>())
            submenu->hide();
        trayMenu->hide();
        // Once the compositor is done with the closed menu's surface.
        QTimer::singleShot(reopenMilliseconds, trayMenu, reportingErrors([this] { showMenuAtPointer(); }));
        return;
    }
    // On Wayland a menu with no window of ours to hang from becomes a window of its own; at a
    // fixed size, tiling compositors float it instead of filling the screen with it.
    needDesignedFonts();
    applyMenuFace(trayMenu);
    trayMenu->ensurePolished();
    trayMenu->setFixedSize(trayMenu->sizeHint());
    connect(
        trayMenu, &QMenu::aboutToHide, trayMenu,
        [menu = trayMenu] {
            menu->setMinimumSize(0, 0);
            menu->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        },
        Qt::SingleShotConnection);
    trayMenu->popup(QCursor::pos());
}

void TrayShell::lookForTray()
{
    if (hasTray()) {
        trayWatch.stop();
        // Shown again, the icon is embedded in the tray that has just appeared, even where
        // the toolkit missed the tray's arrival.
        registerWithTray();
    } else if (++trayLooks >= trayLooksAtMost) {
        trayWatch.stop();
    }
}

void TrayShell::clickAction()
{
    if (isShowing())
        hideToTray();
    else
        restoreFromTray();
}

} // namespace quellix
