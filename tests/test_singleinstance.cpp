// The single-instance rule in one process: the second holder of the name finds the first and
// asks it to come forward through its local server.
#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

using quellix::SingleInstance;

class SingleInstanceRule : public QuellixTest {};

TEST_F(SingleInstanceRule, SecondCopyFindsTheFirstAndAsksItToComeForward)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    QSignalSpy cameForward(&first, &SingleInstance::comeForwardRequested);

    SingleInstance second(QStringLiteral("tolvane")); // the name is matched upper-cased
    ASSERT_TRUE(second.anotherCopyRunning());
    second.askRunningCopyToComeForward();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cameForward.count() == 1; }, 5000));
}

TEST_F(SingleInstanceRule, OtherProgramNamesDoNotMeet)
{
    SingleInstance first(QStringLiteral("Tolvane"));
    ASSERT_FALSE(first.anotherCopyRunning());
    SingleInstance other(QStringLiteral("Tolvrun"));
    EXPECT_FALSE(other.anotherCopyRunning());
}
