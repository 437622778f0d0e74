#include "support/ProgramFixture.h"

#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "platform/Application.h"
#include "processes/ProcessTable.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "support/RunSupplies.h"
#include "support/TestEnvironment.h"

namespace {

quellix::Application &application()
{
    return *static_cast<quellix::Application *>(qApp);
}

} // namespace

ProgramFixture::ProgramFixture(const QStringList &parameters)
    : parts(application())
    , program(application(), parts, TestEnvironment::instance().programPath(), parameters)
{
    QObject::connect(parts.freeRun.get(), &quellix::FreeRun::runStarted,
                     [] { SupplyInStepWithWindow::holdWindowUntilWorkerStarts(); });
    program.startUp();
}

QList<QObject *> ProgramFixture::models()
{
    return {&memory(), &cpu(), &graph(), &cleaningLog(), &processes(), &freeRun()};
}

std::unique_ptr<ProgramFixture> createProgram(const QStringList &parameters)
{
    return std::make_unique<ProgramFixture>(parameters);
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

quellix::RunSummary windowRun(ProgramFixture &fixture, int percentage)
{
    return fixture.freeRun().run({percentage, fixture.preferences().attempts(), quellix::RunRequest::Origin::Window});
}
