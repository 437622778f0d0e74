// The pacing law on sequences of readings, without threads or clocks; the pressure figures
// it starts from; what a run's result line says of its pacing.
#include "freeing/PacingLaw.h"
#include "freeing/PacingReport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace quellix;

namespace {

// One window of 100 ms unless said otherwise: what grew in it, in milliseconds. A memory
// stall of nothing: the file could not be read this time.
struct Window {
    std::optional<qint64> memoryStall;
    qint64 waited = 0;   // the run asleep for its pacing
    qint64 measured = 0; // of that, waits across which the stall could be read
    qint64 others = 0;   // stall across those waits
    qint64 length = 100;
    // Expected after the window.
    PacingPhase phase;
    quint32 rate;
    // Pages the kernel scanned and reclaimed in the window, in KiB; nothing: the counters
    // could not be read (as in every window of a sequence that never names them).
    std::optional<qint64> reclaimKiB = std::nullopt;
};

struct Sequence {
    const char *name;
    quint32 baseline; // hundredths of a per cent, before the run
    std::vector<Window> windows;
};

void play(const Sequence &sequence)
{
    // Stall since boot before the run: a minute.
    const quint64 start = 60'000'000;
    SCOPED_TRACE(sequence.name);
    PressureFigures memory{start, sequence.baseline, quint64(0)};
    PacingState state = startPacing(memory, std::nullopt, false);
    ASSERT_EQ(state.phase, PacingPhase::Unlimited);
    EXPECT_EQ(state.baseline, sequence.baseline);
    PacingReading reading{0, 0, start, 0, 0, 1ull << 40};
    state = stepPacing(state, reading, PacingLimits{});
    int index = 0;
    for (const Window &w : sequence.windows) {
        SCOPED_TRACE(index++);
        reading.atMicros += w.length * 1000;
        reading.waitedMicros += w.waited * 1000;
        reading.measuredWaitMicros += w.measured * 1000;
        reading.othersStallMicros += quint64(w.others * 1000);
        if (w.memoryStall) {
            const quint64 known = reading.memorySomeMicros.value_or(start);
            // A negative stall: the counter ran backwards.
            reading.memorySomeMicros = *w.memoryStall < 0              ? known - quint64(-*w.memoryStall * 1000)
                : *w.memoryStall == std::numeric_limits<qint64>::max() ? std::numeric_limits<quint64>::max()
                                                                       : known + quint64(*w.memoryStall * 1000);
        } else {
            reading.memorySomeMicros.reset();
        }
        // A negative growth: the counters ran backwards.
        if (w.reclaimKiB)
            reading.reclaimBytes = reading.reclaimBytes.value_or(1ull << 40) + quint64(*w.reclaimKiB * 1024);
        else
            reading.reclaimBytes.reset();
        state = stepPacing(state, reading, PacingLimits{});
        EXPECT_EQ(state.phase, w.phase);
        EXPECT_EQ(state.rateMiBps, w.rate);
        if (state.phase == PacingPhase::Paced) {
            EXPECT_GE(state.rateMiBps, 4u);
            EXPECT_LE(state.rateMiBps, 64u);
        }
    }
}

constexpr auto Unlimited = PacingPhase::Unlimited;
constexpr auto Paced = PacingPhase::Paced;
constexpr auto GivenUp = PacingPhase::GivenUp;
constexpr qint64 Huge = std::numeric_limits<qint64>::max();

// Own reclaim of 10 % with no wait: the unlimited start ends.
constexpr Window ownRise{10, 0, 0, 0, 100, Paced, 16};
// Paced: asleep 80 of 100 ms, others stalled for `others` ms of it.
constexpr Window pacedWith(qint64 others, PacingPhase phase, quint32 rate)
{
    return {others, 80, 80, others, 100, phase, rate};
}
// The same with the kernel's reclaim counters read: `reclaimKiB` grew in the window.
constexpr Window reclaimed(Window window, qint64 reclaimKiB)
{
    window.reclaimKiB = reclaimKiB;
    return window;
}
// Others stalled for 90 of the 100 ms, the run asleep for 80 of them: busy disks, or harm.
constexpr Window busy(qint64 reclaimKiB, PacingPhase phase, quint32 rate)
{
    return reclaimed({90, 80, 80, 80, 100, phase, rate}, reclaimKiB);
}
// Working at full speed for the whole window, the memory stall 50 ms of it.
constexpr Window busyUnlimited(qint64 reclaimKiB, PacingPhase phase, quint32 rate)
{
    return reclaimed({50, 0, 0, 0, 100, phase, rate}, reclaimKiB);
}

TEST(PacingLaw, Sequences)
{
    const Sequence sequences[] = {
        {"quiet machine: unlimited throughout", 0,
            {{0, 0, 0, 0, 100, Unlimited, 0}, {0, 0, 0, 0, 100, Unlimited, 0}, {4, 0, 0, 0, 100, Unlimited, 0},
                {0, 0, 0, 0, 100, Unlimited, 0}}},
        {"a short window waits for the rest of it", 0, {{10, 0, 0, 0, 40, Unlimited, 0}, {0, 0, 0, 0, 70, Paced, 16}}},
        {"own reclaim rising, then others' stall rising: halved down to the floor", 0,
            {{0, 0, 0, 0, 100, Unlimited, 0}, ownRise, pacedWith(20, Paced, 8), pacedWith(30, Paced, 4),
                pacedWith(40, Paced, 4)}},
        {"others' stall falling: the rate climbs by steps to the ceiling", 0,
            [] {
                std::vector<Window> windows{ownRise};
                for (quint32 rate = 18; rate <= 64; rate += 2)
                    windows.push_back(pacedWith(0, Paced, rate));
                windows.push_back(pacedWith(0, Paced, 64));
                return windows;
            }()},
        {"between a quarter of the budget and the budget: held", 0,
            {ownRise, pacedWith(4, Paced, 16), pacedWith(6, Paced, 16), pacedWith(1, Paced, 18)}},
        {"the baseline before the run raises the budget", 500,
            {ownRise, pacedWith(10, Paced, 16), pacedWith(14, Paced, 8)}},
        {"others' stall above the baseline ends the start too", 200,
            {{0, 50, 50, 1, 100, Unlimited, 0}, {2, 50, 50, 2, 100, Paced, 16}}},
        {"waits too short to tell others' stall leave the rate", 0, {ownRise, {9, 9, 9, 9, 100, Paced, 16}}},
        {"a file that vanishes holds the rate, and its return starts afresh", 0,
            {ownRise, {std::nullopt, 80, 80, 20, 100, Paced, 16}, {std::nullopt, 80, 80, 20, 100, Paced, 16},
                {std::nullopt, 80, 0, 0, 100, Paced, 16}, pacedWith(0, Paced, 16), pacedWith(0, Paced, 18)}},
        {"a counter that runs backwards holds the rate", 0,
            {ownRise, {-50, 80, 80, 0, 100, Paced, 16}, pacedWith(0, Paced, 18)}},
        {"a clock that runs backwards holds the rate", 0,
            {ownRise, {0, 0, 0, 0, -500, Paced, 16}, pacedWith(0, Paced, 18)}},
        {"a hostile file's huge stall counts as the whole window, once", 0,
            {{Huge, 0, 0, 0, 100, Paced, 16}, {std::nullopt, 0, 0, 0, 100, Paced, 16}, pacedWith(0, Paced, 16),
                pacedWith(0, Paced, 18)}},
        {"others' stall claimed beyond the waits is cut to them", 0, {ownRise, {0, 80, 80, 5000, 100, Paced, 8}}},
        {"held back past the cap of 30 s: given up for good", 0,
            {ownRise, {0, 29000, 0, 0, 29000, Paced, 16}, {0, 1100, 0, 0, 1100, GivenUp, 0},
                {0, 0, 0, 0, 100, GivenUp, 0}}},
        {"busy IO and memory stall with no reclaim: never paced", 0,
            {busyUnlimited(0, Unlimited, 0), busyUnlimited(0, Unlimited, 0), busyUnlimited(1023, Unlimited, 0),
                busyUnlimited(0, Unlimited, 0)}},
        {"the same stall once the kernel reclaims: paced", 0,
            {busyUnlimited(0, Unlimited, 0), busyUnlimited(1024, Paced, 16)}},
        {"paced, others' stall without reclaim is not the run's: the rate doubles back to unlimited", 0,
            {busyUnlimited(4096, Paced, 16), busy(4096, Paced, 8), busy(0, Paced, 16), busy(0, Paced, 32),
                busy(0, Paced, 64), busy(0, Unlimited, 0), busyUnlimited(0, Unlimited, 0),
                busyUnlimited(4096, Paced, 16)}},
        {"harm at the floor for five windows: given up", 0,
            {busyUnlimited(4096, Paced, 16), busy(4096, Paced, 8), busy(4096, Paced, 4), busy(4096, Paced, 4),
                busy(4096, Paced, 4), busy(4096, Paced, 4), busy(4096, Paced, 4), busy(4096, GivenUp, 0),
                busy(0, GivenUp, 0)}},
        {"harm at the floor broken by a window without it, or without reclaim: counted afresh", 0,
            {busyUnlimited(4096, Paced, 16), busy(4096, Paced, 8), busy(4096, Paced, 4), busy(4096, Paced, 4),
                busy(4096, Paced, 4), busy(4096, Paced, 4), busy(4096, Paced, 4),
                reclaimed(pacedWith(5, Paced, 4), 4096), busy(4096, Paced, 4), busy(4096, Paced, 4),
                busy(4096, Paced, 4), busy(4096, Paced, 4), busy(0, Paced, 8), busy(4096, Paced, 4),
                busy(4096, Paced, 4), busy(4096, Paced, 4), busy(4096, Paced, 4), busy(4096, Paced, 4),
                busy(4096, GivenUp, 0)}},
        {"reclaim counters that vanish or run backwards count as reclaim", 0,
            {busyUnlimited(0, Unlimited, 0), {50, 0, 0, 0, 100, Paced, 16}, busy(0, Paced, 8), busy(-4096, Paced, 4)}},
    };
    for (const Sequence &sequence : sequences)
        play(sequence);
}

TEST(PacingLaw, WithoutMemoryPressureOrWhenAskedTheRunIsUnpaced)
{
    const PressureFigures memory{quint64(5), quint32(150), std::nullopt};
    const PressureFigures io{quint64(9), quint32(300), std::nullopt};
    struct Case {
        std::optional<PressureFigures> memory, io;
        bool unpacedAsked;
        PacingPhase phase;
        quint32 baseline;
    } const cases[] = {
        {std::nullopt, io, false, PacingPhase::Unpaced, 0},
        {PressureFigures{}, io, false, PacingPhase::Unpaced, 0},
        {memory, io, true, PacingPhase::Unpaced, 0},
        {memory, std::nullopt, false, PacingPhase::Unlimited, 150},
        {memory, io, false, PacingPhase::Unlimited, 300},
    };
    for (const Case &c : cases) {
        PacingState state = startPacing(c.memory, c.io, c.unpacedAsked);
        EXPECT_EQ(state.phase, c.phase);
        EXPECT_EQ(state.baseline, c.baseline);
        // Whatever comes, an unpaced run stays so.
        for (qint64 at = 0; at < 1'000'000 && state.phase == PacingPhase::Unpaced; at += 100'000)
            state = stepPacing(state, {at, 0, quint64(at), 0, 0, std::nullopt}, PacingLimits{});
        EXPECT_EQ(state.phase, c.phase);
    }
}

TEST(PacingLaw, StallAcrossAWait)
{
    const auto reading = [](std::optional<quint64> memory, std::optional<quint64> io) {
        PressureFiles::Reading r;
        if (memory)
            r.memory = PressureFigures{memory, std::nullopt, std::nullopt};
        if (io)
            r.io = PressureFigures{io, std::nullopt, std::nullopt};
        return r;
    };
    struct Case {
        PressureFiles::Reading before, after;
        qint64 wait;
        std::optional<quint64> stall;
    } const cases[] = {
        {reading(100, 50), reading(300, 80), 1000, 200},  // memory the larger
        {reading(100, 50), reading(150, 450), 1000, 400}, // IO the larger (swap-ins)
        {reading(100, std::nullopt), reading(160, 90), 1000, 60},
        {reading(100, 50), reading(5000, 80), 1000, 1000}, // never more than the wait
        {reading(100, 50), reading(90, 80), 1000, std::nullopt},
        {reading(std::nullopt, 50), reading(100, 80), 1000, std::nullopt},
        {reading(100, 50), reading(300, 80), 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stallAcrossWait(c.before, c.after, c.wait), c.stall);
}

TEST(PacingLaw, TheResultLineSaysWhatThePacingDid)
{
    EXPECT_EQ(pacingClause({false, false, 0, 820}, "820 MiB"), "");
    EXPECT_EQ(pacingClause({true, false, 9'449'000, 820}, "820 MiB"), "; paced for other programs: waited 9.4 s");
    EXPECT_EQ(pacingClause({true, true, 30'020'000, 640}, "640 MiB"),
        "; stopped early with 640 MiB held because other programs were waiting for memory (waited 30.0 s)");
}

} // namespace
