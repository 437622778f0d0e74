#include "app/SystemEntries.h"

#include "settings/Preferences.h"
#include "settings/SystemEntries.h"

namespace quellix {

SystemEntries::SystemEntries(Preferences &preferences, const QString &programPath)
    : preferences(preferences)
    , programPath(programPath)
{
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::AutoStart)
            SetLoginStart(this->preferences.autoStart(), this->programPath);
        else if (which == Preference::UnloadDlls)
            SetAlwaysUnloadDll(this->preferences.unloadDlls());
    });
}

void SystemEntries::bringEntriesInLine(const QString &programFolder)
{
    SetLoginStart(preferences.autoStart(), programFolder + QStringLiteral("Tolvrun"));
    SetAlwaysUnloadDll(preferences.unloadDlls());
}

} // namespace quellix
