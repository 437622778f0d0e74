// The settings as the program keeps them: ranges, what is stored and when, what is announced.
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "storage/Registry.h"
#include "support/FailingFileCalls.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace quellix;

namespace {

class PreferencesTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        ASSERT_TRUE(preferences.loadAtStart());
    }

    // Writes of the settings file while `act` runs: each store replaces the file once.
    static int writesDuring(const std::function<void()> &act)
    {
        FailingFileCalls calls;
        act();
        return int(calls.kinds.count("rename"));
    }

    Preferences preferences;
};

struct RangeCase {
    const char *name;
    std::function<void(Preferences &, qint32)> set;
    std::function<qint32(const Preferences &)> get;
    qint32 given, kept;
};

// Each value is kept within what its control allows, stored so, and announced once.
TEST_F(PreferencesTest, EveryValueIsKeptInItsRangeStoredAndAnnouncedOnce)
{
    const RangeCase cases[] = {
        {"Update Period", [](Preferences &p, qint32 v) { p.setUpdatePeriod(v); }, &Preferences::updatePeriod, 45, 30},
        {"Update Period", [](Preferences &p, qint32 v) { p.setUpdatePeriod(v); }, &Preferences::updatePeriod, 0, 1},
        {"Attempts", [](Preferences &p, qint32 v) { p.setAttempts(v); }, &Preferences::attempts, 11, 10},
        {"Attempts", [](Preferences &p, qint32 v) { p.setAttempts(v); }, &Preferences::attempts, -3, 1},
        {"Automatic Level", [](Preferences &p, qint32 v) { p.setAutoLevel(v); }, &Preferences::autoLevel, 80, 75},
        {"Automatic Level", [](Preferences &p, qint32 v) { p.setAutoLevel(v); }, &Preferences::autoLevel, 3, 5},
        {"Automatic Trigger Level", [](Preferences &p, qint32 v) { p.setAutoTriggerLevel(v); },
            &Preferences::autoTriggerLevel, 90, 75},
        {"Automatic Trigger Level", [](Preferences &p, qint32 v) { p.setAutoTriggerLevel(v); },
            &Preferences::autoTriggerLevel, 0, 0},
        {"CPU Threshold", [](Preferences &p, qint32 v) { p.setCpuThreshold(v); }, &Preferences::cpuThreshold, 20, 25},
        {"CPU Threshold", [](Preferences &p, qint32 v) { p.setCpuThreshold(v); }, &Preferences::cpuThreshold, 101, 100},
        {"Processes Update", [](Preferences &p, qint32 v) { p.setProcessesUpdate(v); }, &Preferences::processesUpdate,
            0, 5},
        {"Processes Update", [](Preferences &p, qint32 v) { p.setProcessesUpdate(v); }, &Preferences::processesUpdate,
            200000, 180000},
        {"Monitor View", [](Preferences &p, qint32 v) { p.setMonitorView(v); }, &Preferences::monitorView, 6, 6},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.given));
        QSignalSpy changed(&preferences, &Preferences::changed);
        const int writes = writesDuring([&] { c.set(preferences, c.given); });
        EXPECT_EQ(c.get(preferences), c.kept);
        EXPECT_EQ(storedSetting(c.name), quint32(c.kept));
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(changed.count(), 1);
        // The same value again changes nothing, on disk or on screen.
        changed.clear();
        EXPECT_EQ(writesDuring([&] { c.set(preferences, c.given); }), 0);
        EXPECT_EQ(changed.count(), 0);
    }
}

// The target follows the trackbar at once and is stored only when the user lets go of it.
TEST_F(PreferencesTest, TheTargetIsStoredOnlyWhenAsked)
{
    EXPECT_EQ(writesDuring([this] {
        preferences.setTargetRam(95);
        preferences.setTargetRam(2);
    }),
        0);
    EXPECT_EQ(preferences.targetRam(), 5);
    EXPECT_EQ(storedSetting("Target RAM"), 20u);
    EXPECT_EQ(writesDuring([this] { EXPECT_TRUE(preferences.storeTargetRam()); }), 1);
    EXPECT_EQ(storedSetting("Target RAM"), 5u);
}

// Automatic runs never wait on a CPU threshold under 33 %: one set lower lasts until the next
// automatic level.
TEST_F(PreferencesTest, ANewAutomaticLevelLiftsALowThreshold)
{
    preferences.setCpuThreshold(28);
    EXPECT_EQ(storedSetting("CPU Threshold"), 28u);
    preferences.setAutoLevel(30);
    EXPECT_EQ(preferences.cpuThreshold(), 33);
    EXPECT_EQ(storedSetting("CPU Threshold"), 33u);
}

// A hand-edited file: the start brings values into range and stores them so (the target
// only when the user moves it), a threshold under 33 included; a later read takes changes
// made meanwhile and announces them, writing nothing that is in range.
TEST_F(PreferencesTest, TheStartAndALaterReadBringTheFileIntoRange)
{
    for (const auto &[name, value] : {std::pair{"Attempts", 50u}, std::pair{"Update Period", 0u},
             std::pair{"Target RAM", 95u}, std::pair{"CPU Threshold", 26u}})
        settingsKey().writeDword(QString::fromLatin1(name), value);
    Preferences started;
    ASSERT_TRUE(started.loadAtStart());
    EXPECT_EQ(started.attempts(), 10);
    EXPECT_EQ(started.updatePeriod(), 1);
    EXPECT_EQ(started.targetRam(), 90);
    EXPECT_EQ(started.cpuThreshold(), 33);
    EXPECT_EQ(storedSetting("Attempts"), 10u);
    EXPECT_EQ(storedSetting("Update Period"), 1u);
    EXPECT_EQ(storedSetting("Target RAM"), 95u);
    EXPECT_EQ(storedSetting("CPU Threshold"), 33u);

    settingsKey().writeDword("IEC", 0);
    settingsKey().writeDword("Processes Update", 60);
    QSignalSpy changed(&started, &Preferences::changed);
    EXPECT_EQ(writesDuring([&] { ASSERT_TRUE(started.reload()); }), 0);
    EXPECT_FALSE(started.iec());
    EXPECT_EQ(started.processesUpdate(), 60);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<Preference>(), Preference::Iec);
    EXPECT_EQ(changed.at(1).at(0).value<Preference>(), Preference::ProcessesUpdate);
}

// A store that fails keeps the value in effect and says so once, with its own box text.
TEST_F(PreferencesTest, AFailedStoreIsAnnouncedWithItsText)
{
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(), "Windows Registry Editor Version 5.00\n\n");
    QSignalSpy failed(&preferences, &Preferences::storeFailed);
    EXPECT_FALSE(preferences.setAttempts(4));
    EXPECT_EQ(preferences.attempts(), 4);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(Preferences::storeFailureText(failed.at(0).at(0).value<Preference>()), "Unable to attempts to free.");
}

} // namespace
