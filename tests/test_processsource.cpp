/*
 * Checks how process records are read from status files, in two stages: parseProcStatus turns the
 * text of one file into a ProcessRecord, and listProcesses collects the records found under the
 * process root. The parser tests pass text straight in, mostly built by status() around the lines
 * being tested, and compare the results with exact expected values. The listing tests must first
 * write their files into the test environment's process root, since listProcesses takes no
 * arguments and reads whatever lies there.
 */
#include "system/ProcessSource.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <algorithm>
#include <limits>

using namespace quellix;

namespace {

// A figure whose byte count does not fit in 64 bits is held at this value instead of wrapping
// round.
constexpr quint64 maxBytes = std::numeric_limits<quint64>::max();

// A status file as fs/proc/array.c writes it, trimmed to the lines around the ones read.
QByteArray status(const QByteArray &nameLine, const QByteArray &memoryLines)
{
    return nameLine + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t812\nPid:\t812\n"
        + "VmPeak:\t  300000 kB\nVmSize:\t  290000 kB\nVmLck:\t       0 kB\n" + memoryLines
        + "Threads:\t4\nvoluntary_ctxt_switches:\t10\n";
}

// RssAnon and VmData are here to be passed over: they sit among the lines that are read and look
// much like them.
const QByteArray userMemory = "VmHWM:\t   31020 kB\nVmRSS:\t   24576 kB\nRssAnon:\t   10000 kB\n"
                              "VmData:\t   50000 kB\nVmSwap:\t   11212 kB\n";

} // namespace

TEST(ParseProcStatus, FiguresAndKernelThreads)
{
    // Expected figures are in bytes, in the order VmRSS, VmHWM, VmSwap. A missing VmRSS line gives
    // no record, while one without a readable number still gives a record with 0. Of the absurd
    // figures, 18014398509481983 kB times 1024 is 2^64 - 1024, which just fits and equals maxBytes
    // - 1023; the longer one does not fit and stops at maxBytes.
    struct Case {
        const char *what;
        QByteArray text;
        std::optional<ProcessRecord> expected;
    } const cases[] = {
        {"a process", status("Name:\texplorer", userMemory),
            ProcessRecord{"explorer", 24576ull * 1024, 31020ull * 1024, 11212ull * 1024}},
        {"a kernel thread", status("Name:\tkworker/0:1-events", ""), std::nullopt},
        {"missing peak and swap", status("Name:\tsh", "VmRSS:\t 8 kB\n"), ProcessRecord{"sh", 8192, 0, 0}},
        {"unreadable figures", status("Name:\tsh", "VmHWM:\t x kB\nVmRSS:\t kB\nVmSwap:\t -3 kB\n"),
            ProcessRecord{"sh", 0, 0, 0}},
        {"absurd figures",
            status("Name:\tbig",
                "VmRSS:\t 99999999999999999999999 kB\n"
                "VmHWM:\t 18014398509481983 kB\n"),
            ProcessRecord{"big", maxBytes, maxBytes - 1023, 0}},
        {"no name line", "VmRSS:\t 4 kB\n", ProcessRecord{"", 4096, 0, 0}},
        {"keys only where a line starts", status("Name:\tVmRSS:\t 9 kB", "RssAnon:\t VmRSS:\t 9 kB\n"), std::nullopt},
        {"lines that only begin like a key",
            "Names:\tx\nNam:\ty\nName:\tsh\nVmRSSx:\t 1 kB\nVmRS:\t 2 kB\nVmRSS:\t 3 kB\n",
            ProcessRecord{"sh", 3072, 0, 0}},
        {"figures in another order, the first of each counting",
            "VmSwap:\t 1 kB\nVmRSS:\t 2 kB\nName:\tfirst\nVmHWM:\t 3 kB\nVmRSS:\t 4 kB\nName:\tsecond\nVmSwap:\t 5 kB",
            ProcessRecord{"first", 2048, 3072, 1024}},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseProcStatus(c.text), c.expected) << c.what;
}

// One tab after the colon is dropped, and the escapes for backslash and line feed are undone.
// Spaces, further tabs, carriage returns and bytes that are not UTF-8 stay as they are, and so
// does a backslash that begins neither escape.
TEST(ParseProcStatus, NamesKeepTheProcesssOwnBytes)
{
    struct Case {
        QByteArray field;
        QByteArray name;
    } const cases[] = {
        {"Name:\tnotepad++", "notepad++"},
        {"Name:\ta,b \"c\" 'd'", "a,b \"c\" 'd'"},
        {"Name:\tcaf\xe9\xff\x80", "caf\xe9\xff\x80"},
        {"Name:\tabcdefghijklmno", "abcdefghijklmno"},
        {"Name:\t", ""},
        {"Name:", ""},
        {"Name:\t trailing ", " trailing "},
        {"Name:\tin\tside", "in\tside"},
        {"Name:\tback\\\\slash", "back\\slash"},
        {"Name:\tline\\nbreak", "line\nbreak"},
        {"Name:\tlone\\x\\", "lone\\x\\"},
        {"Name:\tcr\rhere", "cr\rhere"},
        {"Name:\t\ttab first", "\ttab first"},
        {"Name:\tcomma, \\ncr lf\r\\n", "comma, \ncr lf\r\n"},
    };
    for (const Case &c : cases) {
        const auto record = parseProcStatus(status(c.field, userMemory));
        // Has to stop the test when no record came back, because the next line reads through the
        // optional.
        ASSERT_TRUE(record) << c.field.toStdString();
        EXPECT_EQ(record->name, c.name) << c.field.toStdString();
    }
}

class ProcessListing : public QuellixTest {
protected:
    static void writeStatus(const QString &entry, const QByteArray &text)
    {
        TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + '/' + entry + "/status", text);
    }
};

TEST_F(ProcessListing, ListsEveryReadableProcessOnce)
{
    const QString proc = TestEnvironment::instance().procRoot();
    writeStatus("1", status("Name:\tsystemd", "VmHWM:\t 12 kB\nVmRSS:\t 10 kB\nVmSwap:\t 1 kB\n"));
    writeStatus("2", status("Name:\tkthreadd", ""));
    QDir().mkpath(proc + "/3");        // ended before its status was read
    QDir().mkpath(proc + "/4/status"); // a status that cannot be read
    writeStatus("812", status("Name:\ta,\"b\"\xfe", "VmRSS:\t 2 kB\n"));
    writeStatus("4096", status("Name:\t", "VmRSS:\t 1 kB\n"));
    // Longer than several reads take, the figure after the long line included.
    writeStatus("5000",
        status("Name:\tlong status",
            "VmRSS:\t 5 kB\nGroups:\t" + QByteArray("27 ").repeated(4000) + "\nVmSwap:\t 3 kB\n"));
    writeStatus("self", status("Name:\tnot a pid", userMemory));
    writeStatus("12ab", status("Name:\tnot a pid either", userMemory));
    // The name is a number, but the entry is a plain file, so there is no status below it to read.
    TestEnvironment::writeFile(proc + "/77", status("Name:\ta file", userMemory));

    QList<ProcessRecord> listed = listProcesses();
    // The order of folder entries is up to the file system. Sorting by name makes the comparison
    // stable, as the four expected names differ.
    std::sort(
        listed.begin(), listed.end(), [](const ProcessRecord &a, const ProcessRecord &b) { return a.name < b.name; });
    // Each with the number of its folder.
    const QList<ProcessRecord> expected{
        {"", 1024, 0, 0, 4096},
        {"a,\"b\"\xfe", 2048, 0, 0, 812},
        {"long status", 5120, 0, 3072, 5000},
        {"systemd", 10240, 12288, 1024, 1},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(ProcessListing, NothingUnderAnEmptyOrMissingRoot)
{
    EXPECT_TRUE(listProcesses().isEmpty());
    // A root that does not exist gives an empty list, just as an empty one does.
    QDir(TestEnvironment::instance().procRoot()).removeRecursively();
    EXPECT_TRUE(listProcesses().isEmpty());
}
