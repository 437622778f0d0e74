#include "monitor/MonitorViewCode.h"

#include <gtest/gtest.h>

#include <limits>

using quellix::MonitorView;

namespace {

struct CodeRow {
    qint32 code;
    MonitorView view;   // used RAM, free RAM, CPU
};

const CodeRow CodeTable[] = {
    {0, {false, false, false}}, {1, {true, true, true}},   {2, {false, true, true}},
    {3, {true, false, true}},   {4, {true, true, false}},  {5, {false, false, true}},
    {6, {false, true, false}},  {7, {true, false, false}},
};

} // namespace

TEST(MonitorViewCode, EveryCodeNamesItsCombinationBothWays)
{
    for (const CodeRow &row : CodeTable) {
        SCOPED_TRACE(row.code);
        const auto view = quellix::monitorViewForCode(row.code);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->usedRam, row.view.usedRam);
        EXPECT_EQ(view->freeRam, row.view.freeRam);
        EXPECT_EQ(view->cpu, row.view.cpu);
        EXPECT_EQ(quellix::monitorViewCode(row.view), row.code);
    }
}

TEST(MonitorViewCode, CodesOutsideTheTableNameNothing)
{
    for (const qint32 code : {8, 9, -1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(quellix::monitorViewForCode(code).has_value());
    }
}
