#include "storage/RegistryHive.h"

#include <QStringDecoder>

#include <algorithm>

namespace quellix {

namespace {

const QString Header = QStringLiteral("Windows Registry Editor Version 5.00");

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// True when keyPath is path itself or a key below it.
bool isAtOrBelow(QStringView keyPath, QStringView path)
{
    return RegistryHive::sameName(keyPath.left(path.size()), path)
        && (keyPath.size() == path.size() || keyPath[path.size()] == u'\\');
}

// Reads a quoted name or text whose opening quote is at pos; pos ends after the closing quote.
// Only \\ and \" are escapes; anything else after a backslash is not ours to guess.
bool readQuoted(QStringView line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\') {
            if (pos + 1 >= line.size() || (line[pos + 1] != u'\\' && line[pos + 1] != u'"'))
                return false;
            ++pos;
        }
        out += line[pos];
    }
    return false;
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

RegistryHive::Value parseData(QStringView data)
{
    RegistryHive::Value value;
    static const QString DwordPrefix = QStringLiteral("dword:");
    const QStringView digits = data.mid(DwordPrefix.size());
    if (data.startsWith(DwordPrefix) && digits.size() == 8 && std::all_of(digits.begin(), digits.end(), isHexDigit)) {
        value.type = RegistryHive::ValueType::Dword;
        value.dword = digits.toUInt(nullptr, 16);
        return value;
    }
    qsizetype pos = 0;
    QString text;
    if (readQuoted(data, pos, text) && pos == data.size()) {
        value.type = RegistryHive::ValueType::String;
        value.text = text;
        return value;
    }
    value.type = RegistryHive::ValueType::Other;
    value.text = data.toString();
    return value;
}

bool parseValueLine(QStringView line, RegistryHive::Value &value)
{
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(u"@=")) {
        pos = 1;
    } else if (!readQuoted(line, pos, name) || pos >= line.size() || line[pos] != u'=') {
        return false;
    }
    value = parseData(line.mid(pos + 1));
    value.name = name;
    return true;
}

QString serializeData(const RegistryHive::Value &value)
{
    switch (value.type) {
    case RegistryHive::ValueType::Dword:
        return QStringLiteral("dword:%1").arg(value.dword, 8, 16, QLatin1Char('0'));
    case RegistryHive::ValueType::String:
        return quoted(value.text);
    case RegistryHive::ValueType::Other:
    case RegistryHive::ValueType::Comment:
        break;
    }
    return value.text;
}

// Every CR at the end goes: one left over would be dropped as the line end when the value
// is read back, so the value would not read back as written.
QStringView withoutCr(QStringView line)
{
    while (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

// Blanks at the end of a line (a CR among them) are invisible in an editor, so they carry nothing.
QStringView withoutTrailingBlanks(QStringView line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

bool RegistryHive::sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

const RegistryHive::Value *RegistryHive::Key::findValue(QStringView name) const
{
    for (const Value &value : values) {
        if (value.type != ValueType::Comment && sameName(value.name, name))
            return &value;
    }
    return nullptr;
}

void RegistryHive::Key::setValue(const Value &value)
{
    for (Value &existing : values) {
        if (existing.type != ValueType::Comment && sameName(existing.name, value.name)) {
            const QString spelling = existing.name;
            existing = value;
            existing.name = spelling;
            return;
        }
    }
    values.append(value);
}

bool RegistryHive::Key::removeValue(QStringView name)
{
    return values.removeIf([name](const Value &value) {
        return value.type != ValueType::Comment && sameName(value.name, name);
    }) > 0;
}

RegistryHive RegistryHive::parse(const QByteArray &content)
{
    RegistryHive hive;
    if (content.isEmpty())
        return hive;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(content);
    if (decoder.hasError())
        hive.clean = false;

    const QList<QStringView> lines = QStringView(text).split(u'\n');
    qsizetype current = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = withoutCr(lines[i]);
        if (i == 0) {
            if (line == Header)
                continue;
            hive.clean = false;
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u';')) {
            if (current < 0)
                hive.leading.append(trimmed.toString());
            else
                hive.keyList[current].values.append(Value{{}, ValueType::Comment, 0, trimmed.toString()});
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            current = -1;
            if (trimmed.size() > 2 && trimmed.endsWith(u']')) {
                const QStringView path = trimmed.mid(1, trimmed.size() - 2);
                current = hive.indexOfKey(path);
                if (current < 0) {
                    hive.keyList.append(Key{path.toString(), {}});
                    current = hive.keyList.size() - 1;
                }
            } else {
                hive.clean = false;
            }
            continue;
        }
        // A hand-edited line may be indented or carry blanks after its data.
        Value value;
        if (!parseValueLine(trimmed, value) || current < 0) {
            hive.clean = false;
            continue;
        }
        // Binary values may go on over several lines, each but the last ending in a backslash
        // and each but the first indented. An unindented or blank line (the next value, the end
        // of the key) is not part of the value even after a backslash, so that such a value
        // reads back as written.
        if (value.type == ValueType::Other && value.text.startsWith(QLatin1String("hex"))) {
            while (value.text.endsWith(u'\\') && i + 1 < lines.size()
                && (lines[i + 1].startsWith(u' ') || lines[i + 1].startsWith(u'\t'))
                && !withoutTrailingBlanks(lines[i + 1]).isEmpty())
                value.text += u'\n' + withoutTrailingBlanks(lines[++i]).toString();
        }
        hive.addParsedValue(hive.keyList[current], value);
    }
    return hive;
}

RegistryHive RegistryHive::unreadable()
{
    RegistryHive hive;
    hive.clean = false;
    return hive;
}

void RegistryHive::addParsedValue(Key &key, const Value &value)
{
    if (key.findValue(value.name))
        clean = false; // the later line wins, as when the file is imported
    key.setValue(value);
}

QByteArray RegistryHive::serialize() const
{
    QString out = Header + QStringLiteral("\n\n");
    for (const QString &comment : leading)
        out += comment + u'\n';
    if (!leading.isEmpty())
        out += u'\n';
    for (const Key &key : keyList) {
        out += u'[' + key.path + QStringLiteral("]\n");
        for (const Value &value : key.values) {
            if (value.type == ValueType::Comment) {
                out += value.text + u'\n';
                continue;
            }
            out += value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name);
            out += u'=' + serializeData(value) + u'\n';
        }
        out += u'\n';
    }
    return out.toUtf8();
}

qsizetype RegistryHive::indexOfKey(QStringView path) const
{
    for (qsizetype i = 0; i < keyList.size(); ++i) {
        if (sameName(keyList[i].path, path))
            return i;
    }
    return -1;
}

const RegistryHive::Key *RegistryHive::findKey(QStringView path) const
{
    const qsizetype index = indexOfKey(path);
    return index < 0 ? nullptr : &keyList[index];
}

QString RegistryHive::existingSpelling(QStringView path) const
{
    for (const Key &key : keyList) {
        if (isAtOrBelow(key.path, path))
            return key.path.left(path.size());
    }
    return path.toString();
}

bool RegistryHive::keyExists(QStringView path) const
{
    return std::any_of(keyList.begin(), keyList.end(), [path](const Key &key) { return isAtOrBelow(key.path, path); });
}

RegistryHive::Key &RegistryHive::ensureKey(QStringView path)
{
    if (const qsizetype existing = indexOfKey(path); existing >= 0)
        return keyList[existing];
    const QList<QStringView> segments = path.split(u'\\');
    QString spelled = existingSpelling(segments.first());
    if (segments.size() == 1) {
        keyList.append(Key{spelled, {}});
        return keyList.last();
    }
    for (qsizetype i = 1; i < segments.size(); ++i) {
        spelled = existingSpelling(spelled + u'\\' + segments[i].toString());
        if (indexOfKey(spelled) < 0)
            keyList.append(Key{spelled, {}});
    }
    return keyList[indexOfKey(spelled)];
}

} // namespace quellix
