#pragma once

#include <QtGlobal>

namespace quellix {

// The 15 settings as last read from the registry, in the order of their fields.
struct SettingsRecord {
    bool autoStart = false;
    qint32 updatePeriod = 0;
    qint32 attempts = 0;
    bool autoFree = false;
    bool autoFreeSilent = false;
    qint32 autoLevel = 0;
    qint32 autoTriggerLevel = 0;
    qint32 cpuThreshold = 0;
    qint32 targetRam = 0;
    qint32 monitorView = 0;
    bool unloadDlls = false;
    qint32 globalFont = 0;
    bool iec = false;
    bool processes = false;
    qint32 processesUpdate = 0;
};

// Under HKEY_CURRENT_USER.
inline constexpr auto SettingsKeyPath = "software\\Corvalen\\Quellix Pro";

// Registry errors reach the caller.
bool SettingsKeyExists();
// Creates the key if needed and writes the default of every value that is missing; registry
// errors reach the caller.
void WriteDefaultSettings();
// The same, but stops quietly at the first error; always true.
bool RepairDefaultSettings();
// Writes the defaults of whatever is missing; true when it had to. Registry errors reach the caller.
bool ValidateSettings();
// Fills record in order up to the first value that cannot be read; false then.
bool ReadSettings(SettingsRecord &record);

// One writer per value: false when the key is missing or the value cannot be written.
bool StoreTargetRam(qint32 value);
bool StoreCpuThreshold(qint32 value);
bool StoreAttempts(qint32 value);
bool StoreAutoFree(bool value);
bool StoreAutoFreeSilent(bool value);
bool StoreAutoLevel(qint32 value);
bool StoreAutoTriggerLevel(qint32 value);
bool StoreUpdatePeriod(qint32 value);
bool StoreAutoStart(bool value);
bool StoreUnloadDlls(bool value);
bool StoreMonitorView(qint32 value);
bool StoreIec(bool value);
bool StoreProcesses(bool value);
bool StoreProcessesUpdate(qint32 value);

} // namespace quellix
