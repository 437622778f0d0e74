/*
 * Checks how a choice of three graph traces becomes a stored number and back, and how that choice
 * is put into words. The code table is tested first as a plain mapping, then through a model that
 * reads and writes the preferences, and last the sentence built from a choice, the kept samples
 * and a target is compared word for word. The model test is one continuous story: each step starts
 * from the code and the traces the previous one left.
 */
#include "monitor/GraphText.h"
#include "monitor/MonitorTraces.h"
#include "monitor/MonitorViewCode.h"
#include "monitor/UsageHistory.h"
#include "settings/Preferences.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using quellix::MonitorView;

namespace {

struct CodeRow {
    qint32 code;
    MonitorView view; // used RAM, free RAM, CPU
};

// The codes are not bit masks: 0 is no trace, 1 is all three, and 7 is used RAM alone, so a code
// can't be worked out from the flags and each of the eight combinations needs its row.
const CodeRow CodeTable[] = {
    {0, {false, false, false}},
    {1, {true, true, true}},
    {2, {false, true, true}},
    {3, {true, false, true}},
    {4, {true, true, false}},
    {5, {false, false, true}},
    {6, {false, true, false}},
    {7, {true, false, false}},
};

} // namespace

TEST(MonitorViewCode, EveryCodeNamesItsCombinationBothWays)
{
    for (const CodeRow &row : CodeTable) {
        SCOPED_TRACE(row.code);
        const auto view = quellix::monitorViewForCode(row.code);
        // An empty result must end the test here, since the lines below dereference it.
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->usedRam, row.view.usedRam);
        EXPECT_EQ(view->freeRam, row.view.freeRam);
        EXPECT_EQ(view->cpu, row.view.cpu);
        // Starts from the row's own view, not the one just looked up, so each direction is checked
        // independently.
        EXPECT_EQ(quellix::monitorViewCode(row.view), row.code);
    }
}

TEST(MonitorViewCode, CodesOutsideTheTableNameNothing)
{
    // 8 is the first number past the table; the negative and extreme values show that the whole
    // range of the type is handled.
    for (const qint32 code : {8, 9, -1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(quellix::monitorViewForCode(code).has_value());
    }
}

namespace {

class MonitorTracesTest : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        // A fatal failure here keeps the test body from running on preferences that did not load.
        ASSERT_TRUE(preferences.loadAtStart());
    }

    quellix::Preferences preferences;
};

} // namespace

// The model holds the chosen traces: a switch stores the code of the new combination, a stored
// code that names one is taken, one that names none leaves the traces as they are.
TEST_F(MonitorTracesTest, SwitchesStoreTheirCodeAndStoredCodesAreTaken)
{
    using Trace = quellix::MonitorTraces::Trace;
    ASSERT_EQ(preferences.monitorView(), 1) << "the stored default: every trace";
    quellix::MonitorTraces traces(preferences);
    EXPECT_EQ(traces.view(), (MonitorView{true, true, true}));
    preferences.setMonitorView(2);
    EXPECT_EQ(traces.view(), (MonitorView{false, true, true}));
    // Attached after the change to code 2, so only later changes are counted.
    QSignalSpy changes(&traces, &quellix::MonitorTraces::viewChanged);

    // Each step flips one trace of the view before it: from code 2 (free RAM and CPU), CPU off
    // leaves free RAM, 6; used RAM on gives 4; free RAM off leaves 7.
    const struct {
        Trace trace;
        bool on;
        qint32 code;
        MonitorView view;
    } steps[] = {
        {Trace::Cpu, false, 6, {false, true, false}},
        {Trace::UsedRam, true, 4, {true, true, false}},
        {Trace::FreeRam, false, 7, {true, false, false}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.code);
        traces.setShown(step.trace, step.on);
        EXPECT_EQ(preferences.monitorView(), step.code);
        EXPECT_EQ(storedSetting("Monitor View"), quint32(step.code));
        EXPECT_EQ(traces.view(), step.view);
    }
    // One signal per step is the minimum; extra ones are tolerated.
    EXPECT_GE(changes.count(), 3);

    preferences.setMonitorView(5);
    EXPECT_EQ(traces.view(), (MonitorView{false, false, true}));
    // Written past the preferences object, so the model can only learn of it through the reload.
    settingsKey().writeDword("Monitor View", 9);
    ASSERT_TRUE(preferences.reload());
    EXPECT_EQ(traces.view(), (MonitorView{false, false, true})) << "9 names no combination";

    // A code stored before the model is made is taken at once.
    quellix::MonitorTraces later(preferences);
    // With 9 still stored, a new model has no earlier view to keep and starts with free RAM and
    // CPU, unlike the older model, which stays at CPU alone.
    EXPECT_EQ(later.view(), (MonitorView{false, true, true})) << "as designed while the code names none";
    preferences.setMonitorView(3);
    EXPECT_EQ(quellix::MonitorTraces(preferences).view(), (MonitorView{true, false, true}));
}

TEST(GraphText, TellsTheShownTracesWithTheirNewestPointsAndTheTarget)
{
    const struct {
        MonitorView view;
        bool sampled;
        const char *told;
    } cases[] = {
        {{false, true, true}, true,
            "Percent over time, newest at the right: Free RAM in green, now 60 %; CPU in yellow, now 7 %. "
            "The white line marks the target, 20 %."},
        {{true, false, false}, true,
            "Percent over time, newest at the right: Used RAM in red, now 40 %. The white line marks the target, 20 "
            "%."},
        {{true, true, true}, false,
            "Percent over time, newest at the right: Free RAM in green, no figure yet; Used RAM in red, no figure "
            "yet; CPU in yellow, no figure yet. The white line marks the target, 20 %."},
        {{false, false, false}, true, "No trace shown. The white line marks the target, 20 %."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        quellix::UsageHistory kept;
        if (c.sampled) {
            // Older points first: only the newest is told.
            for (const auto &[free, cpu] : {std::pair{55, 3}, std::pair{60, 7}}) {
                // Series 0 is free RAM, 1 used RAM and 2 CPU. The second pair stores 60, 40 and 7,
                // the figures the texts expect; 55, 45 and 3 must not appear.
                kept.addValue(0, free);
                kept.addValue(1, 100 - free);
                kept.addValue(2, cpu);
            }
        }
        EXPECT_EQ(quellix::graphText(kept, c.view, 20).toStdString(), c.told);
    }
}
