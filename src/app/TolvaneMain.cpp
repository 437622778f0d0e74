#include "app/TolvaneMain.h"

#include "app/HintSettings.h"
#include "app/MainWindow.h"
#include "platform/Application.h"
#include "platform/SingleInstance.h"

#include <QFileInfo>

namespace quellix {

int runTolvane(int argc, char **argv)
{
    selectPlatformWithoutDisplay();
    Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Quellix Pro 2.2"));
    app.setQuitOnLastWindowClosed(false);
    applyHintSettings(app);
    const QStringList parameters = app.arguments().mid(1);

    SingleInstance instance(QFileInfo(app.applicationFilePath()).fileName());
    if (instance.anotherCopyRunning()) {
        // An unattended command-line run stays unattended: only a plain start brings the
        // running copy's window forward.
        if (parameters.isEmpty())
            instance.askRunningCopyToComeForward();
        app.requestTerminate();
    }

    TfrmQLmain window(app, app.applicationFilePath(), parameters);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window, [&window] {
        if (window.isMinimized() || !window.isVisible())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.FormCreate();
    // There is no tray icon to reach a hidden window from, so a normal start shows it.
    if (!app.terminateRequested())
        window.show();
    return app.run();
}

} // namespace quellix
