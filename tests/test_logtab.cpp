/*
 * Drives the log through the running program: runs started in the window, the items of the log's
 * menu with scripted dialog answers, and the column widths of the grid. Results are read from the
 * model, the exported CSV files and the log file on disk. A run saves the log when it ends,
 * whereas a clearing or a changed width reaches the file only with the next save, at the latest
 * when the fixture is destroyed, which stands for the end of the program. Tests therefore reset
 * the fixture before reading such changes, and create it again to play the next start.
 */
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "monitor/MemoryFigures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using quellix::LogTableModel;

// Expected pieces of the two formats. This one opens a CSV export; the two below belong to the log
// file, where the width lines come before the header's cells.
const QByteArray headerCsvLine = "Date & Time,Free RAM,Used RAM,Target RAM,RAM Cleared\r\n";
const QByteArray headerCellLines = "0,0,Date & Time\r\n1,0,Free RAM\r\n2,0,Used RAM\r\n"
                                   "3,0,Target RAM\r\n4,0,RAM Cleared\r\n";
const QByteArray defaultWidthLines = "cw 0,172\r\ncw 1,90\r\ncw 2,90\r\ncw 3,82\r\ncw 4,80\r\n";
// Compared with the dialog's message in full, line breaks included.
const QString clearQuestion = QStringLiteral("You should save the log before clearing all results.\r\n\r\n"
                                             "Do you wish to continue and clear the log now?");

// The Report tab through the window, with a fixture whose runs take a few MiB at most:
// 256 MiB total, 72 MiB available.
class LogTab : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // Written before the program is created, so that it starts on these figures.
        TestEnvironment::instance().writeMeminfo(262144, 73728, 0, 0);
        // Removes what an earlier test exported. Tests that export create the folder themselves,
        // and one depends on its absence.
        QDir(exportDir()).removeRecursively();
        fixture = createProgram();
    }

    // One run of 10 % (30 MiB of the 257 MiB sample) with one pass, from the given free memory.
    void runWithAvailable(quint64 availableKb)
    {
        TestEnvironment::instance().writeMeminfo(262144, availableKb, 0, 0);
        // Changing the file alone does not update the program's figures; the sample taken here is
        // what the run starts from.
        fixture->memory().sampleMemory();
        ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(1);
        windowRun(*fixture, 10);
    }

    // Finds the item by object name and triggers it as a click would. Dialog answers must be
    // queued before the call. The assertion leaves only this helper, so the calling test goes on
    // after a missing item.
    void trigger(QMenu *menu, const char *itemName)
    {
        auto *item = menu->findChild<QAction *>(QString::fromLatin1(itemName));
        ASSERT_NE(item, nullptr) << itemName;
        item->trigger();
    }

    static QString exportDir() { return TestEnvironment::instance().root() + "/exports"; }
    // Static, so that the lambda playing a command-line run can use it without capturing the test.
    static QString logPath() { return TestEnvironment::instance().programDir() + "tolvane.qzx"; }
    static QByteArray logFile() { return TestEnvironment::readFile(logPath()); }

    // Destroying it ends the program, which writes the log one last time.
    std::unique_ptr<ProgramFixture> fixture;
};

TEST_F(LogTab, SaveLogAppendsCsvAlwaysAndReplacesWithoutAsking)
{
    runWithAvailable(73728);
    const QStringList entry = fixture->cleaningLog().model().grid().rows.at(1);
    ASSERT_EQ(entry.value(LogTableModel::TargetRam), "30 MiB");
    // Joining with bare commas matches the export only because no cell of this entry is empty or
    // contains a comma; such cells would be quoted.
    const QByteArray expected = headerCsvLine + entry.join(',').toUtf8() + "\r\n";

    QDir().mkpath(exportDir());
    // Longer than the export, so that a file overwritten without being cut short would show its
    // old tail.
    TestEnvironment::writeFile(exportDir() + "/old.csv",
        "something much longer than the export itself, "
        "which must not survive the replacement\r\n");
    auto &dialogs = ScriptedDialogs::instance();
    // The answers are used up in this order, one per trigger. The extension is added even where it
    // is already there, so runs.csv becomes runs.csv.csv; nullopt is a cancelled dialog, and old
    // replaces old.csv.
    dialogs.nextSaveFileName(exportDir() + "/runs");
    dialogs.nextSaveFileName(exportDir() + "/runs.csv");
    dialogs.nextSaveFileName(std::nullopt);
    dialogs.nextSaveFileName(exportDir() + "/old");
    for (int i = 0; i < 4; ++i)
        trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_SaveLog1");

    EXPECT_EQ(dialogs.saveFilters, QStringList(4, "*.csv"));
    EXPECT_EQ(TestEnvironment::readFile(exportDir() + "/runs.csv"), expected);
    EXPECT_EQ(TestEnvironment::readFile(exportDir() + "/runs.csv.csv"), expected);
    EXPECT_EQ(TestEnvironment::readFile(exportDir() + "/old.csv"), expected);
    EXPECT_EQ(QDir(exportDir()).entryList(QDir::Files), (QStringList{"old.csv", "runs.csv", "runs.csv.csv"}))
        << "the cancelled dialog wrote nothing";
    // Replacing old.csv asked nothing and reported nothing.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(LogTab, EmptyLogExportsTwoLines)
{
    ScriptedDialogs::instance().nextSaveFileName(exportDir() + "/empty");
    QDir().mkpath(exportDir());
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_SaveLog1");
    EXPECT_EQ(TestEnvironment::readFile(exportDir() + "/empty.csv"), headerCsvLine + "\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(LogTab, ExportToAFolderThatIsMissingFailsSilently)
{
    ScriptedDialogs::instance().nextSaveFileName(exportDir() + "/no/such/folder/runs");
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_SaveLog1");
    // The export creates no folders on the way, not even the upper ones.
    EXPECT_FALSE(QDir(exportDir()).exists());
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(LogTab, ClearLogAsksAndEmptiesOnlyOnYes)
{
    runWithAvailable(73728);
    runWithAvailable(81920);
    // The header and two entries.
    ASSERT_EQ(fixture->cleaningLog().model().grid().rows.size(), 3);

    auto &dialogs = ScriptedDialogs::instance();
    dialogs.nextConfirm(false);
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_ClearLog1");
    EXPECT_EQ(dialogs.messages, QStringList{clearQuestion});
    EXPECT_EQ(fixture->cleaningLog().model().grid().rows.size(), 3);

    dialogs.nextConfirm(true);
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_ClearLog1");
    EXPECT_EQ(dialogs.messages, QStringList(2, clearQuestion));
    // Taken after the clearing: the header and one row of five empty cells remain, the same shape
    // as a new log.
    const auto &rows = fixture->cleaningLog().model().grid().rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1), QStringList(5));
    EXPECT_EQ(fixture->cleaningLog().model().rowCount(), 1);
    EXPECT_TRUE(logFile().startsWith("5,3\r\n")) << "clearing alone writes nothing";

    // The end of the program saves the cleared table, leaving a file with widths and header only.
    fixture.reset();
    EXPECT_EQ(logFile(), "5,2\r\n" + defaultWidthLines + headerCellLines);
}

// While this copy runs with its window, command-line runs add their entries to the file: the
// Report tab shows them when it is shown, Save Log exports them, and Clear Log takes the entries
// the user was shown, never one written after the confirmation.
TEST_F(LogTab, TheTabFollowsTheFileAndClearingKeepsWhatCameAfter)
{
    runWithAvailable(73728);
    runWithAvailable(81920);
    // Plays another process: it loads the file into a model of its own, adds one finished entry on
    // top and saves, without touching the window's model.
    const auto commandLineRun = [](const QString &date) {
        LogTableModel run;
        quellix::loadLogFile(logPath(), run);
        run.beginEntry(date, "1 MiB", "2 MiB");
        run.setEntryTarget("3 MiB");
        run.completeEntry("4 MiB");
        return quellix::saveLogFile(logPath(), run);
    };
    ASSERT_TRUE(commandLineRun("c1"));
    ASSERT_TRUE(commandLineRun("c2"));

    QDir().mkpath(exportDir());
    // The window has not read c1 and c2 yet, so the export has to take in the file first. Two own
    // entries, two foreign ones and the header make five lines.
    ScriptedDialogs::instance().nextSaveFileName(exportDir() + "/runs");
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_SaveLog1");
    const QByteArray csv = TestEnvironment::readFile(exportDir() + "/runs.csv");
    EXPECT_EQ(csv.count("\r\n"), 5) << "the header and four entries: " << csv.toStdString();
    EXPECT_TRUE(csv.contains(headerCsvLine + "c2,1 MiB,2 MiB,3 MiB,4 MiB\r\nc1,1 MiB,")) << csv.toStdString();

    ASSERT_TRUE(commandLineRun("c3"));
    auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");
    fixture->window().show();
    // Bringing the Report page up is what makes the table read the file again; c3 then joins the
    // four entries already there.
    pages->setCurrentWidget(ctl<QWidget>(*fixture, "tab_Report"));
    const LogTableModel &shown = fixture->cleaningLog().model();
    ASSERT_EQ(shown.rowCount(), 5);
    EXPECT_EQ(shown.index(0, LogTableModel::DateTime).data(), "c3");

    ScriptedDialogs::instance().nextConfirm(true);
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_ClearLog1");
    EXPECT_EQ(shown.rowCount(), 1);
    // Comes after the confirmation but before the window has saved, so the file still holds the
    // five cleared entries beneath this one.
    ASSERT_TRUE(commandLineRun("after"));
    // The last save takes the five shown entries out of the file and keeps the later one: header
    // plus one entry gives 5,2.
    fixture.reset();
    const QByteArray file = logFile();
    EXPECT_TRUE(file.startsWith("5,2\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\r\n0,1,after\r\n")) << file.toStdString();
    // The last pattern is a target cell in row 2. Its absence shows that the window's own two
    // entries are gone as well.
    for (const char *cleared : {",c1\r\n", ",c2\r\n", ",c3\r\n", "\r\n3,2,"})
        EXPECT_FALSE(file.contains(cleared)) << cleared;
}

TEST_F(LogTab, ClearLogLeavesTheWidthsOnScreen)
{
    runWithAvailable(73728);
    auto *grid = ctl<QTableView>(*fixture, "grd_Log");
    // Changed on the view, as dragging the header would do; nothing has saved it when the log is
    // cleared.
    grid->setColumnWidth(1, 211);
    ScriptedDialogs::instance().nextConfirm(true);
    trigger(ctl<QMenu>(*fixture, "pop_Log"), "itm_ClearLog1");
    EXPECT_EQ(grid->columnWidth(1), 211);

    fixture.reset();
    EXPECT_TRUE(logFile().contains("\r\ncw 1,211\r\n")) << logFile().toStdString();
}

TEST_F(LogTab, SecondRunGoesAboveTheFirst)
{
    runWithAvailable(73728);
    // No reset is needed here, because the run has saved its entry by the time it returns.
    EXPECT_TRUE(logFile().startsWith("5,2\r\n" + defaultWidthLines + headerCellLines + "0,1,"));
    runWithAvailable(81920);
    const QByteArray file = logFile();
    EXPECT_TRUE(file.startsWith("5,3\r\n"));
    // 81920 kB are 80 MiB, and the free figure reads one more, 81; the first run's 72 MiB read 73
    // and have moved to row 2. The target is 30 MiB in both, as it follows from total memory and
    // not from what is available.
    EXPECT_TRUE(file.contains("\r\n1,1,81 MiB\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\r\n1,2,73 MiB\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\r\n3,1,30 MiB\r\n"));
    EXPECT_TRUE(file.contains("\r\n3,2,30 MiB\r\n"));
    EXPECT_TRUE(file.contains("\r\n4,1,") && file.contains("\r\n4,2,")) << "both entries were completed";

    // The next start reads both back, newest first.
    fixture.reset();
    fixture = createProgram();
    const auto &rows = fixture->cleaningLog().model().grid().rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1).value(LogTableModel::FreeRam), "81 MiB");
    EXPECT_EQ(rows.at(2).value(LogTableModel::FreeRam), "73 MiB");
}

TEST_F(LogTab, DamagedLogFilesLoadWithoutHarm)
{
    // Counts at the limit of an int, numbers too large for one, negative counts and positions,
    // cells far outside the grid, empty fields, and bytes that are not UTF-8. The zero byte is
    // added separately because it would end a plain literal.
    const QByteArray damaged[] = {
        "",
        "garbage\r\nmore garbage\r\n",
        "5,2147483647\r\n0,1,a\r\n1,1,b\r\n",
        "2147483647,2147483647\r\ncw 2147483646,99\r\n2147483646,2147483646,far\r\n",
        "99999999999999999999,-99999999999999999999\r\n0,1,x\r\n",
        "-5,-7\r\ncw -1,10\r\ncw 0,-40\r\n-1,-1,y\r\n",
        QByteArray("5,3\r\n") + QByteArray(1, '\0') + "\xff\xfe,\x01,\r\ncw ,\r\n,,\r\n0,2,\xff\xfe\r\n",
    };
    // The running program saves when it ends, so it has to be gone before a damaged file is put in
    // place. The loop ends each round with a reset for the same reason.
    fixture.reset();
    for (const QByteArray &content : damaged) {
        SCOPED_TRACE(content.toStdString());
        TestEnvironment::writeFile(logPath(), content);
        fixture = createProgram();
        const auto &grid = fixture->cleaningLog().model().grid();
        EXPECT_EQ(fixture->cleaningLog().model().columnCount(), 5);
        EXPECT_EQ(grid.rows.at(0), (QStringList{"Date & Time", "Free RAM", "Used RAM", "Target RAM", "RAM Cleared"}));
        // A claimed row count of 2147483647 must not turn into that many rows.
        EXPECT_LE(grid.rows.size(), 16);
        for (int column = 0; column < 5; ++column)
            EXPECT_GE(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(column), 0);
        // The log still works: a run lands in row 1 and the file is a log file again.
        runWithAvailable(73728);
        EXPECT_EQ(fixture->cleaningLog().model().grid().rows.at(1).value(LogTableModel::TargetRam), "30 MiB");
        fixture.reset();
        EXPECT_TRUE(logFile().startsWith("5,")) << logFile().toStdString();
    }
}

TEST_F(LogTab, DraggedWidthsComeBackAfterASaveAndAtTheNextStart)
{
    ctl<QTableView>(*fixture, "grd_Log")->setColumnWidth(0, 250);
    ctl<QTableView>(*fixture, "grd_Log")->setColumnWidth(3, 120);
    // The run's save rereads and merges the file, which still lacks the new widths; those on
    // screen must win.
    runWithAvailable(73728);
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(0), 250) << "the save kept the widths on screen";
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(3), 120);
    EXPECT_TRUE(logFile().contains("\r\ncw 0,250\r\ncw 1,90\r\ncw 2,90\r\ncw 3,120\r\ncw 4,80\r\n"));

    // Changed after the last save, so only the program's end can write it.
    ctl<QTableView>(*fixture, "grd_Log")->setColumnWidth(1, 66);
    fixture.reset();
    fixture = createProgram();
    // The view is looked up again because the earlier one went with its program. Column 4 was
    // never touched and comes back with its default 80.
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(0), 250);
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(1), 66);
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(3), 120);
    EXPECT_EQ(ctl<QTableView>(*fixture, "grd_Log")->columnWidth(4), 80);
}

} // namespace
