#include "log/CsvWriter.h"

namespace quellix {

namespace {

const QString Quote = QStringLiteral("\"");

QString csvField(QString text)
{
    text.replace(Quote, Quote + Quote);
    const bool hasComma = text.contains(u',');
    if (!hasComma && text.contains(Quote))
        text = Quote + text + Quote;
    if (text.isEmpty())
        text = Quote + Quote;
    if (hasComma) {
        // Inside a quoted field a CR LF pair is kept as the single byte 11.
        text.replace(QStringLiteral("\r\n"), QString(QChar(11)));
        text = Quote + text + Quote;
    }
    return text;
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
