/*
 * Maintains entries that lie outside the user's settings: the desktop's login-start file and two
 * places in the machine hive. updateInstallRecord opens the install key without creating it and
 * rewrites values that differ; a missing key or value goes to writeInstallRecord, which creates
 * the key and fills only the gaps. Registry errors on the machine hive end here as false or as
 * nothing at all, whereas errors from the user's settings key pass through updateInstallRecord to
 * its caller.
 */
#include "settings/OutsideEntries.h"

#include "desktop/LoginStart.h"
#include "settings/Settings.h"
#include "storage/Registry.h"

namespace quellix {
namespace {

const QString loginEntry = QStringLiteral("Quellix Pro.desktop");
const QString olderLoginEntry = QStringLiteral("Quellix.desktop");
const QString installKey = QStringLiteral("software\\Corvalen\\Quellix Pro");
const QString installLocation = QStringLiteral("Install Location");
const QString currentVersion = QStringLiteral("Current Version");

QString versionText()
{
    return QStringLiteral(QUELLIX_FILE_VERSION);
}

} // namespace

bool setLoginStart(bool on, const QString &path)
{
    if (!on)
        return removeAutostartEntry(loginEntry);
    if (!writeAutostartEntry(loginEntry, path))
        return false;
    // The older entry goes only after the new one is written, so a failed write leaves an existing
    // login start in place. The result of this removal does not affect the return value.
    removeAutostartEntry(olderLoginEntry);
    return true;
}

bool loginStartTurnedOffByDesktop()
{
    return isAutostartEntryTurnedOff(loginEntry);
}

bool setAlwaysUnloadDll(bool on)
{
    try {
        std::optional<RegistryKey> key = RegistryKey::open(
            RootKey::LocalMachine, QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer"), true);
        if (!key)
            return false;
        key->writeDword(QStringLiteral("AlwaysUnloadDLL"), on ? 1 : 0);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool updateInstallRecord(const QString &programFolder)
{
    bool created = false;
    if (!settingsKeyExists()) {
        writeDefaultSettings();
        created = true;
    }
    std::optional<RegistryKey> key;
    try {
        key = RegistryKey::open(RootKey::LocalMachine, installKey, false);
    } catch (const RegistryError &) {
        // An unreadable machine hive counts as a missing key.
    }
    const auto update = [&](const QString &name, const QString &value) {
        if (key && key->valueExists(name)) {
            // The machine hive is usually the administrator's: a user who may not write it
            // keeps the record as it was, unannounced, and the start goes on.
            try {
                if (key->readString(name) != value)
                    key->writeString(name, value);
            } catch (const RegistryError &) {
            }
        } else {
            // One call fills both gaps. With the key absent, `key` stays empty, so the second
            // update comes here too and finds whatever the first call managed to write.
            writeInstallRecord(programFolder);
            created = true;
        }
    };
    update(installLocation, programFolder);
    update(currentVersion, versionText());
    return created;
}

bool writeInstallRecord(const QString &programFolder)
{
    try {
        std::optional<RegistryKey> key = RegistryKey::open(RootKey::LocalMachine, installKey, true);
        if (!key->valueExists(installLocation))
            key->writeString(installLocation, programFolder);
        if (!key->valueExists(currentVersion))
            key->writeString(currentVersion, versionText());
    } catch (const std::exception &) {
    }
    return true;
}

} // namespace quellix
