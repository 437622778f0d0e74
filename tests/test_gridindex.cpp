// The index of a log file against the reader and the writer: the rows it gives are the
// reader's cells for any file it accepts, what it writes is the writer's file, and a save that
// copies rows without merging writes the very bytes a merging save writes.
#include "log/GridIndex.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include "support/LogFixtures.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

const QByteArray Head = "5,4\r\ncw 0,172\r\ncw 1,90\r\ncw 2,90\r\ncw 3,82\r\ncw 4,80\r\n0,0,Date & Time\r\n";

// Entries 1 to `entries`, two cells each, under a size line of `rows` rows.
QByteArray longLog(int rows, int entries)
{
    QByteArray text = "5," + QByteArray::number(rows) + "\r\n";
    for (int row = 1; row <= entries; ++row) {
        const QByteArray number = QByteArray::number(row);
        text += "0," + number + ",entry " + number + "\r\n1," + number + ",1 MiB\r\n";
    }
    return text;
}

struct ScanCase {
    const char *what;
    QByteArray text;
    bool indexed; // in the writer's form
};

const ScanCase ScanCases[] = {
    {"the one-entry log", OneEntryLogFile, true},
    {"line feeds alone", QByteArray(OneEntryLogFile).replace("\r\n", "\n"), true},
    {"no end to the last line", Head + "0,1,a\r\n1,1,b", true},
    {"a carriage return ends the last line", Head + "0,1,a\r", true},
    {"size line only", "5,4", true},
    {"widths, header cells and skipped lines before the entries",
        "5,4\r\n1,0,Free\r\ncw 1,7\r\nnonsense\r\n,,\r\n0,9,beyond\r\n-1,0,x\r\ncw 1,8\r\n0,1,a\r\n", true},
    {"empty rows between entries", Head + "0,1,a\r\n4,3,b\r\n", true},
    {"an empty text", Head + "0,1,\r\n1,1,b\r\n", true},
    {"encoded line break", Head + "0,1,a\bb\r\n", true},
    {"a tab alone", Head + "0,1,a\tb\r\n", true},
    {"commas in the text", Head + "0,1,Sa., 14.03.\r\n", true},
    {"UTF-8 text", Head + "0,1,M\xc3\xa4rz \xf0\x9f\x98\x80\r\n", true},
    {"a NUL in the text", Head + QByteArray("0,1,a\0b\r\n", 9), true},
    {"more columns than the log's",
        "7,3\r\ncw 0,1\r\ncw 1,1\r\ncw 2,1\r\ncw 3,1\r\ncw 4,1\r\ncw 5,1\r\n6,1,x\r\n0,2,y\r\n5,2,z\r\n", true},
    {"columns cut to the line count", "7,3\r\n6,1,x\r\n0,2,y\r\n5,2,z\r\n", false},
    {"fewer columns than the log's", "2,3\r\n1,1,x\r\n0,2,y\r\n", true},
    {"rows cut to the line count", "5,99\r\n0,1,a\r\n0,2,b\r\n", true},
    {"a long log", longLog(3001, 3000), true},
    {"a long log, rows cut to its line count", longLog(999999, 3000), true},
    {"a long log with fewer rows than entries", longLog(1000, 3000), false},
    {"columns past the count before the entries", "3,3\r\n4,0,x\r\n0,1,a\r\n", true},
    {"rows out of order", Head + "0,2,a\r\n0,1,b\r\n", false},
    {"columns out of order", Head + "1,1,a\r\n0,1,b\r\n", false},
    {"a cell twice, the later wins", Head + "0,1,a\r\n0,1,b\r\n", false},
    {"a row past the count among the entries", "5,3\r\n0,1,a\r\n0,3,b\r\n", false},
    {"a column past the count among the entries", "2,3\r\n0,1,a\r\n2,1,b\r\n", false},
    {"a header cell after the entries", Head + "0,1,a\r\n1,0,late\r\n", false},
    {"a width line after the entries", Head + "0,1,a\r\ncw 0,5\r\n", false},
    {"an empty line after the entries", Head + "0,1,a\r\n\r\n", false},
    {"a leading zero", Head + "0,01,a\r\n", false},
    {"a sign", Head + "+0,1,a\r\n", false},
    {"a carriage return inside a text", Head + "0,1,a\rb\r\n", false},
    {"tab and encoded line feed", Head + "0,1,a\t\bb\r\n", false},
    {"invalid UTF-8", Head + "0,1,caf\xe9\r\n", false},
    {"an encoded surrogate", Head + "0,1,\xed\xa0\x80\r\n", false},
    {"no size line", "0,1,a\r\n", false},
    {"nothing", "", false},
};

GridData headOf(GridData grid)
{
    grid.rows.resize(1);
    return grid;
}

} // namespace

TEST(GridIndex, GivesTheReadersCellsForEveryFileItAccepts)
{
    for (const ScanCase &c : ScanCases) {
        SCOPED_TRACE(c.what);
        GridData read = LogTableModel::defaultGrid();
        readGridFile(c.text, read);
        const auto index = GridIndex::scan(c.text, headOf(LogTableModel::defaultGrid()));
        ASSERT_EQ(index.has_value(), c.indexed);
        if (!index)
            continue;
        EXPECT_EQ(index->head().columnCount, read.columnCount);
        EXPECT_EQ(index->head().widths, read.widths);
        EXPECT_EQ(index->head().rows, headOf(read).rows);
        ASSERT_EQ(index->rowCount(), read.rows.size());
        for (qsizetype row = 1; row < read.rows.size(); ++row) {
            EXPECT_EQ(index->row(row, read.columnCount),
                read.rows[row] + QStringList(read.columnCount - read.rows[row].size()));
            for (int column = 0; column < read.columnCount; ++column)
                EXPECT_EQ(index->hasText(row, column), !read.rows[row].value(column).isEmpty());
        }
    }
}

// A file the scan does not take is indexed as the writer's file of what the reader reads: only
// the rows with text have a place in the index, however many the file claims.
TEST(GridIndex, RewritesEveryFileAsTheWritersFileOfWhatTheReaderReads)
{
    for (const ScanCase &c : ScanCases) {
        SCOPED_TRACE(c.what);
        GridData read = headOf(LogTableModel::defaultGrid());
        readGridFile(c.text, read);
        const GridIndex index = GridIndex::rewrite(c.text, headOf(LogTableModel::defaultGrid()));
        EXPECT_EQ(index.bytes(), writeGridFile(read));
        EXPECT_EQ(index.head().columnCount, read.columnCount);
        EXPECT_EQ(index.head().rows, headOf(read).rows);
        ASSERT_EQ(index.rowCount(), read.rows.size());
        EXPECT_EQ(index.lineCount(), index.bytes().count('\n'));
        for (qsizetype row = 1; row < read.rows.size(); ++row) {
            EXPECT_EQ(index.row(row, read.columnCount),
                read.rows[row] + QStringList(read.columnCount - read.rows[row].size()));
            EXPECT_EQ(index.hasLines(row), !read.rows[row].join(QString()).isEmpty());
        }
    }
    // Two billion rows claimed in a few lines: the rows are cut to the lines, and those without
    // text take no room.
    const GridIndex claimed
        = GridIndex::rewrite("5,2147483647\n\n\n\n\n0,3,x\n\n", headOf(LogTableModel::defaultGrid()));
    EXPECT_EQ(claimed.rowCount(), 7);
    EXPECT_EQ(claimed.nextRowWithLines(1), 3);
    EXPECT_EQ(claimed.nextRowWithLines(4), 7);
}

TEST(GridIndex, TheLogReadsEveryFileAsTheReaderDoes)
{
    for (const ScanCase &c : ScanCases) {
        SCOPED_TRACE(c.what);
        // Over a new log, and over one with an entry, which the file's cells go over.
        for (const bool withEntry : {false, true}) {
            LogTableModel log, expected;
            if (withEntry) {
                log.beginEntry("kept", "1 MiB", "2 MiB");
                expected.beginEntry("kept", "1 MiB", "2 MiB");
            }
            log.read(c.text);
            GridData grid = expected.grid();
            readGridFile(c.text, grid);
            expected.setGrid(grid);
            EXPECT_EQ(log.rowCount(), expected.rowCount());
            EXPECT_EQ(log.grid(), expected.grid());
            for (int row = 0; row < log.rowCount(); ++row)
                EXPECT_EQ(log.index(row, LogTableModel::DateTime).data(),
                    expected.index(row, LogTableModel::DateTime).data());
            EXPECT_EQ(log.unsavedEntryCount(), 0);
        }
    }
}

TEST(GridIndex, WritesWhatTheWriterWrites)
{
    const GridData grids[] = {
        LogTableModel::defaultGrid(),
        GridData{3, {{"a", "", "c"}, {"d"}, {}, {"", "", "f"}}, {10, 20}},
        GridData{2, {{"a\r\nb", "x\ty"}, {"cr\rhere", "\n"}, {"caf\xc3\xa9", QString("nul") + QChar(0)}}, {5, 5}},
        GridData{0, {}, {}},
    };
    for (const GridData &grid : grids) {
        EXPECT_EQ(GridIndex::write(grid).bytes(), writeGridFile(grid));
        // The rows of a file copied behind the grid's under their new numbers.
        for (const ScanCase &c : ScanCases) {
            const auto file = GridIndex::scan(c.text, headOf(LogTableModel::defaultGrid()));
            // From the first row, from the second (a filled free row), and none of them.
            for (const qsizetype from : {qsizetype(1), qsizetype(2), file ? file->rowCount() : 0}) {
                if (!file || from > file->rowCount())
                    continue;
                SCOPED_TRACE(std::string(c.what) + ", from row " + std::to_string(from));
                GridData whole = grid;
                for (qsizetype row = from; row < file->rowCount(); ++row)
                    whole.rows.append(file->row(row, grid.columnCount));
                const GridIndex written = GridIndex::write(grid, &*file, from);
                EXPECT_EQ(written.bytes(), writeGridFile(whole));
                EXPECT_EQ(written.rowCount(), whole.rows.size());
                EXPECT_EQ(written.lineCount(), written.bytes().count('\n'));
            }
        }
    }
}

namespace {

class LogSaveTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        QDir().mkpath(TestEnvironment::instance().programDir());
    }
    const QString copying = TestEnvironment::instance().programDir() + "copying.qzx";
    const QString merging = TestEnvironment::instance().programDir() + "merging.qzx";
};

struct Step {
    QString entry;       // an entry to add; none: a save
    bool copied = false; // the save copies rows without merging
};

} // namespace

// One log saved with its file untouched, which copies its rows, and one whose file gains a
// line the reader skips before each save, which merges: both write the same bytes, the bytes
// the writer gives for what the log shows.
TEST_F(LogSaveTest, CopyingWritesTheBytesOfMerging)
{
    const QByteArray emptyLog = Head.left(Head.indexOf("0,0,")).replace("5,4", "5,2") + "0,0,Date & Time\r\n";
    const QByteArray freeAboveEntry = Head + "0,2,older\r\n1,2,5 MiB\r\n";
    const QByteArray text = Head + "0,1,a\bb\r\n1,1,M\xc3\xa4rz\r\n2,1,\r\n0,2,x\r\n1,2,y\r\n";
    const QString hostile = QStringLiteral("cr\rlf\n and tab\t");
    const struct Case {
        const char *what;
        QByteArray file;
        QList<Step> steps;
    } cases[] = {
        {"one new entry", OneEntryLogFile, {{"n1"}, {{}, true}}},
        {"nothing new", OneEntryLogFile, {{{}, true}}},
        {"the first entry fills the free row", emptyLog, {{"n1"}, {{}, true}, {"n2"}, {{}, true}}},
        {"saved again and again", OneEntryLogFile, {{"n1"}, {{}, true}, {"n2"}, {"n3"}, {{}, true}, {{}, true}}},
        {"the first entry fills a free row above an entry", freeAboveEntry, {{"n1"}, {{}, true}}},
        {"a free row above an entry, nothing new", freeAboveEntry, {{{}, false}, {"n1"}, {{}, true}}},
        {"the first entry fills one of two free rows", Head + "0,3,older\r\n1,3,5 MiB\r\n",
            {{"n1"}, {{}, true}, {"n2"}, {{}, true}}},
        {"the first entry fills one of many free rows",
            "5,20000\r\n" + QByteArray("\r\n").repeated(20000) + "0,19999,oldest\r\n1,19999,5 MiB\r\n",
            {{"n1"}, {{}, true}}},
        {"encoded, non-ASCII and empty texts", text, {{"n1"}, {{}, true}}},
        {"more columns", "7,3\r\ncw 5,1\r\ncw 6,1\r\n0,1,a\r\n1,1,b\r\n6,1,c\r\n0,2,d\r\n1,2,e\r\n",
            {{"n1"}, {{}, true}}},
        {"fewer columns", "3,3\r\n0,1,a\r\n1,1,b\r\n0,2,c\r\n1,2,d\r\n", {{"n1"}, {{}, true}}},
        {"a text the file cannot carry", OneEntryLogFile, {{hostile}, {{}, true}, {"n2"}, {{}, false}, {{}, false}}},
        // Indexed as the writer's file of it, and copied from there.
        {"a file the scan does not take", Head + "1,1,b\r\n0,1,a\r\n", {{"n1"}, {{}, true}, {"n2"}, {{}, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::writeFile(copying, c.file);
        TestEnvironment::writeFile(merging, c.file);
        LogTableModel copied, merged;
        loadLogFile(copying, copied);
        loadLogFile(merging, merged);
        copied.setColumnWidth(2, 120);
        merged.setColumnWidth(2, 120);
        for (const Step &step : c.steps) {
            if (!step.entry.isNull()) {
                for (LogTableModel *log : {&copied, &merged}) {
                    log->beginEntry(step.entry, "1 MiB", "2 MiB");
                    log->completeEntry(step.entry);
                }
                continue;
            }
            EXPECT_EQ(copied.writeOver(TestEnvironment::readFile(copying)).has_value(), step.copied);
            TestEnvironment::writeFile(merging, TestEnvironment::readFile(merging) + "skipped\r\n");
            const GridData before = copied.grid();
            ASSERT_TRUE(saveLogFile(copying, copied));
            ASSERT_TRUE(saveLogFile(merging, merged));
            EXPECT_EQ(TestEnvironment::readFile(copying), TestEnvironment::readFile(merging));
            EXPECT_EQ(TestEnvironment::readFile(copying), writeGridFile(copied.grid()));
            EXPECT_EQ(copied.grid(), merged.grid());
            if (step.copied) {
                EXPECT_EQ(copied.grid(), before);
            }
            EXPECT_EQ(copied.unsavedEntryCount(), 0);
        }
    }
}
