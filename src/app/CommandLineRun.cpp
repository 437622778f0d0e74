// The unattended run asked for on the command line.
#include "app/CommandLineRun.h"

#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"
#include "desktop/Dialogs.h"
#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "settings/Preferences.h"
#include "system/Console.h"

namespace quellix {

CommandLineRun::CommandLineRun(Application &application, const CommandLineParts &given, CommandLineOutcome &result)
    : app(application)
    , parts(given)
    , outcome(result)
{
}

bool CommandLineRun::examine(const QStringList &parameters, bool displayReached)
{
    const CommandLineRequest request = parseCommandLine(parameters);
    if (request.help) {
        // The end is asked for below: after the run, where one follows.
        dialogs().message(parts.shell.windowIfMade(), commandLineHelpText());
        outcome.helpShown = true;
    }
    if (parameters.isEmpty())
        return request.help;
    // Any parameter at all means an unattended start: the program ends afterwards, however
    // the run goes; a run that starts ends it when it has ended.
    struct EndAfterwards {
        Application *app;
        ~EndAfterwards()
        {
            if (app)
                app->requestTerminate();
        }
    } endAfterwards{&app};

    if (!request.runs()) {
        outcome.unusable = true;
        // No message box, but a line for whoever reads the output of a script or a timer.
        if (const QString rule = unusableParameters(parameters, request); !rule.isEmpty())
            sayOnStandardError(rule);
        return request.help;
    }
    Preferences &preferences = parts.preferences;
    if (!request.silent && displayReached) {
        // The trackbar shows the run's target; it is not stored.
        preferences.setTargetRam(request.percentage);
        // The run stops the timers that would sample them: the window shows the figures of
        // the moment from its first paint, not its placeholders.
        parts.memory.sampleMemory();
        parts.memory.samplePageFile();
        parts.cpu.sampleCpu();
        MainWindow &window = parts.shell.window();
        window.show();
        window.raise();
        window.activateWindow();
        window.showMemoryTab();
    }
    parts.memory.sampleMemory();
    // The run goes on with its own pass count all the same; the status tells of the failure.
    if (!preferences.setAttempts(request.passes))
        outcome.failed = true;
    const auto ended = [&app = app, &outcome = outcome](const RunOutcome &end) {
        struct EndNow {
            Application &app;
            ~EndNow() { app.requestTerminate(); }
        } endNow{app};
        try {
            const RunSummary &run = end.summary();
            // A save at the end may still write the entry (see Program::shutDown).
            outcome.entryUnsaved = !run.entrySaved;
            // Someone at a terminal sees what was done; a script's pipe or file stays as it was.
            if (standardOutputIsTerminal())
                writeStandardOutput(QStringLiteral("Target RAM %1, %2 %3, RAM Cleared %4\n")
                                        .arg(run.target)
                                        .arg(run.passes)
                                        .arg(run.passes == 1 ? QStringLiteral("pass") : QStringLiteral("passes"))
                                        .arg(run.cleared)
                                        .toLocal8Bit()
                    + (run.resultLine + '\n').toLocal8Bit());
        } catch (const std::exception &error) {
            reportUnhandledError(error);
            outcome.failed = true;
        }
    };
    if (parts.freeRun.start({request.percentage, preferences.attempts(), RunRequest::Origin::CommandLine}, &app,
            reportingErrors(ended)))
        endAfterwards.app = nullptr;
    return request.help;
}

} // namespace quellix
