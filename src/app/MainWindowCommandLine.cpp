// The unattended run asked for on the command line.
#include "app/MainWindow.h"

#include "app/CommandLine.h"
#include "freeing/FreeRamControls.h"
#include "monitor/MemoryFigures.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QTabWidget>

namespace quellix {

bool TfrmQLmain::ExamineCommandLine(const QStringList &parameters)
{
    const CommandLineRequest request = parseCommandLine(parameters);
    if (request.help) {
        dialogs().message(this, commandLineHelpText());
        app.requestTerminate();
    }
    if (parameters.isEmpty())
        return request.help;
    // Any parameter at all means an unattended start: the program ends afterwards, however
    // the run goes.
    struct EndAfterwards {
        Application &app;
        ~EndAfterwards() { app.requestTerminate(); }
    } endAfterwards{app};

    if (request.runs()) {
        if (!request.silent) {
            m_freeRam->setTarget(request.percentage);
            pg_RAM->setCurrentWidget(tab_FreeMemory);
            show();
            raise();
            activateWindow();
            repaint();
        }
        m_memory->SampleMemory();
        if (!m_freeRam->setAttempts(request.passes))
            m_commandLineFailed = true;
        m_freeRam->FreeRun(request.percentage);
    }
    return request.help;
}

} // namespace quellix
