// The conversion rules from byte counts to shown whole numbers, and the run's progress figure.
#include "freeing/WorkingProgress.h"
#include "monitor/DisplayUnits.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

constexpr quint64 MiB = 1048576;

struct ByteCase {
    quint64 bytes;
    DisplayUnits units;
    qint64 sample;
    qint64 caption;
};

void PrintTo(const ByteCase &c, std::ostream *os)
{
    *os << c.bytes << (c.units == DisplayUnits::IEC ? " bytes IEC" : " bytes SI");
}

class ByteRules : public ::testing::TestWithParam<ByteCase> { };

TEST_P(ByteRules, SampleAndCaption)
{
    const ByteCase &c = GetParam();
    EXPECT_EQ(sampleRule(c.bytes, c.units), c.sample);
    EXPECT_EQ(captionRule(c.bytes, c.units), c.caption);
}

INSTANTIATE_TEST_SUITE_P(Units, ByteRules,
    ::testing::Values(
        // An exact multiple of a MiB still gains one in samples; the caption snaps instead.
        ByteCase{2048 * MiB, DisplayUnits::IEC, 2049, 2048}, ByteCase{1024 * MiB, DisplayUnits::IEC, 1025, 1024},
        ByteCase{1009 * MiB, DisplayUnits::IEC, 1010, 1024}, ByteCase{1008 * MiB, DisplayUnits::IEC, 1009, 1008},
        ByteCase{4294967295u, DisplayUnits::IEC, 4096, 4096}, ByteCase{1023 * MiB + 1, DisplayUnits::IEC, 1024, 1024},
        ByteCase{0, DisplayUnits::IEC, 1, 0},
        // SI rounds with ties to the even neighbour.
        ByteCase{2500000, DisplayUnits::SI, 2, 2}, ByteCase{3500000, DisplayUnits::SI, 4, 4},
        ByteCase{2147483648u, DisplayUnits::SI, 2147, 2147}, ByteCase{0, DisplayUnits::SI, 0, 0}));

TEST(SnapTotal, WithinFifteenOfAMultipleOf128)
{
    struct Case {
        qint64 in, out;
    };
    for (const Case c : {Case{1008, 1008}, Case{1009, 1024}, Case{1024, 1024}, Case{1039, 1024}, Case{1040, 1040},
             Case{112, 112}, Case{113, 128}, Case{143, 128}, Case{4095, 4096}, Case{65551, 65536}, Case{65552, 65552},
             Case{0, 0}, Case{-5, -5}}) {
        EXPECT_EQ(snapTotalMib(c.in), c.out) << c.in;
    }
}

TEST(Percentages, RoundedHalfEvenAndZeroWholeGivesZero)
{
    // A free quotient of exactly 0.125: 12.5 → 12 free, 87.5 → 88 used.
    EXPECT_EQ(percentageRule(1, 8), 12);
    EXPECT_EQ(percentageRule(7, 8), 88);
    EXPECT_EQ(percentageRule(384, 513), 75);
    EXPECT_EQ(percentageRule(0, 0), 0);
    EXPECT_EQ(percentageRule(5, 0), 0);
    EXPECT_EQ(percentageRule(301, 101), 298); // out of range; the bars refuse it, not the rule
}

TEST(amountForPercent, RoundsTheHundredthBeforeMultiplying)
{
    struct Case {
        qint64 total;
        qint32 percent;
        qint64 amount;
    };
    for (const Case c :
        {Case{4096, 20, 820}, Case{4096, 90, 3690}, Case{4295, 20, 860}, Case{4050, 1, 40}, Case{4150, 1, 42},
            Case{2050, 20, 400}, Case{257, 5, 15}, Case{256, 95, 285}, Case{0, 20, 0}, Case{1, 20, 0}}) {
        EXPECT_EQ(amountForPercent(c.total, c.percent), c.amount) << c.total << " " << c.percent;
    }
}

TEST(ShareRule, RoundsOnceAfterMultiplying)
{
    EXPECT_EQ(shareRule(2050, 20), 410);
    EXPECT_EQ(shareRule(4096, 15), 614); // 614.4
    EXPECT_EQ(shareRule(4050, 1), 40);   // 40.5 → even
    EXPECT_EQ(shareRule(4150, 1), 42);   // 41.5 → even
    EXPECT_EQ(shareRule(0, 75), 0);
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(0.5L), 0);
    EXPECT_EQ(roundHalfEven(1.5L), 2);
    EXPECT_EQ(roundHalfEven(2.5L), 2);
    EXPECT_EQ(roundHalfEven(-2.5L), -2);
    EXPECT_EQ(roundHalfEven(2.5000001L), 3);
}

TEST(Units, SizesAndSuffixes)
{
    EXPECT_EQ(unitBytes(DisplayUnits::IEC), MiB);
    EXPECT_EQ(unitBytes(DisplayUnits::SI), 1000000u);
    EXPECT_EQ(unitSuffix(DisplayUnits::IEC), QStringLiteral(" MiB"));
    EXPECT_EQ(unitSuffix(DisplayUnits::SI), QStringLiteral(" MB"));
}

TEST(WorkingPercent, FourBlocksObtainedAndReleased)
{
    // Four blocks make a maximum of 8: 12.5 → 12, 37.5 → 38, the last release 100.
    const qint64 expected[] = {0, 12, 25, 38, 50, 62, 75, 88, 100};
    for (qint64 position = 0; position <= 8; ++position)
        EXPECT_EQ(workingPercent(position, 8), expected[position]) << position;
    EXPECT_EQ(workingPercent(0, 0), 100); // a run that holds nothing ends each pass complete
}

} // namespace
