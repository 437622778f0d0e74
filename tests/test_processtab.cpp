/*
 * Drives the process table through the main window while a fixture process root stands in for the
 * system's. A test changes status files, causes a refresh by a direct call, a timer tick, a menu
 * item or by bringing the table into view, then compares the model's exported rows, the grid's
 * selection and scroll position, the stored settings or an exported CSV file. Files must be
 * written before the refresh meant to see them. Ticks are called by hand, so the tests need not
 * wait for the timer.
 */
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "freeing/FreeRun.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessTableModel.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using quellix::ProcessTableModel;

// The figures run VmRSS, VmHWM, VmSwap, in kB. The braced lists in the tests rely on this order.
struct FixtureProcess {
    int pid;
    QByteArray statusName; // as the kernel writes it: backslash and line feed escaped
    quint64 rssKb, hwmKb, swapKb;
};

// The Processes tab through the window, over a fixture /proc. Runs take a few MiB at most
// (256 MiB total, 72 MiB available).
class ProcessTab : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // The memory figures and the starting processes are in place before the program is
        // created, so nothing it reads at the start is missing.
        TestEnvironment::instance().writeMeminfo(262144, 73728, 0, 0);
        for (const FixtureProcess &process : startingProcesses())
            writeProcess(process);
        // A kernel thread (no VmRSS), a process that ended before its status was read,
        // and a folder that is no process.
        TestEnvironment::writeFile(procPath("2/status"), "Name:\tkthreadd\nState:\tS (sleeping)\nPPid:\t0\n");
        QDir().mkpath(procPath("30"));
        TestEnvironment::writeFile(procPath("self/status"), status("self", 1, 1, 1));
        fixture = createProgram();
        // The table is read on its ticks only while it can be seen.
        fixture->window().show();
        // Page 2 holds the process table. Choosing it with the window shown makes the table
        // visible, without which a tick would read nothing.
        ctl<QTabWidget>(*fixture, "pg_RAM")->setCurrentIndex(2);
        QApplication::processEvents();
    }

    // Of these thirteen, eight reach the table. The five with pids 10 to 14 are left out, because
    // the names System Idle Process and Tolvane are dropped in whatever case they are written.
    // System, pid 40, stays, so the match is on the whole name.
    static QList<FixtureProcess> startingProcesses()
    {
        return {
            {1, "systemd", 12000, 13000, 0},
            {10, "System Idle Process", 100, 100, 100},
            {11, "TOLVANE.EXE", 200, 200, 200},
            {12, "tolvane", 300, 300, 300},
            {13, "Tolvane", 300, 300, 300},
            {14, "SYSTEM IDLE process", 400, 400, 400},
            {20, "Big,Name", 5000, 6000, 7},
            {21, "Say \"Hi\"", 999, 1000, 3},
            {22, "Cr\r\\nLf,Y", 1, 2, 5},
            {23, "Caf\xe9", 0, 0, 0},
            {24, "\xc3\x84PFEL", 1000, 1000, 1},
            {25, "Multi\\nLine,X", 40, 41, 2},
            {40, "System", 0, 0, 9},
        };
    }

    static QString procPath(const QString &relative) { return TestEnvironment::instance().procRoot() + '/' + relative; }

    // VmPeak is a line to be passed over: were it taken for the peak, 99999 would turn up in the
    // Max. Used RAM column.
    static QByteArray status(const QByteArray &name, quint64 rssKb, quint64 hwmKb, quint64 swapKb)
    {
        return "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nVmPeak:\t  99999 kB\n" + "VmHWM:\t"
            + QByteArray::number(hwmKb) + " kB\nVmRSS:\t" + QByteArray::number(rssKb) + " kB\nVmSwap:\t"
            + QByteArray::number(swapKb) + " kB\nThreads:\t1\n";
    }

    // Writing a pid a second time replaces its figures, which is how the tests change a running
    // process.
    static void writeProcess(const FixtureProcess &process)
    {
        TestEnvironment::writeFile(procPath(QString::number(process.pid) + "/status"),
            status(process.statusName, process.rssKb, process.hwmKb, process.swapKb));
    }

    // A failed assertion here leaves only this helper, not the calling test, which then goes on
    // without the item having been triggered.
    void trigger(const char *itemName)
    {
        auto *item = ctl<QMenu>(*fixture, "pop_Sort")->findChild<QAction *>(QString::fromLatin1(itemName));
        ASSERT_NE(item, nullptr) << itemName;
        item->trigger();
    }

    // The first exported row holds the column titles and is cut off, so row 0 here is the first
    // process.
    QList<QStringList> shownRows() const { return fixture->processes().model().exportRows().mid(1); }

    QStringList shownNames() const
    {
        QStringList names;
        for (const QStringList &row : shownRows())
            names << row.value(0);
        return names;
    }

    // Reads the settings back from the store, so a test sees what was really written and not
    // merely what the controls show.
    static quellix::SettingsRecord stored()
    {
        quellix::SettingsRecord record;
        EXPECT_TRUE(quellix::readSettings(record));
        return record;
    }

    // Outlives TearDown, as it is destroyed together with the test object.
    std::unique_ptr<ProgramFixture> fixture;
};

// The lone byte e9 is not valid UTF-8, so decoding puts a replacement character in its place. The
// table is expected to show the name in this form.
const QString notUtf8Name = QString::fromUtf8("caf\xe9");

TEST_F(ProcessTab, StartListsLoweredProcessesInKilobytesByName)
{
    // Only the ASCII letters are lowered: PFEL becomes pfel, while the capital umlaut before it
    // stays and sorts after the ASCII names.
    const QStringList expectedNames{"big,name", notUtf8Name, "cr\r\nlf,y", "multi\nline,x", "say \"hi\"", "system",
        "systemd", QString::fromUtf8("\xc3\x84pfel")};
    EXPECT_EQ(shownNames(), expectedNames);
    const auto rows = shownRows();
    ASSERT_EQ(rows.size(), expectedNames.size());
    EXPECT_EQ(rows.at(6), (QStringList{"systemd", "12000 K", "13000 K", "0 K"}));
    EXPECT_EQ(rows.at(4), (QStringList{"say \"hi\"", "999 K", "1000 K", "3 K"}));
    EXPECT_EQ(rows.at(5), (QStringList{"system", "0 K", "0 K", "9 K"}));
    EXPECT_EQ(fixture->processes().model().exportRows().at(0),
        (QStringList{"Process Name", "Used RAM", "Max. Used RAM", "Pagefile Used"}));
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(ProcessTab, ChosenSortOrderOutlivesRefreshes)
{
    // Descending by the pagefile column, the start figures give system 9, big,name 7 and cr 5.
    trigger("itm_Pagefile2");
    EXPECT_EQ(fixture->processes().model().sortColumn(), 3);
    EXPECT_TRUE(fixture->processes().model().sortDescending());
    EXPECT_EQ(shownNames().mid(0, 3), (QStringList{"system", "big,name", "cr\r\nlf,y"}));

    writeProcess({50, "NewComer", 10, 10, 8});
    // With systemd raised from 0 to 100 and newcomer at 8, the order must become 100, 9, 8, 7.
    // That holds only if the refresh sorts by the chosen column again.
    writeProcess({1, "systemd", 12000, 13000, 100});
    fixture->processes().onProcessRefreshTick();
    EXPECT_EQ(shownNames().mid(0, 4), (QStringList{"systemd", "system", "newcomer", "big,name"}));

    const QStringList descendingByPagefile = shownNames();
    // Valid columns are 0 to 3, so 4 and -1 are the nearest values outside on either side.
    EXPECT_FALSE(fixture->processes().sort(4, false));
    EXPECT_FALSE(fixture->processes().sort(-1, true));
    EXPECT_EQ(fixture->processes().model().sortColumn(), 3);
    EXPECT_EQ(shownNames(), descendingByPagefile) << "a column outside the table changes nothing";

    trigger("itm_CurrentMemory1");
    fixture->processes().refresh();
    const auto rows = shownRows();
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // chopped(2) takes off the " K" so that numbers are compared. Sorted as text, 12000 K
        // would come before 999 K.
        EXPECT_LE(rows.at(i - 1).value(1).chopped(2).toULongLong(), rows.at(i).value(1).chopped(2).toULongLong())
            << "numeric, so 999 K comes before 1000 K";
    }
    EXPECT_EQ(rows.last().value(0), "systemd");
}

TEST_F(ProcessTab, RefreshKeepsTheSelectedProcessAndTheScrollPosition)
{
    // Sixty more rows make the table taller than its view, so there is something to scroll.
    for (int pid = 100; pid < 160; ++pid)
        writeProcess({pid, "filler" + QByteArray::number(pid), 1, 1, 1});
    fixture->processes().refresh();
    auto *grid = ctl<QTableView>(*fixture, "grd_Process");
    const int systemdRow = int(shownNames().indexOf("systemd"));
    grid->selectRow(systemdRow);
    grid->verticalScrollBar()->setValue(12);
    // A scroll bar limits the value it is given, so the position is read back. At 0 the later
    // comparison would prove nothing.
    const int scroll = grid->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    // Processes come before it in the order, so its row moves down.
    writeProcess({200, "aaa", 1, 1, 1});
    writeProcess({201, "aab", 1, 1, 1});
    fixture->processes().onProcessRefreshTick();

    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), "systemd");
    // Three names sort before the fillers, and multi, say and system come after them, so systemd
    // moves from row 66 to row 68.
    EXPECT_EQ(selected.first().row(), systemdRow + 2);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scroll);

    // A process that ended leaves nothing selected.
    QDir(procPath("1")).removeRecursively();
    fixture->processes().refresh();
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
}

// The ten processes share their name and figures, so only the pid can tell which one was selected.
TEST_F(ProcessTab, OfTenProcessesOfOneNameTheSelectedOneStaysSelected)
{
    for (int pid = 300; pid < 310; ++pid)
        writeProcess({pid, "bash", 50, 50, 0});
    fixture->processes().refresh();
    auto *grid = ctl<QTableView>(*fixture, "grd_Process");
    // Held by reference, so pidAt below answers for the rows as they stand after the later
    // refreshes.
    const auto &model = fixture->processes().model();
    int chosenRow = -1;
    // Looks the row up by pid instead of assuming an order among equal names; chosenRow stays -1
    // when 306 is not listed.
    for (int row = 0; row < model.rowCount(); ++row)
        chosenRow = model.pidAt(row) == 306 ? row : chosenRow;
    ASSERT_GE(chosenRow, 0);
    grid->selectRow(chosenRow);

    // A process sorted before them resets the table; then one of the others ends.
    writeProcess({290, "aaa", 1, 1, 1});
    fixture->processes().refresh();
    // With 302 gone there are nine left, and a selection kept by row number alone could land on
    // another bash.
    QDir(procPath("302")).removeRecursively();
    fixture->processes().refresh();

    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model.pidAt(selected.first().row()), 306);
    EXPECT_EQ(selected.first().data().toString(), "bash");
}

TEST_F(ProcessTab, AtTwoThousandProcessesARefreshKeepsTheSelectionAndTheScrollPosition)
{
    // The names filler1000 to filler2999 have equal length, so sorting by name also puts them in
    // order of pid.
    for (int pid = 1000; pid < 3000; ++pid)
        writeProcess({pid, "filler" + QByteArray::number(pid), 1, 1, 1});
    fixture->processes().refresh();
    auto *grid = ctl<QTableView>(*fixture, "grd_Process");
    const int selectedRow = int(shownNames().indexOf("filler2500"));
    grid->selectRow(selectedRow);
    grid->verticalScrollBar()->setValue(1400);
    const int scroll = grid->verticalScrollBar()->value();
    // Makes sure the view is really far down the table, so that a jump back to the top would be
    // noticed.
    ASSERT_GT(scroll, 1000);

    // Each case changes the fixture, refreshes, and finds the selected process this many rows further down.
    struct Case {
        const char *what;
        QList<FixtureProcess> written;
        int rowsFurther;
    };
    const Case cases[] = {
        {"figures changed only", {{2500, "filler2500", 7, 7, 7}, {1000, "filler1000", 9, 9, 9}}, 0},
        {"processes ahead of it", {{3001, "aaa", 1, 1, 1}, {3002, "aab", 1, 1, 1}}, 2},
    };
    // Runs on from case to case, since the files written by one case stay for the next: the row
    // moves by 0, then by 2.
    int row = selectedRow;
    for (const Case &c : cases) {
        for (const FixtureProcess &process : c.written)
            writeProcess(process);
        fixture->processes().refresh();
        row += c.rowsFurther;
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << c.what;
        EXPECT_EQ(selected.first().data().toString(), "filler2500") << c.what;
        EXPECT_EQ(selected.first().row(), row) << c.what;
        EXPECT_EQ(grid->verticalScrollBar()->value(), scroll) << c.what;
    }
    // Shows that the new figures reached the table, and that the first case did not pass merely
    // because nothing was refreshed.
    EXPECT_EQ(fixture->processes().model().index(row, ProcessTableModel::UsedRam).data().toString(), "7 K");
}

TEST_F(ProcessTab, OutOfSightTheTicksReadNothingUntilTheTableComesIntoView)
{
    auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");
    pages->setCurrentIndex(0);
    writeProcess({50, "NewComer", 10, 10, 8});
    fixture->processes().onProcessRefreshTick();
    EXPECT_FALSE(shownNames().contains("newcomer"));
    // Page 0 is still chosen here, so the table is now out of sight for two reasons.
    fixture->window().hide();
    fixture->processes().onProcessRefreshTick();
    EXPECT_FALSE(shownNames().contains("newcomer"));

    fixture->window().show();
    // Showing the window was not enough while another page was in front. This switch uncovers the
    // table, and the new process must appear without a further tick.
    pages->setCurrentIndex(2);
    EXPECT_TRUE(shownNames().contains("newcomer")) << "read as soon as it can be seen";
}

// The rebuild that waited for the table to come into view looks as the refresh would have: the
// selected process stays selected where the order puts it, the scroll position stays, the sort
// order chosen stays.
TEST_F(ProcessTab, ComingIntoViewRebuildsAsARefreshWould)
{
    for (int pid = 100; pid < 160; ++pid)
        writeProcess({pid, "filler" + QByteArray::number(pid), 1, 1, 1});
    fixture->processes().refresh();
    // Descending by name, so that names beginning with z land above systemd and push it down.
    trigger("itm_ProcessName2");
    auto *grid = ctl<QTableView>(*fixture, "grd_Process");
    const int systemdRow = int(shownNames().indexOf("systemd"));
    grid->selectRow(systemdRow);
    grid->verticalScrollBar()->setValue(12);
    const int scroll = grid->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");
    int pid = 200;
    // Covers both ways of losing sight of the table. The first letter of each text, a or t, also
    // goes into the new process names, so the second round adds new names.
    for (const char *away : {"another tab", "the window hidden"}) {
        SCOPED_TRACE(away);
        if (QByteArray(away) == "another tab")
            pages->setCurrentIndex(3);
        else
            fixture->window().hide();
        // Processes sorted after it in the descending order: its row moves down by two.
        writeProcess({pid++, QByteArray("zz") + away[0], 1, 1, 1});
        writeProcess({pid++, QByteArray("zy") + away[0], 1, 1, 1});
        // The table is out of sight, so this tick must leave the rebuilding to the moment it is
        // seen again.
        fixture->processes().onProcessRefreshTick();
        fixture->window().show();
        pages->setCurrentIndex(2);
        // Lets pending events run first, so the selection and scroll position checked are those
        // that remain afterwards.
        QApplication::processEvents();
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().data().toString(), "systemd");
        EXPECT_EQ(grid->verticalScrollBar()->value(), scroll);
        EXPECT_TRUE(shownNames().contains(QString("zz") + away[0]));
    }
    // Two rounds with two new processes each make four rows in all.
    EXPECT_EQ(int(shownNames().indexOf("systemd")), systemdRow + 4);
}

TEST_F(ProcessTab, SwitchedOffNothingRefreshesAndSwitchingOnWaitsAFullPeriod)
{
    const QStringList before = shownNames();
    ctl<QCheckBox>(*fixture, "cbx_Process")->setChecked(false);
    EXPECT_FALSE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    EXPECT_FALSE(stored().processes);

    writeProcess({50, "NewComer", 10, 10, 8});
    // A direct call, the menu item and a tick are tried in turn, and none of them may read the
    // table while the switch is off.
    fixture->processes().refresh();
    trigger("itm_RefreshProcesses1");
    fixture->processes().onProcessRefreshTick();
    EXPECT_EQ(shownNames(), before) << "the last table stays on screen";

    ctl<QCheckBox>(*fixture, "cbx_Process")->setChecked(true);
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    EXPECT_TRUE(stored().processes);
    // Switching on only starts the timer; the new process appears with the tick that follows.
    EXPECT_EQ(shownNames(), before) << "no refresh at once";
    fixture->processes().onProcessRefreshTick();
    EXPECT_TRUE(shownNames().contains("newcomer"));
}

TEST_F(ProcessTab, IntervalFollowsTheSpinBoxAndIsStored)
{
    ctl<QSpinBox>(*fixture, "spn_Process")->setValue(7);
    // The spin box counts seconds and the timer milliseconds, so 7 becomes 7000.
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->interval(), 7000);
    EXPECT_EQ(stored().processesUpdate, 7);
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());

    // A store that cannot be written: the message, and the interval in force all the same.
    const QString hiveDir = TestEnvironment::instance().configHome() + "/quellix-pro";
    // The settings folder is replaced by a plain file of the same name, so the store cannot be
    // written there.
    ASSERT_TRUE(QDir(hiveDir).removeRecursively());
    TestEnvironment::writeFile(hiveDir, "not a folder");
    ctl<QSpinBox>(*fixture, "spn_Process")->setValue(180000);
    // 180000 seconds are 180000000 ms, which still fits the timer's int interval.
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->interval(), 180000000);
    EXPECT_EQ(ScriptedDialogs::instance().messages, QStringList{"Unable to processes update period."});
}

TEST_F(ProcessTab, CsvExportQuotesAsTheLogDoes)
{
    // Given without an extension; the export is expected to add .csv itself.
    const QString name = TestEnvironment::instance().root() + "/processes";
    ScriptedDialogs::instance().nextSaveFileName(name);
    trigger("itm_CSV1");
    EXPECT_EQ(ScriptedDialogs::instance().saveFilters, QStringList{"*.csv"});
    // Taken from the table instead of being spelled out, so the file is held to the text that is
    // shown. The check below makes sure row 1 is the right one.
    const QByteArray shownNotUtf8 = shownRows().at(1).value(0).toUtf8();
    ASSERT_TRUE(shownNotUtf8.startsWith("caf"));
    // Fields holding a comma or a quote are wrapped in quotes, and inner quotes are doubled, so
    // say "hi" becomes "say ""hi""". Line breaks inside a name stay as they are, while rows end in
    // CR LF.
    const QByteArray expected = "Process Name,Used RAM,Max. Used RAM,Pagefile Used\r\n"
                                "\"big,name\",5000 K,6000 K,7 K\r\n"
        + shownNotUtf8
        + ",0 K,0 K,0 K\r\n"
          "\"cr\r\nlf,y\",1 K,2 K,5 K\r\n"
          "\"multi\nline,x\",40 K,41 K,2 K\r\n"
          "\"say \"\"hi\"\"\",999 K,1000 K,3 K\r\n"
          "system,0 K,0 K,9 K\r\n"
          "systemd,12000 K,13000 K,0 K\r\n"
          "\xc3\x84pfel,1000 K,1000 K,1 K\r\n";
    EXPECT_EQ(TestEnvironment::readFile(name + ".csv"), expected);
}

TEST_F(ProcessTab, NoProcessSourceLeavesHeadersAndAOneLineExport)
{
    // Only folders are removed, so plain files directly under the process root stay.
    for (const QString &entry :
        QDir(TestEnvironment::instance().procRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QDir(procPath(entry)).removeRecursively());
    fixture->processes().refresh();
    EXPECT_EQ(fixture->processes().model().rowCount(), 0);

    const QString name = TestEnvironment::instance().root() + "/none";
    ScriptedDialogs::instance().nextSaveFileName(name);
    trigger("itm_CSV1");
    // With no rows, the export still writes the titles, and it raises no message.
    EXPECT_EQ(TestEnvironment::readFile(name + ".csv"), "Process Name,Used RAM,Max. Used RAM,Pagefile Used\r\n");
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

TEST_F(ProcessTab, FreeRunLeavesTheTimerAsTheSwitchSays)
{
    // A single attempt keeps each run short.
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(1);
    ctl<QCheckBox>(*fixture, "cbx_Process")->setChecked(false);
    windowRun(*fixture, 5);
    // A run that started the timer at its end without looking at the switch would fail here.
    EXPECT_FALSE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());

    ctl<QCheckBox>(*fixture, "cbx_Process")->setChecked(true);
    windowRun(*fixture, 5);
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    // The run must not have changed the stored switch either.
    EXPECT_TRUE(stored().processes);
}

} // namespace
