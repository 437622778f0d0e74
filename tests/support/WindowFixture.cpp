/*
 * Builds and starts a main window on the test's program folder, and gives tests access to its
 * parts and to the stored settings.
 */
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

std::unique_ptr<quellix::MainWindow> createWindow(const QStringList &parameters)
{
    // The cast is unchecked: qApp must already be a quellix::Application, as the test main creates
    // it.
    auto window = std::make_unique<quellix::MainWindow>(*static_cast<quellix::Application *>(qApp),
                                                        TestEnvironment::instance().programPath(), parameters);
    window->startUp();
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

QList<QObject *> windowParts(quellix::MainWindow &window)
{
    // ctl() searches these in this order after the window itself, so the first match wins when two
    // parts share a control name.
    return {&window.memory(), &window.cpu(), &window.graph(), &window.cleaningLog(), &window.processes(),
            &window.freeRam()};
}
