/*
 * Follows a list of command-line parameters from its text to its effects: the request it parses
 * into, the rule an unusable list breaks, the exit status an outcome gives, and what a run leaves
 * in the log, the settings, the window and the tray. The table-driven tests call the parsing and
 * status functions alone. The window tests write the memory figures and settings first, because
 * createProgram has already acted on the parameters when it returns, and then look at the finished
 * result. They share the application object and the scripted dialogs, which outlive a single
 * program fixture.
 */
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

using quellix::CommandLineRequest;
using quellix::hasSwitch;
using quellix::parseCommandLine;

namespace {

struct ParseCase {
    // Also names the test instance, so it must be unique within its table and hold nothing but
    // letters, digits and underscores; gtest aborts at start-up otherwise.
    const char *name;
    // Without the program's own name. A run needs exactly three entries: two good switches give
    // nothing when the list has two or four, as twoParameters and fourParameters show.
    QStringList parameters;
    // -1 while no percentage has been read, else 1 to 90. A 32-bit number outside that range moves
    // to its nearer end: 95 gives 90 and -5 gives 1.
    qint32 percentage;
    // 0 while no pass count has been read, else 1 to 10. The range is applied after the cut to a
    // byte: 300 is 256 + 44, and 44 is capped to 10; 256 leaves 0, which is raised to 1; -1 leaves
    // 255 and so gives 10.
    quint8 passes;
    // Words match in either case, once blanks and control characters around them are gone. Another
    // word, such as x or one still in quotes, means false and does not stop the run.
    bool silent;
    // Independent of the other three fields: helpAndRun expects it together with a run, and
    // helpAmongMany finds it as the fifth of five parameters, a count that is useless for a run.
    bool help;
};

// gtest finds this through the argument's type, so it has to stay in the namespace of ParseCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name << ": " << c.parameters.join(' ').toStdString();
}

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseCommandLine, ReadsWhatTheParametersAskFor)
{
    const ParseCase &c = GetParam();
    const CommandLineRequest request = parseCommandLine(c.parameters);
    EXPECT_EQ(request.percentage, c.percentage);
    EXPECT_EQ(request.passes, c.passes);
    EXPECT_EQ(request.silent, c.silent);
    EXPECT_EQ(request.help, c.help);
    // Worked out from the expected figures instead of listed in the table: 50 percent with 0
    // passes, as in notANumberAfterPercent, is no run although a percentage was read.
    EXPECT_EQ(request.runs(), c.percentage >= 1 && c.passes >= 1);
}

// QString::trimmed would strip this character as white space. The case built with it expects no
// number, so the parser's own idea of a blank has to stay narrower than Qt's.
const QString nbsp = QString(QChar(0x00A0));

// Parameters are read from left to right; the first one that is malformed or has a bad number ends
// the reading, and what was read before it stays. So 50 and 2 survive a trailing "extra", while
// "extra" in front leaves -1 and 0, and "/a:two" keeps the 50 but "/s:y" is not reached. A
// well-formed switch with an unknown letter is passed over instead, and a repeated switch replaces
// the earlier value.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine,
    ::testing::Values(ParseCase{"silent", {"/f:50", "/a:2", "/s:true"}, 50, 2, true, false},
        ParseCase{"upperCase", {"/F:50", "/A:2", "/S:ON"}, 50, 2, true, false},
        ParseCase{"capped", {"/f:95", "/a:2", "/s:no"}, 90, 2, false, false},
        ParseCase{"raisedToOne", {"/f:0", "/a:0", "/s:x"}, 1, 1, false, false},
        ParseCase{"negativePercent", {"/f:-5", "/a:2", "/s:y"}, 1, 2, true, false},
        ParseCase{"passes256", {"/f:50", "/a:256", "/s:y"}, 50, 1, true, false},
        ParseCase{"passes257", {"/f:50", "/a:257", "/s:y"}, 50, 1, true, false},
        ParseCase{"passes300", {"/f:50", "/a:300", "/s:y"}, 50, 10, true, false},
        ParseCase{"passesMinusOne", {"/f:50", "/a:-1", "/s:y"}, 50, 10, true, false},
        ParseCase{"passesInt32Min", {"/f:50", "/a:-2147483648", "/s:y"}, 50, 1, true, false},
        ParseCase{"passesInt32Max", {"/f:50", "/a:2147483647", "/s:y"}, 50, 10, true, false},
        ParseCase{"percentInt32Max", {"/f:2147483647", "/a:2", "/s:y"}, 90, 2, true, false},
        ParseCase{"percentInt32Min", {"/f:-2147483648", "/a:2", "/s:y"}, 1, 2, true, false},
        ParseCase{"twoParameters", {"/f:50", "/a:2"}, -1, 0, false, false},
        ParseCase{"fourParameters", {"/f:50", "/a:2", "/s:y", "/s:n"}, -1, 0, false, false},
        ParseCase{"otherKeyIgnored", {"/f:50", "/a:2", "/x:1"}, 50, 2, false, false},
        ParseCase{"extraStopsReading", {"/f:50", "/a:2", "extra"}, 50, 2, false, false},
        ParseCase{"extraFirst", {"extra", "/f:50", "/a:2"}, -1, 0, false, false},
        ParseCase{"notANumber", {"/f:abc", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"notANumberAfterPercent", {"/f:50", "/a:two", "/s:y"}, 50, 0, false, false},
        ParseCase{"laterReplaces", {"/f:50", "/f:60", "/a:3"}, 60, 3, false, false},
        ParseCase{"laterSilentReplaces", {"/s:y", "/f:50", "/a:3"}, 50, 3, true, false},
        ParseCase{"helpAlone", {"/help"}, -1, 0, false, true}, ParseCase{"questionMark", {"/?"}, -1, 0, false, true},
        ParseCase{"helpUpper", {"/HELP"}, -1, 0, false, true},
        ParseCase{"helpAndRun", {"/f:50", "/a:2", "/?"}, 50, 2, false, true},
        ParseCase{"helpFirst", {"/help", "/f:50", "/a:2"}, -1, 0, false, true},
        ParseCase{"helpAmongMany", {"a", "b", "c", "d", "/Help"}, -1, 0, false, true},
        ParseCase{"helpWithoutSlash", {"help"}, -1, 0, false, false},
        ParseCase{"helpWithBlank", {"/help "}, -1, 0, false, false}, ParseCase{"noParameters", {}, -1, 0, false, false},
        // A number beyond 32 bits is not a whole number of the routine's kind.
        ParseCase{"hugePercent", {"/f:99999999999", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"percentJustOver", {"/f:2147483648", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"hugePasses", {"/f:50", "/a:4294967296", "/s:y"}, 50, 0, false, false},
        ParseCase{"emptyValue", {"/f:", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"emptyParameter", {"", "/f:50", "/a:2"}, -1, 0, false, false},
        ParseCase{"emptyLast", {"/f:50", "/a:2", ""}, 50, 2, false, false},
        ParseCase{"colonMisplaced", {"/fx:50", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"noSlash", {"ff:50", "aa:2", "ss:y"}, -1, 0, false, false},
        ParseCase{"secondColon", {"/f:5:0", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"blanksAround", {"/f: 50 ", "/a:\t2\r\n", "/s: true "}, 50, 2, true, false},
        ParseCase{"controlsAround",
            {QString("/f:\x01"
                     "50\x1f"),
                "/a:\x1b"
                "2",
                "/s:\x02on\x03"},
            50, 2, true, false},
        ParseCase{"blankInside", {"/f:5 0", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"groupedDigits", {"/f:1,000", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"decimalPoint", {"/f:50.0", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"leadingZeros", {"/f:0050", "/a:002", "/s:y"}, 50, 2, true, false},
        ParseCase{"plusSign", {"/f:+50", "/a:+2", "/s:t"}, 50, 2, true, false},
        ParseCase{"strayQuoteOnNumber", {"/f:50\"", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"quotedWord", {"/f:50", "/a:2", "/s:\"true\""}, 50, 2, false, false},
        ParseCase{"quotedParameter", {"\"/f:50\"", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{
            "fullWidthDigits", {QString::fromUtf8("/f:\xef\xbc\x95\xef\xbc\x90"), "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"arabicIndicDigits", {QString::fromUtf8("/f:\xd9\xa5\xd9\xa0"), "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"noBreakSpaceIsNoBlank", {"/f:" + nbsp + "50", "/a:2", "/s:y"}, -1, 0, false, false},
        ParseCase{"nonAsciiWord",
            {"/f:50", "/a:2",
                QString::fromUtf8("/s:\xc3\xbd"
                                  "es")},
            50, 2, false, false},
        ParseCase{"nonAsciiKey", {QString::fromUtf8("/\xc3\xa9:1"), "/f:50", "/a:2"}, 50, 2, false, false}),
    [](const ::testing::TestParamInfo<ParseCase> &instance) { return std::string(instance.param.name); });

// The manual and the man page say what becomes of a number out of range: a 32-bit one is
// capped (or cut to its low byte for /a:), anything beyond 32 bits is no number and runs nothing.
TEST(CommandLineManual, SaysWhatBecomesOfNumbersOutOfRange)
{
    for (const char *document : {"/doc/Quellix Pro.html", "/packaging/tolvane.1"}) {
        SCOPED_TRACE(document);
        QByteArray text = TestEnvironment::readFile(QStringLiteral(QUELLIX_SOURCE_DIR) + document);
        // The HTML manual writes a minus as an entity and the man page as an escaped hyphen; both
        // become a plain one. Collapsing white space lets a phrase match even where the document
        // wraps it over two lines.
        text = text.replace("&minus;", "-").replace("\\-", "-").simplified();
        // An empty text ends the whole test here, the parser checks after the loop included.
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains("-2147483648 to 2147483647")) << "the numbers read";
        EXPECT_TRUE(text.contains("/f:2147483648")) << "a percentage beyond them";
        EXPECT_TRUE(text.contains("/a:4294967297")) << "a pass count beyond them";
        EXPECT_TRUE(text.contains("256 gives 0")) << "the low byte of /a:";
    }
    // One above the largest signed 32-bit number. Wrapped round it would be -2147483648, which is
    // raised to 1 percent and would run, so it must be refused before any narrowing.
    EXPECT_FALSE(parseCommandLine({"/f:2147483648", "/a:2", "/s:y"}).runs());
    // This is 2^32 + 1, whose low byte is 1: cut down first, it would pass for a single good pass.
    EXPECT_FALSE(parseCommandLine({"/f:50", "/a:4294967297", "/s:y"}).runs());
    const CommandLineRequest inRange = parseCommandLine({"/f:2147483647", "/a:-1", "/s:y"});
    EXPECT_EQ(inRange.percentage, 90);
    EXPECT_EQ(inRange.passes, 10);
}

// Case is ignored in the parameter and in the name asked for, and position does not matter.
// Neither a longer word nor a shorter one matches, so a prefix comparison would fail here, and
// quotes that are still part of a parameter keep it from matching.
TEST(hasSwitch, MatchesWholeParametersThatBeginWithSlash)
{
    EXPECT_TRUE(hasSwitch({"/f:50", "/HeLp"}, "help"));
    EXPECT_TRUE(hasSwitch({"/?"}, "?"));
    EXPECT_TRUE(hasSwitch({"/help"}, "HELP"));
    EXPECT_FALSE(hasSwitch({"help"}, "help"));
    EXPECT_FALSE(hasSwitch({"/helpme"}, "help"));
    EXPECT_FALSE(hasSwitch({"/hel"}, "help"));
    EXPECT_FALSE(hasSwitch({"", "\"/help\""}, "help"));
    EXPECT_FALSE(hasSwitch({}, "help"));
}

TEST(CommandLineHelpText, IsTheUsageTextByteForByte)
{
    // Line ends are CR LF, and the blank after "off" counts too. A change to the usage text has to
    // be made here as well, to the byte.
    const QByteArray expected
        = "Quellix Professional - Command Line Use:\r\n\r\n"
          "          /help or /? - Displays command line help window.\r\n\r\n"
          "          /f:<percent to free> - 1% to 100% of memory to free.\r\n"
          "          /a:<number of passes> - number of times memory is cleaned.\r\n"
          "          /s:<true/false> - silent mode t,true,y,yes,on / f,false,n,no,off \r\n\r\n"
          "Example: \"Quellix.exe /f:50 /a:2 /s:true\" = Free 50% with two passes silently.\r\n\r\n"
          "Incorrect parameter(s) results in no action i.e. Command is ignored and Quellix doe not run.";
    EXPECT_EQ(quellix::commandLineHelpText().toUtf8(), expected);
}

struct UnusableCase {
    const char *name;
    QStringList parameters;
    QString rule; // empty: the parameters ask for a run or the help text
};

void PrintTo(const UnusableCase &c, std::ostream *out)
{
    *out << c.name << ": " << c.parameters.join(' ').toStdString();
}

class UnusableParameters : public ::testing::TestWithParam<UnusableCase> { };

TEST_P(UnusableParameters, NameTheRuleTheyBreak)
{
    const UnusableCase &c = GetParam();
    // The parsed figures cannot name the rule: a wrong count, a malformed first parameter and a
    // bad percentage all leave -1 and 0. The raw list is therefore passed along with the request.
    EXPECT_EQ(quellix::unusableParameters(c.parameters, parseCommandLine(c.parameters)), c.rule);
}

// The rule is empty when a run or the help text results, even if reading stopped early: "extra" in
// last place comes after both figures. The count is judged before the contents, so a lone "/f:5"
// is told about the three parameters. The offending parameter is quoted as typed, "/A:Two"
// included, except that CR and LF each turn into a question mark, which keeps the message on one
// line.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableParameters,
    ::testing::Values(UnusableCase{"run", {"/f:50", "/a:2", "/s:y"}, ""},
        UnusableCase{"runAfterAStop", {"/f:50", "/a:2", "extra"}, ""}, UnusableCase{"noParameters", {}, ""},
        UnusableCase{"helpAmongUnusable", {"/help", "/f:50", "/a:2"}, ""},
        UnusableCase{"one", {"/f:5"}, "nothing was freed: exactly three parameters are read (1 given)"},
        UnusableCase{"four", {"/f:50", "/a:2", "/s:y", "/s:n"},
            "nothing was freed: exactly three parameters are read (4 given)"},
        UnusableCase{"form", {"extra", "/f:50", "/a:2"},
            "nothing was freed: each parameter is a switch, a colon and a value, such as /f:50 (\"extra\")"},
        UnusableCase{"formAfterPercent", {"/f:50", "/fa:2", "/a:2"},
            "nothing was freed: each parameter is a switch, a colon and a value, such as /f:50 (\"/fa:2\")"},
        UnusableCase{"percent", {"/f:abc", "/a:2", "/s:y"},
            "nothing was freed: /f: takes a whole number, the percent of memory to free (\"/f:abc\")"},
        UnusableCase{"passes", {"/f:50", "/A:Two", "/s:y"},
            "nothing was freed: /a: takes a whole number, the number of passes (\"/A:Two\")"},
        UnusableCase{"lineBreakInAValue", {"/f:5\r\n0", "/a:2", "/s:y"},
            "nothing was freed: /f: takes a whole number, the percent of memory to free (\"/f:5??0\")"},
        UnusableCase{"passesMissing", {"/f:50", "/s:y", "/x:1"}, "nothing was freed: a run needs both /f: and /a:"},
        UnusableCase{"percentMissing", {"/a:2", "/a:3", "/s:y"}, "nothing was freed: a run needs both /f: and /a:"}),
    [](const ::testing::TestParamInfo<UnusableCase> &instance) { return std::string(instance.param.name); });

struct StatusCase {
    const char *name;
    // The table fills this by position with four booleans, so reordering the members would still
    // compile and silently change what each row means.
    quellix::CommandLineOutcome outcome;
    int status;
};

void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.name;
}

class CommandLineStatus : public ::testing::TestWithParam<StatusCase> { };

TEST_P(CommandLineStatus, TellsWhatHappened)
{
    // Help outranks unusable parameters, so both together give 0, but it does not hide a failure:
    // a failed start or an unsaved entry gives 1 with or without it. Unusable parameters alone
    // give 2.
    EXPECT_EQ(GetParam().outcome.exitStatus(), GetParam().status);
}

// helpShown, unusable, failed, entryUnsaved
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineStatus,
    ::testing::Values(StatusCase{"runSaved", {false, false, false, false}, 0},
        StatusCase{"help", {true, false, false, false}, 0},
        StatusCase{"helpAmongUnusable", {true, true, false, false}, 0},
        StatusCase{"unusable", {false, true, false, false}, 2},
        StatusCase{"startFailed", {false, false, true, false}, 1},
        StatusCase{"helpThenRunFailed", {true, false, true, false}, 1},
        StatusCase{"entryNotSaved", {false, false, false, true}, 1},
        StatusCase{"helpThenEntryNotSaved", {true, false, false, true}, 1}),
    [](const ::testing::TestParamInfo<StatusCase> &instance) { return std::string(instance.param.name); });

// The routine on a created window, with a fixture small enough that a run only takes a
// few MiB: 256 MiB total, 72 MiB available, so 8 MiB lie above the reserve.
class CommandLineWindow : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // The figures are in KiB, as in /proc/meminfo: 262144 / 1024 is 256 and 73728 / 1024 is
        // 72. The two zeros mean no swap.
        TestEnvironment::instance().writeMeminfo(262144, 73728, 0, 0);
        // The defaults go in before the two single values, which have to stand when the program
        // starts.
        quellix::writeDefaultSettings();
        // 5 passes and 20 percent differ from what the tests pass on the command line, so a later
        // look at the settings tells whether a run replaced them. A failure here keeps the test
        // body from running.
        ASSERT_TRUE(quellix::storeSetting(quellix::Preference::Attempts, 5));
        ASSERT_TRUE(quellix::storeSetting(quellix::Preference::TargetRam, 20));
    }

    static quellix::SettingsRecord stored()
    {
        // Read afresh on each call, so it shows what was stored, not what the program holds in
        // memory. A failed read is recorded as a test failure, but the record is still returned,
        // because gtest's ASSERT macros need a void function.
        quellix::SettingsRecord record;
        EXPECT_TRUE(quellix::readSettings(record));
        return record;
    }

    // The end request is sticky for the process; each test runs in its own process under
    // ctest, where it starts clear.
    static bool endRequested() { return quellix::Application::instance()->terminateRequested(); }

    // The command line examined again by the running program.
    static bool examine(ProgramFixture &fixture, const QStringList &parameters)
    {
        // The outcome is dropped here; callers look at the returned bool, true for "/?" and false
        // for an empty list.
        quellix::CommandLineOutcome outcome;
        const quellix::CommandLineParts parts{
            fixture.preferences(), fixture.memory(), fixture.cpu(), fixture.freeRun(), fixture.tray()};
        return quellix::CommandLineRun(*quellix::Application::instance(), parts, outcome).examine(parameters, true);
    }

    // An entry is looked for in row 1. A missing row gives an empty list, and its cells then read
    // as empty strings, so a test for an empty FreeRam cell holds with or without the row.
    static QStringList topEntry(ProgramFixture &fixture) { return fixture.cleaningLog().model().grid().rows.value(1); }
};

TEST_F(CommandLineWindow, SilentRunStaysHiddenLogsOnceStoresPassesAndEnds)
{
    // Taken before the program is made. If an earlier test in the same process has already asked
    // to end, the check below passes without proving anything about this run.
    const bool endedBefore = endRequested();
    auto fixture = createProgram({"/f:50", "/a:2", "/s:true"});
    EXPECT_FALSE(fixture->window().isVisible());
    EXPECT_TRUE(endedBefore || endRequested());
    // Row 1 is the last row, so two passes have made one entry between them.
    EXPECT_EQ(fixture->cleaningLog().model().grid().rows.size(), 2);
    const QStringList entry = topEntry(*fixture);
    EXPECT_FALSE(entry.value(quellix::LogTableModel::FreeRam).isEmpty());
    // sample total 257 MiB: 3 MiB a percent, 50 of them
    EXPECT_EQ(entry.value(quellix::LogTableModel::TargetRam), "150 MiB");
    EXPECT_TRUE(entry.value(quellix::LogTableModel::RamCleared).endsWith(" MiB"));
    EXPECT_EQ(stored().attempts, 2);
    EXPECT_EQ(stored().targetRam, 20) << "the command line's percentage is not stored";
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
    // The run saved the log at once.
    EXPECT_TRUE(TestEnvironment::readFile(fixture->cleaningLog().filePath()).startsWith("5,2\r\n"));
}

// A second start asking a command-line run to come forward brings up no window: the run ends
// after its parameters, and a silent one has none to show.
TEST_F(CommandLineWindow, ASecondStartDoesNotShowTheWindowOfASilentRun)
{
    auto fixture = createProgram({"/f:5", "/a:1", "/s:y"});
    // The run is already over at this point, since createProgram has returned.
    fixture->program.comeForward();
    EXPECT_FALSE(fixture->hasWindow());
}

TEST_F(CommandLineWindow, ShownRunSetsTheTargetAndTheMemoryTab)
{
    auto fixture = createProgram({"/f:95", "/a:3", "/s:no"});
    EXPECT_TRUE(fixture->window().isVisible());
    EXPECT_EQ(ctl<QTabWidget>(*fixture, "pg_RAM")->currentWidget(), ctl<QWidget>(*fixture, "tab_FreeMemory"));
    // Showing the window applies the stored settings again, the target included; the run
    // takes its share from the command line all the same.
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 20);
    // 95 is capped to 90, and 90 times 3 MiB is 270. The stored 20 percent would have given 60
    // MiB.
    EXPECT_EQ(topEntry(*fixture).value(quellix::LogTableModel::TargetRam), "270 MiB");
    EXPECT_EQ(stored().attempts, 3);
    EXPECT_EQ(stored().targetRam, 20);
}

// Notes what each figure of the Memory tab showed when it was first painted.
class FirstPaints : public QObject {
public:
    // A filter on the application object sees the events of its widgets before they do, so no
    // widget has to be known beforehand. The application must already exist.
    FirstPaints() { qApp->installEventFilter(this); }
    ~FirstPaints() override { qApp->removeEventFilter(this); }
    // Keyed by object name, first value kept. Widgets without a name share the empty key, so a
    // figure can be looked up here if its widget is named.
    QMap<QString, QString> shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the widget draws, so the text or value read now is the one about
        // to be painted. Widgets other than labels and progress bars leave no entry.
        if (event->type() == QEvent::Paint && !shown.contains(watched->objectName())) {
            if (const auto *label = qobject_cast<QLabel *>(watched))
                shown.insert(label->objectName(), label->text());
            else if (const auto *bar = qobject_cast<QProgressBar *>(watched))
                shown.insert(bar->objectName(), QString::number(bar->value()));
        }
        // Returning true would swallow the event, and the widget would not be painted.
        return false;
    }
};

// The run stops the timers that sample the figures; its window shows them from its first
// paint all the same. A tray copy may be running: the run puts no icon of its own in the tray.
TEST_F(CommandLineWindow, ShownRunPaintsTheFiguresOfTheMomentAndMakesNoTrayIcon)
{
    // 512 MiB of swap with 128 MiB free; processors 22 % busy since boot.
    TestEnvironment::instance().writeMeminfo(262144, 73728, 524288, 131072);
    // The fields are user, nice, system, idle and iowait: 200 + 200 busy out of 1800 is 22.2
    // percent, shown as 22. Waiting for I/O counts as idle; as busy time it would make 33. The two
    // processor lines add up to the first one.
    TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/stat",
        "cpu  200 0 200 1200 200 0 0 0 0 0\ncpu0 100 0 100 600 100 0 0 0 0 0\n"
        "cpu1 100 0 100 600 100 0 0 0 0 0\nintr 1\n");
    // Has to exist before the program does, or the first paints would be missed.
    FirstPaints painted;
    auto fixture = createProgram({"/f:5", "/a:1", "/s:n"});
    EXPECT_EQ(topEntry(*fixture).value(quellix::LogTableModel::TargetRam), "15 MiB");
    // 512 - 128 MiB, and 384 of 512 is the 75 percent expected of the bar.
    EXPECT_EQ(painted.shown.value("lbl_Page"), "Used: 384 MiB");
    // Totals and free figures come out one above the exact MiB: 524288 KiB is 512 but shows as
    // 513, and the 72 MiB available show as 73.
    EXPECT_EQ(painted.shown.value("lbl_Virtual_Memory_Total"), "Total: 513 MiB");
    EXPECT_EQ(painted.shown.value("pbrVM"), "75");
    EXPECT_EQ(painted.shown.value("lbl_Used_CPU"), "22%");
    EXPECT_EQ(painted.shown.value("pbrCPU"), "22");
    EXPECT_EQ(painted.shown.value("lblFreeRAM"), "73 MiB");
    // A start with parameters ends after them: it has no place in the tray.
    EXPECT_EQ(fixture->tray().icon(), nullptr);
    EXPECT_EQ(fixture->tray().menu(), nullptr);
}

TEST_F(CommandLineWindow, HelpGoesThroughTheMessageBoxAndAsksToEnd)
{
    const bool endedBefore = endRequested();
    auto fixture = createProgram({"/HELP"});
    EXPECT_EQ(ScriptedDialogs::instance().messages, QStringList{quellix::commandLineHelpText()});
    EXPECT_TRUE(endedBefore || endRequested());
    EXPECT_FALSE(fixture->window().isVisible());
    EXPECT_TRUE(fixture->cleaningLog().model().grid().rows.value(1).value(quellix::LogTableModel::FreeRam).isEmpty());
    // Comes after the message list has been compared, so that a box this second look brings up
    // cannot upset that check.
    EXPECT_TRUE(examine(*fixture, {"/?"}));
}

TEST_F(CommandLineWindow, HelpThenRunWhenTheSwitchComesLast)
{
    // Reading stops at "/?", but 50 and 2 were read before it, so the help text and the run both
    // follow. No "/s:" was read either, which is why the window shows.
    auto fixture = createProgram({"/f:50", "/a:2", "/?"});
    EXPECT_EQ(ScriptedDialogs::instance().messages, QStringList{quellix::commandLineHelpText()});
    EXPECT_EQ(topEntry(*fixture).value(quellix::LogTableModel::TargetRam), "150 MiB");
    EXPECT_TRUE(fixture->window().isVisible());
}

TEST_F(CommandLineWindow, UnusableParametersRunNothingAndSayNothing)
{
    for (const QStringList &parameters :
        {QStringList{"/f:50", "/a:2"}, QStringList{"/f:abc", "/a:2", "/s:y"}, QStringList{"/help", "/f:50", "/a:2"}}) {
        // Each round has a program of its own, gone before the next is made, while the settings
        // and the scripted messages carry over. Hence 5 passes must still be stored after each
        // round, even though "/a:2" was given, and the message count after the loop covers all
        // three.
        auto fixture = createProgram(parameters);
        EXPECT_TRUE(
            fixture->cleaningLog().model().grid().rows.value(1).value(quellix::LogTableModel::FreeRam).isEmpty())
            << parameters.join(' ').toStdString();
        EXPECT_FALSE(fixture->window().isVisible());
        EXPECT_EQ(stored().attempts, 5);
    }
    EXPECT_EQ(ScriptedDialogs::instance().messages.size(), 1) << "only the help text";
}

// A second copy asks to end before its window exists; its help box must still wait for the
// user, so an end request made while no loop runs must not close later modal loops at once.
TEST_F(CommandLineWindow, EndRequestedBeforeTheLoopLeavesModalLoopsWaiting)
{
    auto &app = *quellix::Application::instance();
    app.requestTerminate();
    EXPECT_TRUE(app.terminateRequested());
    QEventLoop box;
    // 7 cannot be mistaken for the 0 of an ordinary quit. Had the earlier request closed this
    // loop, exec would have returned before the timer fired, with another value.
    QTimer::singleShot(0, &box, [&box] { box.exit(7); });
    EXPECT_EQ(box.exec(), 7) << "the loop ran until it was closed";
    // No timer ends this loop: it returns because the request made above is remembered. If it were
    // lost, the call would wait and the test would hang.
    EXPECT_EQ(app.run(), 0) << "the request is kept for the message loop";
}

TEST_F(CommandLineWindow, NoParametersChangeNothing)
{
    const bool endedBefore = endRequested();
    auto fixture = createProgram({});
    // Compared for equality instead of expected to be false, since the request may already have
    // been set when the test began.
    EXPECT_EQ(endRequested(), endedBefore);
    EXPECT_FALSE(examine(*fixture, {}));
    EXPECT_FALSE(fixture->window().isVisible());
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 5);
    EXPECT_TRUE(fixture->cleaningLog().model().grid().rows.value(1).value(quellix::LogTableModel::FreeRam).isEmpty());
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

} // namespace
