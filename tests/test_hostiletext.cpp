// Process names and log cells with commas, quotes, line breaks, tabs and bytes that are not
// UTF-8: the tables show them, the log file keeps them, and the CSV export reads back with
// Python's csv module to the very cells.
#include "log/CsvWriter.h"
#include "log/GridFile.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "processes/ProcessTableModel.h"

#include "support/LogFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quellix;

namespace {

// Names as the process source hands them on: the kernel's bytes read as UTF-8.
const QList<QByteArray> HostileBytes{
    "a,b",
    "say \"hi\"",
    "\"",
    "\"\"",
    "quote\",comma",
    "cr\rhere",
    "lf\nhere",
    "cr lf\r\nhere",
    "comma, cr lf\r\nhere",
    "\r\n",
    "tab\there",
    "\ttab first",
    "  blanks  ",
    "caf\xe9\xff\x80",
    "\xc3\x84pfel",
    "=1+2",
    "back\\slash",
};

// Writes the bytes to a scratch file, lets Python's csv module parse it and takes the cells back
// as JSON. JSON escapes quotes and line breaks, so a cell such as "cr lf\r\nhere" reaches the test
// whole, where splitting plain output by lines would break it.
QList<QStringList> readWithPython(const QByteArray &csv)
{
    const QString path = TestEnvironment::instance().root() + "/export.csv";
    TestEnvironment::writeFile(path, csv);
    QProcess python;
    // The empty newline argument turns off Python's newline translation; without it a CR or CR LF
    // inside a quoted cell would arrive as LF and the comparison would fail.
    python.start("python3",
        {"-c",
            "import csv, json, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
            "    json.dump(list(csv.reader(f)), sys.stdout)\n",
            path});
    // These checks don't end the function, which has to return a value. Output that is not a JSON
    // array gives no rows, so a caller that expects some fails too.
    EXPECT_TRUE(python.waitForFinished(60000)) << "python3 did not run: " << python.errorString().toStdString();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

} // namespace

TEST(HostileText, ProcessNamesShowAndExportAsTheyAre)
{
    QList<ProcessRecord> processes;
    for (const QByteArray &bytes : HostileBytes)
        processes.append({bytes, 4096, 8192, 0});
    ProcessTableModel model;
    model.setRows(processes);
    ASSERT_EQ(model.rowCount(), HostileBytes.size());

    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, ProcessTableModel::Name).data().toString());
    QStringList expected;
    for (const QByteArray &bytes : HostileBytes)
        expected.append(lowerAsciiLetters(QString::fromUtf8(bytes)));
    // Comparing UTF-8 bytes sets the order by code point: the name starting with a tab (0x09)
    // comes before "\r\n" (0x0D), and that before the leading blanks (0x20).
    std::sort(
        expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("caf\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")))
        << "bytes that are not UTF-8 show as replacement characters";

    const QList<QStringList> rows = model.exportRows();
    EXPECT_EQ(readWithPython(writeCsv(rows, ProcessTableModel::ColumnCount)), rows);
}

class HostileLog : public QuellixTest { };

TEST_F(HostileLog, CellsSurviveTheFileAndTheExport)
{
    // A tab or an LF alone comes back whole, but the cell that holds both, "tab\tand lf\n", is
    // expected to end at its tab.
    struct Case {
        QString cell;
        QString afterFile; // a cell keeps its text up to a CR, the file's rule
    } const cases[] = {
        {"a,b", "a,b"},
        {"say \"hi\", friend", "say \"hi\", friend"},
        {"lf\nhere", "lf\nhere"},
        {"cr\rhere", "cr"},
        {"cr lf\r\nhere", "cr lf"},
        {"tab\there", "tab\there"},
        {"tab\tand lf\n", "tab"},
        {QString::fromUtf8("caf\xe9\xff"), QString::fromUtf8("caf\xef\xbf\xbd\xef\xbf\xbd")},
        {"  ", "  "},
        {"0,1,looks like a cell line", "0,1,looks like a cell line"},
    };
    const QString path = TestEnvironment::instance().programDir() + "tolvane.qzx";
    LogTableModel log;
    for (const Case &c : cases) {
        // The hostile text goes into three columns of one entry, with plain figures beside it, so
        // a cell that spills into its neighbour shows up in the checks below.
        log.beginEntry(c.cell, "1 MiB", c.cell);
        log.setEntryTarget(c.cell);
        log.completeEntry("2 MiB");
    }
    ASSERT_TRUE(saveLogFile(path, log));

    LogTableModel reread;
    loadLogFile(path, reread);
    // Must stop the test on a mismatch: the loop uses the row number to index the cases, and a
    // surplus row would reach outside the array.
    ASSERT_EQ(reread.rowCount(), int(std::size(cases)));
    for (int i = 0; i < reread.rowCount(); ++i) {
        // With ten cases, row 0 is checked against cases[9] and row 9 against cases[0].
        const Case &c = cases[std::size(cases) - 1 - i]; // newest first
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(reread.index(i, LogTableModel::DateTime).data().toString(), c.afterFile);
        EXPECT_EQ(reread.index(i, LogTableModel::UsedRam).data().toString(), c.afterFile);
        EXPECT_EQ(reread.index(i, LogTableModel::TargetRam).data().toString(), c.afterFile);
        EXPECT_EQ(reread.index(i, LogTableModel::FreeRam).data().toString(), "1 MiB");
    }
    // What was read back goes through the file unchanged.
    GridData again = LogTableModel::defaultGrid();
    // The first trip has already shortened what the file can't keep, "cr\rhere" to "cr" for one,
    // so a second trip must change nothing.
    readGridFile(writeGridFile(reread.grid()), again);
    EXPECT_EQ(again, reread.grid());

    // The first model still holds the uncut cells, so the export has to carry even the text after
    // a CR that the log file drops.
    for (const LogTableModel *model : {&log, &reread}) {
        const GridData &grid = model->grid();
        EXPECT_EQ(readWithPython(writeCsv(grid.rows, grid.columnCount)), grid.rows);
    }
}
