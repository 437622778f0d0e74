// Every reader of the cleaning log holds memory in proportion to the bytes the file has, not
// to the rows its size line claims: `--log` and a run over logs of a few MiB that claim up to
// 2^31 rows, nearly all of them without text, measured against the same over a small log.
#include "support/LogFixtures.h"
#include "support/MeasuredRun.h"
#include "support/ProgramRunner.h"
#include "support/TestEnvironment.h"

#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quellix;

namespace {

QString logPath()
{
    return TestEnvironment::instance().programDir() + "tolvane.qzx";
}

// The one-entry log but for its size line.
const QByteArray Body = OneEntryLogFile.mid(OneEntryLogFile.indexOf('\n') + 1);

QByteArray claiming(const QByteArray &rows, const QByteArray &before, const QByteArray &after)
{
    return "5," + rows + "\r\n" + before + Body + after;
}

class LogMemory : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        ASSERT_TRUE(ProgramRunner::install());
        writeDefaultSettings();
        variables = ProgramRunner::environment();
        // Freed memory goes back at once, so that the peak is what the program holds at a time.
        variables.insert("ASAN_OPTIONS", variables.value("ASAN_OPTIONS") + ":quarantine_size_mb=0:detect_leaks=0");
    }

    QProcessEnvironment variables;
    const QString output = TestEnvironment::instance().root() + "/output.csv";
};

} // namespace

TEST_F(LogMemory, PeakIsAtMostEightTimesTheBytesWhateverRowsTheLogClaims)
{
    // A row the reader takes (the rows are bounded by the file's lines) for every byte.
    constexpr int EmptyLines = 2 * 1024 * 1024;
    const QByteArray empty = QByteArray("\n").repeated(EmptyLines);
    // A cell every thousand lines, on rows far down.
    QByteArray sparse;
    for (int row = 1000; row < EmptyLines; row += 1000)
        sparse += QByteArray("\n").repeated(999) + "1," + QByteArray::number(row) + ",7 MiB\n";
    const struct Case {
        const char *what;
        QByteArray log;
        qsizetype rows; // as the reader bounds them, the header row included
    } cases[] = {
        {"2^31-1 claimed, empty lines before the entry (the writer's form)", claiming("2147483647", empty, {}),
            EmptyLines + 16},
        {"2^31 claimed, empty lines after the entry", claiming("2147483648", {}, empty), EmptyLines + 16},
        {"16 M claimed, cells on rows far down", claiming("16777216", {}, sparse), sparse.count('\n') + 16},
    };
    const QStringList logCommand{"--log"}, runCommand{"/f:5", "/a:1", "/s:y"};
    TestEnvironment::writeFile(logPath(), OneEntryLogFile);
    const auto [logStatus, logBaseline] = runMeasured(logCommand, variables, output);
    ASSERT_EQ(logStatus, 0);
    TestEnvironment::writeFile(logPath(), OneEntryLogFile);
    const auto [runStatus, runBaseline] = runMeasured(runCommand, variables);
    ASSERT_EQ(runStatus, 0);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 bytes = c.log.size();
        TestEnvironment::writeFile(logPath(), c.log);
        const auto [listed, listPeak] = runMeasured(logCommand, variables, output);
        EXPECT_EQ(listed, 0);
        const QByteArray csv = TestEnvironment::readFile(output);
        EXPECT_EQ(csv.count("\r\n"), c.rows) << "a line for every row, those without text included";
        EXPECT_TRUE(csv.contains("\r\n14/03/2009 10:15:02,612 MiB,1436 MiB,1023 MiB,388 MiB\r\n"));

        TestEnvironment::writeFile(logPath(), c.log);
        const auto [ran, runPeak] = runMeasured(runCommand, variables);
        EXPECT_EQ(ran, 0);
        const QByteArray saved = TestEnvironment::readFile(logPath());
        EXPECT_TRUE(saved.contains("\r\n3,1,")) << "the run's entry";
        EXPECT_TRUE(saved.contains("\r\n0,2,14/03/2009 10:15:02\r\n")) << "the older entry below it";

        std::printf("%s: --log %ld KiB (%ld without it), a run %ld KiB (%ld without it), for %lld KiB\n", c.what,
            listPeak, logBaseline, runPeak, runBaseline, bytes / 1024);
        EXPECT_LE((listPeak - logBaseline) * 1024, 8 * bytes) << "--log peak " << listPeak << " KiB";
        EXPECT_LE((runPeak - runBaseline) * 1024, 8 * bytes) << "run peak " << runPeak << " KiB";
    }
}
