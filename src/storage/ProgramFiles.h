#pragma once

#include <QString>

namespace quellix {

// The program folder of a program file: its folder, symbolic links resolved, ending in "/".
QString programFolderOf(const QString &programPath);

// Where the cleaning log lives. Beside the program when it runs from its build tree or from a
// folder of the user's own; an installation (its folder holds "tolvane.installed"), a folder
// the user cannot write or one that others may write into keeps it in
// $XDG_STATE_HOME/quellix-pro/ (~/.local/state/...).
// Only works the path out: a command that only reads makes nothing.
QString cleaningLogPath(const QString &programFolder);
// The same for a program that will write the log: the state folder is made, under the rule for
// links; a folder that cannot be had fails the save, which says why.
QString preparedCleaningLogPath(const QString &programFolder);

// Where the machine hive lives: /var/lib/quellix-pro/machine.reg for an installation, state the
// program writes (a program never writes its package's conffiles in /etc); any other copy (a
// build tree, even run as root) keeps it beside its cleaning log.
QString machineHivePath(const QString &programFolder);
// The installation's machine hive.
extern const char InstalledMachineHive[];

} // namespace quellix
