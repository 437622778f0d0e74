/*
 * Feeds made-up process records through the table model and checks what comes out: row order,
 * shown texts, signals, exported rows and tooltips. Records enter by setRows, which drops the
 * names that are not listed and orders the rest by the sort state held in the model, so a test may
 * sort before or after filling it. Cells are read back through index().data(), and exportRows
 * gives the same rows with a header for writeCsv. A refresh is judged against the rows already
 * shown, which decides between a reset, a change of figures and no signal at all. Tooltips are the
 * exception to this path, as they read the command line from the fixture's proc root when asked.
 */
#include "log/CsvWriter.h"
#include "processes/KText.h"
#include "processes/ProcessTableModel.h"

#include <QAbstractItemModelTester>
#include <QTextDocument>

#include "support/LogFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

// Sizes are in bytes. The name is raw bytes, so a test can pass one that is not valid UTF-8, and
// the pid keeps its default unless a test sets it.
ProcessRecord process(const QByteArray &name, quint64 workingSet, quint64 peak = 0, quint64 pageFile = 0)
{
    return ProcessRecord{name, workingSet, peak, pageFile};
}

// Gives the display texts from the top row down, so comparing the list checks both the texts and
// the order.
QStringList column(const ProcessTableModel &model, int c)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, c).data().toString());
    return texts;
}

} // namespace

TEST(KText, BytesBelow1024StayElseKilobytesRoundedHalfToEven)
{
    // Exact halves go to the even neighbour: 1536 is 1.5 and 2560 is 2.5, and both give 2, while
    // 2561 is already past the half and gives 3. The largest value guards against overflow: adding
    // 512 before dividing would wrap round and give 0 in place of 2^54.
    const std::pair<quint64, const char *> cases[] = {
        {0, "0"},
        {1000, "1000"},
        {1023, "1023"},
        {1024, "1"},
        {1535, "1"},
        {1536, "2"},
        {2560, "2"},
        {2561, "3"},
        {3584, "4"},
        {25165824, "24576"},
        {std::numeric_limits<quint64>::max(), "18014398509481984"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(kText(bytes), text) << bytes;
}

TEST(ProcessNames, OnlyAsciiCapitalsAreLoweredAndTheIdleProcessAndTheProgramAreLeftOut)
{
    // The first letter is a capital A with diaeresis, which full Unicode lowering would change.
    // Here it has to stay while the ASCII letters after it are lowered.
    EXPECT_EQ(lowerAsciiLetters(QString::fromUtf8("\xc3\x84RGER.EXE")), QString::fromUtf8("\xc3\x84rger.exe"));
    // The program's own name is matched whole, in either case and with or without .exe, so a
    // leading blank or a further suffix makes it another process. An empty name is listed too.
    const std::pair<const char *, bool> cases[] = {
        {"System Idle Process", false},
        {"TOLVANE.EXE", false},
        {"tolvane", false},
        {"Tolvane", false},
        {"System", true},
        {"tolvane.exe.bak", true},
        {" tolvane", true},
        {"", true},
    };
    for (const auto &[name, listed] : cases)
        EXPECT_EQ(isListedProcess(name), listed) << name;
}

TEST(ProcessTableModel, HeadersWidthsAndAlignment)
{
    ProcessTableModel model;
    const QStringList headers{"Process Name", "Used RAM", "Max. Used RAM", "Pagefile Used"};
    const int widths[] = {187, 115, 111, 100};
    // One row is needed for index(0, c) to be valid in the alignment check below.
    model.setRows({process("a", 1)});
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(ProcessTableModel::initialColumnWidth(c), widths[c]);
        const int expected = int((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), expected);
        EXPECT_EQ(model.index(0, c).data(Qt::TextAlignmentRole).toInt(), expected);
    }
}

TEST(ProcessTableModel, RowsShowLoweredNamesAndKTexts)
{
    ProcessTableModel model;
    // Four records go in and two rows come out. A figure under 1024 bytes keeps its number but
    // still gets the K, so 1000 bytes show as "1000 K", and 1536 and 2560 both show as "2 K". No
    // sort was asked for, so the rows stand by name, ascending.
    model.setRows({process("System Idle Process", 0), process("Explorer.EXE", 25165824, 31764480, 11481088),
        process("tolvane", 5000), process("SYSTEM", 1536, 2560, 1000)});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.exportRows(),
        QList<QStringList>({{"Process Name", "Used RAM", "Max. Used RAM", "Pagefile Used"},
            {"explorer.exe", "24576 K", "31020 K", "11212 K"}, {"system", "2 K", "2 K", "1000 K"}}));
}

TEST(ProcessTableModel, FigureColumnsSortByNumberNotText)
{
    ProcessTableModel model;
    // The sort key is the number shown, not the byte count behind it. The 1000 bytes of "bytes"
    // show as "1000 K" and so come after the 999 K of "small", though they are far fewer bytes.
    // Sorting the texts would go wrong the other way and put "1000 K" before "999 K".
    model.setRows({process("big", 1000 * 1024), process("small", 999 * 1024), process("bytes", 1000)});
    ASSERT_TRUE(model.sort(ProcessTableModel::UsedRam, false));
    EXPECT_EQ(column(model, ProcessTableModel::UsedRam), QStringList({"999 K", "1000 K", "1000 K"}));
    EXPECT_EQ(column(model, ProcessTableModel::Name).first(), "small");
    ASSERT_TRUE(model.sort(ProcessTableModel::UsedRam, true));
    EXPECT_EQ(column(model, ProcessTableModel::Name).last(), "small");
}

TEST(ProcessTableModel, NameColumnSortsByUtf8Bytes)
{
    // UTF-8 order and QString's UTF-16 order disagree on this pair: the emoji's first UTF-16 unit
    // is 0xD83D, below 0xFB01, yet its first byte 0xF0 is above 0xEF. A plain QString comparison
    // would therefore swap the two.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // U+1F600, 4 bytes from 0xF0
    const QString ligature = QString::fromUtf8("\xef\xac\x81");  // U+FB01, 3 bytes from 0xEF
    ProcessTableModel model;
    model.setRows({process(emoji.toUtf8(), 1), process("b", 1), process(ligature.toUtf8(), 1), process("A", 1)});
    EXPECT_EQ(column(model, ProcessTableModel::Name), QStringList({"a", "b", ligature, emoji}));
    model.sort(ProcessTableModel::Name, true);
    EXPECT_EQ(column(model, ProcessTableModel::Name), QStringList({emoji, ligature, "b", "a"}));
}

TEST(ProcessTableModel, SortStateOutlivesRebuildsAndRejectsOtherColumns)
{
    ProcessTableModel model;
    ASSERT_TRUE(model.sort(ProcessTableModel::PagefileUsed, true));
    // Valid columns run from 0 to 3. A refused sort must leave column and direction as they were,
    // which the rows set afterwards confirm: 8192, 4096, 2048 from the top.
    EXPECT_FALSE(model.sort(4, false));
    EXPECT_FALSE(model.sort(-1, false));
    EXPECT_EQ(model.sortColumn(), ProcessTableModel::PagefileUsed);
    EXPECT_TRUE(model.sortDescending());
    model.setRows({process("x", 1, 1, 2048), process("y", 1, 1, 8192), process("z", 1, 1, 4096)});
    EXPECT_EQ(column(model, ProcessTableModel::Name), QStringList({"y", "z", "x"}));
}

TEST(ProcessTableModel, SelectedRowFollowsASort)
{
    ProcessTableModel model;
    model.setRows({process("a", 3072), process("b", 1024), process("c", 2048)});
    // A view keeps its selection by persistent indexes, so a sort has to move them along with
    // their rows. This one starts on "a", first by name, and ends in row 2 because 3072 is the
    // largest figure.
    const QPersistentModelIndex held = model.index(0, ProcessTableModel::UsedRam);
    model.sort(ProcessTableModel::UsedRam, false);
    EXPECT_EQ(held.row(), 2);
    EXPECT_EQ(held.data().toString(), "3 K");
}

TEST(ProcessTableModel, CsvExportQuotesAwkwardNames)
{
    ProcessTableModel model;
    model.setRows(
        {process("a,b", 1024), process("say \"hi\"", 2048), process("line\r\nbreak", 3072), process("x,\r\ny", 4096)});
    const QList<QStringList> rows = model.exportRows();
    // Commas, quotes and line breaks each cause quoting, and inner quotes are doubled. A line
    // break inside a name stays as it is between the quotes, while CRLF ends each record. The rows
    // come in name order, not in the order given above.
    EXPECT_EQ(writeCsv(rows, ProcessTableModel::ColumnCount),
        QByteArray("Process Name,Used RAM,Max. Used RAM,Pagefile Used\r\n"
                   "\"a,b\",1 K,0 K,0 K\r\n"
                   "\"line\r\nbreak\",3 K,0 K,0 K\r\n"
                   "\"say \"\"hi\"\"\",2 K,0 K,0 K\r\n"
                   "\"x,\r\ny\",4 K,0 K,0 K\r\n"));
}

TEST(ProcessTableModel, WithoutProcessesOnlyTheHeaderIsExported)
{
    ProcessTableModel model;
    model.setRows({process("System Idle Process", 0)});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(writeCsv(model.exportRows(), ProcessTableModel::ColumnCount),
        QByteArray("Process Name,Used RAM,Max. Used RAM,Pagefile Used\r\n"));
}

TEST(ProcessTableModel, PassesTheModelTester)
{
    ProcessTableModel model;
    // In fatal mode a broken model rule aborts the run at once. The tester is attached before the
    // first fill so that it also watches the steps from empty to filled and back.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({process("a", 3072), process("b", 1024), process("c", 2048)});
    model.sort(ProcessTableModel::UsedRam, true);
    model.sort(ProcessTableModel::Name, false);
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ProcessTableModel, ARefreshResetsOnlyWhenTheProcessesChange)
{
    // Each case: the second refresh after {a 1 K, b 2 K}, sorted by name; resets and figure changes seen.
    struct Case {
        // A renamed process counts as a change of processes and resets the model even though the
        // number of rows stays at two, while a mere change of order in the source is no change.
        const char *what;
        QList<ProcessRecord> second;
        int resets;
        int figureChanges;
        QStringList usedRam;
    };
    const Case cases[] = {
        {"the same", {process("a", 1024), process("b", 2048)}, 0, 0, {"1 K", "2 K"}},
        {"the same in another order", {process("b", 2048), process("a", 1024)}, 0, 0, {"1 K", "2 K"}},
        {"other figures", {process("a", 4096), process("b", 2048)}, 0, 1, {"4 K", "2 K"}},
        {"a process more", {process("a", 1024), process("b", 2048), process("c", 1)}, 1, 0, {"1 K", "2 K", "1 K"}},
        {"a process renamed", {process("a", 1024), process("d", 2048)}, 1, 0, {"1 K", "2 K"}},
    };
    for (const Case &c : cases) {
        ProcessTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows({process("a", 1024), process("b", 2048)});
        int resets = 0, figureChanges = 0;
        // Connected after the first fill, whose own reset would otherwise be counted.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        // The signalled range starts after the name column, since a changed name goes through a
        // reset and not through this signal.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
            ++figureChanges;
            EXPECT_EQ(from.column(), ProcessTableModel::UsedRam) << c.what;
            EXPECT_EQ(to.column(), ProcessTableModel::PagefileUsed) << c.what;
        });
        model.setRows(c.second);
        EXPECT_EQ(resets, c.resets) << c.what;
        EXPECT_EQ(figureChanges, c.figureChanges) << c.what;
        EXPECT_EQ(column(model, ProcessTableModel::UsedRam), c.usedRam) << c.what;
    }
}

TEST(ProcessTableModel, ChangedFiguresSignalTheRowsFromTheFirstToTheLastChanged)
{
    // The names are already in sort order, so a position in this list is also the row in the
    // table.
    const QList<ProcessRecord> first{process("a", 1024), process("b", 2048), process("c", 3072), process("d", 4096)};
    struct Case {
        const char *what;
        QList<int> changed; // rows whose working set grows by 1 K
        int fromRow, toRow;
    };
    const Case cases[] = {
        {"one row", {1}, 1, 1},
        {"two rows next to each other", {1, 2}, 1, 2},
        {"the first and the last", {0, 3}, 0, 3},
    };
    for (const Case &c : cases) {
        ProcessTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(first);
        QList<ProcessRecord> second = first;
        for (const int row : c.changed)
            second[row].workingSet += 1024;
        QList<std::pair<int, int>> signalled;
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
            signalled.append({from.row(), to.row()});
        });
        model.setRows(second);
        // Comparing the whole list also demands exactly one signal. For rows 0 and 3 that single
        // range covers the unchanged rows 1 and 2 as well.
        EXPECT_EQ(signalled, (QList<std::pair<int, int>>{{c.fromRow, c.toRow}})) << c.what;
    }
}

TEST(ProcessTableModel, EqualKeysGoByNameWhateverOrderTheSourceGives)
{
    const QList<ProcessRecord> records{
        process("c", 1, 1, 1024), process("a", 1, 1, 1024), process("b", 1, 1, 2048), process("a", 1, 2, 1024)};
    ProcessTableModel model;
    model.sort(ProcessTableModel::PagefileUsed, true);
    model.setRows(records);
    // Descending reverses the whole order, ties included.
    const QStringList expected{"b", "c", "a", "a"};
    EXPECT_EQ(column(model, ProcessTableModel::Name), expected);
    // The two rows named "a" differ only in their peak, 2 against 1, and descending order puts the
    // 2 first. Figures thus settle what the name leaves open, so nothing depends on the source
    // order.
    EXPECT_EQ(column(model, ProcessTableModel::MaxUsedRam), QStringList({"1 K", "1 K", "2 K", "1 K"}));

    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // The same records backwards must land in the same order, and without a reset, which would
    // disturb the view for nothing.
    model.setRows(QList<ProcessRecord>(records.crbegin(), records.crend()));
    EXPECT_EQ(column(model, ProcessTableModel::Name), expected);
    EXPECT_EQ(resets, 0) << "the same processes in another source order";
}

TEST(ProcessTableModel, RowOfAProcessIsFoundByItsIdElseByTheShownName)
{
    ProcessTableModel model;
    auto withPid = [](ProcessRecord record, qint64 pid) {
        record.pid = pid;
        return record;
    };
    // Three processes of one name with the same figures: only their ids tell them apart.
    model.setRows({withPid(process("Zed", 1), 10), withPid(process("caf\xe9", 2), 11),
        withPid(process("\xc3\x84pfel", 3), 12), withPid(process("b", 4), 13), withPid(process("bash", 5), 40),
        withPid(process("bash", 5), 30), withPid(process("bash", 5), 20)});
    // The id is tried first and wins even over a name that does not fit, as with 30 and "gone". Id
    // 99 belongs to no row, so those cases fall back to the first row with that shown name: "bash"
    // gives row 1. Shown names are lowered and have invalid bytes replaced, so "zed" is found and
    // "Zed" is not.
    struct Case {
        qint64 pid;
        QString name;
        int row;
    } const cases[] = {
        {13, "b", 0},
        {20, "bash", 1},
        {30, "bash", 2},
        {40, "bash", 3},
        {99, "bash", 1},
        {99, QString::fromUtf8("caf\xef\xbf\xbd"), 4},
        {99, "zed", 5},
        {99, QString::fromUtf8("\xc3\x84pfel"), 6},
        {99, "Zed", -1},
        {99, "", -1},
        {30, "gone", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(model.rowOfProcess(c.pid, c.name), c.row) << c.pid << " " << c.name.toStdString();
        // Rows found by name alone hold another process's id, so the way back is checked just for
        // ids that exist.
        if (c.row >= 0 && c.pid != 99) {
            EXPECT_EQ(model.pidAt(c.row), c.pid);
        }
    }
}

TEST(ProcessTableModel, NamesAlikeInTheirFirstBytesSortByTheRest)
{
    const QByteArray withZero("ab\0", 3);
    // The names share prefixes around 15 and 16 bytes, so comparing a fixed number of leading
    // bytes is not enough. A name that is a prefix of another comes first, "10" precedes "2"
    // because bytes are compared and not numbers, and the last name differs in its 16th byte, q
    // after p.
    const QList<QByteArray> ascending{"ab", withZero, "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnop10",
        "abcdefghijklmnop2", "abcdefghijklmnop\xc3\xa9", "abcdefghijklmnoq"};
    QList<ProcessRecord> records;
    // Filled in backwards, so the expected order cannot simply be the order of arrival.
    for (qsizetype i = ascending.size(); i-- > 0;)
        records.append(process(ascending[i], 1));
    QStringList shown;
    for (const QByteArray &name : ascending)
        shown.append(QString::fromUtf8(name));
    ProcessTableModel model;
    model.setRows(records);
    EXPECT_EQ(column(model, ProcessTableModel::Name), shown);
    model.sort(ProcessTableModel::Name, true);
    EXPECT_EQ(column(model, ProcessTableModel::Name), QStringList(shown.crbegin(), shown.crend()));
}

namespace {

// A command line as /proc/<pid>/cmdline has it, "|" standing for each NUL.
QByteArray nuls(QByteArray text)
{
    // Spelling the NULs out in the literals would not work: "\05" is one octal escape, and a
    // QByteArray made from a plain literal ends at its first NUL.
    return text.replace('|', '\0');
}

} // namespace

TEST(ProcessToolTip, PidThenTheWholeCommandLineReadably)
{
    // The string is 96 characters long so that the second line, with " end" added, comes to
    // exactly the 100 a line may hold. Two of them with a blank between would be 193, which forces
    // the break.
    const QString long100 = QString(96, u'a');
    struct Case {
        const char *what;
        QByteArray cmdline;
        // Set when the command line was read only in part; the text then ends in an ellipsis. A
        // final NUL merely closes the last argument, whereas a second one after it stands for an
        // empty argument, shown as ''.
        bool cut;
        QString expected;
    } const cases[] = {
        {"arguments", nuls("bash|--login|-i|"), false, "PID 42\nbash --login -i"},
        {"no final NUL", nuls("sleep|5"), false, "PID 42\nsleep 5"},
        {"blanks and an empty argument", nuls("sh|-c|echo a b||"), false, "PID 42\nsh -c 'echo a b' ''"},
        {"control characters", nuls("x|a\nb\tc\x1b"), false, "PID 42\nx a\\nb\\tc\\x1b"},
        {"markup stays text", nuls("<b>bold</b>|"), false, "PID 42\n<b>bold</b>"},
        {"a zombie's or the kernel's", QByteArray(), false, "PID 42"},
        {"cut where the read stopped", nuls("java|-cp|/a"), true, "PID 42\njava -cp /a…"},
        {"folded between arguments", (long100 + '\0' + long100 + '\0' + "end").toUtf8(), false,
            "PID 42\n" + long100 + "\n" + long100 + " end"},
        {"an argument longer than a line", QString(150, u'b').toUtf8(), false,
            "PID 42\n" + QString(100, u'b') + "\n" + QString(50, u'b')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(processToolTip(42, c.cmdline, c.cut).toStdString(), c.expected.toStdString()) << c.what;
    // Qt draws a tooltip it takes for rich text as markup, and the tags of such a command line
    // would vanish from it.
    EXPECT_FALSE(Qt::mightBeRichText(processToolTip(42, "<b>bold</b>", false)));
}

// Twenty rows of one name: each tooltip names its own process, read through the /proc root
// when asked for, at most a few KiB of it however long the command line.
TEST(ProcessTableModel, RowToolTipsTellProcessesOfOneNameApart)
{
    const QString proc = TestEnvironment::instance().procRoot();
    QList<ProcessRecord> records;
    for (qint64 pid = 3000; pid < 3020; ++pid) {
        records.append(ProcessRecord{"bash", 4096, 4096, 0, pid});
        TestEnvironment::writeFile(
            proc + QStringLiteral("/%1/cmdline").arg(pid), nuls("bash|-c|job " + QByteArray::number(pid) + "|"));
    }
    // Replaces the last file of the loop with 8 MiB and no NUL, one huge argument that has to be
    // both cut and folded.
    TestEnvironment::writeFile(proc + "/3019/cmdline", QByteArray(8 << 20, 'x'));
    // No cmdline file is written for this id, which gives "(ended)". A file that exists but is
    // empty would give the bare id instead.
    records.append(ProcessRecord{"bash", 4096, 4096, 0, 3020}); // ended before the pointer came
    ProcessTableModel model;
    model.setRows(records);
    ASSERT_EQ(model.rowCount(), 21);
    for (int row = 0; row < model.rowCount(); ++row) {
        const qint64 pid = model.pidAt(row);
        // The column moves on with the row, so the tooltip is asked for in all columns in turn.
        const QString tip = model.index(row, row % ProcessTableModel::ColumnCount).data(Qt::ToolTipRole).toString();
        if (pid == 3019) {
            EXPECT_TRUE(tip.startsWith("PID 3019\n" + QString(100, u'x') + "\n"));
            EXPECT_TRUE(tip.endsWith(u'…'));
            // The bound leaves room for the line breaks that folding adds, but is far below the
            // eight million characters in the file.
            EXPECT_LT(tip.size(), 4300);
        } else if (pid == 3020) {
            EXPECT_EQ(tip, "PID 3020 (ended)");
        } else {
            EXPECT_EQ(tip, QStringLiteral("PID %1\nbash -c 'job %1'").arg(pid));
        }
    }
}
