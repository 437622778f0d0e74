#include "support/ProgramFixture.h"

#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "desktop/Application.h"
#include "processes/ProcessTable.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "support/RunAndWait.h"
#include "support/RunSupplies.h"
#include "support/TestEnvironment.h"

std::unique_ptr<quellix::Program> createProgram(const QStringList &parameters)
{
    auto program = std::make_unique<quellix::Program>(*quellix::Application::instance(),
                                                      TestEnvironment::instance().programPath(), parameters);
    QObject::connect(&program->freeRun(), &quellix::FreeRun::runStarted,
                     [] { SupplyInStepWithWindow::holdWindowUntilWorkerStarts(); });
    program->startUp();
    // A command-line run ends before the test looks at it.
    waitForRunEnd(program->freeRun());
    return program;
}

quellix::RegistryKey settingsKey()
{
    return quellix::RegistryKey::open(quellix::RootKey::CurrentUser, QString::fromLatin1(quellix::SettingsKeyPath),
                                      false)
        .value();
}

quint32 storedSetting(const char *name)
{
    return settingsKey().readDword(QString::fromLatin1(name));
}

QList<QObject *> programModels(quellix::Program &program)
{
    return {&program.memory(), &program.cpu(), &program.graph(), &program.cleaningLog(), &program.processes(),
            &program.freeRun()};
}

quellix::RunSummary windowRun(quellix::Program &program, int percentage)
{
    return runAndWait(program.freeRun(),
                      {percentage, program.preferences().attempts(), quellix::RunRequest::Origin::Window});
}
