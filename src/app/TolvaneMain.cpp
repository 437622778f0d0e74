#include "app/TolvaneMain.h"

#include "app/CommandLine.h"
#include "app/ConsoleCommands.h"
#include "app/FirstPaintProbe.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgramParts.h"
#include "app/TrayShell.h"
#include "desktop/ActivationToken.h"
#include "desktop/Application.h"
#include "desktop/DisplayChoice.h"
#include "desktop/QtMessageFilter.h"
#include "desktop/SingleInstance.h"
#include "look/DesignedFonts.h"
#include "look/HintSettings.h"
#include "system/Console.h"

#include <QApplication>
#include <QFileInfo>

namespace quellix {
namespace {

StartKind startKind(const CommandLineRequest &request)
{
    if (request.runsSilently())
        return StartKind::SilentRun;
    return request.runs() ? StartKind::ShownRun : StartKind::Plain;
}

// A display that is named but cannot be reached (an old `ssh -X`, a session that has ended),
// or a run that asked for its window where there is none: the program goes on without one
// and says so once.
void sayWithoutDisplay(const DisplayEnvironment &environment, const CommandLineRequest &request)
{
    QStringList named;
    if (!environment.x11.isEmpty())
        named.append(QString::fromLocal8Bit(environment.x11));
    if (!environment.wayland.isEmpty())
        named.append(QString::fromLocal8Bit(environment.wayland));
    const QString display = named.isEmpty()
        ? QStringLiteral("no display is set")
        : QStringLiteral("the display %1 cannot be reached").arg(named.join(" or "));
    sayOnStandardError(display
        + (request.runs() ? QStringLiteral("; the run goes on silently") : QStringLiteral("; going on without one")));
}

} // namespace

int runTolvane(int argc, char **argv)
{
    installQtMessageFilter();
    // The parameters are the words after the program's name as typed. Qt would take its own
    // options (-reverse, -style ...) out of them and act on them, so it sees the name alone.
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters.append(QString::fromLocal8Bit(argv[i]));
    // Before anything (Qt included) builds a path from it.
    dropMissingTemporaryFolder();
    if (const auto status = runConsoleCommand(parameters, argv[0]))
        return *status;
    // The application menu's start: a plain start whose window comes up at once (a running copy
    // is brought forward), where a start at login stays in the tray.
    const bool showWindow = isShowOption(parameters);
    if (showWindow)
        parameters.clear();

    // Chosen before the application object exists, which would connect to the display at
    // once: a silent run never asks a display server anything, and one that cannot be
    // reached is left out instead of ending the program.
    const CommandLineRequest request = parseCommandLine(parameters);
    const DisplayEnvironment environment = DisplayEnvironment::current();
    const PlatformChoice platform = choosePlatform(startKind(request), environment,
        [&environment](DisplayServer server) { return displayReachable(server, environment); });
    applyPlatformChoice(platform);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    // A run without a display shows nothing: Qt Core alone serves it, without the cost of a
    // platform plugin, a style and a palette it would never use.
    Application app(qtArgc, qtArgv,
        request.runs() && platform.withoutDisplay() ? Application::Kind::Console : Application::Kind::Desktop);
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Pro 2.2"));
    if (app.isDesktop()) {
        // On Wayland the window's app id: docks and task switchers find the icon and name in
        // the installed desktop entry of this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("com.corvalen.QuellixPro"));
        QGuiApplication::setQuitOnLastWindowClosed(false);
        applyHintSettings(*qApp);
    }
    const bool displayReached = hasDisplay();
    if (!request.runsSilently() && !displayReached && (platform.displayNamed || request.runs()))
        sayWithoutDisplay(environment, request);
    // A silent run from cron or a timer, or a run without a display, never shows the window:
    // nothing is drawn, so the designed fonts are not needed.
    if (!request.runs() || (!request.silent && displayReached))
        loadDesignedFontsWhenNeeded();

    SingleInstance instance(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (instance.anotherCopyRunning()) {
        // A plain start only hands over to the running copy: it builds nothing and writes no
        // file, so the running copy's settings and log stay as that copy keeps them. An
        // unattended command-line run stays unattended and still does its run.
        if (parameters.isEmpty()) {
            const QString undelivered = instance.askRunningCopyToComeForward(activationTokenForRunningCopy());
            if (undelivered.isEmpty())
                return 0;
            sayOnStandardError(QStringLiteral("Quellix Pro is already running, but it could not be asked to show "
                                              "its window: %1")
                                   .arg(undelivered));
            return 1;
        }
    }
    FirstPaintProbe::installFromEnvironment(instance);

    ProgramParts parts(app);
    Program program(app, parts, QCoreApplication::applicationFilePath(), parameters, displayReached);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &program, [&program](const QByteArray &token) {
        useActivationToken(token);
        program.comeForward();
    });
    program.startUp();
    // The program lives in the tray; where there is none (yet), the window is the way in. A
    // start with parameters ends after them, a run once it has ended; one that shows its
    // window has shown it.
    if (parameters.isEmpty() && !app.terminateRequested() && showWindow)
        program.comeForward();
    else if (parameters.isEmpty() && !app.terminateRequested() && !parts.shell->hasTray())
        parts.shell->window().show();
    const int loopStatus = app.run();
    program.shutDown();
    return parameters.isEmpty() ? loopStatus : program.commandLineOutcome().exitStatus();
}

} // namespace quellix
