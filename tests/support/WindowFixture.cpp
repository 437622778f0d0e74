#include "support/WindowFixture.h"

#include "platform/Application.h"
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
