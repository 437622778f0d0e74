#include "log/CsvWriter.h"

namespace quellix {

namespace {

const QString Quote = QStringLiteral("\"");

// A field is quoted when its text holds a comma, a double quote or a line break, so that
// every reader takes it back whole; inner quotes are doubled, line breaks kept as they are.
QString csvField(QString text)
{
    if (text.isEmpty())
        return Quote + Quote;
    const bool needsQuotes = text.contains(u',') || text.contains(Quote) || text.contains(u'\r')
                             || text.contains(u'\n');
    if (!needsQuotes)
        return text;
    text.replace(Quote, Quote + Quote);
    return Quote + text + Quote;
}

} // namespace

QByteArray writeCsv(const QList<QStringList> &rows, int columnCount)
{
    QByteArray out;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (int c = 0; c < columnCount; ++c)
            fields.append(csvField(row.value(c)));
        out += fields.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

} // namespace quellix
