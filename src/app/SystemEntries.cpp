#include "app/SystemEntries.h"

#include "settings/OutsideEntries.h"
#include "settings/Preferences.h"

namespace quellix {

SystemEntries::SystemEntries(Preferences &settings, const QString &program)
    : preferences(settings)
    , programPath(program)
{
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::AutoStart)
            setLoginStart(this->preferences.autoStart(), this->programPath);
        else if (which == Preference::UnloadDlls)
            setAlwaysUnloadDll(this->preferences.unloadDlls());
    });
}

void SystemEntries::bringEntriesInLine(const QString &programFolder)
{
    // Turned off in the desktop's own list of startup programs: the user's choice, which the box
    // shows from now on, and the entry goes as unticking the box takes it away.
    if (preferences.autoStart() && loginStartTurnedOffByDesktop())
        preferences.setAutoStart(false);
    setLoginStart(preferences.autoStart(), programFolder + QStringLiteral("Tolvrun"));
    setAlwaysUnloadDll(preferences.unloadDlls());
}

} // namespace quellix
