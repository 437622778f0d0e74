#pragma once

#include "settings/Settings.h"

#include <QObject>

class QCheckBox;
class QWidget;

namespace quellix {

// The login-start and DLL-unloading switches of the Settings tab.
class SystemEntries : public QObject {
    Q_OBJECT

public:
    explicit SystemEntries(QWidget *host);

    QCheckBox *loginStartBox() const { return chbAuto_Start; }
    QCheckBox *unloadDllsBox() const { return cbx_Unload_DLLs; }

    // "Unload DLLs" and "Auto Start".
    void applyUnloadDlls(const SettingsRecord &record);
    void applyAutoStart(const SettingsRecord &record);

private:
    QCheckBox *chbAuto_Start, *cbx_Unload_DLLs;
};

} // namespace quellix
