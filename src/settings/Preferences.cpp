/*
 * Keeps one in-memory record of the settings and carries changes from it to the registry and to
 * listeners. Reading fills a separate record, clamps it into the kept one and writes back what
 * clamping altered. Editing goes through update, which clamps, changes the record, stores or
 * postpones as the setting's row says, then emits changed. The held and unstored bits link update
 * with holdStoring and letGo. A failed store emits storeFailed but leaves the new value in the
 * record, so the program runs on with it.
 */
#include "settings/Preferences.h"

#include <algorithm>

namespace quellix {

SettingsRecord Preferences::designedValues()
{
    SettingsRecord values;
    for (const SettingRow &row : SettingsTable)
        row.field.set(values, row.designed);
    return values;
}

SettingsRecord Preferences::inRange(SettingsRecord values)
{
    for (const SettingRow &row : SettingsTable)
        row.field.set(values, std::clamp(row.field.get(values), row.minimum, row.maximum));
    return values;
}

// Expects `record` to hold the clamped form of `read` already. A stored Automatic Level of 90
// reads as 90, is kept as 75 and is written back as 75.
void Preferences::storeBroughtIntoRange(const SettingsRecord &read)
{
    // The target is the trackbar's, stored only when the user lets go of it.
    for (const SettingRow &row : SettingsTable)
        if (row.storing == Storing::OnChange && row.field.get(read) != row.field.get(record)
            && !storeSetting(row.which, row.field.get(record)))
            emit storeFailed(row.which);
}

bool Preferences::loadAtStart()
{
    // Missing values must be written first, since readSettings gives up at the first one it cannot
    // read.
    validateSettings();
    SettingsRecord read;
    if (!readSettings(read))
        return false;
    record = inRange(read);
    storeBroughtIntoRange(read);
    raiseCpuThresholdFloor();
    return true;
}

bool Preferences::reload()
{
    // A separate record takes the read, so one that fails halfway leaves the kept values
    // untouched.
    SettingsRecord read;
    if (!readSettings(read))
        return false;
    const SettingsRecord before = record;
    record = inRange(read);
    storeBroughtIntoRange(read);
    if (record.autoLevel != before.autoLevel)
        raiseCpuThresholdFloor();
    announceDifferences(before);
    return true;
}

void Preferences::announceDifferences(const SettingsRecord &before)
{
    // In the order of the preferences, which is not quite the file's.
    for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
        const auto which = Preference(i);
        const RecordField &field = settingRow(which).field;
        if (field.get(before) != field.get(record))
            emit changed(which);
    }
}

bool Preferences::store(Preference which)
{
    if (storeSetting(which, settingRow(which).field.get(record)))
        return true;
    emit storeFailed(which);
    return false;
}

bool Preferences::update(Preference which, qint32 value)
{
    const SettingRow &row = settingRow(which);
    value = std::clamp(value, row.minimum, row.maximum);
    // Compared after clamping: with an automatic level of 75 kept, a request for 80 becomes 75 and
    // neither stores nor announces.
    if (row.field.get(record) == value)
        return true;
    row.field.set(record, value);
    bool stored = true;
    if (row.storing == Storing::OnChange) {
        // The bit only marks that a write is owed; letGo stores the value the record holds by
        // then.
        if (held & bit(which))
            unstored |= bit(which);
        else
            stored = storeSetting(which, value);
    }
    emit changed(which);
    if (!stored)
        emit storeFailed(which);
    return stored;
}

void Preferences::holdStoring(Preference which)
{
    held |= bit(which);
}

bool Preferences::letGo(Preference which)
{
    held &= ~bit(which);
    if (!(unstored & bit(which)))
        return true;
    // Cleared before storing, so a failed write is not tried again by the next letGo unless the
    // value changes while held again.
    unstored &= ~bit(which);
    return store(which);
}

bool Preferences::setAutoStart(bool value)
{
    return update(Preference::AutoStart, value);
}
bool Preferences::setUpdatePeriod(qint32 seconds)
{
    return update(Preference::UpdatePeriod, seconds);
}
bool Preferences::setAttempts(qint32 passes)
{
    return update(Preference::Attempts, passes);
}
bool Preferences::setAutoFree(bool value)
{
    return update(Preference::AutoFree, value);
}
bool Preferences::setAutoFreeSilent(bool value)
{
    return update(Preference::AutoFreeSilent, value);
}
bool Preferences::setAutoTriggerLevel(qint32 percent)
{
    return update(Preference::AutoTriggerLevel, percent);
}
bool Preferences::setCpuThreshold(qint32 percent)
{
    return update(Preference::CpuThreshold, percent);
}
void Preferences::setTargetRam(qint32 percent)
{
    update(Preference::TargetRam, percent);
}
bool Preferences::storeTargetRam()
{
    return store(Preference::TargetRam);
}
bool Preferences::setMonitorView(qint32 code)
{
    return update(Preference::MonitorView, code);
}
bool Preferences::setUnloadDlls(bool value)
{
    return update(Preference::UnloadDlls, value);
}
bool Preferences::setIec(bool value)
{
    return update(Preference::Iec, value);
}
bool Preferences::setProcesses(bool value)
{
    return update(Preference::Processes, value);
}
bool Preferences::setProcessesUpdate(qint32 seconds)
{
    return update(Preference::ProcessesUpdate, seconds);
}

bool Preferences::setAutoLevel(qint32 percent)
{
    const bool stored = update(Preference::AutoLevel, percent);
    // The floor call comes first because && would skip it when storing the level failed.
    return raiseCpuThresholdFloor() && stored;
}

bool Preferences::raiseCpuThresholdFloor()
{
    // The range alone admits 25 to 100, so a stored 28 passes inRange and is lifted to 33 here.
    if (record.cpuThreshold >= cpuThresholdFloor)
        return true;
    return update(Preference::CpuThreshold, cpuThresholdFloor);
}

QString Preferences::storeFailureText(Preference which)
{
    const char *text = settingRow(which).failureText;
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace quellix
