/*
 * Starts a whole program inside a test and gives the test short ways into it. The parts are built
 * first, the program is made over them, and start-up happens within the constructor. The free
 * functions read stored settings back from the user's key or drive a run with the window as its
 * origin.
 */
#include "support/ProgramFixture.h"

#include "desktop/Application.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "processes/ProcessTable.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "support/RunAndWait.h"
#include "support/RunSupplies.h"
#include "support/TestEnvironment.h"

namespace {

quellix::Application &application()
{
    return *quellix::Application::instance();
}

} // namespace

ProgramFixture::ProgramFixture(const QStringList &parameters)
    : parts(application())
    , program(application(), parts, TestEnvironment::instance().programPath(), parameters)
{
    // Connected before start-up, because the parameters may start a run there and its beginning
    // would otherwise be missed.
    QObject::connect(parts.freeRun.get(), &quellix::FreeRun::runStarted,
        [] { SupplyInStepWithWindow::holdWindowUntilWorkerStarts(); });
    program.startUp();
    // A command-line run ends before the test looks at it.
    waitForRunEnd(*parts.freeRun);
}

QList<QObject *> ProgramFixture::models()
{
    // The lookup by design name goes through these before it turns to the window, so a name found
    // here does not cause the window to be made.
    return {&memory(), &cpu(), &graph(), &cleaningLog(), &processes(), &freeRun()};
}

std::unique_ptr<ProgramFixture> createProgram(const QStringList &parameters)
{
    return std::make_unique<ProgramFixture>(parameters);
}

quellix::RegistryKey settingsKey()
{
    return quellix::RegistryKey::open(
        quellix::RootKey::CurrentUser, QString::fromLatin1(quellix::SettingsKeyPath), false)
        .value();
}

quint32 storedSetting(const char *name)
{
    return settingsKey().readDword(QString::fromLatin1(name));
}

quellix::RunSummary windowRun(ProgramFixture &fixture, int percentage)
{
    return runAndWait(
        fixture.freeRun(), {percentage, fixture.preferences().attempts(), quellix::RunRequest::Origin::Window});
}
