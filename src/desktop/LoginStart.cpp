/*
 * Writes, checks and removes a desktop entry in the user's autostart folder. Writing escapes the
 * program's path into the Exec line and replaces the file whole; checking reads the file back and
 * looks for the keys that turn an entry off. The functions find the file by folder and name alone,
 * so callers must pass the same name to each.
 */
#include "desktop/LoginStart.h"

#include "storage/OwnFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quellix {

QString desktopExecArgument(const QString &path)
{
    // freedesktop.org Desktop Entry format, "The Exec key": quoting of arguments, then the general
    // escape rules of string values.
    QString quoted;
    // First pass, for the quoted argument: a$b becomes a\$b, and 5% becomes 5%%. The enclosing
    // quotes are added after the loop, so they stay unescaped.
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted = '"' + quoted + '"';
    QString value;
    // Second pass, for the string value: the backslashes just added are doubled too, so a\$b ends
    // as a\\$b, and one backslash in the path ends as four.
    for (const QChar c : quoted) {
        if (c == '\\')
            value += QStringLiteral("\\\\");
        else if (c == '\n')
            value += QStringLiteral("\\n");
        else if (c == '\r')
            value += QStringLiteral("\\r");
        else if (c == '\t')
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

QByteArray autostartEntryText(const QString &path)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quellix Pro\n"
                          "Comment=Memory optimiser in the tray\n"
                          "Exec=%1\n"
                          "Icon=com.corvalen.QuellixPro\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopExecArgument(path))
        .toUtf8();
}

bool isTurnedOffEntry(QByteArrayView entryText)
{
    // Keys count only inside the [Desktop Entry] group; each further group header switches this
    // off again.
    bool inEntry = false;
    bool off = false;
    for (const QByteArrayView line : QByteArray::fromRawData(entryText.data(), entryText.size()).split('\n')) {
        const QByteArrayView text = line.trimmed();
        if (text.startsWith('[')) {
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = text.indexOf('=');
        if (!inEntry || text.startsWith('#') || equals < 0)
            continue;
        const QByteArrayView key = text.first(equals).trimmed();
        const QByteArrayView value = text.sliced(equals + 1).trimmed();
        // Values are compared exactly, so True does not count. Once set, `off` stays set, even if
        // a later line repeats the key with another value.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            off = true;
    }
    return off;
}

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
}

bool writeAutostartEntry(const QString &fileName, const QString &path)
{
    // Succeeds also when the folder is already there.
    if (!QDir().mkpath(autostartFolder()))
        return false;
    QString error;
    return replaceFile(autostartFolder() + fileName, autostartEntryText(path), error);
}

bool isAutostartEntryTurnedOff(const QString &fileName)
{
    const FileRead entry = readFileWhole(autostartFolder() + fileName);
    // An entry that is missing or cannot be read counts as not turned off.
    return entry.outcome == FileRead::Read && isTurnedOffEntry(entry.bytes);
}

bool removeAutostartEntry(const QString &fileName)
{
    QFile file(autostartFolder() + fileName);
    // False only when the file exists and cannot be removed.
    return !file.exists() || file.remove();
}

} // namespace quellix
