/*
 * Exercises the cleaning log from the bottom up: first the table model alone, then the text made
 * of a date, then loading from and saving to a real file in the test's program folder. Entries are
 * built through the model, handed to loadLogFile and saveLogFile, and judged by the dates left in
 * the table or by the bytes on disk. Several models sharing one path play separate copies of the
 * program, so the later tests pin down how a save merges its own entries with those on disk. In
 * the grid, row 0 is the header and the newest entry is row 1, while the model's own rows start
 * below the header.
 */
#include "log/CsvWriter.h"
#include "log/GridFile.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "support/TestEnvironment.h"
#include "system/LocalTime.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>

#include <QAbstractItemModelTester>

#include "support/LogFixtures.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

// The first line gives columns and rows, with the header counted as a row, so an empty log is 5,2.
// Then come one cw line per column width and the cells as column,row,text. Empty cells are not
// written, which is why row 1 has no lines here.
const QByteArray EmptyLogFile
    = "5,2\r\n"
      "cw 0,172\r\ncw 1,90\r\ncw 2,90\r\ncw 3,82\r\ncw 4,80\r\n"
      "0,0,Date & Time\r\n1,0,Free RAM\r\n2,0,Used RAM\r\n3,0,Target RAM\r\n4,0,RAM Cleared\r\n";

// Adds one finished entry in the order the model needs: beginEntry makes the row, and the other
// two calls fill in its remaining cells. The used figure is fixed, so two calls with equal
// arguments give two equal rows, which the duplicate test relies on.
void run(LogTableModel &log, const QString &date, const QString &free, const QString &target, const QString &cleared)
{
    // This call fills only the first three cells. Until the next two calls, the target and cleared
    // cells keep whatever the row held before.
    log.beginEntry(date, free, QStringLiteral("1436 MiB"));
    log.setEntryTarget(target);
    log.completeEntry(cleared);
}

// The date column of every data row, top to bottom.
QStringList dates(const LogTableModel &log)
{
    // The result is newest first, because entries are added on top. Model row 0 is grid row 1, so
    // the header is not part of it.
    QStringList result;
    for (int row = 0; row < log.rowCount(); ++row)
        result.append(log.index(row, LogTableModel::DateTime).data().toString());
    return result;
}

class LogFileTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // The folder has to exist before a save, since saving into a missing one fails.
        QDir().mkpath(TestEnvironment::instance().programDir());
    }
    // The file name is appended without a separator, so programDir() has to end with one.
    const QString path = TestEnvironment::instance().programDir() + "tolvane.qzx";
};

} // namespace

TEST(LogTableModel, StartsWithHeaderOneEmptyRowAndInitialWidths)
{
    LogTableModel log;
    EXPECT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.columnCount(), 5);
    const QStringList headers{"Date & Time", "Free RAM", "Used RAM", "Target RAM", "RAM Cleared"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(log.headerData(c, Qt::Horizontal).toString(), headers[c]);
        // Only the date column is left-aligned. Header and cells must agree, so the same value is
        // checked against both.
        const int expected = int((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        EXPECT_EQ(log.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), expected);
        EXPECT_EQ(log.index(0, c).data(Qt::TextAlignmentRole).toInt(), expected);
        EXPECT_TRUE(log.index(0, c).data().toString().isEmpty());
    }
    EXPECT_EQ(log.grid().widths, QList<int>({172, 90, 90, 82, 80}));
}

TEST(LogTableModel, FirstEntryReusesTheEmptyRowLaterOnesGoOnTop)
{
    LogTableModel log;
    int inserted = 0;
    // Counts insertions, because the row count alone cannot show that the first entry filled the
    // existing empty row: it is 1 before and after.
    QObject::connect(&log, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    run(log, "first", "612 MiB", "1023 MiB", "388 MiB");
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.unsavedEntryCount(), 1);
    // Grid row 0 is the header, so the newest entry is at index 1.
    EXPECT_EQ(log.grid().rows[1], QStringList({"first", "612 MiB", "1436 MiB", "1023 MiB", "388 MiB"}));

    // The second entry is inserted on top, and its target and cleared figures must go to that new
    // row. The first one, now model row 1, keeps its 1023 MiB.
    run(log, "second", "700 MiB", "820 MB", "12 MB");
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(dates(log), QStringList({"second", "first"}));
    EXPECT_EQ(log.index(0, LogTableModel::TargetRam).data().toString(), "820 MB");
    EXPECT_EQ(log.index(1, LogTableModel::TargetRam).data().toString(), "1023 MiB");
    EXPECT_EQ(log.unsavedEntryCount(), 2);
}

TEST(LogTableModel, RowWithoutFreeRamIsOverwrittenNotPushedDown)
{
    LogTableModel log;
    GridData grid = LogTableModel::defaultGrid();
    // An empty Free RAM cell marks a row as free for reuse, even when its other cells hold text.
    grid.rows[1] = {"stale", "", "1 MiB", "2 MiB", "3 MiB"};
    log.setGrid(grid);
    log.beginEntry("new", "612 MiB", "1436 MiB");
    EXPECT_EQ(log.rowCount(), 1);
    // beginEntry replaced date, free and used; 2 MiB and 3 MiB are left from the stale row because
    // no target or result has been set yet.
    EXPECT_EQ(log.grid().rows[1], QStringList({"new", "612 MiB", "1436 MiB", "2 MiB", "3 MiB"}));
    EXPECT_EQ(log.unsavedEntryCount(), 1);
}

TEST(LogTableModel, ClearKeepsHeaderAndWidths)
{
    LogTableModel log;
    // Set before the clearing, so that the 200 below can only come from a width that was kept.
    log.setColumnWidth(0, 200);
    run(log, "a", "1 MiB", "2 MiB", "3 MiB");
    run(log, "b", "1 MiB", "2 MiB", "3 MiB");
    log.clear();
    EXPECT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.grid().rows, LogTableModel::defaultGrid().rows);
    EXPECT_EQ(log.grid().widths, QList<int>({200, 90, 90, 82, 80}));
    // The flag outlives the clearing itself and is dropped by a successful save, while the two
    // entries not yet saved stop counting at once.
    EXPECT_TRUE(log.clearedSinceSave());
    EXPECT_EQ(log.unsavedEntryCount(), 0);
    // The empty log exports as its header line and one line of empty fields.
    EXPECT_EQ(writeCsv(log.grid().rows, log.grid().columnCount),
        QByteArray("Date & Time,Free RAM,Used RAM,Target RAM,RAM Cleared\r\n\"\",\"\",\"\",\"\",\"\"\r\n"));
}

TEST(LogTableModel, SetGridKeepsFiveColumnsAndTheHeaders)
{
    LogTableModel log;
    // A grid with three columns and no data row. The model fills it up: the missing headers and
    // the empty row are added, the three given widths stay, and columns 3 and 4 get their default
    // 82 and 80.
    log.setGrid(GridData{3, {{"Date & Time", "Free RAM", "Used RAM"}}, {100, 50, 40}});
    EXPECT_EQ(log.grid().columnCount, 5);
    EXPECT_EQ(log.grid().rows, LogTableModel::defaultGrid().rows);
    EXPECT_EQ(log.grid().widths, QList<int>({100, 50, 40, 82, 80}));
}

TEST(LogTableModel, PassesTheModelTester)
{
    LogTableModel log;
    // The tester checks the model as its signals arrive, so it is attached before the first
    // change. In Fatal mode a broken model contract ends the test program instead of only being
    // logged.
    QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    run(log, "a", "1 MiB", "2 MiB", "3 MiB");
    run(log, "b", "1 MiB", "2 MiB", "3 MiB");
    log.clear();
    log.setGrid(LogTableModel::defaultGrid());
    run(log, "c", "1 MiB", "2 MiB", "3 MiB");
    // The default grid set just before has an empty row, which entry c reuses, so there is one row
    // and not two.
    EXPECT_EQ(log.rowCount(), 1);
}

TEST(LocalTime, ShortDateThenLongTimeUnlessMidnight)
{
    // The first call takes the time locale from the environment.
    qputenv("LC_ALL", "C");
    const QDate date(2009, 3, 14);
    // Exactly midnight drops the time altogether; one second later it is back.
    EXPECT_EQ(shortDateLongTime(QDateTime(date, QTime(10, 15, 2))), "03/14/09 10:15:02");
    EXPECT_EQ(shortDateLongTime(QDateTime(date, QTime(0, 0, 0))), "03/14/09");
    EXPECT_EQ(shortDateLongTime(QDateTime(date, QTime(0, 0, 1))), "03/14/09 00:00:01");
}

// A locale's date or time format may hold control characters. The text stored is one line that
// reads back as it went in: N runs, each a start of the program that saves after its run and
// when it ends, leave N entries with whole dates.
TEST_F(LogFileTest, ControlCharactersOfADateFormatLeaveOneEntryARun)
{
    qputenv("LC_ALL", "C");
    // Each control character becomes one space and none is trimmed or merged. So \r\n between day
    // and month gives two spaces, and a line feed after the year plus the space between date and
    // time gives two more.
    struct Case {
        const wchar_t *date;
        const wchar_t *time;
        QString text;
    } const cases[] = {
        {L"%d\t%m\b%Y", L"%H:%M:%S", "14 03 2009 10:15:02"},
        {L"%d/%m/%Y", L"%H\r%M\n%S", "14/03/2009 10 15 02"},
        {L"%d\r\n%m", L"%H\x1b%M\x7f", "14  03 10 15 "},
        {L"\n%d.%m.%Y\n", L"%T", " 14.03.2009  10:15:02"},
        {L"%d,%m\v%Y", L"\f%T", "14,03 2009  10:15:02"},
    };
    const QDateTime when(QDate(2009, 3, 14), QTime(10, 15, 2));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString text = dateTimeText(when, c.date, c.time);
        EXPECT_EQ(text, c.text);
        // Each format starts without a file, or the entries of the previous one would be counted
        // too.
        QFile::remove(path);
        // Each round is one start of the program: load, run, save after the run, save at the end.
        // The second save has nothing new and must recognise its entry on disk, or the five rounds
        // would leave more than five entries.
        for (int start = 0; start < 5; ++start) {
            LogTableModel log;
            loadLogFile(path, log);
            run(log, text, "612 MiB", "1023 MiB", "388 MiB");
            ASSERT_TRUE(saveLogFile(path, log));
            ASSERT_TRUE(saveLogFile(path, log));
        }
        LogTableModel reread;
        loadLogFile(path, reread);
        EXPECT_EQ(dates(reread), QStringList(5, c.text));
    }
}

TEST_F(LogFileTest, FirstRunWritesTheExampleFile)
{
    LogTableModel log;
    loadLogFile(path, log); // no file yet
    EXPECT_EQ(log.grid(), LogTableModel::defaultGrid());
    run(log, "14/03/2009 10:15:02", "612 MiB", "1023 MiB", "388 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    // Compared byte for byte, so line ends, line order and widths are part of what is checked.
    EXPECT_EQ(TestEnvironment::readFile(path), OneEntryLogFile);
    EXPECT_EQ(log.unsavedEntryCount(), 0);
    // A finished save leaves no lock file behind.
    EXPECT_FALSE(QFile::exists(path + ".lock"));

    run(log, "14/03/2009 11:00:00", "900 MiB", "1023 MiB", "10 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    const QByteArray text = TestEnvironment::readFile(path);
    // Three rows are the header and two entries. The new entry takes row 1 and the earlier one
    // moves to row 2.
    EXPECT_TRUE(text.startsWith("5,3\r\n"));
    EXPECT_TRUE(text.contains("0,1,14/03/2009 11:00:00\r\n"));
    EXPECT_TRUE(text.contains("0,2,14/03/2009 10:15:02\r\n"));
}

TEST_F(LogFileTest, LoadRestoresEntriesAndDraggedWidths)
{
    QByteArray text = OneEntryLogFile;
    text.replace("cw 0,172", "cw 0,240");
    TestEnvironment::writeFile(path, text);
    LogTableModel log;
    int resets = 0;
    // Loading must replace the table in a single reset, not in several visible steps.
    QObject::connect(&log, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    loadLogFile(path, log);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(dates(log), QStringList({"14/03/2009 10:15:02"}));
    EXPECT_EQ(log.grid().widths[0], 240);
    // Entries read from the file count as saved already.
    EXPECT_EQ(log.unsavedEntryCount(), 0);
}

TEST_F(LogFileTest, ZeroLengthOrMissingFileLeavesTheTableAsCreated)
{
    LogTableModel log;
    TestEnvironment::writeFile(path, QByteArray());
    loadLogFile(path, log);
    EXPECT_EQ(log.grid(), LogTableModel::defaultGrid());
    loadLogFile(path + ".missing", log);
    EXPECT_EQ(log.grid(), LogTableModel::defaultGrid());
}

TEST_F(LogFileTest, ClearedLogIsSavedAsHeaderOnly)
{
    TestEnvironment::writeFile(path, OneEntryLogFile);
    LogTableModel log;
    loadLogFile(path, log);
    // The entry is still on disk at this point. The save must not merge it back in, because this
    // model had loaded it before the clearing.
    log.clear();
    ASSERT_TRUE(saveLogFile(path, log));
    EXPECT_EQ(TestEnvironment::readFile(path), EmptyLogFile);
    EXPECT_FALSE(log.clearedSinceSave());
}

TEST_F(LogFileTest, FailedSaveReturnsFalseAndKeepsTheTable)
{
    LogTableModel log;
    run(log, "a", "1 MiB", "2 MiB", "3 MiB");
    // A copy, to show that a failed save changes neither cells nor widths.
    const GridData before = log.grid();
    EXPECT_FALSE(saveLogFile(TestEnvironment::instance().root() + "/no such folder/tolvane.qzx", log));
    EXPECT_EQ(log.grid(), before);
    // The entry still counts as unsaved, so a later save can write it, as the last line of this
    // test does.
    EXPECT_EQ(log.unsavedEntryCount(), 1);

    // Another copy holding the lock for longer than the save waits.
    QLockFile other(path + ".lock");
    // The name must be the one the save itself locks, the log's path plus .lock. A second
    // QLockFile on it is refused even within one process.
    ASSERT_TRUE(other.tryLock());
    EXPECT_FALSE(saveLogFile(path, log));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log.unsavedEntryCount(), 1);
    other.unlock();
    EXPECT_TRUE(saveLogFile(path, log));
}

TEST_F(LogFileTest, TwoCopiesSharingTheFileLoseNoEntry)
{
    LogTableModel tray;
    LogTableModel commandLine;
    // Both copies start with no file, so neither knows of the other's entries except through its
    // own saves.
    loadLogFile(path, tray);
    loadLogFile(path, commandLine);

    run(tray, "t1", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, tray));
    run(commandLine, "c1", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, commandLine));
    // A save also updates the model in memory: the new entry goes above those found on disk,
    // including t1, which this copy had never seen.
    EXPECT_EQ(dates(commandLine), QStringList({"c1", "t1"}));

    run(tray, "t2", "1 MiB", "2 MiB", "3 MiB");
    run(tray, "t3", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, tray));
    EXPECT_EQ(dates(tray), QStringList({"t3", "t2", "c1", "t1"}));

    // A save with nothing new still picks up what the other copy wrote.
    ASSERT_TRUE(saveLogFile(path, commandLine));
    EXPECT_EQ(dates(commandLine), QStringList({"t3", "t2", "c1", "t1"}));

    LogTableModel fresh;
    loadLogFile(path, fresh);
    // Compares whole grids, so widths and headers have to agree as well as the entries.
    EXPECT_EQ(fresh.grid(), tray.grid());
}

// The clearing takes the entries the user was shown; one another copy wrote after it was never
// seen, and stays.
TEST_F(LogFileTest, ClearingInOneCopyDropsOnlyTheEntriesItShowed)
{
    LogTableModel tray;
    LogTableModel commandLine;
    run(tray, "t1", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, tray));
    loadLogFile(path, commandLine);

    // Nothing is written yet. The tray remembers the clearing until its next save, while t1 is
    // still on disk.
    tray.clear();
    run(commandLine, "c1", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, commandLine));
    run(tray, "t2", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, tray));
    // At this save the disk holds c1 and t1. t1 was in the table when it was cleared and goes; c1
    // came later and stays below the new t2.
    EXPECT_EQ(dates(tray), QStringList({"t2", "c1"}));

    // The other copy learns of the clearing at its next save, and puts back none of it.
    run(commandLine, "c2", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, commandLine));
    EXPECT_EQ(dates(commandLine), QStringList({"c2", "t2", "c1"}));
}

TEST_F(LogFileTest, MissingOrDamagedDiskFileKeepsOwnOlderEntries)
{
    // The null array stands for a missing file, the other for one that is no log. Neither says
    // anything about a clearing, so the copy writes back what it had saved before.
    for (const QByteArray &damage : {QByteArray(), QByteArray("not a log\r\n")}) {
        QFile::remove(path);
        LogTableModel log;
        run(log, "old", "1 MiB", "2 MiB", "3 MiB");
        ASSERT_TRUE(saveLogFile(path, log));
        QFile::remove(path);
        // isNull tells the missing-file case apart; writing the null array would create an empty
        // file instead.
        if (!damage.isNull())
            TestEnvironment::writeFile(path, damage);
        run(log, "new", "1 MiB", "2 MiB", "3 MiB");
        ASSERT_TRUE(saveLogFile(path, log));
        EXPECT_EQ(dates(log), QStringList({"new", "old"}));
        LogTableModel reread;
        loadLogFile(path, reread);
        EXPECT_EQ(dates(reread), QStringList({"new", "old"}));
    }
}

TEST_F(LogFileTest, DateWithACommaSurvivesTheFileAndIsQuotedInCsv)
{
    LogTableModel log;
    // On disk the text follows the second comma of its cell line, so a further comma belongs to
    // the text. In CSV the comma would split the field, hence the quotes around the date but not
    // around 612 MiB.
    run(log, "Sa., 14.03.2009 10:15:02", "612 MiB", "1023 MiB", "388 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    LogTableModel reread;
    loadLogFile(path, reread);
    EXPECT_EQ(reread.index(0, 0).data().toString(), "Sa., 14.03.2009 10:15:02");
    EXPECT_TRUE(writeCsv(reread.grid().rows, 5).contains("\r\n\"Sa., 14.03.2009 10:15:02\",612 MiB,"));
}

TEST_F(LogFileTest, AnUnreadableFileIsKeptAsideBeforeASaveWritesOverIt)
{
    const QString folder = TestEnvironment::instance().programDir();
    // Lists the folder anew at each call, so it reflects the saves made so far.
    const auto copies
        = [&folder] { return QDir(folder).entryList({QStringLiteral("tolvane.qzx.unreadable-*")}, QDir::Files); };
    // Nothing to keep of a missing or empty file, nor of a log file.
    for (const QByteArray &content : {QByteArray(), OneEntryLogFile}) {
        TestEnvironment::writeFile(path, content);
        LogTableModel log;
        run(log, "a", "1 MiB", "2 MiB", "3 MiB");
        ASSERT_TRUE(saveLogFile(path, log));
    }
    EXPECT_TRUE(copies().isEmpty());

    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The 23 bytes are the 22 written out and the literal's closing zero.
    const QByteArray damaged("\x00\x01 half a log\r\n0,1,x\r\n", 23);
    TestEnvironment::writeFile(path, damaged);
    LogTableModel log;
    run(log, "a", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    ASSERT_EQ(copies().size(), 1);
    EXPECT_TRUE(QRegularExpression("^tolvane\\.qzx\\.unreadable-\\d{8}-\\d{6}$").match(copies()[0]).hasMatch());
    // The copy set aside holds the damaged bytes unchanged, the zeros included.
    EXPECT_EQ(TestEnvironment::readFile(folder + copies()[0]), damaged);
    EXPECT_TRUE(isGridFile(TestEnvironment::readFile(path)));

    // A second damaged file in the same second gets a name of its own.
    TestEnvironment::writeFile(path, "garbage");
    // The log has nothing new to save, yet the unreadable file is still set aside before it is
    // replaced.
    ASSERT_TRUE(saveLogFile(path, log));
    EXPECT_EQ(copies().size(), 2);
}

TEST_F(LogFileTest, EntriesSavedBeforeStayWhenTheFileHasLostThem)
{
    // In each case s1, s2 and s3 were saved, the file was then replaced by onDisk, and one new
    // entry is saved. As long as one saved entry is still there, the others count as lost and
    // return next to their neighbours: with x1 and s1 on disk, s3 and s2 go back above x1. The
    // order found on disk is kept, so s1, s3 takes s2 after s3.
    struct Case {
        const char *what;
        QStringList onDisk; // the file's entries when the copy saves again, newest first
        QStringList merged;
    } const cases[] = {
        {"restored from an older backup", {"s1"}, {"new", "s3", "s2", "s1"}},
        {"older file with another copy's entry", {"x1", "s1"}, {"new", "s3", "s2", "x1", "s1"}},
        {"an entry in the middle lost", {"s3", "s1"}, {"new", "s3", "s2", "s1"}},
        {"entries in another order", {"s1", "s3"}, {"new", "s1", "s3", "s2"}},
        {"nothing lost", {"x1", "s3", "s2", "s1"}, {"new", "x1", "s3", "s2", "s1"}},
        // A file that holds none of them shows a clearing in another copy.
        {"cleared elsewhere", {"x1"}, {"new", "x1"}},
        {"cleared elsewhere, nothing since", {}, {"new"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        LogTableModel log;
        // Oldest first, since each run goes on top; the saved order is s3, s2, s1.
        for (const QString date : {"s1", "s2", "s3"})
            run(log, date, "1 MiB", "2 MiB", "3 MiB");
        ASSERT_TRUE(saveLogFile(path, log));

        LogTableModel other;
        // Walked backwards for the same reason: the last entry added ends up on top, which gives
        // the file the order of onDisk.
        for (auto date = c.onDisk.rbegin(); date != c.onDisk.rend(); ++date)
            run(other, *date, "1 MiB", "2 MiB", "3 MiB");
        // Written directly, because saveLogFile would merge with the file instead of replacing it.
        TestEnvironment::writeFile(path, writeGridFile(other.grid()));

        run(log, "new", "1 MiB", "2 MiB", "3 MiB");
        ASSERT_TRUE(saveLogFile(path, log));
        EXPECT_EQ(dates(log), c.merged);
        LogTableModel reread;
        loadLogFile(path, reread);
        EXPECT_EQ(dates(reread), c.merged);
    }
}

TEST_F(LogFileTest, AnEqualEntryTwiceIsKeptTwice)
{
    LogTableModel log;
    run(log, "same", "1 MiB", "2 MiB", "3 MiB");
    run(log, "same", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    // The replaced file holds one "same" above "first". It accounts for only one of the two saved
    // entries, so the other is put back: entries are matched one to one, not as a set of distinct
    // rows.
    LogTableModel older;
    run(older, "first", "1 MiB", "2 MiB", "3 MiB");
    run(older, "same", "1 MiB", "2 MiB", "3 MiB");
    TestEnvironment::writeFile(path, writeGridFile(older.grid()));
    ASSERT_TRUE(saveLogFile(path, log));
    EXPECT_EQ(dates(log), QStringList({"same", "same", "first"}));
}

TEST_F(LogFileTest, EntriesWithANulCharacterMatchTheirCopiesOnDisk)
{
    // One text has the zero character in the middle, the other at its end.
    const QString s1 = QStringLiteral("s1") + QChar(0) + "x", s2 = QStringLiteral("s2") + QChar(0);
    LogTableModel log;
    run(log, s1, "1 MiB", "2 MiB", "3 MiB");
    run(log, s2, "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    LogTableModel older;
    run(older, s1, "1 MiB", "2 MiB", "3 MiB");
    // Only s1 is left on disk. If it were not recognised, the file would seem to hold none of the
    // saved entries, which counts as a clearing, and s2 would not come back.
    TestEnvironment::writeFile(path, writeGridFile(older.grid()));

    run(log, "new", "1 MiB", "2 MiB", "3 MiB");
    ASSERT_TRUE(saveLogFile(path, log));
    EXPECT_EQ(dates(log), QStringList({"new", s2, s1}));
}

TEST_F(LogFileTest, ALockLeftByACopyThatDiedKeepsNoSaveOut)
{
    // The lock file stays when its holder is killed, but the kernel has let its lock go.
    TestEnvironment::writeFile(path + ".lock", "4242\nTolvane\nhost\n");
    LogTableModel log;
    run(log, "a", "1 MiB", "2 MiB", "3 MiB");
    EXPECT_TRUE(saveLogFile(path, log));
    // The save takes over the leftover file and removes it when done, as it does with its own.
    EXPECT_FALSE(QFile::exists(path + ".lock"));
}
