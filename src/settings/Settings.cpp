#include "settings/Settings.h"

#include "storage/Registry.h"
#include "system/Console.h"

namespace quellix {

namespace {

std::optional<RegistryKey> openSettingsKey(bool create)
{
    return RegistryKey::open(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath), create);
}

// All values of the key from one read of the hive file; nothing when the key is absent.
std::optional<RegistryKeySnapshot> settingsSnapshot()
{
    return RegistryKeySnapshot::take(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath));
}

} // namespace

bool settingsKeyExists()
{
    return RegistryKey::exists(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath));
}

void writeDefaultSettings()
{
    std::optional<RegistryKey> key = openSettingsKey(true);
    for (const SettingRow &row : SettingsTable) {
        const QString name = QString::fromLatin1(row.name);
        if (!key->valueExists(name))
            key->writeDword(name, quint32(row.fileDefault));
    }
}

bool repairDefaultSettings()
{
    try {
        writeDefaultSettings();
    } catch (const std::exception &) {
        // Whatever was written before the failure stays; the next start tries again.
    }
    return true;
}

bool validateSettings()
{
    bool wroteDefaults = false;
    // One read of the file answers whether the key and each value exist; only a repair reads again.
    std::optional<RegistryKeySnapshot> key = settingsSnapshot();
    if (!key) {
        writeDefaultSettings();
        wroteDefaults = true;
        key = settingsSnapshot();
    }
    for (const SettingRow &row : SettingsTable) {
        if (!key || !key->valueExists(QString::fromLatin1(row.name))) {
            repairDefaultSettings();
            wroteDefaults = true;
            key = settingsSnapshot();
        }
    }
    return wroteDefaults;
}

bool readSettings(SettingsRecord &record)
{
    try {
        const std::optional<RegistryKeySnapshot> key = settingsSnapshot();
        if (!key)
            return false;
        for (const SettingRow &row : SettingsTable)
            row.field.set(record, qint32(key->readDword(QString::fromLatin1(row.name))));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool storeSetting(Preference which, qint32 value)
{
    const SettingRow &row = settingRow(which);
    try {
        std::optional<RegistryKey> key = RegistryKey::open(row.hive, QString::fromLatin1(row.key), false);
        if (!key)
            return false;
        key->writeDword(QString::fromLatin1(row.name), quint32(value));
        return true;
    } catch (const std::exception &error) {
        // The caller's message box has a fixed text; the reason goes where an administrator looks.
        sayOnStandardError(QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace quellix
