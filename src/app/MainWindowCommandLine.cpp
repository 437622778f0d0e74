// The unattended run asked for on the command line.
#include "app/MainWindow.h"

#include "app/CommandLine.h"
#include "freeing/FreeRamControls.h"
#include "monitor/MemoryFigures.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Dialogs.h"

#include <QTabWidget>

namespace quellix {

bool MainWindow::ExamineCommandLine(const QStringList &parameters)
{
    const CommandLineRequest request = parseCommandLine(parameters);
    if (request.help) {
        dialogs().message(this, commandLineHelpText());
        app.requestTerminate();
        m_outcome.helpShown = true;
    }
    if (parameters.isEmpty())
        return request.help;
    // Any parameter at all means an unattended start: the program ends afterwards, however
    // the run goes.
    struct EndAfterwards {
        Application &app;
        ~EndAfterwards() { app.requestTerminate(); }
    } endAfterwards{app};

    if (!request.runs()) {
        m_outcome.unusable = true;
        // No message box, but a line for whoever reads the output of a script or a timer.
        if (const QString rule = unusableParameters(parameters, request); !rule.isEmpty())
            sayOnStandardError(rule);
        return request.help;
    }
    if (!request.silent && displayReached) {
        m_freeRam->setTarget(request.percentage);
        pg_RAM->setCurrentWidget(tab_FreeMemory);
        show();
        raise();
        activateWindow();
        repaint();
    }
    m_memory->SampleMemory();
    // The run goes on with its own pass count all the same; the status tells of the failure.
    if (!m_freeRam->setAttempts(request.passes))
        m_outcome.failed = true;
    const RunSummary run = m_freeRam->FreeRun(request.percentage);
    // A save at the end may still write the entry (see shutDown).
    m_outcome.entryUnsaved = !run.entrySaved;
    // Someone at a terminal sees what was done; a script's pipe or file stays as it was.
    if (standardOutputIsTerminal())
        writeStandardOutput(QStringLiteral("Target RAM %1, %2 %3, RAM Cleared %4\n")
                                .arg(run.target)
                                .arg(run.passes)
                                .arg(run.passes == 1 ? QStringLiteral("pass") : QStringLiteral("passes"))
                                .arg(run.cleared)
                                .toLocal8Bit()
                            + (run.resultLine + '\n').toLocal8Bit());
    return request.help;
}

} // namespace quellix
