/*
 * Pins down the text form of a grid by example: a size line "columns,rows", then "cw column,width"
 * lines, then a "column,row,text" line for each cell with text. Writing depends on the grid alone,
 * but reading goes over a grid the caller passes in, and cells and widths the file does not
 * mention stay as they were. What a test puts into that grid beforehand is therefore part of what
 * it checks. Sizes the file claims are bounded by its line count, and a bad line is skipped
 * without ending the read.
 */
#include "log/GridFile.h"

#include <QRandomGenerator>

#include "support/LogFixtures.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

const QStringList Header{"Date & Time", "Free RAM", "Used RAM", "Target RAM", "RAM Cleared"};

GridData emptyLog()
{
    return GridData{5, {Header, QStringList(5)}, {172, 90, 90, 82, 80}};
}

// Holds the same content as OneEntryLogFile, which the first two tests compare it with, so the two
// have to change together.
GridData oneEntryLog()
{
    GridData grid = emptyLog();
    grid.rows[1] = {"14/03/2009 10:15:02", "612 MiB", "1436 MiB", "1023 MiB", "388 MiB"};
    return grid;
}

} // namespace

TEST(GridFile, WritesTheOneEntryLogByteForByte)
{
    EXPECT_EQ(writeGridFile(oneEntryLog()), OneEntryLogFile);
}

TEST(GridFile, ReadsTheOneEntryLogWithEitherLineEnd)
{
    for (const QByteArray &text : {OneEntryLogFile, QByteArray(OneEntryLogFile).replace("\r\n", "\n")}) {
        GridData grid = emptyLog();
        // Wrong widths on purpose: the comparison then holds only if the reader takes all five
        // from the cw lines.
        grid.widths = {1, 2, 3, 4, 5};
        readGridFile(text, grid);
        EXPECT_EQ(grid, oneEntryLog());
    }
}

TEST(GridFile, EmptyCellsWriteNoLineAndMissingCellsAreEmpty)
{
    // The column comes first in a cell line: "2,0,c" is column 2 of row 0. The second row has one
    // cell of three, and its missing two are left out just as the empty "b" place is.
    const GridData grid{3, {{"a", "", "c"}, {"d"}}, {10, 20, 30}};
    EXPECT_EQ(writeGridFile(grid), QByteArray("3,2\r\ncw 0,10\r\ncw 1,20\r\ncw 2,30\r\n0,0,a\r\n2,0,c\r\n0,1,d\r\n"));
}

TEST(GridFile, TextWithCommasIsStoredUnquotedAndReadBackWhole)
{
    GridData grid = emptyLog();
    grid.rows[1][0] = "Sa., 14. März 2009, 10:15:02";
    const QByteArray text = writeGridFile(grid);
    EXPECT_TRUE(text.contains("0,1,Sa., 14. M\xc3\xa4rz 2009, 10:15:02\r\n"));
    GridData back = emptyLog();
    readGridFile(text, back);
    EXPECT_EQ(back, grid);
}

TEST(GridFile, LineBreaksAreEncodedOnlyWithACarriageReturn)
{
    // CR is written as a tab and LF as \b, so "a\r\nb" becomes "a\t\bb". The \b is what tells the
    // reader to decode; without one, the tab in "x\ty" stays a tab.
    GridData grid{2, {{"a\r\nb", "x\ty"}}, {5, 5}};
    const QByteArray text = writeGridFile(grid);
    EXPECT_TRUE(text.contains("0,0,a\t\bb\r\n"));
    EXPECT_TRUE(text.contains("1,0,x\ty\r\n"));
    GridData back{2, {{}}, {5, 5}};
    readGridFile(text, back);
    // Decoding restores CR LF, and a cell keeps only its first line.
    EXPECT_EQ(back.rows[0], QStringList({"a", "x\ty"}));
}

TEST(GridFile, ReadingKeepsCellsTheFileDoesNotMention)
{
    GridData grid = emptyLog();
    // The size line asks for three rows where the grid has two, so row 2 is new, while the header
    // comes from the grid since no line here names row 0.
    readGridFile("5,3\r\ncw 0,172\r\ncw 1,90\r\ncw 2,90\r\ncw 3,82\r\ncw 4,80\r\n1,2,77 MiB\r\n", grid);
    ASSERT_EQ(grid.rows.size(), 3);
    EXPECT_EQ(grid.rows[0], Header);
    EXPECT_EQ(grid.rows[2].value(1), "77 MiB");
    EXPECT_EQ(grid.widths, QList<int>({172, 90, 90, 82, 80}));
}

TEST(GridFile, LinesOutsideTheTableAreIgnored)
{
    GridData grid = emptyLog();
    // With sizes 5,2 the last column is 4 and the last row 1, so column 5 and row 2 are each just
    // one too far.
    readGridFile("5,2\r\ncw 7,300\r\ncw 2,120\r\n0,1,kept\r\n0,2,beyond last row\r\n5,1,beyond last column\r\n", grid);
    EXPECT_EQ(grid.widths, QList<int>({172, 90, 120, 82, 80}));
    EXPECT_EQ(grid.rows.size(), 2);
    EXPECT_EQ(grid.rows[1].value(0), "kept");
    for (const QStringList &row : grid.rows)
        EXPECT_LE(row.size(), 5);
}

TEST(GridFile, ZeroLengthFileOrEmptySizeLineKeepsTheSizes)
{
    GridData grid = emptyLog();
    readGridFile("", grid);
    EXPECT_EQ(grid, emptyLog());
    // The empty first line still takes the place of the size line, so "0,1,x" is read as a cell
    // and not as sizes.
    readGridFile("\r\n0,1,x\r\n", grid);
    EXPECT_EQ(grid.rows.size(), 2);
    EXPECT_EQ(grid.rows[1].value(0), "x");
}

TEST(GridFile, CountsBelowOneBecomeOneAndGrowingAddsDefaultWidths)
{
    GridData grid = emptyLog();
    readGridFile("-3,0\r\n", grid);
    EXPECT_EQ(grid.columnCount, 1);
    EXPECT_EQ(grid.rows.size(), 1);
    EXPECT_EQ(grid.rows[0], QStringList({"Date & Time"}));

    GridData small{1, {{"a"}}, {40}};
    // Column 0 keeps its 40, column 2 gets 9 from the file, and column 1, new and without a cw
    // line, gets the default. Row 1 is filled with empty cells up to column 2; row 0 stays short.
    readGridFile("3,2\r\ncw 2,9\r\n2,1,z\r\n", small);
    EXPECT_EQ(small.columnCount, 3);
    EXPECT_EQ(small.widths, QList<int>({40, DefaultColumnWidth, 9}));
    EXPECT_EQ(small.rows, QList<QStringList>({{"a"}, {"", "", "z"}}));
}

TEST(GridFile, DamagedInputIsSkippedAndWhatCanBeReadIsRead)
{
    struct Case {
        const char *name;
        QByteArray text;
        int columns;
        qsizetype rows;
    };
    // The first case has two lines, so both claimed counts are cut to 2. Negative counts become 1.
    // Where a count cannot be read, both sizes stay at the grid's 5 and 2, even if the other
    // number is good, as with the 3 in the third case.
    const Case cases[] = {
        {"billion rows and columns", "1000000000,1000000000\r\n0,999999999,x\r\n", 2, 2},
        {"negative counts", "-5,-2000000000\r\n", 1, 1},
        {"count beyond 64 bits", "99999999999999999999999,3\r\n", 5, 2},
        {"size line without comma", "52\r\n0,1,ok\r\n", 5, 2},
        {"text instead of counts", "five,two\r\n", 5, 2},
        {"garbage lines",
            "5,2\r\nabc\r\n,,\r\nx,y,z\r\ncw\r\ncw ,\r\ncwx,5\r\ncw 1,\r\ncw 1,wide\r\n"
            "-1,0,a\r\n0,-1,b\r\n2147483648,0,c\r\n0,99999999999999999999,d\r\n0,1\r\n"
            "0,1,ok\r\n",
            5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridData grid = emptyLog();
        readGridFile(c.text, grid);
        EXPECT_EQ(grid.columnCount, c.columns);
        EXPECT_EQ(grid.rows.size(), c.rows);
        EXPECT_EQ(grid.widths.size(), c.columns);
        // A good cell after the bad lines shows that reading went on past them, and the unchanged
        // widths that no broken cw line was half applied.
        if (c.text.contains("0,1,ok")) {
            EXPECT_EQ(grid.rows[1].value(0), "ok");
            EXPECT_EQ(grid.widths, emptyLog().widths);
        }
    }
}

TEST(GridFile, RandomBytesNeverGrowTheGridBeyondTheFile)
{
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator random(20090314);
    for (int round = 0; round < 300; ++round) {
        QByteArray text(random.bounded(1, 400), '\0');
        for (char &byte : text) {
            // Mostly digits, commas and line ends, so that many lines look nearly right.
            static const char alphabet[] = "0123456789,,,\n\r\n-cw \t\b\xff";
            // The -1 leaves out the literal's closing NUL.
            byte = alphabet[random.bounded(int(sizeof alphabet - 1))];
        }
        if (round % 3 == 0)
            text.prepend("4,1000000000\n");
        GridData grid = emptyLog();
        readGridFile(text, grid);
        // The +1 counts a last line without a line end. The bounds below start from the 2 rows and
        // 5 columns already in the grid, which a shorter file may leave in place.
        const qsizetype lines = text.count('\n') + 1;
        EXPECT_LE(grid.rows.size(), std::max<qsizetype>(2, lines));
        EXPECT_LE(grid.columnCount, std::max<qsizetype>(5, lines));
        EXPECT_EQ(grid.widths.size(), grid.columnCount);
        for (const QStringList &row : grid.rows)
            EXPECT_LE(row.size(), grid.columnCount);
    }
}

TEST(GridFile, RecognisesASizeLine)
{
    EXPECT_TRUE(isGridFile(OneEntryLogFile));
    EXPECT_TRUE(isGridFile("5,2"));
    EXPECT_FALSE(isGridFile(""));
    // Stricter than readGridFile, which accepts an empty first line and keeps the sizes.
    EXPECT_FALSE(isGridFile("\r\n5,2\r\n"));
    EXPECT_FALSE(isGridFile("hello, world\n"));
}

TEST(GridFile, ABareLineFeedIsEncodedSoNoTextBecomesALineOfItsOwn)
{
    // Written raw, the LF in the second text would make "1,1,injected" a cell line of its own. In
    // the third, the \b switches decoding on, so the real tab comes back as CR and the cell is cut
    // there, leaving "tab"; an LF alone does not cut.
    struct Case {
        QString text;
        QByteArray line;
        QString readBack;
    } const cases[] = {
        {"a\nb", "0,1,a\bb\r\n", "a\nb"},
        {"x\n1,1,injected", "0,1,x\b1,1,injected\r\n", "x\n1,1,injected"},
        {"tab\tand\nfeed", "0,1,tab\tand\bfeed\r\n", "tab"},
        {"\n", "0,1,\b\r\n", "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        GridData grid{2, {{"h", "h"}, {c.text, ""}}, {5, 5}};
        const QByteArray text = writeGridFile(grid);
        // Cell 1,1 is empty and writes nothing, so the text's line must be the last, directly
        // after the header's.
        EXPECT_TRUE(text.endsWith("1,0,h\r\n" + c.line)) << text.toStdString();
        GridData back;
        readGridFile(text, back);
        EXPECT_EQ(back.rows.size(), 2);
        EXPECT_EQ(back.rows[1].value(0), c.readBack);
        EXPECT_EQ(back.rows[1].value(1), "");
    }
}

TEST(GridFile, ATextWithCarriageReturnsButNoLineFeedIsWrittenUpToItsFirst)
{
    // Encoded, its CRs would be read back as tabs: no LF, so the reader would not decode.
    GridData grid{2, {{"cr\rhere", "two\r\rcrs"}}, {5, 5}};
    const QByteArray text = writeGridFile(grid);
    EXPECT_TRUE(text.contains("\r\n0,0,cr\r\n1,0,two\r\n")) << text.toStdString();
    GridData back;
    readGridFile(text, back);
    EXPECT_EQ(back.rows[0], QStringList({"cr", "two"}));
}
