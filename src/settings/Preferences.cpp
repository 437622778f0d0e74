#include "settings/Preferences.h"

#include <algorithm>

namespace quellix {

SettingsRecord Preferences::designedValues()
{
    SettingsRecord values;
    values.updatePeriod = 1;
    values.attempts = 3;
    values.autoFreeSilent = true;
    values.autoLevel = 15;
    values.autoTriggerLevel = 15;
    values.cpuThreshold = 75;
    values.targetRam = minimumTarget;
    values.monitorView = 2; // the free memory and processor traces
    values.iec = true;
    values.processes = true;
    values.processesUpdate = 30;
    return values;
}

SettingsRecord Preferences::inRange(SettingsRecord values)
{
    values.updatePeriod = std::clamp(values.updatePeriod, minimumPeriod, maximumPeriod);
    values.attempts = std::clamp(values.attempts, minimumAttempts, maximumAttempts);
    values.autoLevel = std::clamp(values.autoLevel, minimumAutoLevel, maximumAutoLevel);
    values.autoTriggerLevel = std::clamp(values.autoTriggerLevel, 0, maximumTriggerLevel);
    values.cpuThreshold = std::clamp(values.cpuThreshold, minimumCpuThreshold, 100);
    values.targetRam = std::clamp(values.targetRam, minimumTarget, maximumTarget);
    values.processesUpdate = std::clamp(values.processesUpdate, minimumProcessPeriod, maximumProcessPeriod);
    return values;
}

void Preferences::storeBroughtIntoRange(const SettingsRecord &read)
{
    // The target is the trackbar's, stored only when the user lets go of it.
    const std::pair<Preference, qint32 SettingsRecord::*> kept[] = {
        {Preference::UpdatePeriod, &SettingsRecord::updatePeriod},
        {Preference::Attempts, &SettingsRecord::attempts},
        {Preference::AutoLevel, &SettingsRecord::autoLevel},
        {Preference::AutoTriggerLevel, &SettingsRecord::autoTriggerLevel},
        {Preference::CpuThreshold, &SettingsRecord::cpuThreshold},
        {Preference::ProcessesUpdate, &SettingsRecord::processesUpdate},
    };
    for (const auto &[which, field] : kept)
        if (read.*field != record.*field && !storeNumber(which, record.*field))
            emit storeFailed(which);
}

bool Preferences::loadAtStart()
{
    ValidateSettings();
    SettingsRecord read;
    if (!ReadSettings(read))
        return false;
    record = inRange(read);
    storeBroughtIntoRange(read);
    raiseCpuThresholdFloor();
    return true;
}

bool Preferences::reload()
{
    SettingsRecord read;
    if (!ReadSettings(read))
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
    const auto announce = [this](bool differs, Preference which) {
        if (differs)
            emit changed(which);
    };
    announce(before.autoStart != record.autoStart, Preference::AutoStart);
    announce(before.updatePeriod != record.updatePeriod, Preference::UpdatePeriod);
    announce(before.attempts != record.attempts, Preference::Attempts);
    announce(before.autoFree != record.autoFree, Preference::AutoFree);
    announce(before.autoFreeSilent != record.autoFreeSilent, Preference::AutoFreeSilent);
    announce(before.autoLevel != record.autoLevel, Preference::AutoLevel);
    announce(before.autoTriggerLevel != record.autoTriggerLevel, Preference::AutoTriggerLevel);
    announce(before.cpuThreshold != record.cpuThreshold, Preference::CpuThreshold);
    announce(before.targetRam != record.targetRam, Preference::TargetRam);
    announce(before.monitorView != record.monitorView, Preference::MonitorView);
    announce(before.unloadDlls != record.unloadDlls, Preference::UnloadDlls);
    announce(before.globalFont != record.globalFont, Preference::GlobalFont);
    announce(before.iec != record.iec, Preference::Iec);
    announce(before.processes != record.processes, Preference::Processes);
    announce(before.processesUpdate != record.processesUpdate, Preference::ProcessesUpdate);
}

bool Preferences::storeNumber(Preference which, qint32 value)
{
    switch (which) {
    case Preference::AutoStart: return StoreAutoStart(value != 0);
    case Preference::UpdatePeriod: return StoreUpdatePeriod(value);
    case Preference::Attempts: return StoreAttempts(value);
    case Preference::AutoFree: return StoreAutoFree(value != 0);
    case Preference::AutoFreeSilent: return StoreAutoFreeSilent(value != 0);
    case Preference::AutoLevel: return StoreAutoLevel(value);
    case Preference::AutoTriggerLevel: return StoreAutoTriggerLevel(value);
    case Preference::CpuThreshold: return StoreCpuThreshold(value);
    case Preference::TargetRam: return StoreTargetRam(value);
    case Preference::MonitorView: return StoreMonitorView(value);
    case Preference::UnloadDlls: return StoreUnloadDlls(value != 0);
    case Preference::GlobalFont: return true; // kept in the record; nothing edits it
    case Preference::Iec: return StoreIec(value != 0);
    case Preference::Processes: return StoreProcesses(value != 0);
    case Preference::ProcessesUpdate: return StoreProcessesUpdate(value);
    }
    return false;
}

template<typename T>
bool Preferences::update(Preference which, T SettingsRecord::*field, T value)
{
    if (record.*field == value)
        return true;
    record.*field = value;
    const bool stored = storeNumber(which, qint32(value));
    emit changed(which);
    if (!stored)
        emit storeFailed(which);
    return stored;
}

bool Preferences::setAutoStart(bool value) { return update(Preference::AutoStart, &SettingsRecord::autoStart, value); }
bool Preferences::setAutoFree(bool value) { return update(Preference::AutoFree, &SettingsRecord::autoFree, value); }
bool Preferences::setUnloadDlls(bool value) { return update(Preference::UnloadDlls, &SettingsRecord::unloadDlls, value); }
bool Preferences::setIec(bool value) { return update(Preference::Iec, &SettingsRecord::iec, value); }
bool Preferences::setProcesses(bool value) { return update(Preference::Processes, &SettingsRecord::processes, value); }
bool Preferences::setMonitorView(qint32 code) { return update(Preference::MonitorView, &SettingsRecord::monitorView, code); }

bool Preferences::setAutoFreeSilent(bool value)
{
    return update(Preference::AutoFreeSilent, &SettingsRecord::autoFreeSilent, value);
}

bool Preferences::setUpdatePeriod(qint32 seconds)
{
    return update(Preference::UpdatePeriod, &SettingsRecord::updatePeriod,
                  std::clamp(seconds, minimumPeriod, maximumPeriod));
}

bool Preferences::setAttempts(qint32 passes)
{
    return update(Preference::Attempts, &SettingsRecord::attempts,
                  std::clamp(passes, minimumAttempts, maximumAttempts));
}

bool Preferences::setAutoLevel(qint32 percent)
{
    const bool stored = update(Preference::AutoLevel, &SettingsRecord::autoLevel,
                               std::clamp(percent, minimumAutoLevel, maximumAutoLevel));
    return raiseCpuThresholdFloor() && stored;
}

bool Preferences::setAutoTriggerLevel(qint32 percent)
{
    return update(Preference::AutoTriggerLevel, &SettingsRecord::autoTriggerLevel,
                  std::clamp(percent, 0, maximumTriggerLevel));
}

bool Preferences::setCpuThreshold(qint32 percent)
{
    return update(Preference::CpuThreshold, &SettingsRecord::cpuThreshold,
                  std::clamp(percent, minimumCpuThreshold, 100));
}

bool Preferences::raiseCpuThresholdFloor()
{
    if (record.cpuThreshold >= cpuThresholdFloor)
        return true;
    return update(Preference::CpuThreshold, &SettingsRecord::cpuThreshold, cpuThresholdFloor);
}

void Preferences::setTargetRam(qint32 percent)
{
    const qint32 target = std::clamp(percent, minimumTarget, maximumTarget);
    if (record.targetRam == target)
        return;
    record.targetRam = target;
    emit changed(Preference::TargetRam);
}

bool Preferences::storeTargetRam()
{
    if (storeNumber(Preference::TargetRam, record.targetRam))
        return true;
    emit storeFailed(Preference::TargetRam);
    return false;
}

bool Preferences::setProcessesUpdate(qint32 seconds)
{
    return update(Preference::ProcessesUpdate, &SettingsRecord::processesUpdate,
                  std::clamp(seconds, minimumProcessPeriod, maximumProcessPeriod));
}

QString Preferences::storeFailureText(Preference which)
{
    switch (which) {
    case Preference::AutoStart: return QStringLiteral("Unable to store auto start.");
    case Preference::UpdatePeriod: return QStringLiteral("Unable to store update period.");
    case Preference::Attempts: return QStringLiteral("Unable to attempts to free.");
    case Preference::AutoFree: return QStringLiteral("Unable to store automatic RAM freeing.");
    case Preference::AutoFreeSilent: return QStringLiteral("Unable to store silent automatic RAM freeing.");
    case Preference::AutoLevel: return QStringLiteral("Unable to automatic RAM to free level.");
    case Preference::AutoTriggerLevel: return QStringLiteral("Unable to automatic RAM to free trigger level.");
    case Preference::CpuThreshold: return QStringLiteral("Unable to store cpu threshold.");
    case Preference::TargetRam: return QStringLiteral("Unable to store automatic RAM level.");
    case Preference::MonitorView: return QStringLiteral("Unable to store monitor view.");
    case Preference::UnloadDlls: return QStringLiteral("Unable to store unload unused DLLs.");
    case Preference::GlobalFont:
    case Preference::Iec:
    case Preference::Processes: return {};
    case Preference::ProcessesUpdate: return QStringLiteral("Unable to processes update period.");
    }
    return {};
}

} // namespace quellix
