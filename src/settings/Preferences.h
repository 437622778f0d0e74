#pragma once

#include "settings/Settings.h"

#include <QObject>
#include <QString>

namespace quellix {

// The user's settings as the program uses them: read from the settings key, kept within the
// ranges the controls allow, and written back one value at a time, only when it changes.
// Every part reads its values here and every control edits them here; none keeps a copy.
// What each value's key, default, range and failure text are is the settings table's.
class Preferences : public QObject {
    Q_OBJECT

public:
    Preferences() = default;

    // The start's read: missing values get their defaults, values outside their ranges are
    // brought in and stored so. Registry errors reach the caller; false when the key cannot be read.
    bool loadAtStart();
    // Read again (the window is shown): values changed outside the program take effect and
    // are announced; nothing is stored that was not brought into range. False when unreadable.
    bool reload();

    bool autoStart() const { return record.autoStart; }
    qint32 updatePeriod() const { return record.updatePeriod; }
    qint32 attempts() const { return record.attempts; }
    bool autoFree() const { return record.autoFree; }
    bool autoFreeSilent() const { return record.autoFreeSilent; }
    qint32 autoLevel() const { return record.autoLevel; }
    qint32 autoTriggerLevel() const { return record.autoTriggerLevel; }
    qint32 cpuThreshold() const { return record.cpuThreshold; }
    qint32 targetRam() const { return record.targetRam; }
    qint32 monitorView() const { return record.monitorView; }
    bool unloadDlls() const { return record.unloadDlls; }
    qint32 globalFont() const { return record.globalFont; }
    bool iec() const { return record.iec; }
    bool processes() const { return record.processes; }
    qint32 processesUpdate() const { return record.processesUpdate; }

    // While the user holds a control, its changes take effect and are announced at once but
    // are stored only when it is let go: a dragged slider is one write, not one per step.
    // letGo is false only when that store failed.
    void holdStoring(Preference which);
    bool letGo(Preference which);

    // Each setter brings the value into its range, stores it if it differs from the kept one
    // and announces the change; false only when a store failed (storeFailed tells it too).
    bool setAutoStart(bool value);
    bool setUpdatePeriod(qint32 seconds);
    bool setAttempts(qint32 passes);
    bool setAutoFree(bool value);
    bool setAutoFreeSilent(bool value);
    // A new level also lifts the CPU threshold to its floor for automatic runs.
    bool setAutoLevel(qint32 percent);
    bool setAutoTriggerLevel(qint32 percent);
    bool setCpuThreshold(qint32 percent);
    // The target is kept in range at once; it is stored only by storeTargetRam, when the user
    // lets go of the trackbar.
    void setTargetRam(qint32 percent);
    bool storeTargetRam();
    bool setMonitorView(qint32 code);
    bool setUnloadDlls(bool value);
    bool setIec(bool value);
    bool setProcesses(bool value);
    bool setProcessesUpdate(qint32 seconds);
    // Automatic runs never wait for a CPU threshold below this, whatever was stored: applied
    // at the start, with each new automatic level and with each change of units.
    bool raiseCpuThresholdFloor();

    // Ranges.
    static constexpr qint32 minimumTarget = settingRow(Preference::TargetRam).minimum;
    static constexpr qint32 maximumTarget = settingRow(Preference::TargetRam).maximum;
    static constexpr qint32 minimumAutoLevel = settingRow(Preference::AutoLevel).minimum;
    static constexpr qint32 maximumAutoLevel = settingRow(Preference::AutoLevel).maximum;
    static constexpr qint32 maximumTriggerLevel = settingRow(Preference::AutoTriggerLevel).maximum;
    static constexpr qint32 minimumCpuThreshold = settingRow(Preference::CpuThreshold).minimum, cpuThresholdFloor = 33;
    static constexpr qint32 minimumPeriod = settingRow(Preference::UpdatePeriod).minimum;
    static constexpr qint32 maximumPeriod = settingRow(Preference::UpdatePeriod).maximum;
    static constexpr qint32 minimumAttempts = settingRow(Preference::Attempts).minimum;
    static constexpr qint32 maximumAttempts = settingRow(Preference::Attempts).maximum;
    static constexpr qint32 minimumProcessPeriod = settingRow(Preference::ProcessesUpdate).minimum;
    static constexpr qint32 maximumProcessPeriod = settingRow(Preference::ProcessesUpdate).maximum;

    // The box shown when storing a value fails; empty where none is shown.
    static QString storeFailureText(Preference which);

signals:
    void changed(Preference which);
    void storeFailed(Preference which);

private:
    // What the controls show while no setting could be read.
    static SettingsRecord designedValues();
    static SettingsRecord inRange(SettingsRecord values);
    // Stores what range keeping changed in a record read from the key.
    void storeBroughtIntoRange(const SettingsRecord &read);
    // Keeps the value in its range; stores it as its row says, announces it when it changed.
    bool update(Preference which, qint32 value);
    bool store(Preference which);
    void announceDifferences(const SettingsRecord &before);
    static quint32 bit(Preference which) { return 1u << unsigned(which); }

    SettingsRecord record = designedValues();
    quint32 held = 0;     // preferences whose control the user holds
    quint32 unstored = 0; // of those, the ones changed since they were held
};

} // namespace quellix
