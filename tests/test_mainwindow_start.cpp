// The main window's start: settings applied at creation and at every showing, the designed
// layout, close requests and a start whose settings cannot be written.
#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"
#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "look/HintSettings.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/ScopeWidget.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessTableModel.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "storage/Registry.h"
#include "storage/RegistryHive.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace quellix;

namespace {

// Starts the program inside the test process and compares four views of one start: the widgets,
// the timers and models behind them, the settings key in the hive file and the list of scripted
// messages. The usual path is to prepare the store, call createProgram(), then change a control or
// show the window and look at all sides again. The hive file and the message list are shared by
// the program and the checks, so what is written before createProgram() decides what the start
// finds. Nothing here watches the store: a value written from outside reaches the controls at the
// next start or showing.
const QString SettingsKeyFullPath = QStringLiteral("HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro");

// The settings key's values as the hive file holds them, in file order (a string reads as ~0).
std::vector<std::pair<QString, quint32>> storedValues()
{
    std::vector<std::pair<QString, quint32>> values;
    // The file is read and parsed afresh on every call, so a check sees what has reached the disk
    // and not what an object in memory still holds.
    const RegistryHive hive = RegistryHive::parse(TestEnvironment::readFile(TestEnvironment::instance().userHive()));
    // A missing key gives an empty list, the same result as a key without values;
    // settingsKeyExists() is the check that tells them apart.
    if (const RegistryHive::Key *key = hive.findKey(SettingsKeyFullPath)) {
        for (const RegistryHive::Value &value : key->values)
            values.emplace_back(value.name, value.type == RegistryHive::ValueType::Dword ? value.dword : ~0u);
    }
    return values;
}

// Returns the first value of that name. A string value reads as ~0u here, so comparing with ~0u is
// how a test sees that a string is still in place.
quint32 stored(const char *name)
{
    for (const auto &[valueName, value] : storedValues()) {
        if (valueName == QLatin1String(name))
            return value;
    }
    // The failure is recorded explicitly because the returned ~0u alone would look like a string
    // value. ADD_FAILURE does not leave the function, which the ASSERT macros would do with a
    // plain return that a function with a result cannot have.
    ADD_FAILURE() << "no stored value " << name;
    return ~0u;
}

// Hands out the list itself and not a copy, so messages().clear() empties the shared record and
// later checks see only what was reported after it.
QStringList &messages()
{
    return ScriptedDialogs::instance().messages;
}

class MainWindowStart : public QuellixTest { };

TEST_F(MainWindowStart, FirstStartCreatesTheDefaultsAndShowsThem)
{
    // The application object is shared by the tests of one process, and an earlier one may already
    // have asked for the end. The state is therefore remembered and compared, not expected to be
    // false.
    const bool terminateBefore = Application::instance()->terminateRequested();
    auto fixture = createProgram();

    const std::vector<std::pair<QString, quint32>> expected = {
        {"Auto Start", 0},
        {"Update Period", 1},
        {"Attempts", 2},
        {"Automatic RAM Freeing", 0},
        {"Automatic RAM Free Silent", 1},
        {"Automatic Level", 15},
        {"Automatic Trigger Level", 15},
        {"CPU Threshold", 75},
        {"Target RAM", 20},
        {"Monitor View", 1},
        {"Global Font", 16777215},
        {"Unload DLLs", 1},
        {"IEC", 1},
        {"Processes", 1},
        {"Processes Update", 30},
    };
    // Comparing whole vectors checks names, numbers and file order together, and also fails on a
    // value that should not be there.
    EXPECT_EQ(storedValues(), expected);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // The control names are lookup keys, so their spelling has to match the object names exactly,
    // as in spnAtempts and lblttempts.
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 2);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblttempts")->text(), "attempts to free target RAM.");
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnSec")->value(), 1);
    // The label follows the number: singular for 1 here, "seconds." for 3 and 30 in later tests.
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblSec")->text(), "second.");
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 20);
    EXPECT_EQ(ctl<QProgressBar>(*fixture, "pbrTargetRAM")->value(), 20);
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrAuto_Level")->value(), 15);
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrAuto_Trigger_Level")->value(), 15);
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrCPU_Threshold")->value(), 75);
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "cbx_Unload_DLLs")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbAuto_Start")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbAuto_Free")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbUsedRAM")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbFreeRAM")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbCPU")->isChecked());
    EXPECT_TRUE(ctl<QRadioButton>(*fixture, "rb_IEC")->isChecked());
    EXPECT_EQ(fixture->memory().displayUnits(), DisplayUnits::IEC);
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "cbx_Process")->isChecked());
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spn_Process")->value(), 30);
    // The box counts seconds and the timer milliseconds, so 30 becomes 30000.
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->interval(), 30000);
    EXPECT_EQ(fixture->preferences().globalFont(), 16777215);

    // Start-up state: figures wait for the first tick, the total is already there.
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmrUsage")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmrCheckCPU")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    EXPECT_TRUE(ctl<ScopeWidget>(*fixture, "scpGraph")->isActive());
    EXPECT_EQ(ctl<ScopeWidget>(*fixture, "scpGraph")->baseOffset(), 20);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblUsedRAM")->text(), "0");
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblFreeRAM")->text(), "0");
    EXPECT_EQ(ctl<QGroupBox>(*fixture, "pnlTotal")->title(), "Total RAM:256 MiB");
    EXPECT_EQ(ctl<QGroupBox>(*fixture, "pnlFree")->title(), "RAM to free: 20% (60 MiB)");
    EXPECT_EQ(fixture->cleaningLog().filePath(), TestEnvironment::instance().programDir() + "tolvane.qzx");
    EXPECT_EQ(Application::instance()->terminateRequested(), terminateBefore);

    // No log file: one empty entry row, nothing reported.
    ASSERT_EQ(fixture->cleaningLog().model().rowCount(), 1);
    for (int column = 0; column < LogTableModel::ColumnCount; ++column)
        EXPECT_TRUE(
            fixture->cleaningLog().model().data(fixture->cleaningLog().model().index(0, column)).toString().isEmpty());

    // A change is in effect and stored at once.
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(5);
    EXPECT_EQ(stored("Attempts"), 5u);
    EXPECT_EQ(fixture->preferences().attempts(), 5);

    // Destroying the window saves the log.
    fixture.reset();
    EXPECT_TRUE(QFile::exists(TestEnvironment::instance().programDir() + "tolvane.qzx"));
}

// The window and tray icons are drawn when a size is asked for: each size comes out whole,
// the chip opaque in the middle and the corners clear.
TEST_F(MainWindowStart, IconsAreDrawnAtEverySizeAskedFor)
{
    auto fixture = createProgram();
    for (const QIcon &icon : {fixture->window().windowIcon(), fixture->tray().icon()->icon()}) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
        for (const int side : {16, 22, 24, 48, 128, 256}) {
            const QImage image = icon.pixmap(side, side).toImage();
            // QIcon may hand back a pixmap smaller than asked for when it holds only fixed images.
            // The assertion rules that out and keeps the pixel reads below inside the image.
            ASSERT_EQ(image.size(), QSize(side, side)) << side;
            EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255) << side;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
        }
    }
}

TEST_F(MainWindowStart, DeletedValueComesBackAloneWithItsDefault)
{
    // The first program is a temporary that lives until the end of this statement. It creates the
    // defaults, stores 7 and is gone before the next line deletes a value, so only the second
    // start can restore it.
    ctl<QSpinBox>(*createProgram(), "spnAtempts")->setValue(7);
    settingsKey().deleteValue("CPU Threshold");

    auto fixture = createProgram();
    EXPECT_EQ(stored("CPU Threshold"), 75u);
    EXPECT_EQ(stored("Attempts"), 7u);
    // Fourteen values were left after the deletion and one came back, which makes the full fifteen
    // without a duplicate.
    EXPECT_EQ(storedValues().size(), 15u);
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 7);
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrCPU_Threshold")->value(), 75);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MainWindowStart, ValueOfTheWrongTypeKeepsTheDesignedStatesUntilTheControlStoresIt)
{
    // Creates the full set of defaults first, so that the string written next is the only thing
    // wrong with the key.
    validateSettings();
    settingsKey().writeString("Attempts", "2");

    auto fixture = createProgram();
    EXPECT_EQ(messages(), QStringList{"Unable to access Quellix settings."});
    // The 3 is the designed state of the box. It differs from the stored default of 2, so it
    // proves that nothing was applied from the store.
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 3);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblttempts")->text(), "attempts to free target RAM.");
    // Unload DLLs is stored as 1 and is readable, yet the box stays unticked: one unreadable value
    // holds back the others too.
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "cbx_Unload_DLLs")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbUsedRAM")->isChecked());
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spn_Process")->value(), 30);
    EXPECT_EQ(stored("Attempts"), ~0u); // validation only looks for existence

    fixture->window().show();
    // Showing applies the store again, meets the same string and adds a second message.
    EXPECT_EQ(messages().size(), 2);
    // The window must be hidden here, or the show() further down would not be a new showing and
    // would apply nothing.
    fixture->window().hide();

    // The handler writes a number over the string, which repairs the key. From then on a showing
    // succeeds, so the message count stays at 2 and the other boxes take their stored states.
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(4);
    EXPECT_EQ(stored("Attempts"), 4u);
    fixture->window().show();
    EXPECT_EQ(messages().size(), 2) << messages().join('|').toStdString();
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "cbx_Unload_DLLs")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbUsedRAM")->isChecked());
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 4);
}

TEST_F(MainWindowStart, KeyDeletedWhileRunningMakesEveryWriterComplain)
{
    auto fixture = createProgram();
    // Replaces the hive with a bare header, so the key vanishes under the running program.
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(), "Windows Registry Editor Version 5.00\n\n");

    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(5);
    ctl<QSpinBox>(*fixture, "spnSec")->setValue(3);
    ctl<QCheckBox>(*fixture, "chbCPU")->setChecked(false);
    ctl<QSlider>(*fixture, "tbrTarget")->setValue(40);
    // Moving the slider does not store the target, so the storing step is called directly. That is
    // why the fourth message comes from this line and not from the one above.
    fixture->preferences().storeTargetRam();
    // The texts are compared literally and in the order of the four writes, one message for each.
    EXPECT_EQ(messages(),
        (QStringList{"Unable to attempts to free.", "Unable to store update period.", "Unable to store monitor view.",
            "Unable to store automatic RAM level."}));
    // The controls keep what the user chose; the key is not made again.
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 5);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblSec")->text(), "seconds.");
    // The new period takes effect although storing it failed: 3 seconds, 3000 milliseconds.
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmrUsage")->interval(), 3000);
    EXPECT_FALSE(settingsKeyExists());

    messages().clear();
    fixture->window().show();
    EXPECT_EQ(messages(), QStringList{"Unable to access Quellix settings."});
    // A showing that cannot read the key leaves the controls alone, so the 5 chosen earlier
    // survives.
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 5);
}

TEST_F(MainWindowStart, StoredValuesAreBroughtIntoTheControlsRanges)
{
    validateSettings();
    RegistryKey key = settingsKey();
    key.writeDword("Attempts", 50);
    key.writeDword("Update Period", 99);
    key.writeDword("Target RAM", 150);
    key.writeDword("Processes Update", 2);
    // A switch stored as 2 is neither of the usual 0 and 1; it must count as on.
    key.writeDword("Auto Start", 2);

    auto fixture = createProgram();
    // Handlers that store store what their control shows.
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 10);
    // Putting 50 into a box that ends at 10 leaves 10, and the change handler writes that back, so
    // the store is corrected as well.
    EXPECT_EQ(stored("Attempts"), 10u);
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnSec")->value(), 30);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblSec")->text(), "seconds.");
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmrUsage")->interval(), 30000);
    EXPECT_EQ(stored("Update Period"), 30u);
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spn_Process")->value(), 5);
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->interval(), 5000);
    // The target is limited for the run but only stored by a mouse release.
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 90);
    EXPECT_EQ(ctl<QProgressBar>(*fixture, "pbrTargetRAM")->value(), 90);
    EXPECT_EQ(stored("Target RAM"), 150u);
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbAuto_Start")->isChecked());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MainWindowStart, HandEditedNumbersNeverMakeASpinningOrOverflowingTimer)
{
    struct Case {
        quint32 stored;
        int seconds;
    };
    // Too small and too large are both covered. 0 would give a timer that fires on every pass of
    // the event loop, and 2147483647 seconds would overflow an int once multiplied by 1000.
    // 0xFFFFFFFF ends at the lower limit, as it would when read as the signed number -1.
    for (const Case c : {Case{0, 5}, Case{2147483647, 180000}, Case{0xFFFFFFFF, 5}}) {
        SCOPED_TRACE(c.stored);
        validateSettings();
        settingsKey().writeDword("Processes Update", c.stored);
        auto fixture = createProgram();
        EXPECT_EQ(ctl<QSpinBox>(*fixture, "spn_Process")->value(), c.seconds);
        // The product is safe in an int: the largest case is 180000 * 1000 = 180000000.
        EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->interval(), c.seconds * 1000);
        EXPECT_TRUE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    }
}

TEST_F(MainWindowStart, ApplyingAnUnchangedIntervalKeepsTheTimersWait)
{
    auto fixture = createProgram();
    auto *timer = ctl<QTimer>(*fixture, "tmr_Process");
    // Waits until part of the interval has passed. Without that, a restarted timer would show the
    // same remaining time as an untouched one and the check at the end would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer->remainingTime() < timer->interval(); }, 5000));
    const int remaining = timer->remainingTime();
    ASSERT_LT(remaining, timer->interval());
    fixture->window().show(); // applies the store again: same switch, same interval
    // A restart would lift the remaining time back to the full interval. Equal is accepted because
    // both readings may fall in the same millisecond.
    EXPECT_LE(timer->remainingTime(), remaining);
}

TEST_F(MainWindowStart, AnErrorInAHandlerReachesTheErrorMessage)
{
    auto fixture = createProgram();
    QObject sender;
    // Qt does not support exceptions passing through a signal's emission, so the wrapper has to
    // catch this one. The connection is direct within one thread, so the message is recorded
    // before setObjectName() returns.
    QObject::connect(&sender, &QObject::objectNameChanged, &sender,
        reportingErrors([] { throw std::runtime_error("the disk went away"); }));
    sender.setObjectName("changed");
    EXPECT_EQ(messages(), QStringList{"Quellix Pro has encountered an error:\r\n\r\nthe disk went away"});
}

TEST_F(MainWindowStart, RunBannerKeepsItsLargeBoldFont)
{
    auto fixture = createProgram();
    auto *banner = ctl<QLabel>(*fixture, "pnlFreeing_RAM");
    // A style's fonts are settled when a widget is polished, normally at its first showing. This
    // label is still hidden, so polishing is asked for before the font is read.
    banner->ensurePolished();
    EXPECT_EQ(banner->font().pointSize(), 14);
    EXPECT_TRUE(banner->font().bold());
    auto *wait = ctl<QLabel>(*fixture, "JvLabel9");
    wait->ensurePolished();
    EXPECT_EQ(wait->font().pointSize(), 8);
}

class OutOfRangeMonitorView : public MainWindowStart, public ::testing::WithParamInterface<quint32> { };

TEST_P(OutOfRangeMonitorView, LeavesTheBoxesAsDesigned)
{
    validateSettings();
    settingsKey().writeDword("Monitor View", GetParam());

    auto fixture = createProgram();
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbFreeRAM")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbCPU")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbUsedRAM")->isChecked());
    // Unlike a number out of range for Attempts, an unknown code is not corrected in the store.
    EXPECT_EQ(stored("Monitor View"), GetParam());
    EXPECT_TRUE(messages().isEmpty());
}

// Each value becomes a test with a fixture of its own, so the two starts do not influence each
// other.
INSTANTIATE_TEST_SUITE_P(Codes, OutOfRangeMonitorView, ::testing::Values(9u, 0xFFFFFFFFu));

TEST_F(MainWindowStart, ShowingAppliesWhatChangedInTheStoreMeanwhile)
{
    auto fixture = createProgram();
    RegistryKey key = settingsKey();
    key.writeDword("Target RAM", 33);
    key.writeDword("Attempts", 6);
    key.writeDword("Monitor View", 0);
    key.writeDword("Processes", 0);
    key.writeDword("IEC", 0);
    // The writes above went straight to the store, so the slider still shows the start's 20 until
    // the window is shown.
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 20);

    fixture->window().show();
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 33);
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 6);
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbUsedRAM")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbFreeRAM")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "chbCPU")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>(*fixture, "cbx_Process")->isChecked());
    EXPECT_FALSE(ctl<QTimer>(*fixture, "tmr_Process")->isActive());
    // With the start over, the unit switch refreshes every figure at once.
    EXPECT_TRUE(ctl<QRadioButton>(*fixture, "rb_SI")->isChecked());
    EXPECT_EQ(fixture->memory().displayUnits(), DisplayUnits::SI);
    // 256 MiB are 268435456 bytes, which is 268 MB when counted in millions.
    EXPECT_EQ(ctl<QGroupBox>(*fixture, "pnlTotal")->title(), "Total RAM:268 MB");
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblFreeRAM")->text(), "201 MB");
    // Applying 0 unticks three boxes one after another. The store must end at 0 and not at the
    // code of a combination passed on the way.
    EXPECT_EQ(stored("Monitor View"), 0u);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MainWindowStart, RestoringTheMinimisedWindowAppliesTheStore)
{
    auto fixture = createProgram();
    fixture->window().show();
    fixture->window().showMinimized();
    // Written while the window is minimised, so the 7 can only arrive through the restoring below.
    settingsKey().writeDword("Attempts", 7);
    fixture->window().showNormal();
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 7);
}

TEST_F(MainWindowStart, TabsAndControlsAsDesigned)
{
    auto fixture = createProgram();
    EXPECT_EQ(fixture->window().objectName(), "frmQLmain");
    EXPECT_EQ(fixture->window().windowTitle(), " Quellix Pro 2.2");
    EXPECT_EQ(fixture->window().minimumWidth(), 603);
    EXPECT_EQ(fixture->window().minimumHeight(), 408);
    EXPECT_EQ(fixture->window().maximumHeight(), 408);

    auto *pages = fixture->window().findChild<QTabWidget *>("pg_RAM");
    ASSERT_NE(pages, nullptr);
    const std::pair<const char *, const char *> tabs[]
        = {{"tab_FreeMemory", " Memory "}, {"tab_Monitor", " Monitor "}, {"tab_Process", "Processes"},
            {"tab_Report", "   Report   "}, {"tab_Settings", "Settings"}, {"tab_About", "   About   "}};
    // The loop indexes the pages and the table together, so the count has to be right before
    // widget(page) is dereferenced.
    ASSERT_EQ(pages->count(), 6);
    for (int page = 0; page < 6; ++page) {
        EXPECT_EQ(pages->widget(page)->objectName(), tabs[page].first);
        EXPECT_EQ(pages->tabText(page), tabs[page].second);
    }
    EXPECT_EQ(pages->currentWidget()->objectName(), "tab_FreeMemory");

    auto *freeButton = fixture->window().findChild<QPushButton *>("btnFreeRAM");
    ASSERT_NE(freeButton, nullptr);
    EXPECT_EQ(freeButton->text(), "Free RAM");
    EXPECT_EQ(freeButton->toolTip(), "Click here to free up RAM.");
    auto *abort = fixture->window().findChild<QPushButton *>("btn_Abort");
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->text(), "Abort");
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for
    // everything here, because the window is never shown in this test.
    EXPECT_TRUE(abort->isHidden());
    auto *attempts = fixture->window().findChild<QSpinBox *>("spnAtempts");
    ASSERT_NE(attempts, nullptr);
    EXPECT_EQ(attempts->minimum(), 1);
    EXPECT_EQ(attempts->maximum(), 10);
    EXPECT_EQ(attempts->toolTip(), "Sets the amount of attempts Quellix can try and free target RAM.");
    auto *target = fixture->window().findChild<QSlider *>("tbrTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->minimum(), 0);
    EXPECT_EQ(target->maximum(), 100);
    auto *wait = fixture->window().findChild<QLabel *>("JvLabel9");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->text(), "Attempting to free RAM.  Please wait ...");
    auto *freeing = fixture->window().findChild<QLabel *>("pnlFreeing_RAM");
    ASSERT_NE(freeing, nullptr);
    EXPECT_EQ(freeing->text(), "Quellix is Freeing RAM");
    EXPECT_TRUE(freeing->isHidden());
    EXPECT_TRUE(fixture->window().findChild<QWidget *>("pnlPass")->isHidden());
    auto *si = fixture->window().findChild<QRadioButton *>("rb_SI");
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(si->text(), "Memory displayed in SI units (NOT Recommended)");
    auto *used = fixture->window().findChild<QCheckBox *>("chbUsedRAM");
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->toolTip(), "Show / hide how much RAM is being used on the graph.");
    auto *usedBar = fixture->window().findChild<QProgressBar *>("pbrUsedRAM");
    ASSERT_NE(usedBar, nullptr);
    // The designed hint first; the kernel's figure behind it follows.
    EXPECT_TRUE(usedBar->toolTip().startsWith("Displays how much RAM is currently is use.\n"));
    auto *monitor = fixture->window().findChild<QGroupBox *>("pnlMonitor");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->title(), "RAM Usage Monitor");
    EXPECT_NE(fixture->window().findChild<ScopeWidget *>("scpGraph"), nullptr);
    EXPECT_EQ(fixture->window().findChild<QGroupBox *>("pnlAbout")->title(), "About Quellix Pro (version 2.2.0.1)");
    // The timers belong to the models that run on them.
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmrUsage")->parent(), &fixture->memory());
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmrCheckCPU")->parent(), &fixture->cpu());
    EXPECT_EQ(ctl<QTimer>(*fixture, "tmr_Process")->parent(), &fixture->processes());
}

TEST_F(MainWindowStart, CloseRequestIsRefusedAndEndsNothing)
{
    auto *app = Application::instance();
    const bool terminateBefore = app->terminateRequested();
    auto fixture = createProgram();
    // With a tray, closing puts the window there (without one it ends the program, as the
    // tray tests show).
    fixture->tray().setTrayPresence([] { return true; });
    fixture->window().show();
    ctl<QTabWidget>(*fixture, "pg_RAM")->setCurrentWidget(ctl<QWidget>(*fixture, "tab_Settings"));

    // A close event starts out accepted, so finding it not accepted proves that the window refused
    // it.
    QCloseEvent request;
    QCoreApplication::sendEvent(&fixture->window(), &request);
    EXPECT_FALSE(request.isAccepted());
    // Asks a second time through QWidget::close(), whose false result means refused as well.
    EXPECT_FALSE(fixture->window().close());
    EXPECT_FALSE(fixture->window().isVisible());
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmrUsage")->isActive());
    EXPECT_TRUE(ctl<QTimer>(*fixture, "tmrCheckCPU")->isActive());
    EXPECT_EQ(ctl<QTabWidget>(*fixture, "pg_RAM")->currentWidget(), ctl<QWidget>(*fixture, "tab_Settings"));
    EXPECT_EQ(app->terminateRequested(), terminateBefore);
}

TEST_F(MainWindowStart, UnwritableSettingsFolderIsReportedAndTheWindowStillWorks)
{
    // A file where the settings folder should be: the key can be neither read nor made.
    TestEnvironment::writeFile(TestEnvironment::instance().configHome() + "/quellix-pro", "not a folder");

    auto fixture = createProgram();
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    const QString prefix = QStringLiteral("Quellix Pro has encountered an error:\r\n\r\n");
    EXPECT_TRUE(messages().first().startsWith(prefix)) << messages().first().toStdString();
    // The text after the prefix comes from the failure itself, so it is only required to be there,
    // not to have a certain wording.
    EXPECT_GT(messages().first().size(), prefix.size());

    messages().clear();
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(5);
    EXPECT_EQ(messages(), QStringList{"Unable to attempts to free."});
}

TEST_F(MainWindowStart, UnattendedStartThatFailsStillEnds)
{
    // Run by CTest in a process of its own, so no earlier test has asked for the end.
    auto &application = *Application::instance();
    ASSERT_FALSE(application.terminateRequested());
    TestEnvironment::writeFile(TestEnvironment::instance().configHome() + "/quellix-pro", "not a folder");
    // Declared before the program that uses the parts, so they are destroyed after it.
    ProgramParts parts(application);
    Program program(application, parts, TestEnvironment::instance().programPath(), {"/f:50", "/a:2", "/s:y"});
    program.startUp();
    EXPECT_EQ(messages().size(), 1);
    // Nobody is there to close an unattended run, so the failure must still lead to the request to
    // end; otherwise the process would stay.
    EXPECT_TRUE(application.terminateRequested());
}

} // namespace

TEST(HintSettings, HintsWakeAfterHalfASecond)
{
    QApplication &application = *qApp;
    // Read before the settings are applied; the later comparison shows that the 500 comes from the
    // call and was not the style's own delay.
    const int before = application.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    quellix::applyHintSettings(application);
    EXPECT_NE(before, 500);
    // The style is fetched again and not kept from above, because applying the settings may put
    // another one in its place.
    EXPECT_EQ(application.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

namespace {

// What a start makes of widgets: a silent run none at all, a start into the tray only the
// tray's menus; the window and its pages wait for the first showing.
TEST_F(MainWindowStart, WidgetsAreMadeOnlyForWhatIsShown)
{
    // Stays at -1 if the run never starts, so a count of 0 cannot be mistaken for a signal that
    // did not come.
    qsizetype duringRun = -1;
    {
        auto &application = *Application::instance();
        ProgramParts parts(application);
        Program program(application, parts, TestEnvironment::instance().programPath(), {"/f:1", "/a:1", "/s:y"});
        // Connected before startUp(), since the run begins inside that call. The lambda holds a
        // reference to duringRun, which outlives the parts.
        QObject::connect(
            parts.freeRun.get(), &FreeRun::runStarted, [&] { duringRun = QApplication::allWidgets().size(); });
        program.startUp();
        EXPECT_EQ(duringRun, 0);
        EXPECT_EQ(QApplication::allWidgets().size(), 0);
        EXPECT_EQ(parts.log->model().grid().rows.size(), 2) << "the run was made";
        // Asks for the window without making one, which the check would otherwise bring about
        // itself.
        EXPECT_EQ(parts.shell->windowIfMade(), nullptr);
        EXPECT_EQ(parts.shell->menu(), nullptr);
    }

    auto fixture = createProgram();
    // Has to come before window() is called, because that call makes the window.
    EXPECT_FALSE(fixture->hasWindow());
    // allWidgets() covers the whole process, so the scope above must have destroyed the first
    // program before this loop runs.
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_NE(qobject_cast<QMenu *>(widget), nullptr) << widget->metaObject()->className();
    fixture->window().show();
    EXPECT_TRUE(fixture->hasWindow());
    EXPECT_NE(ctl<QTabWidget>(*fixture, "pg_RAM"), nullptr);
}

// A run that shows no window has nobody to show the process table to: it reads no process
// (a machine may have tens of thousands), while one that shows its window reads them at once.
TEST_F(MainWindowStart, OnlyARunThatShowsItsWindowReadsTheProcesses)
{
    // Puts one process into the test's process folder, so an empty table means that nothing was
    // read and not that there was nothing to read.
    TestEnvironment::writeFile(TestEnvironment::instance().procRoot() + "/100/status",
        "Name:\tplain\nVmHWM:\t2 kB\nVmRSS:\t1 kB\nVmSwap:\t0 kB\n");
    const struct {
        QStringList parameters;
        bool read;
    } cases[] = {
        {{"/f:1", "/a:1", "/s:y"}, false},
        {{"/f:1", "/a:1", "/s:n"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        // The round before saved its log when its program was destroyed. Without removing it, the
        // next start would load those rows and the count of 2 would no longer stand for this run
        // alone.
        QFile::remove(TestEnvironment::instance().programDir() + "tolvane.qzx");
        const auto fixture = createProgram(c.parameters);
        EXPECT_EQ(fixture->cleaningLog().model().grid().rows.size(), 2) << "the run was made";
        EXPECT_EQ(fixture->processes().model().rowCount() > 0, c.read);
    }
}

} // namespace
