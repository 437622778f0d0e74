#pragma once

#include "system/PressureStall.h"

#include <QtGlobal>

#include <optional>

// How fast a free run may take its blocks, from the stall and the reclaim the kernel reports.
// Pure: readings in, a state with its rate out; no clock, no thread, no file.
//
// A run starts unlimited. Taking memory faster than the kernel can move idle pages out makes
// others wait for theirs; but a run whose memory is free makes the kernel move nothing, and
// whatever others wait for then (their disks, their own groups' limits) is not the run's
// doing. So the stall is judged only in windows in which the kernel reclaimed pages. The
// kernel's "some" memory stall counts a moment in which any task waits, the run's own
// reclaim included. Stall that accrues while the run itself sleeps is others' alone, so the
// run measures it across its own waits. It turns to a paced rate once, with the kernel
// reclaiming, its own reclaim stall passes a few per cent of the time or others' stall rises
// above what it was before the run; then it adapts the rate every window: halved while
// others' stall is above the budget, raised by a step while it is below a quarter of it, and
// doubled while the kernel reclaims nothing, back to unlimited past the ceiling. A run gives
// up when others' stall stays above the budget at the floor rate for a few windows, or once
// the pacing has held it back longer than a fixed cap, whatever its target.
namespace quellix {

struct PacingLimits {
    qint64 windowMicros = 100'000;
    quint32 startRateMiBps = 16;
    quint32 minRateMiBps = 4;
    quint32 maxRateMiBps = 64;
    quint32 stepMiBps = 2;
    // Own reclaim stall that ends the unlimited start, in hundredths of a per cent.
    quint32 ownStallLimit = 500;
    // Others' stall allowed above what it was before the run, in hundredths of a per cent.
    quint32 othersMargin = 100;
    quint32 othersBudget = 1000;
    // Windows in a row with others' stall above the budget at the floor rate: the run gives up.
    quint32 harmWindows = 5;
    // Pages scanned and reclaimed in a window, in bytes, from which the kernel counts as
    // reclaiming; below it, a few stray pages.
    quint64 reclaimBytes = 1 << 20;
    // How long the pacing may hold the run back before it gives up; the same for any target,
    // so a large one does not hold its memory for minutes.
    qint64 capMicros = 30'000'000;
};

// One reading, taken between blocks; all figures run on from the start of the run.
struct PacingReading {
    qint64 atMicros = 0;                     // a steady clock
    qint64 waitedMicros = 0;                 // the run asleep for its pacing
    std::optional<quint64> memorySomeMicros; // the kernel's "some" memory stall total
    // Of the run's waits, those across which the stall could be read, and the stall that
    // accrued in them (others', since the run slept).
    qint64 measuredWaitMicros = 0;
    quint64 othersStallMicros = 0;
    // Pages the kernel scanned and reclaimed (in bytes); nothing when that cannot be told.
    std::optional<quint64> reclaimBytes;

    friend bool operator==(const PacingReading &, const PacingReading &) = default;
};

enum class PacingPhase {
    Unpaced,   // no pressure figures, or pacing switched off: as fast as blocks come
    Unlimited, // the start, and whenever the run makes the kernel reclaim nothing
    Paced,
    GivenUp, // harming others at the floor rate, or held back past the cap: no more blocks
};

struct PacingState {
    PacingPhase phase = PacingPhase::Unpaced;
    quint32 rateMiBps = 0; // 0: no limit
    // Others' stall before the run (the kernel's ten-second average), hundredths of a per cent.
    quint32 baseline = 0;
    std::optional<PacingReading> last; // the start of the current window
    // The last window's figures, hundredths of a per cent; nothing when not measured.
    std::optional<quint32> othersStall, ownStall;
    // Whether the kernel reclaimed in the last window (also when that could not be told).
    bool reclaiming = false;
    // Windows in a row with others' stall above the budget at the floor rate.
    quint32 harmWindows = 0;

    friend bool operator==(const PacingState &, const PacingState &) = default;
};

// The state a run starts in: unpaced without a memory pressure figure or when asked to be.
PacingState startPacing(
    const std::optional<PressureFigures> &memory, const std::optional<PressureFigures> &io, bool unpacedAsked);

// The next state. A window shorter than the limits' is left to grow; one in which a figure
// vanished or ran backwards starts afresh and holds the rate. Reclaim counters that are
// missing or ran backwards count as reclaim: the run cannot tell that it is not the cause.
PacingState stepPacing(const PacingState &state, const PacingReading &reading, const PacingLimits &limits);

// The stall that accrued across one wait of the run: the larger of the memory and IO "some"
// totals' growth, never more than the wait. Nothing when a total is missing or ran backwards.
std::optional<quint64> stallAcrossWait(
    const PressureFiles::Reading &before, const PressureFiles::Reading &after, qint64 waitMicros);

} // namespace quellix
