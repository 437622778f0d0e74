#include "app/SystemEntries.h"

#include "common/Controls.h"

#include <QCheckBox>

namespace quellix {

SystemEntries::SystemEntries(QWidget *host)
{
    chbAuto_Start = controls::checkBox(host, "chbAuto_Start", QStringLiteral("Start Quellix Pro when you login "), false,
                                       QStringLiteral("When selected Quellix will launch at windows starts up and you login."));
    cbx_Unload_DLLs = controls::checkBox(host, "cbx_Unload_DLLs", QStringLiteral("Unload unused DLLs from memory (RAM)"), false,
                                         QStringLiteral("When selected Windows will remove any unsed DLL's that are in memory this freeing up more RAM"));
}

void SystemEntries::applyUnloadDlls(const SettingsRecord &record)
{
    cbx_Unload_DLLs->setChecked(record.unloadDlls);
}

void SystemEntries::applyAutoStart(const SettingsRecord &record)
{
    chbAuto_Start->setChecked(record.autoStart);
}

} // namespace quellix
