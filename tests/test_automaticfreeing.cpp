// Automatic freeing driven tick by tick, its levels and switches, the test button and the
// quick cleans. Fixture: 256 MiB of memory; runs take a few dozen MiB at most.
#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/AutomaticRule.h"
#include "freeing/BlockSupply.h"
#include "freeing/FreeRun.h"
#include "freeing/RunWindow.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "log/RunLog.h"
#include "monitor/MemoryFigures.h"
#include "monitor/MemoryReadings.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "storage/Registry.h"
#include "support/FailingFileCalls.h"
#include "support/ProgramFixture.h"
#include "support/QuietRunParts.h"
#include "support/RunAndWait.h"
#include "support/RunSupplies.h"
#include "support/ScriptedDialogs.h"
#include "support/StallingMachine.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <variant>

using namespace quellix;

namespace {

class AutomaticFreeingTest : public QuellixTest {
protected:
    // Levels stored before the start; the trigger amount is computed from the 256 MiB total.
    void start(quint32 triggerLevel = 75, quint32 threshold = 75)
    {
        validateSettings();
        settingsKey().writeDword("Automatic Trigger Level", triggerLevel);
        settingsKey().writeDword("CPU Threshold", threshold);
        fixture = createProgram();
        // The rule is driven here, tick by tick, not by the real timer.
        ctl<QTimer>(*fixture, "tmrCheckCPU")->stop();
    }

    // The offscreen platform has no tray; most tests act as on a desktop with one.
    void withTray(const bool *present = nullptr)
    {
        fixture->tray().setTrayPresence([present] { return present ? *present : true; });
    }

    AutomaticFreeing &rule() { return fixture->automatic(); }

    // Free memory as the figures show it (the sample rule adds one to whole MiB).
    void setFree(qint64 mebibytes)
    {
        TestEnvironment::instance().writeMeminfo(262144, quint64(mebibytes - 1) * 1024, 0, 0);
        fixture->memory().sampleMemory();
    }

    int runs()
    {
        int count = 0;
        const auto &rows = fixture->cleaningLog().model().grid().rows;
        for (qsizetype row = 1; row < rows.size(); ++row)
            count += rows.at(row).value(LogTableModel::FreeRam).isEmpty() ? 0 : 1;
        return count;
    }

    std::unique_ptr<ProgramFixture> fixture;
};

// One step of a scenario of the rule alone.
struct Ticks {
    int count, load;
};
struct Free {
    int mebibytes;
};
struct Switch {
    bool on;
};
struct Runs {
    int expected;
};
struct Counter {
    int expected;
};
// The last run has ended; stoppedEarly: its pacing gave up for others' sake.
struct Ended {
    bool stoppedEarly;
};
struct Needed {
    int expected;
};
using Step = std::variant<Ticks, Free, Switch, Runs, Counter, Ended, Needed>;

struct Scenario {
    const char *name;
    qint64 trigger; // MiB; the threshold is 75 % throughout
    std::vector<Step> steps;
};

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

class RuleScenario : public ::testing::TestWithParam<Scenario> { };

TEST_P(RuleScenario, TickByTick)
{
    AutomaticRule rule;
    AutomaticRule::Tick tick{false, 0, 75, 0, GetParam().trigger};
    int runs = 0;
    int stepNumber = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(++stepNumber);
        if (const auto *ticks = std::get_if<Ticks>(&step)) {
            tick.load = ticks->load;
            for (int i = 0; i < ticks->count; ++i)
                runs += rule.onTick(tick) ? 1 : 0;
        } else if (const auto *free = std::get_if<Free>(&step)) {
            tick.freeRam = free->mebibytes;
        } else if (const auto *on = std::get_if<Switch>(&step)) {
            tick.enabled = on->on;
        } else if (const auto *expected = std::get_if<Runs>(&step)) {
            EXPECT_EQ(runs, expected->expected);
        } else if (const auto *counter = std::get_if<Counter>(&step)) {
            EXPECT_EQ(rule.idleTicks(), counter->expected);
        } else if (const auto *ended = std::get_if<Ended>(&step)) {
            rule.runEnded(ended->stoppedEarly);
        } else if (const auto *needed = std::get_if<Needed>(&step)) {
            EXPECT_EQ(rule.ticksNeeded(), needed->expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AutomaticRule, RuleScenario,
    ::testing::Values(
        Scenario{"RunsOnTheSixtiethIdleTick", 192,
            {Free{100}, Switch{true}, Ticks{59, 50}, Runs{0}, Counter{59}, Ticks{1, 50}, Runs{1}, Counter{0}}},
        Scenario{"LoadAtTheThresholdIsIdleOneAboveResets", 192,
            {Free{100}, Switch{true}, Ticks{30, 75}, Counter{30}, Ticks{1, 76}, Counter{0}, Runs{0}}},
        Scenario{"FreeEqualToTheTriggerIsNotLow", 192,
            {Free{192}, Switch{true}, Ticks{60, 10}, Runs{0}, Counter{60}, Free{191}, Ticks{1, 10}, Runs{1}}},
        Scenario{"TriggerZeroNeverRuns", 0, {Free{1}, Switch{true}, Ticks{200, 0}, Runs{0}, Counter{200}}},
        Scenario{"SwitchedOffTheCounterWaits", 192,
            {Free{100}, Switch{true}, Ticks{45, 10}, Switch{false}, Ticks{10, 10}, Counter{45}, Switch{true},
                Ticks{1, 10}, Counter{46}}},
        Scenario{"ArmedForMinutesRunsOnTheTickMemoryDrops", 192,
            {Free{250}, Switch{true}, Ticks{300, 10}, Runs{0}, Counter{300}, Free{100}, Ticks{1, 10}, Runs{1},
                Counter{0}}},
        Scenario{"AfterARunTheNextNeedsSixtyTicksAgain", 192,
            {Free{100}, Switch{true}, Ticks{60, 10}, Runs{1}, Ticks{59, 10}, Runs{1}, Ticks{1, 10}, Runs{2}}},
        Scenario{"OffNothingCounts", 192, {Free{100}, Ticks{100, 10}, Runs{0}, Counter{0}}},
        Scenario{"ARunStoppedEarlyDoublesTheWaitForTheNext", 192,
            {Free{100}, Switch{true}, Ticks{60, 10}, Runs{1}, Ended{true}, Needed{120}, Ticks{119, 10}, Runs{1},
                Ticks{1, 10}, Runs{2}, Ended{true}, Needed{240}, Ticks{239, 10}, Runs{2}, Ticks{1, 10}, Runs{3}}},
        Scenario{"ABusyTickDuringTheLongerWaitStartsItAgain", 192,
            {Free{100}, Switch{true}, Ticks{60, 10}, Ended{true}, Ticks{100, 10}, Ticks{1, 90}, Ticks{119, 10}, Runs{1},
                Ticks{1, 10}, Runs{2}}},
        Scenario{"TheWaitGrowsToHalfAnHourAndNoFurther", 192,
            {Ended{true}, Needed{120}, Ended{true}, Ended{true}, Ended{true}, Needed{960}, Ended{true}, Needed{1800},
                Ended{true}, Needed{1800}, Free{100}, Switch{true}, Ticks{1799, 10}, Runs{0}, Ticks{1, 10}, Runs{1}}},
        Scenario{"ARunNotStoppedEarlyBringsTheWaitBackToAMinute", 192,
            {Ended{true}, Ended{true}, Needed{240}, Ended{false}, Needed{60}, Free{100}, Switch{true}, Ticks{60, 10},
                Runs{1}}}),
    [](const ::testing::TestParamInfo<Scenario> &instance) { return std::string(instance.param.name); });

// The rule as the program applies it: the stored switch, threshold and trigger level, the
// free memory of the figures, a run logged at the automatic level.
TEST_F(AutomaticFreeingTest, TheStoredLevelsDriveTheRule)
{
    start(75, 50);
    setFree(100);
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(true);
    EXPECT_EQ(rule().triggerAmount(), 192);
    for (int i = 0; i < 59; ++i)
        rule().cpuChecked(51);
    EXPECT_EQ(rule().idleTickCount(), 0) << "above the stored threshold";
    for (int i = 0; i < 60; ++i)
        rule().cpuChecked(50);
    waitForRunEnd(fixture->freeRun());
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(rule().idleTickCount(), 0);
}

// An automatic run that others' waiting stopped early is not tried again a minute later; the
// next one, which nothing stops, brings the wait back to a minute. Blocks come every 5 ms, so
// the pacing has windows to judge.
TEST_F(AutomaticFreeingTest, ARunStoppedEarlyMakesTheRuleWaitLongerForTheNext)
{
    wrapSystemBlockSupply([](std::unique_ptr<BlockSupply> system) {
        return std::make_unique<SlowSupply>(std::move(system), std::chrono::milliseconds(5));
    });
    start();
    setFree(100);
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(true);
    {
        const StallingMachine machine({0.5});
        for (int i = 0; i < 60; ++i)
            rule().cpuChecked(10);
        waitForRunEnd(fixture->freeRun());
    }
    ASSERT_EQ(runs(), 1);
    ASSERT_TRUE(fixture->freeRun().resultLine().contains("stopped early"))
        << fixture->freeRun().resultLine().toStdString();
    EXPECT_EQ(rule().idleTicksNeeded(), 120);

    // The test button's run leaves the rule's wait as it was.
    rule().onTestButtonClicked();
    waitForRunEnd(fixture->freeRun());
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(rule().idleTicksNeeded(), 120);

    for (int i = 0; i < 119; ++i)
        rule().cpuChecked(10);
    EXPECT_FALSE(fixture->freeRun().isRunning()) << "not tried again after a minute";
    rule().cpuChecked(10);
    waitForRunEnd(fixture->freeRun());
    EXPECT_EQ(runs(), 3);
    EXPECT_FALSE(fixture->freeRun().resultLine().contains("stopped early"));
    EXPECT_EQ(rule().idleTicksNeeded(), 60);
}

TEST_F(AutomaticFreeingTest, AutomaticRunIsOnePassAtTheAutomaticLevel)
{
    start();
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(3);
    ctl<QSlider>(*fixture, "tbrAuto_Level")->setValue(20);
    int attemptsDuringRun = 0;
    QMetaObject::invokeMethod(
        &fixture->program, [&] { attemptsDuringRun = ctl<QSpinBox>(*fixture, "spnAtempts")->value(); },
        Qt::QueuedConnection);
    setFree(100);
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(true);
    for (int i = 0; i < 60; ++i)
        rule().cpuChecked(10);
    waitForRunEnd(fixture->freeRun());

    ASSERT_EQ(runs(), 1);
    EXPECT_EQ(fixture->cleaningLog().model().grid().rows.at(1).at(LogTableModel::TargetRam), "60 MiB");
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblPass")->text(), "Pass 1 of 1");
    EXPECT_EQ(attemptsDuringRun, 1);
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 3);
    EXPECT_EQ(storedSetting("Attempts"), 3u);
    // Silent with the window hidden: nothing was shown.
    EXPECT_FALSE(fixture->window().isVisible());
}

// The window is made the first time it is shown; shown while a silent run works, it shows the
// run as one it was there for.
TEST_F(AutomaticFreeingTest, AWindowMadeDuringARunShowsTheRun)
{
    start();
    ASSERT_FALSE(fixture->hasWindow());
    bool passShown = false, pagesHeld = false;
    int passesShown = 0;
    QMetaObject::invokeMethod(
        &fixture->program,
        [&] {
            fixture->window().show();
            passShown = !ctl<QFrame>(*fixture, "pnlPass")->isHidden();
            pagesHeld = !ctl<QTabWidget>(*fixture, "pg_RAM")->tabBar()->isEnabled()
                && !ctl<QWidget>(*fixture, "tab_Settings")->isEnabled();
            passesShown = ctl<QSpinBox>(*fixture, "spnAtempts")->value();
        },
        Qt::QueuedConnection);
    rule().onTestButtonClicked();
    waitForRunEnd(fixture->freeRun());
    EXPECT_TRUE(passShown);
    EXPECT_TRUE(pagesHeld);
    EXPECT_EQ(passesShown, 1);
    EXPECT_TRUE(ctl<QFrame>(*fixture, "pnlPass")->isHidden());
    EXPECT_TRUE(ctl<QTabWidget>(*fixture, "pg_RAM")->tabBar()->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(*fixture, "tab_Settings")->isEnabled());
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 2);
}

TEST_F(AutomaticFreeingTest, ShownRunUsesTheMemoryTabAndGivesTheWindowBackAsItWas)
{
    start();
    withTray();
    ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(false);
    auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");

    // Hidden before: shown on the Memory tab for the run, then put away again.
    pages->setCurrentIndex(4);
    bool shownOnMemoryTab = false;
    QMetaObject::invokeMethod(
        &fixture->program, [&] { shownOnMemoryTab = fixture->window().isVisible() && pages->currentIndex() == 0; },
        Qt::QueuedConnection);
    rule().onTestButtonClicked();
    waitForRunEnd(fixture->freeRun());
    EXPECT_TRUE(shownOnMemoryTab);
    EXPECT_FALSE(fixture->window().isVisible()) << "hidden to the tray again";

    // Open before: it stays open.
    fixture->window().showNormal();
    rule().onTestButtonClicked();
    waitForRunEnd(fixture->freeRun());
    EXPECT_TRUE(fixture->window().isVisible());
    EXPECT_FALSE(fixture->window().isMinimized());
    EXPECT_EQ(runs(), 2);
}

TEST_F(AutomaticFreeingTest, TestButtonRunsWhateverTheRuleSaysAndLeavesTheCounter)
{
    start();
    setFree(250);
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(true);
    for (int i = 0; i < 7; ++i)
        rule().cpuChecked(10);
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(false);
    auto *button = ctl<QPushButton>(*fixture, "btnTest_Auto_Free");
    EXPECT_TRUE(button->isHidden());
    rule().toggleTestButton();
    EXPECT_FALSE(button->isHidden()) << "shown even while the window is hidden";
    button->click();
    waitForRunEnd(fixture->freeRun());
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(rule().idleTickCount(), 7);
    rule().toggleTestButton();
    EXPECT_TRUE(button->isHidden());
}

TEST_F(AutomaticFreeingTest, LevelsAreHeldInTheirLimitsAndStored)
{
    start();
    struct Case {
        const char *track;
        int set, shown;
        const char *label, *stored;
    };
    for (const Case c : {Case{"tbrAuto_Level", 80, 75, "lblAuto_Level", "Automatic Level"},
             Case{"tbrAuto_Level", 3, 5, "lblAuto_Level", "Automatic Level"},
             Case{"tbrAuto_Trigger_Level", 80, 75, "lblAuto_Level_Trigger", "Automatic Trigger Level"},
             Case{"tbrAuto_Trigger_Level", 0, 0, "lblAuto_Level_Trigger", "Automatic Trigger Level"},
             Case{"tbrCPU_Threshold", 20, 25, "lblCPU_Threshold", "CPU Threshold"}}) {
        SCOPED_TRACE(std::string(c.track) + " " + std::to_string(c.set));
        ctl<QSlider>(*fixture, c.track)->setValue(c.set);
        EXPECT_EQ(ctl<QSlider>(*fixture, c.track)->value(), c.shown);
        EXPECT_EQ(ctl<QLabel>(*fixture, c.label)->text(), QString::number(c.shown) + '%');
        EXPECT_EQ(storedSetting(c.stored), quint32(c.shown));
    }
    // A threshold below 33 lasts until the automatic level moves.
    ctl<QSlider>(*fixture, "tbrCPU_Threshold")->setValue(28);
    EXPECT_EQ(storedSetting("CPU Threshold"), 28u);
    ctl<QSlider>(*fixture, "tbrAuto_Level")->setValue(30);
    EXPECT_EQ(ctl<QSlider>(*fixture, "tbrCPU_Threshold")->value(), 33);
    EXPECT_EQ(storedSetting("CPU Threshold"), 33u);
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}

// Where a track bar's handle is drawn, as its style lays it out.
QPoint handleCentre(const QSlider *track)
{
    QStyleOptionSlider option;
    option.initFrom(track);
    option.orientation = track->orientation();
    option.minimum = track->minimum();
    option.maximum = track->maximum();
    option.sliderPosition = track->sliderPosition();
    option.sliderValue = track->value();
    option.singleStep = track->singleStep();
    option.pageStep = track->pageStep();
    option.tickPosition = track->tickPosition();
    option.tickInterval = track->tickInterval();
    option.upsideDown = track->invertedAppearance() != (track->layoutDirection() == Qt::RightToLeft);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return track->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track).center();
}

void sendMouse(QSlider *track, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, track->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(track, &event);
}

void sendKey(QSlider *track, QEvent::Type type, bool repeating)
{
    QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, QString(), repeating);
    QCoreApplication::sendEvent(track, &event);
}

// Dragging a track bar across its range, or holding a key on it, changes the value in effect at
// every step but writes the settings file once, when the user lets go; a single key step is
// written too.
TEST_F(AutomaticFreeingTest, TrackBarsAreStoredOnceWhenLetGo)
{
    start();
    struct Case {
        const char *track, *setting;
        qint32 (Preferences::*inEffect)() const;
        int from;
    };
    for (const Case &c : {Case{"tbrAuto_Level", "Automatic Level", &Preferences::autoLevel, 10},
             Case{"tbrAuto_Trigger_Level", "Automatic Trigger Level", &Preferences::autoTriggerLevel, 10},
             Case{"tbrCPU_Threshold", "CPU Threshold", &Preferences::cpuThreshold, 40},
             Case{"tbrTarget", "Target RAM", &Preferences::targetRam, 10}}) {
        SCOPED_TRACE(c.track);
        auto *track = ctl<QSlider>(*fixture, c.track);
        track->resize(300, track->sizeHint().height());
        track->setValue(c.from);
        fixture->preferences().storeTargetRam(); // the only value a program's change does not store
        const quint32 before = storedSetting(c.setting);
        const auto inEffect = [&] { return (fixture->preferences().*c.inEffect)(); };

        FailingFileCalls calls;
        QPoint at = handleCentre(track);
        sendMouse(track, QEvent::MouseButtonPress, at);
        ASSERT_TRUE(track->isSliderDown());
        QSet<int> passed;
        for (int step = 0; step < 60; ++step) {
            at.rx() += 3;
            sendMouse(track, QEvent::MouseMove, at);
            passed.insert(track->value());
            EXPECT_EQ(inEffect(), track->value());
        }
        EXPECT_GE(passed.size(), 20);
        EXPECT_EQ(calls.kinds.count("rename"), 0);
        EXPECT_EQ(storedSetting(c.setting), before);
        sendMouse(track, QEvent::MouseButtonRelease, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls.kinds.count("rename"), 1);
        EXPECT_EQ(storedSetting(c.setting), quint32(track->value()));

        // A held key: the first press, the keyboard's repeats, one release.
        track->setValue(c.from);
        fixture->preferences().storeTargetRam();
        calls.kinds.clear();
        sendKey(track, QEvent::KeyPress, false);
        for (int repeat = 0; repeat < 5; ++repeat) {
            sendKey(track, QEvent::KeyRelease, true);
            sendKey(track, QEvent::KeyPress, true);
        }
        EXPECT_EQ(inEffect(), c.from + 6);
        sendKey(track, QEvent::KeyRelease, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls.kinds.count("rename"), 1);
        EXPECT_EQ(storedSetting(c.setting), quint32(c.from + 6));

        // One step with the keyboard is one write.
        calls.kinds.clear();
        QTest::keyClick(track, Qt::Key_Right);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls.kinds.count("rename"), 1);
        EXPECT_EQ(storedSetting(c.setting), quint32(c.from + 7));
    }
}

TEST_F(AutomaticFreeingTest, AmountsFollowTheTotalAndTheUnit)
{
    start(15);
    // The trigger is computed once the stored unit is in effect: 15 % of 256 MiB.
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblRAMTrigger")->text(), "38 MiB");
    EXPECT_EQ(rule().triggerAmount(), 38);

    // 2050 MiB in the figures: the share rule rounds once, after multiplying.
    TestEnvironment::instance().writeMeminfo(2049 * 1024, 196608, 0, 0);
    fixture->memory().sampleMemory();
    ctl<QSlider>(*fixture, "tbrAuto_Level")->setValue(20);
    EXPECT_EQ(ctl<QLabel>(*fixture, "lblAutoRAMtoFree")->text(), "410 MiB");

    // Switching to SI units recomputes both amounts and stores nothing that did not change.
    settingsKey().writeDword("Automatic Trigger Level", 99);
    ctl<QRadioButton>(*fixture, "rb_SI")->setChecked(true);
    EXPECT_TRUE(ctl<QLabel>(*fixture, "lblAutoRAMtoFree")->text().endsWith(" MB"));
    EXPECT_TRUE(ctl<QLabel>(*fixture, "lblRAMTrigger")->text().endsWith(" MB"));
    EXPECT_EQ(storedSetting("Automatic Trigger Level"), 99u);
    EXPECT_EQ(storedSetting("IEC"), 0u);
}

TEST_F(AutomaticFreeingTest, SwitchesAreStoredExceptDuringStartUp)
{
    validateSettings();
    settingsKey().writeDword("Automatic RAM Freeing", 1);
    start();
    EXPECT_TRUE(ctl<QCheckBox>(*fixture, "chbAuto_Free")->isChecked());
    ctl<QCheckBox>(*fixture, "chbAuto_Free")->setChecked(false);
    ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(false);
    EXPECT_EQ(storedSetting("Automatic RAM Freeing"), 0u);
    EXPECT_EQ(storedSetting("Automatic RAM Free Silent"), 0u);
}

class QuickClean : public AutomaticFreeingTest {
protected:
    // A run the item starts is waited for; one already working goes on.
    void trigger(const char *item)
    {
        auto *action = fixture->tray().menu()->findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(action, nullptr) << item;
        const bool runBefore = fixture->freeRun().isRunning();
        action->trigger();
        if (!runBefore)
            waitForRunEnd(fixture->freeRun());
    }

    QString lastTarget() { return fixture->cleaningLog().model().grid().rows.at(1).at(LogTableModel::TargetRam); }
};

TEST_F(QuickClean, EachItemRunsItsPercentageOncePassAndPutsTheWindowAway)
{
    start();
    withTray();
    struct Case {
        const char *item;
        const char *target; // 3 MiB a percent
    };
    for (const Case c : {Case{"N951", "285 MiB"}, Case{"N51", "120 MiB"}, Case{"N401", "90 MiB"},
             Case{"itm_N801", "240 MiB"}, Case{"N101", "30 MiB"}}) {
        SCOPED_TRACE(c.item);
        ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(4);
        trigger(c.item);
        EXPECT_EQ(lastTarget(), c.target);
        EXPECT_EQ(ctl<QLabel>(*fixture, "lblPass")->text(), "Pass 1 of 1");
        EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 4);
        EXPECT_FALSE(fixture->window().isVisible());
    }
}

// A quick clean chosen from the tray before the first tick still logs the figures it started
// from, not the labels' initial "0" (which made "RAM Cleared" all the free memory).
TEST_F(QuickClean, ARunBeforeTheFirstTickLogsTheFiguresItStartedFrom)
{
    TestEnvironment::instance().writeMeminfo(262144, 99 * 1024, 0, 0);
    start();
    trigger("LightClean1");
    const QStringList &row = fixture->cleaningLog().model().grid().rows.at(1);
    EXPECT_EQ(row.at(LogTableModel::FreeRam), "100 MiB");
    EXPECT_EQ(row.at(LogTableModel::UsedRam), "157 MiB");
}

// Without a tray a window put away could never be reached again: after a quick clean it stays.
TEST_F(QuickClean, WithoutATrayTheWindowStaysShown)
{
    start();
    trigger("LightClean1");
    EXPECT_EQ(lastTarget(), "75 MiB");
    EXPECT_TRUE(fixture->window().isVisible());
    EXPECT_FALSE(fixture->window().isMinimized());
}

// A named clean shows its percentage on the target bar while it runs; afterwards the caption,
// the trackbar and the bar agree on the target again.
TEST_F(QuickClean, NamedCleansShowTheirTargetWhileTheyRunAndLeaveTheTrackbar)
{
    start();
    fixture->window().show();
    ctl<QSlider>(*fixture, "tbrTarget")->setValue(40);
    fixture->preferences().storeTargetRam();
    const QString caption = ctl<QGroupBox>(*fixture, "pnlFree")->title();
    int barWhileRunning = -1;
    QObject::connect(&fixture->freeRun(), &FreeRun::passBegun, &fixture->program,
        [&] { barWhileRunning = ctl<QProgressBar>(*fixture, "pbrTargetRAM")->value(); });
    for (const auto &[item, percent] :
        {std::pair{"LightClean1", 25}, std::pair{"MediumClean1", 55}, std::pair{"HeavyClean1", 80}}) {
        SCOPED_TRACE(item);
        trigger(item);
        EXPECT_EQ(lastTarget(), QString::number(3 * percent) + " MiB");
        EXPECT_EQ(barWhileRunning, percent);
        EXPECT_EQ(ctl<QProgressBar>(*fixture, "pbrTargetRAM")->value(), 40);
        EXPECT_EQ(ctl<QSlider>(*fixture, "tbrTarget")->value(), 40);
        EXPECT_EQ(ctl<QGroupBox>(*fixture, "pnlFree")->title(), caption);
    }
    EXPECT_EQ(caption, "RAM to free: 40% (120 MiB)");
    EXPECT_EQ(storedSetting("Target RAM"), 40u);
}

TEST_F(QuickClean, ARequestDuringARunIsDropped)
{
    start();
    ctl<QSpinBox>(*fixture, "spnAtempts")->setValue(2);
    bool requested = false;
    QMetaObject::invokeMethod(
        &fixture->program,
        [&] {
            trigger("HeavyClean1");
            rule().onTestButtonClicked();
            requested = fixture->freeRun().isRunning();
        },
        Qt::QueuedConnection);
    windowRun(*fixture, 5);
    EXPECT_TRUE(requested);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(lastTarget(), "15 MiB");
    EXPECT_EQ(ctl<QSpinBox>(*fixture, "spnAtempts")->value(), 2);
}

TEST_F(QuickClean, MenuHoldsEveryItemInOrder)
{
    start();
    QStringList names;
    for (QAction *action : fixture->tray().menu()->actions())
        names << action->objectName();
    EXPECT_EQ(names,
        (QStringList{"CleamRAM1", "N4", "LightClean1", "MediumClean1", "HeavyClean1", "N3", "ShowMainWindow1", "N2",
            "erminate1"}));
    QStringList percentages;
    QMenu *clean = fixture->tray().menu()->actions().at(0)->menu();
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(fixture->tray().menu()->actions().at(0)->text(), "Cleam RAM");
    for (QAction *action : clean->actions())
        percentages << action->text();
    EXPECT_EQ(
        percentages, (QStringList{"95", "90", "85", "80", "75", "70", "65", "60", "55", "50", "40", "30", "20", "10"}));
    EXPECT_EQ(fixture->tray().menu()->findChild<QAction *>("erminate1")->text(), "Exit Quellix Pro");
}

// The freeing models on their own, over a block supply that fails at its second block, as a
// run fails when the system refuses it in an unexpected way.
class FailingRun : public QuellixTest {
protected:
    struct FailingSupply : BlockSupply {
        std::vector<std::unique_ptr<char[]>> held;
        void *obtain(std::size_t size) override
        {
            if (!held.empty())
                throw std::runtime_error("the system refused the block");
            return held.emplace_back(std::make_unique<char[]>(size)).get();
        }
        void release(void *block, std::size_t) override
        {
            std::erase_if(held, [block](const auto &kept) { return kept.get() == block; });
        }
    };
    struct Window : RunWindow {
        bool shown = false;
        int putAway = 0;
        bool isWindowShown() const override { return shown; }
        void showMemoryTab() override { shown = true; }
        void hideToTray() override
        {
            shown = false;
            ++putAway;
        }
    };

    void SetUp() override
    {
        QuellixTest::SetUp();
        writeDefaultSettings();
        ASSERT_TRUE(storeSetting(Preference::Attempts, 4));
        ASSERT_TRUE(preferences.loadAtStart());
        freeRun = std::make_unique<FreeRun>(preferences, figures, log, std::make_unique<FailingSupply>());
        automatic = std::make_unique<AutomaticFreeing>(preferences, figures, *freeRun, window);
    }

    Preferences preferences;
    FixedFigures figures;
    UnwrittenLog log;
    Window window;
    std::unique_ptr<FreeRun> freeRun;
    std::unique_ptr<AutomaticFreeing> automatic;
};

// A run asks for one pass of its own; the stored pass count is never touched, so a kill during
// the run cannot leave it at 1; the window is put away again.
TEST_F(FailingRun, NeitherPathStoresItsPassCountAndBothGiveTheWindowBack)
{
    const std::pair<const char *, std::function<void()>> paths[] = {
        {"quick clean", [this] { automatic->quickClean(10); }},
        {"automatic run", [this] { automatic->runAutoFree(); }},
    };
    for (const auto &[name, run] : paths) {
        SCOPED_TRACE(name);
        int passesAsked = 0;
        quint32 storedDuringRun = 0;
        const auto watch = QObject::connect(freeRun.get(), &FreeRun::runStarted, [&](const RunRequest &request) {
            passesAsked = request.passes;
            storedDuringRun = storedSetting("Attempts");
        });
        const int putAwayBefore = window.putAway;
        // The run's failure reaches the application-wide message, as any handler's.
        auto &app = *Application::instance();
        QStringList errors;
        app.onException = [&errors](const std::exception &error) { errors << QString::fromLocal8Bit(error.what()); };
        const auto restore = qScopeGuard([&app] { app.onException = nullptr; });
        run();
        waitForRunEnd(*freeRun);
        QObject::disconnect(watch);

        EXPECT_EQ(errors, QStringList{"the system refused the block"});
        EXPECT_EQ(passesAsked, 1);
        EXPECT_EQ(storedDuringRun, 4u);
        EXPECT_FALSE(freeRun->isRunning());
        EXPECT_EQ(preferences.attempts(), 4);
        EXPECT_EQ(storedSetting("Attempts"), 4u);
        EXPECT_EQ(window.putAway, putAwayBefore + 1);
        EXPECT_FALSE(window.shown);
    }
}

// A window minimised before a run from the tray comes back for it, on the Memory tab, so its
// progress can be seen; one that was maximised stays so.
TEST_F(QuickClean, AMinimisedWindowIsShownForTheRun)
{
    start();
    withTray();
    ctl<QCheckBox>(*fixture, "chbAuto_Free_Silent")->setChecked(false);
    auto *pages = ctl<QTabWidget>(*fixture, "pg_RAM");
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        for (const auto &run : std::initializer_list<std::function<void()>>{[this] { trigger("LightClean1"); },
                 [this] {
                     rule().onTestButtonClicked();
                     waitForRunEnd(fixture->freeRun());
                 }}) {
            maximised ? fixture->window().showMaximized() : fixture->window().showNormal();
            pages->setCurrentIndex(3);
            fixture->window().showMinimized();
            ASSERT_TRUE(fixture->window().isMinimized());
            bool seen = false;
            QMetaObject::invokeMethod(
                &fixture->program,
                [&] {
                    seen = fixture->window().isVisible() && !fixture->window().isMinimized()
                        && fixture->window().isMaximized() == maximised && pages->currentIndex() == 0;
                },
                Qt::QueuedConnection);
            run();
            EXPECT_TRUE(seen);
        }
    }
}

class TrayIcon : public AutomaticFreeingTest { };

// "Show Main Window", a tray click and a second start bring the window back as the user left
// it: a maximised window stays maximised.
TEST_F(TrayIcon, BringingTheWindowBackKeepsItMaximised)
{
    start();
    withTray();
    fixture->window().showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(fixture->window().isMaximized()) << int(fixture->window().windowState());
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"menu", [this] { fixture->tray().menu()->findChild<QAction *>("ShowMainWindow1")->trigger(); }},
        {"click", [this] { emit fixture->tray().icon()->activated(QSystemTrayIcon::DoubleClick); }},
        {"second start", [this] { fixture->program.comeForward(); }},
    };
    for (const auto &[name, bringBack] : ways) {
        SCOPED_TRACE(name);
        fixture->tray().hideToTray();
        ASSERT_FALSE(fixture->tray().isShowing());
        bringBack();
        EXPECT_TRUE(fixture->tray().isShowing());
        EXPECT_TRUE(fixture->window().isMaximized());
        // Brought to the front while already shown, it stays maximised too.
        fixture->tray().menu()->findChild<QAction *>("ShowMainWindow1")->trigger();
        EXPECT_TRUE(fixture->window().isMaximized());
    }
}

// The quick-clean submenu is skinned like the menu: the grey bar down its left edge.
TEST_F(TrayIcon, TheCleanSubmenuHasTheGreyBar)
{
    start();
    QMenu *clean = fixture->tray().menu()->findChild<QAction *>("CleamRAM1")->menu();
    ASSERT_NE(clean, nullptr);
    clean->ensurePolished();
    clean->resize(clean->sizeHint());
    const QImage drawn = clean->grab().toImage();
    for (const QPoint at : {QPoint(10, 10), QPoint(20, drawn.height() / 2), QPoint(5, drawn.height() - 5)})
        EXPECT_EQ(drawn.pixelColor(at), QColor(0x6A, 0x6A, 0x6A)) << at.x() << "," << at.y();
}

TEST_F(TrayIcon, TooltipFollowsEverySample)
{
    start();
    setFree(100);
    EXPECT_EQ(fixture->tray().icon()->toolTip(), "Quellix Pro: 100 MiB free");
    ctl<QRadioButton>(*fixture, "rb_SI")->setChecked(true);
    EXPECT_TRUE(fixture->tray().icon()->toolTip().endsWith(" MB free"));
}

TEST_F(TrayIcon, SingleClickActsAfterTheDoubleClickTimeAndADoubleClickOnce)
{
    start();
    withTray();
    fixture->window().show();
    QSystemTrayIcon *icon = fixture->tray().icon();
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(fixture->window().isVisible()) << "a single click waits for a possible second one";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture->window().isVisible(); }, 5000));

    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(fixture->window().isVisible());
    // The single click that began it would act within the double-click time: watched for as long.
    const auto hidden = [&] { return !fixture->window().isVisible(); };
    EXPECT_FALSE(QTest::qWaitFor(hidden, QApplication::doubleClickInterval() + 100))
        << "the double click acted once, not twice";
}

// A host that asks for the menu (a StatusNotifierItem's ContextMenu) gets it opened by us.
TEST_F(TrayIcon, AContextRequestOpensTheMenu)
{
    start();
    QMenu *menu = fixture->tray().menu();
    ASSERT_FALSE(menu->isVisible());
    emit fixture->tray().icon()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

// A tray that goes away while the window is hidden there gives the window back; one that goes
// away while it is shown leaves it as it is.
TEST_F(TrayIcon, ATrayThatGoesAwayBringsTheHiddenWindowBack)
{
    start();
    bool present = true;
    withTray(&present);
    fixture->window().show();
    fixture->tray().keepWindowReachable();
    fixture->tray().hideToTray();
    fixture->tray().keepWindowReachable();
    ASSERT_FALSE(fixture->window().isVisible());

    present = false;
    fixture->tray().keepWindowReachable();
    EXPECT_TRUE(fixture->window().isVisible());

    present = true;
    fixture->tray().keepWindowReachable();
    fixture->tray().hideToTray();
    fixture->tray().keepWindowReachable();
    fixture->window().show();
    present = false;
    fixture->tray().keepWindowReachable();
    EXPECT_TRUE(fixture->window().isVisible());
    EXPECT_FALSE(fixture->window().isMinimized());
}

TEST_F(TrayIcon, ClosingAndTheMenuCommands)
{
    start();
    withTray();
    fixture->window().show();
    fixture->window().close();
    EXPECT_FALSE(fixture->window().isVisible()) << "closing puts the window in the tray";

    fixture->tray().menu()->findChild<QAction *>("ShowMainWindow1")->trigger();
    EXPECT_FALSE(fixture->window().isMinimized());
    EXPECT_TRUE(fixture->window().isVisible());

    auto *app = Application::instance();
    ASSERT_FALSE(app->terminateRequested()) << "closing with a tray does not end the program";
    fixture->tray().menu()->findChild<QAction *>("erminate1")->trigger();
    EXPECT_TRUE(app->terminateRequested());
}

// Without a tray a closed window could never be reached again: closing ends the program, as
// "Exit Quellix Pro" does.
TEST_F(TrayIcon, WithoutATrayClosingEndsTheProgram)
{
    start();
    fixture->window().show();
    fixture->window().close();
    EXPECT_TRUE(Application::instance()->terminateRequested());
}

TEST_F(TrayIcon, HelpAndLinksOpenThroughXdgOpenWithTheTargetAsOneArgument)
{
    // A stand-in xdg-open first on the PATH records each argument on a line of its own.
    const QString bin = TestEnvironment::instance().root() + "/bin";
    const QString record = TestEnvironment::instance().root() + "/opened";
    TestEnvironment::writeFile(
        bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" + record.toUtf8() + "'\n");
    QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    start();
    ctl<QToolButton>(*fixture, "btn_Help")->click();
    QTest::mouseClick(ctl<QLabel>(*fixture, "VrHyperLink2"), Qt::LeftButton);
    QTest::mouseClick(ctl<QLabel>(*fixture, "suiImagePanel1"), Qt::LeftButton);
    qputenv("PATH", path);

    // The links open their sections of the manual beside the program, as built by default.
    const QByteArray manual = TestEnvironment::instance().programDir().toUtf8() + "Quellix Pro.html";
    const QByteArray manualAddress = "file://" + QByteArray(manual).replace(" ", "%20");
    const QByteArray expected = "[" + TestEnvironment::instance().programDir().toUtf8()
        + "Quellix Pro.html]\n"
          "["
        + manualAddress + "#product]\n[" + manualAddress + "#maker]\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestEnvironment::readFile(record).size() == expected.size(); }, 10000));
    // Detached starts may finish in any order.
    QList<QByteArray> lines = TestEnvironment::readFile(record).split('\n');
    QList<QByteArray> wanted = expected.split('\n');
    std::sort(lines.begin(), lines.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(lines, wanted);
}

} // namespace
