/*
 * Turns stall and reclaim readings into a phase and a rate. It keeps nothing between calls: the
 * caller hands each returned state back with the next reading. startPacing fixes the baseline, and
 * stepPacing compares a reading with the one that opened the window. Shares are in hundredths of a
 * per cent, so 500 means 5%.
 */
#include "freeing/PacingLaw.h"

#include <algorithm>

namespace quellix {
namespace {

constexpr quint64 hundredthsOf(quint64 part, quint64 whole)
{
    // The part is capped at the whole, so the result stays within 10000: 3000 of 100000 gives 300,
    // or 3%.
    return whole == 0 ? 0 : std::min<quint64>(part, whole) * 10000 / whole;
}

// Nothing, rather than 0, for a missing or shrunken total, so that an unreadable figure is not
// taken for an absence of stall.
std::optional<quint64> growth(const std::optional<PressureFigures> &before, const std::optional<PressureFigures> &after)
{
    if (!before || !after || !before->someTotalMicros || !after->someTotalMicros
        || *after->someTotalMicros < *before->someTotalMicros)
        return std::nullopt;
    return *after->someTotalMicros - *before->someTotalMicros;
}

bool kernelReclaimed(const PacingReading &last, const PacingReading &reading, const PacingLimits &limits)
{
    if (!last.reclaimBytes || !reading.reclaimBytes || *reading.reclaimBytes < *last.reclaimBytes)
        return true;
    return *reading.reclaimBytes - *last.reclaimBytes >= limits.reclaimBytes;
}

PacingState givenUp(PacingState state)
{
    state.phase = PacingPhase::GivenUp;
    state.rateMiBps = 0;
    return state;
}

} // namespace

PacingState startPacing(
    const std::optional<PressureFigures> &memory, const std::optional<PressureFigures> &io, bool unpacedAsked)
{
    PacingState state;
    // The default state is Unpaced, which stepPacing never leaves.
    if (unpacedAsked || !memory || !memory->someTotalMicros)
        return state;
    state.phase = PacingPhase::Unlimited;
    // A missing average counts as 0, which makes the later limits stricter, not looser.
    state.baseline = std::max(memory->someAvg10Hundredths.value_or(0), io ? io->someAvg10Hundredths.value_or(0) : 0);
    return state;
}

std::optional<quint64> stallAcrossWait(
    const PressureFiles::Reading &before, const PressureFiles::Reading &after, qint64 waitMicros)
{
    const auto memory = growth(before.memory, after.memory);
    if (!memory || waitMicros <= 0)
        return std::nullopt;
    // The larger figure and not the sum, as one moment can count in both totals. Growth of 20000
    // in memory and 35000 in IO over a wait of 50000 gives 35000.
    return std::min<quint64>(std::max(*memory, growth(before.io, after.io).value_or(0)), quint64(waitMicros));
}

PacingState stepPacing(const PacingState &state, const PacingReading &reading, const PacingLimits &limits)
{
    if (state.phase == PacingPhase::Unpaced || state.phase == PacingPhase::GivenUp)
        return state;
    PacingState next = state;
    // Checked before the window's length, so the cap takes effect at any reading, even in the
    // middle of a window.
    if (state.phase == PacingPhase::Paced && reading.waitedMicros > limits.capMicros)
        return givenUp(next);
    if (!state.last) {
        next.last = reading;
        return next;
    }
    // Refers to the state passed in, so replacing next.last below leaves the old figures readable.
    const PacingReading &last = *state.last;
    const qint64 window = reading.atMicros - last.atMicros;
    // A clock that ran backwards gives a negative window, which passes this test and starts afresh
    // below.
    if (window >= 0 && window < limits.windowMicros)
        return next;
    next.last = reading;
    next.othersStall.reset();
    next.ownStall.reset();
    const bool runsOn = window > 0 && reading.memorySomeMicros && last.memorySomeMicros
        && *reading.memorySomeMicros >= *last.memorySomeMicros && reading.waitedMicros >= last.waitedMicros
        && reading.measuredWaitMicros >= last.measuredWaitMicros && reading.othersStallMicros >= last.othersStallMicros;
    if (!runsOn)
        return next;

    // A figure that claims more stall than time passed is cut to the time.
    const quint64 windowMicros = quint64(window);
    const quint64 stall = std::min(*reading.memorySomeMicros - *last.memorySomeMicros, windowMicros);
    const quint64 waited = std::min(quint64(reading.waitedMicros - last.waitedMicros), windowMicros);
    // Each figure is capped by the one that contains it: others' stall by the measured waits,
    // those by all waits, those by the window. This keeps the unsigned subtractions below from
    // wrapping.
    const quint64 measured = std::min(quint64(reading.measuredWaitMicros - last.measuredWaitMicros), waited);
    // With a window of 100000, stall 30000, waits 40000 and others 10000, own stall is 20000,
    // within the 60000 worked, so 2000 or 20%.
    const quint64 others = std::min(reading.othersStallMicros - last.othersStallMicros, measured);
    // Stall outside the run's waits may be its own, but no more than the time it worked.
    next.ownStall
        = quint32(hundredthsOf(std::min(stall - std::min(stall, others), windowMicros - waited), windowMicros));
    // Too short a wait says nothing of others.
    if (measured * 10 >= quint64(limits.windowMicros))
        next.othersStall = quint32(hundredthsOf(others, measured));
    next.reclaiming = kernelReclaimed(last, reading, limits);

    if (state.phase == PacingPhase::Unlimited) {
        const bool ownTooHigh = *next.ownStall > limits.ownStallLimit;
        // With a baseline of 200 and the default margin of 100, others' stall must exceed 300.
        const bool othersRose = next.othersStall && *next.othersStall > state.baseline + limits.othersMargin;
        if (next.reclaiming && (ownTooHigh || othersRose)) {
            next.phase = PacingPhase::Paced;
            next.rateMiBps = limits.startRateMiBps;
            next.harmWindows = 0;
        }
        return next;
    }
    if (!next.reclaiming) {
        // Whatever others wait for now, the run's memory made the kernel move nothing.
        next.harmWindows = 0;
        // From 16 the rate doubles to 32 and 64, and the next window without reclaim lifts the
        // limit; 0 then stands for no rate.
        if (state.rateMiBps >= limits.maxRateMiBps) {
            next.phase = PacingPhase::Unlimited;
            next.rateMiBps = 0;
        } else {
            next.rateMiBps = std::min(limits.maxRateMiBps, state.rateMiBps * 2);
        }
        return next;
    }
    // Without a usable measurement the rate and the count of harmful windows both stay as they
    // are.
    if (!next.othersStall)
        return next;
    // With a baseline of 200 the budget is 1200: above it the rate halves, below 300 it rises by
    // 2, and in between it holds.
    const quint32 budget = state.baseline + limits.othersBudget;
    if (*next.othersStall > budget) {
        // At the floor there is nothing left to halve, so windows are counted instead, and by
        // default the fifth gives up.
        if (state.rateMiBps <= limits.minRateMiBps) {
            // Even the slowest rate harms them: going on would only hold the memory longer.
            if (++next.harmWindows >= limits.harmWindows)
                return givenUp(next);
            return next;
        }
        next.rateMiBps = std::max(limits.minRateMiBps, state.rateMiBps / 2);
    } else if (*next.othersStall < budget / 4) {
        next.rateMiBps = std::min(limits.maxRateMiBps, state.rateMiBps + limits.stepMiBps);
    }
    // Reached only when the floor was not being exceeded, which breaks the row of harmful windows.
    next.harmWindows = 0;
    return next;
}

} // namespace quellix
