#pragma once

#include <QString>

namespace quellix {

// The entries outside the user's settings: the login start (the user's autostart entry), the
// DLL-unloading value and the install record (machine hive). Without write access they stay as
// they were and nobody is told.

// On: the autostart entry "Quellix Pro.desktop" names `path` (an older "Quellix.desktop" goes);
// off: the entry goes. False when switching on fails.
bool setLoginStart(bool on, const QString &path);
// The login-start entry is there, turned off by the desktop's list of startup programs.
bool loginStartTurnedOffByDesktop();
// "AlwaysUnloadDLL" in the machine hive's Explorer key; it has no effect on Linux.
bool setAlwaysUnloadDll(bool on);
// Creates the user's settings with their defaults if the key is missing, then brings "Install
// Location" and "Current Version" of the machine hive up to date; true when a value had to be
// created. Errors of the user's settings reach the caller.
bool updateInstallRecord(const QString &programFolder);
// Writes whichever of the two install values is missing; every error is swallowed.
bool writeInstallRecord(const QString &programFolder);

} // namespace quellix
