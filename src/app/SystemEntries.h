#pragma once

#include "common/BusyFlag.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>

class QCheckBox;
class QWidget;

namespace quellix {

// The login-start and DLL-unloading switches of the Settings tab and the entries outside the
// user's settings that follow them.
class SystemEntries : public QObject {
    Q_OBJECT

public:
    SystemEntries(QWidget *host, const BusyFlag &busy, const QString &programPath);

    QCheckBox *loginStartBox() const { return chbAuto_Start; }
    QCheckBox *unloadDllsBox() const { return cbx_Unload_DLLs; }

    // "Unload DLLs" and "Auto Start".
    void applyUnloadDlls(const SettingsRecord &record);
    void applyAutoStart(const SettingsRecord &record);
    // At every start the entries follow the switches; the login entry names the launcher.
    void bringEntriesInLine(const QString &programFolder);

    void onLoginStartToggled();
    void onUnloadDllsToggled();

private:
    const BusyFlag &busy;
    const QString &programPath;
    QCheckBox *chbAuto_Start, *cbx_Unload_DLLs;
};

} // namespace quellix
