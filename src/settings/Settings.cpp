#include "settings/Settings.h"

#include "system/Console.h"
#include "storage/Registry.h"

#include <array>

namespace quellix {

namespace {

struct SettingDefault {
    const char *name;
    qint32 value;
};

// The canonical order: defaults, validation and reading all go through the values in it.
constexpr std::array<SettingDefault, 15> Defaults{{
    {"Auto Start", 0},
    {"Update Period", 1},
    {"Attempts", 2},
    {"Automatic RAM Freeing", 0},
    {"Automatic RAM Free Silent", 1},
    {"Automatic Level", 15},
    {"Automatic Trigger Level", 15},
    {"CPU Threshold", 75},
    {"Target RAM", 20},
    {"Monitor View", 1},
    {"Global Font", 0xFFFFFF},
    {"Unload DLLs", 1},
    {"IEC", 1},
    {"Processes", 1},
    {"Processes Update", 30},
}};

std::optional<RegistryKey> openSettingsKey(bool create)
{
    return RegistryKey::open(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath), create);
}

// All values of the key from one read of the hive file; nothing when the key is absent.
std::optional<RegistryKeySnapshot> settingsSnapshot()
{
    return RegistryKeySnapshot::take(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath));
}

bool storeNumber(const char *name, qint32 value)
{
    try {
        std::optional<RegistryKey> key = openSettingsKey(false);
        if (!key)
            return false;
        key->writeDword(QString::fromLatin1(name), quint32(value));
        return true;
    } catch (const std::exception &error) {
        // The caller's message box has a fixed text; the reason goes where an administrator looks.
        sayOnStandardError(QString::fromUtf8(error.what()));
        return false;
    }
}

bool storeBoolean(const char *name, bool value)
{
    return storeNumber(name, value ? 1 : 0);
}

} // namespace

bool SettingsKeyExists()
{
    return RegistryKey::exists(RootKey::CurrentUser, QString::fromLatin1(SettingsKeyPath));
}

void WriteDefaultSettings()
{
    std::optional<RegistryKey> key = openSettingsKey(true);
    for (const SettingDefault &setting : Defaults) {
        const QString name = QString::fromLatin1(setting.name);
        if (!key->valueExists(name))
            key->writeDword(name, quint32(setting.value));
    }
}

bool RepairDefaultSettings()
{
    try {
        WriteDefaultSettings();
    } catch (const std::exception &) {
        // Whatever was written before the failure stays; the next start tries again.
    }
    return true;
}

bool ValidateSettings()
{
    bool wroteDefaults = false;
    // One read of the file answers whether the key and each value exist; only a repair reads again.
    std::optional<RegistryKeySnapshot> key = settingsSnapshot();
    if (!key) {
        WriteDefaultSettings();
        wroteDefaults = true;
        key = settingsSnapshot();
    }
    for (const SettingDefault &setting : Defaults) {
        if (!key || !key->valueExists(QString::fromLatin1(setting.name))) {
            RepairDefaultSettings();
            wroteDefaults = true;
            key = settingsSnapshot();
        }
    }
    return wroteDefaults;
}

bool ReadSettings(SettingsRecord &record)
{
    try {
        const std::optional<RegistryKeySnapshot> key = settingsSnapshot();
        if (!key)
            return false;
        const auto number = [&key](const char *name) {
            return qint32(key->readDword(QString::fromLatin1(name)));
        };
        const auto boolean = [&key](const char *name) {
            return key->readDword(QString::fromLatin1(name)) != 0;
        };
        record.autoStart = boolean("Auto Start");
        record.updatePeriod = number("Update Period");
        record.attempts = number("Attempts");
        record.autoFree = boolean("Automatic RAM Freeing");
        record.autoFreeSilent = boolean("Automatic RAM Free Silent");
        record.autoLevel = number("Automatic Level");
        record.autoTriggerLevel = number("Automatic Trigger Level");
        record.cpuThreshold = number("CPU Threshold");
        record.targetRam = number("Target RAM");
        record.monitorView = number("Monitor View");
        record.globalFont = number("Global Font");
        record.unloadDlls = boolean("Unload DLLs");
        record.iec = boolean("IEC");
        record.processes = boolean("Processes");
        record.processesUpdate = number("Processes Update");
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool StoreTargetRam(qint32 value) { return storeNumber("Target RAM", value); }
bool StoreCpuThreshold(qint32 value) { return storeNumber("CPU Threshold", value); }
bool StoreAttempts(qint32 value) { return storeNumber("Attempts", value); }
bool StoreAutoFree(bool value) { return storeBoolean("Automatic RAM Freeing", value); }
bool StoreAutoFreeSilent(bool value) { return storeBoolean("Automatic RAM Free Silent", value); }
bool StoreAutoLevel(qint32 value) { return storeNumber("Automatic Level", value); }
bool StoreAutoTriggerLevel(qint32 value) { return storeNumber("Automatic Trigger Level", value); }
bool StoreUpdatePeriod(qint32 value) { return storeNumber("Update Period", value); }
bool StoreAutoStart(bool value) { return storeBoolean("Auto Start", value); }
bool StoreUnloadDlls(bool value) { return storeBoolean("Unload DLLs", value); }
bool StoreMonitorView(qint32 value) { return storeNumber("Monitor View", value); }
bool StoreIec(bool value) { return storeBoolean("IEC", value); }
bool StoreProcesses(bool value) { return storeBoolean("Processes", value); }
bool StoreProcessesUpdate(qint32 value) { return storeNumber("Processes Update", value); }

} // namespace quellix
