#include "support/WindowFixture.h"

#include "freeing/FreeRamControls.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "platform/Application.h"
#include "processes/ProcessTable.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"

std::unique_ptr<quellix::TfrmQLmain> createWindow(const QStringList &parameters)
{
    auto window = std::make_unique<quellix::TfrmQLmain>(*static_cast<quellix::Application *>(qApp),
                                                        TestEnvironment::instance().programPath(), parameters);
    window->FormCreate();
    return window;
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

QList<QObject *> windowParts(quellix::TfrmQLmain &window)
{
    return {&window.memory(), &window.cpu(), &window.graph(), &window.cleaningLog(), &window.processes(),
            &window.freeRam()};
}
