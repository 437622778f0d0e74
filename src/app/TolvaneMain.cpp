#include "app/TolvaneMain.h"

#include "app/CommandLine.h"
#include "app/HintSettings.h"
#include "app/MainWindow.h"
#include "platform/Application.h"
#include "platform/DesignedFonts.h"
#include "platform/SingleInstance.h"

#include <QFileInfo>

namespace quellix {

int runTolvane(int argc, char **argv)
{
    // The parameters are the words after the program's name as typed. Qt would take its own
    // options (-reverse, -style ...) out of them and act on them, so it sees the name alone.
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters.append(QString::fromLocal8Bit(argv[i]));
    const bool silentRun = parseCommandLine(parameters).runsSilently();
    selectPlatformWithoutDisplay(silentRun);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    Application app(qtArgc, qtArgv);
    app.setApplicationName(QStringLiteral("Quellix Pro 2.2"));
    app.setQuitOnLastWindowClosed(false);
    applyHintSettings(app);
    // A silent run from cron or a timer never shows the window: nothing is drawn, so the
    // designed fonts are not needed.
    if (!silentRun)
        loadDesignedFonts();

    SingleInstance instance(QFileInfo(app.applicationFilePath()).fileName());
    if (instance.anotherCopyRunning()) {
        // A plain start only hands over to the running copy: it builds nothing and writes no
        // file, so the running copy's settings and log stay as that copy keeps them. An
        // unattended command-line run stays unattended and still does its run.
        if (parameters.isEmpty()) {
            instance.askRunningCopyToComeForward();
            return 0;
        }
        app.requestTerminate();
    }

    TfrmQLmain window(app, app.applicationFilePath(), parameters);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window, &TfrmQLmain::comeForward);
    window.FormCreate();
    // The program lives in the tray; where there is none (yet), the window is the way in.
    if (!app.terminateRequested() && !window.startsHidden())
        window.show();
    return app.run();
}

} // namespace quellix
