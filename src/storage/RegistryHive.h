#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

namespace quellix {

// A hive that cannot be read or written, or a value that is missing or of another type.
class RegistryError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// The contents of one hive file in the ".reg" text format. Reading is lenient: whatever can be
// understood is kept and anything dropped marks the hive as not clean, so that the file is kept
// aside before it is written over. Writing always gives the canonical text, with the comment
// lines (";" first) where they stood among the keys and values.
class RegistryHive {
public:
    // A Comment is a line of its own, not a value: no name finds it.
    enum class ValueType { Dword, String, Other, Comment };

    struct Value {
        QString name; // empty for the default value, written "@"
        ValueType type = ValueType::Other;
        quint32 dword = 0; // ValueType::Dword
        QString text;      // String: the text itself; Other: all after "=", as written;
                           // Comment: the whole line
    };

    struct Key {
        QString path; // full path with its root, e.g. "HKEY_CURRENT_USER\software"
        QList<Value> values;

        const Value *findValue(QStringView name) const;
        // Replaces a value of the same name (whatever its type), keeping that name's spelling.
        void setValue(const Value &value);
        // False when there was no such value.
        bool removeValue(QStringView name);
    };

    static RegistryHive parse(const QByteArray &content);
    // The hive of a file that could not be read at all: empty and not clean.
    static RegistryHive unreadable();
    QByteArray serialize() const;

    // False when the text had something that could not be read: a wrong first line, a line that
    // is neither a key nor a value, a value outside any key, a repeated value, bytes that are not UTF-8.
    bool isClean() const { return clean; }

    const QList<Key> &keys() const { return keyList; }
    // Comment lines before the first key.
    const QStringList &leadingComments() const { return leading; }
    const Key *findKey(QStringView path) const;
    // True when the key has a section of its own or lies above a key that has one.
    bool keyExists(QStringView path) const;
    // The key's section, made (with sections for missing parents below the root) when absent.
    // Parts of the path that already exist keep their spelling.
    Key &ensureKey(QStringView path);

    // Registry names match without regard to ASCII case.
    static bool sameName(QStringView a, QStringView b);

private:
    void addParsedValue(Key &key, const Value &value);
    qsizetype indexOfKey(QStringView path) const;
    // The path as spelled by an existing key at or below it, else as given.
    QString existingSpelling(QStringView path) const;

    QList<Key> keyList;
    QStringList leading;
    bool clean = true;
};

} // namespace quellix
