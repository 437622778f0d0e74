#pragma once

#include "storage/Registry.h"

#include <QtGlobal>

#include <array>
#include <limits>

namespace quellix {

// The fifteen stored values, in the order of the settings record.
enum class Preference {
    AutoStart,
    UpdatePeriod,
    Attempts,
    AutoFree,
    AutoFreeSilent,
    AutoLevel,
    AutoTriggerLevel,
    CpuThreshold,
    TargetRam,
    MonitorView,
    UnloadDlls,
    GlobalFont,
    Iec,
    Processes,
    ProcessesUpdate,
};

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

// One field of the record, a switch or a number; every value is stored as a DWORD.
struct RecordField {
    bool SettingsRecord::*flag = nullptr;
    qint32 SettingsRecord::*number = nullptr;

    qint32 get(const SettingsRecord &record) const { return flag ? qint32(record.*flag) : record.*number; }
    void set(SettingsRecord &record, qint32 value) const
    {
        if (flag)
            record.*flag = value != 0;
        else
            record.*number = value;
    }
};

// When the program writes a value it changed.
enum class Storing {
    OnChange, // at once
    OnLetGo,  // when the user lets go of its control; never when only brought into range
    Never,    // nothing edits it
};

struct SettingRow {
    Preference which;
    const char *name; // the value's name under its key
    RootKey hive;
    const char *key;
    qint32 fileDefault;      // written where the value is missing
    qint32 designed;         // what the controls show while no setting could be read
    qint32 minimum, maximum; // the range the program keeps it in
    Storing storing;
    const char *failureText; // the box shown when storing fails; none where null
    RecordField field;
};

inline constexpr qint32 NoFloor = std::numeric_limits<qint32>::min();
inline constexpr qint32 NoCeiling = std::numeric_limits<qint32>::max();

// One row per setting, in the order of the settings file: defaults are written and values read
// in it. Adding a setting is a row here and its accessor in Preferences.
inline constexpr std::array<SettingRow, 15> SettingsTable{{
    {Preference::AutoStart, "Auto Start", RootKey::CurrentUser, SettingsKeyPath, 0, 0, NoFloor, NoCeiling,
        Storing::OnChange, "Unable to store auto start.", {&SettingsRecord::autoStart}},
    {Preference::UpdatePeriod, "Update Period", RootKey::CurrentUser, SettingsKeyPath, 1, 1, 1, 30, Storing::OnChange,
        "Unable to store update period.", {nullptr, &SettingsRecord::updatePeriod}},
    {Preference::Attempts, "Attempts", RootKey::CurrentUser, SettingsKeyPath, 2, 3, 1, 10, Storing::OnChange,
        "Unable to attempts to free.", {nullptr, &SettingsRecord::attempts}},
    {Preference::AutoFree, "Automatic RAM Freeing", RootKey::CurrentUser, SettingsKeyPath, 0, 0, NoFloor, NoCeiling,
        Storing::OnChange, "Unable to store automatic RAM freeing.", {&SettingsRecord::autoFree}},
    {Preference::AutoFreeSilent, "Automatic RAM Free Silent", RootKey::CurrentUser, SettingsKeyPath, 1, 1, NoFloor,
        NoCeiling, Storing::OnChange, "Unable to store silent automatic RAM freeing.",
        {&SettingsRecord::autoFreeSilent}},
    {Preference::AutoLevel, "Automatic Level", RootKey::CurrentUser, SettingsKeyPath, 15, 15, 5, 75, Storing::OnChange,
        "Unable to automatic RAM to free level.", {nullptr, &SettingsRecord::autoLevel}},
    {Preference::AutoTriggerLevel, "Automatic Trigger Level", RootKey::CurrentUser, SettingsKeyPath, 15, 15, 0, 75,
        Storing::OnChange, "Unable to automatic RAM to free trigger level.",
        {nullptr, &SettingsRecord::autoTriggerLevel}},
    {Preference::CpuThreshold, "CPU Threshold", RootKey::CurrentUser, SettingsKeyPath, 75, 75, 25, 100,
        Storing::OnChange, "Unable to store cpu threshold.", {nullptr, &SettingsRecord::cpuThreshold}},
    {Preference::TargetRam, "Target RAM", RootKey::CurrentUser, SettingsKeyPath, 20, 5, 5, 90, Storing::OnLetGo,
        "Unable to store automatic RAM level.", {nullptr, &SettingsRecord::targetRam}},
    // Designed: the free memory and processor traces.
    {Preference::MonitorView, "Monitor View", RootKey::CurrentUser, SettingsKeyPath, 1, 2, NoFloor, NoCeiling,
        Storing::OnChange, "Unable to store monitor view.", {nullptr, &SettingsRecord::monitorView}},
    {Preference::GlobalFont, "Global Font", RootKey::CurrentUser, SettingsKeyPath, 0xFFFFFF, 0, NoFloor, NoCeiling,
        Storing::Never, nullptr, {nullptr, &SettingsRecord::globalFont}},
    {Preference::UnloadDlls, "Unload DLLs", RootKey::CurrentUser, SettingsKeyPath, 1, 0, NoFloor, NoCeiling,
        Storing::OnChange, "Unable to store unload unused DLLs.", {&SettingsRecord::unloadDlls}},
    {Preference::Iec, "IEC", RootKey::CurrentUser, SettingsKeyPath, 1, 1, NoFloor, NoCeiling, Storing::OnChange,
        nullptr, {&SettingsRecord::iec}},
    {Preference::Processes, "Processes", RootKey::CurrentUser, SettingsKeyPath, 1, 1, NoFloor, NoCeiling,
        Storing::OnChange, nullptr, {&SettingsRecord::processes}},
    {Preference::ProcessesUpdate, "Processes Update", RootKey::CurrentUser, SettingsKeyPath, 30, 30, 5, 180000,
        Storing::OnChange, "Unable to processes update period.", {nullptr, &SettingsRecord::processesUpdate}},
}};

constexpr const SettingRow &settingRow(Preference which)
{
    for (const SettingRow &row : SettingsTable)
        if (row.which == which)
            return row;
    return SettingsTable.front(); // not reached: every preference has its row, checked below
}

constexpr bool eachPreferenceHasOneRowInOneKey()
{
    for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
        int rows = 0;
        for (const SettingRow &row : SettingsTable)
            rows += row.which == Preference(i) ? 1 : 0;
        // The start reads and repairs the values as one key, in one snapshot of its hive file.
        if (rows != 1 || SettingsTable[i].hive != RootKey::CurrentUser || SettingsTable[i].key != SettingsKeyPath)
            return false;
    }
    return true;
}
static_assert(eachPreferenceHasOneRowInOneKey());

// Registry errors reach the caller.
bool settingsKeyExists();
// Creates the key if needed and writes the default of every value that is missing; registry
// errors reach the caller.
void writeDefaultSettings();
// The same, but stops quietly at the first error; always true.
bool repairDefaultSettings();
// Writes the defaults of whatever is missing; true when it had to. Registry errors reach the caller.
bool validateSettings();
// Fills record in order up to the first value that cannot be read; false then.
bool readSettings(SettingsRecord &record);

// Writes one value as given: false when the key is missing or the value cannot be written.
bool storeSetting(Preference which, qint32 value);

} // namespace quellix
