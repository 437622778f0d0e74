#pragma once

#include "storage/RegistryHive.h"

#include <QString>

#include <optional>

namespace quellix {

// The two hives, each one ".reg" text file.
enum class RootKey { CurrentUser, LocalMachine };

// $XDG_CONFIG_HOME/quellix-pro/user.reg (XDG_CONFIG_HOME defaults to ~/.config), and
// $QUELLIX_MACHINE_HIVE or the program's own (machineHivePath).
QString hivePath(RootKey root);

// One key of a hive. The object holds no data: every call reads the hive file anew, and every
// write is a locked, atomic rewrite of it, so other copies of the program lose nothing.
// Key paths are given without the root ("software\\Corvalen\\Quellix Pro"); a leading backslash
// means nothing. Key and value names match without regard to ASCII case.
class RegistryKey {
public:
    // Nothing when the key is absent and create is false; with create, makes the key and its
    // missing parents. Throws RegistryError when the hive cannot be read or written.
    static std::optional<RegistryKey> open(RootKey root, const QString &path, bool create);
    static bool exists(RootKey root, const QString &path);

    // False also when the key is gone.
    bool valueExists(const QString &name) const;
    // Throw RegistryError for a missing value, a value of another type or a key that is gone.
    quint32 readDword(const QString &name) const;
    QString readString(const QString &name) const;
    // Replace a value of any type, keeping the spelling of an existing name. Throw RegistryError
    // when the hive cannot be written, the key is gone or the text holds a line break.
    void writeDword(const QString &name, quint32 value);
    void writeString(const QString &name, const QString &value);
    // A missing value is no error; a key that is gone is.
    void deleteValue(const QString &name);

private:
    RegistryKey(RootKey rootKey, const QString &keyPath);

    RootKey root;
    QString fullPath; // with the root's name, as the hive file writes it
};

// One key's values as the hive file held them at one moment: a single read of the file serves
// every value looked up, so values read together also belong together.
class RegistryKeySnapshot {
public:
    // Nothing when the key is absent. Throws RegistryError when the hive cannot be read.
    static std::optional<RegistryKeySnapshot> take(RootKey root, const QString &path);

    bool valueExists(const QString &name) const;
    // Throws RegistryError for a missing value or a value of another type.
    quint32 readDword(const QString &name) const;

private:
    RegistryKeySnapshot(RegistryHive loaded, const QString &keyPath);

    RegistryHive hive;
    QString fullPath;
};

} // namespace quellix
