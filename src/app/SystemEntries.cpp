#include "app/SystemEntries.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "platform/Dialogs.h"
#include "settings/SystemEntries.h"

#include <QCheckBox>

namespace quellix {

SystemEntries::SystemEntries(QWidget *host, const BusyFlag &busy, const QString &programPath)
    : busy(busy)
    , programPath(programPath)
{
    chbAuto_Start = controls::checkBox(host, "chbAuto_Start", QStringLiteral("Start Quellix Pro when you login "), false,
                                       QStringLiteral("When selected Quellix will launch at windows starts up and you login."));
    cbx_Unload_DLLs = controls::checkBox(host, "cbx_Unload_DLLs", QStringLiteral("Unload unused DLLs from memory (RAM)"), false,
                                         QStringLiteral("When selected Windows will remove any unsed DLL's that are in memory this freeing up more RAM"));
    connect(chbAuto_Start, &QCheckBox::toggled, this, atEdge([this] { onLoginStartToggled(); }));
    connect(cbx_Unload_DLLs, &QCheckBox::toggled, this, atEdge([this] { onUnloadDllsToggled(); }));
}

void SystemEntries::applyUnloadDlls(const SettingsRecord &record)
{
    cbx_Unload_DLLs->setChecked(record.unloadDlls);
}

void SystemEntries::applyAutoStart(const SettingsRecord &record)
{
    chbAuto_Start->setChecked(record.autoStart);
}

void SystemEntries::bringEntriesInLine(const QString &programFolder)
{
    SetLoginStart(chbAuto_Start->isChecked(), programFolder + QStringLiteral("Tolvrun"));
    SetAlwaysUnloadDll(cbx_Unload_DLLs->isChecked());
}

void SystemEntries::onLoginStartToggled()
{
    if (busy.isSet())
        return;
    SetLoginStart(chbAuto_Start->isChecked(), programPath);
    if (!StoreAutoStart(chbAuto_Start->isChecked()))
        dialogs().message(chbAuto_Start->window(), QStringLiteral("Unable to store auto start."));
}

void SystemEntries::onUnloadDllsToggled()
{
    if (busy.isSet())
        return;
    SetAlwaysUnloadDll(cbx_Unload_DLLs->isChecked());
    if (!StoreUnloadDlls(cbx_Unload_DLLs->isChecked()))
        dialogs().message(cbx_Unload_DLLs->window(), QStringLiteral("Unable to store unload unused DLLs."));
}

} // namespace quellix
