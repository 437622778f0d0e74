/*
 * Slows a run by sleeping between its blocks, at a rate the pacing law sets from pressure
 * readings. Once a window has passed, beforeBlock feeds the law, then sleeps until nextBlockAt and
 * books the time of the next block. The time slept and the stall measured meanwhile go back into
 * the law's next step.
 */
#include "freeing/RunPacer.h"

#include "system/WakeEvent.h"

#include <algorithm>
#include <chrono>

namespace quellix {

RunPacer::RunPacer(const WakeEvent &wakeEvent, bool unpacedAsked)
    : wake(wakeEvent)
{
    const PressureFiles::Reading start = files.read();
    state = startPacing(start.memory, start.io, unpacedAsked);
    stepIfDue(start);
}

qint64 RunPacer::now() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RunPacer::stepIfDue(std::optional<PressureFiles::Reading> reading)
{
    const qint64 at = now();
    if (state.last && at - lastStep < limits.windowMicros)
        return;
    lastStep = at;
    if (!reading)
        reading = files.read();
    const std::optional<PressureFigures> &memory = reading->memory;
    const PacingPhase before = state.phase;
    state = stepPacing(state,
        {at, waited, memory ? memory->someTotalMicros : std::nullopt, measuredWait, othersStall, reclaim.readBytes()},
        limits);
    if (state.phase == PacingPhase::Paced && before != PacingPhase::Paced) {
        everPaced = true;
        // The schedule starts afresh here, so a time booked in an earlier paced spell cannot hold
        // this block back.
        nextBlockAt = at;
    }
}

bool RunPacer::beforeBlock(std::size_t blockBytes)
{
    if (state.phase == PacingPhase::Unpaced)
        return true;
    stepIfDue();
    // Read before the first sleep only; a sleep's closing reading opens the next one, since no
    // block is taken between them.
    std::optional<PressureFiles::Reading> before;
    while (state.phase == PacingPhase::Paced) {
        const qint64 start = now();
        if (start >= nextBlockAt)
            break;
        // Never past the next window, so the rate follows the stall while it sleeps.
        const qint64 sleep = std::min(nextBlockAt - start, limits.windowMicros);
        if (!before)
            before = files.read();
        const bool woken = wake.waitFor(std::chrono::microseconds(sleep));
        // Taken from the clock, since a signal can end the sleep before the time asked for.
        const qint64 slept = now() - start;
        const PressureFiles::Reading after = files.read();
        const auto stall = stallAcrossWait(*before, after, slept);
        waited += slept;
        // A sleep without a stall figure counts in waited only, so measuredWait and othersStall
        // cover the same sleeps.
        if (stall) {
            measuredWait += slept;
            othersStall += *stall;
        }
        if (woken)
            return true; // a stop request, which the run itself looks at
        stepIfDue(after);
        before = after;
    }
    if (state.phase == PacingPhase::GivenUp)
        return false;
    // At 256 MiB/s a block of 64 MiB books 250,000 microseconds. Counting from now when the booked
    // time has passed keeps a late run from catching up in a burst.
    if (state.phase == PacingPhase::Paced)
        nextBlockAt = std::max(nextBlockAt, now()) + qint64(blockBytes) * 1'000'000 / (qint64(state.rateMiBps) << 20);
    return true;
}

PacingSummary RunPacer::summary() const
{
    return {everPaced, state.phase == PacingPhase::GivenUp, waited, 0};
}

} // namespace quellix
