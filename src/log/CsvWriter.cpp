#include "log/CsvWriter.h"

namespace quellix {

namespace {

const QString Quote = QStringLiteral("\"");

// A field is quoted when its text holds a comma, a double quote or a line break, so that
// every reader takes it back whole; inner quotes are doubled, line breaks kept as they are.
void appendCsvField(QByteArray &out, QString text)
{
    if (text.isEmpty()) {
        out += "\"\"";
        return;
    }
    const bool needsQuotes
        = text.contains(u',') || text.contains(Quote) || text.contains(u'\r') || text.contains(u'\n');
    if (!needsQuotes) {
        out += text.toUtf8();
        return;
    }
    text.replace(Quote, Quote + Quote);
    out += (Quote + text + Quote).toUtf8();
}

} // namespace

void appendCsvLine(QByteArray &out, const QStringList &row, int columnCount)
{
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            out += ',';
        appendCsvField(out, row.value(c));
    }
    out += "\r\n";
}

QByteArray writeCsv(const QList<QStringList> &rows, int columnCount)
{
    QByteArray out;
    for (const QStringList &row : rows)
        appendCsvLine(out, row, columnCount);
    return out;
}

} // namespace quellix
