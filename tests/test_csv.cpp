/*
 * Checks the exact bytes writeCsv makes from rows of text and a column count, CRLF line ends
 * included. Each test passes its rows straight in and compares the whole result, so no state
 * carries over between them.
 */
#include "log/CsvWriter.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(Csv, EmptyLogExportsTwoLines)
{
    const QList<QStringList> rows{{"Date & Time", "Free RAM", "Used RAM", "Target RAM", "RAM Cleared"}, QStringList(5)};
    EXPECT_EQ(writeCsv(rows, 5),
        QByteArray("Date & Time,Free RAM,Used RAM,Target RAM,RAM Cleared\r\n"
                   "\"\",\"\",\"\",\"\",\"\"\r\n"));
}

TEST(Csv, FieldsAreQuotedOnlyForACommaAQuoteOrALineBreak)
{
    struct Case {
        QString cell;
        QByteArray field;
    };
    const Case cases[] = {
        {"612 MiB", "612 MiB"},
        {"", "\"\""},
        {"Sa., 14.03.2009", "\"Sa., 14.03.2009\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {"\"", "\"\"\"\""},
        {"one,two\r\nthree", "\"one,two\r\nthree\""},
        {"one,two\nthree", "\"one,two\nthree\""},
        {"one\r\ntwo", "\"one\r\ntwo\""},
        {"lone\rreturn", "\"lone\rreturn\""},
        {"tab\tstays", "tab\tstays"},
        {QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), "gr\xc3\xbc\xc3\x9f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        // The second cell shows that the separating comma stays outside the quotes and that
        // quoting one field leaves its neighbour bare.
        EXPECT_EQ(writeCsv({{c.cell, "x"}}, 2), c.field + ",x\r\n");
    }
}

TEST(Csv, EveryLineHasExactlyTheColumnCount)
{
    // The short row is filled up with empty quoted fields, the long one loses its fourth cell, and
    // the empty row still becomes a full line.
    const QList<QStringList> rows{{"a"}, {"b", "c", "d", "ignored"}, {}};
    EXPECT_EQ(writeCsv(rows, 3), QByteArray("a,\"\",\"\"\r\nb,c,d\r\n\"\",\"\",\"\"\r\n"));
    EXPECT_EQ(writeCsv({}, 3), QByteArray());
}
