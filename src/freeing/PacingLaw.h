#pragma once

#include "system/PressureStall.h"

#include <QtGlobal>

#include <optional>

// How fast a free run may take its blocks, from the stall the kernel reports. Pure: readings
// in, a state with its rate out; no clock, no thread, no file.
//
// A run starts unlimited. Taking memory faster than the kernel can move idle pages out makes
// others wait for theirs; the kernel's "some" memory stall counts a moment in which any task
// waits, the run's own reclaim included. Stall that accrues while the run itself sleeps is
// others' alone, so the run measures it across its own waits. It turns to a paced rate once
// its own reclaim stall passes a few per cent of the time or others' stall rises above what
// it was before the run, then adapts the rate every window: halved while others' stall is
// above the budget, raised by a step while it is below a quarter of it. A run held back
// longer than its cap gives up.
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
    // How long the pacing may hold the run back before it gives up.
    qint64 capMicros = 30'000'000;
};

// About 30 s for a target of 900 MiB, never less than 5 s.
qint64 pacingCapMicros(quint64 targetBytes);

// One reading, taken between blocks; all figures run on from the start of the run.
struct PacingReading {
    qint64 atMicros = 0;                     // a steady clock
    qint64 waitedMicros = 0;                 // the run asleep for its pacing
    std::optional<quint64> memorySomeMicros; // the kernel's "some" memory stall total
    // Of the run's waits, those across which the stall could be read, and the stall that
    // accrued in them (others', since the run slept).
    qint64 measuredWaitMicros = 0;
    quint64 othersStallMicros = 0;

    friend bool operator==(const PacingReading &, const PacingReading &) = default;
};

enum class PacingPhase {
    Unpaced,   // no pressure figures, or pacing switched off: as fast as blocks come
    Unlimited, // the start, while memory is free
    Paced,
    GivenUp, // held back past the cap: the run takes no more blocks
};

struct PacingState {
    PacingPhase phase = PacingPhase::Unpaced;
    quint32 rateMiBps = 0; // 0: no limit
    // Others' stall before the run (the kernel's ten-second average), hundredths of a per cent.
    quint32 baseline = 0;
    std::optional<PacingReading> last; // the start of the current window
    // The last window's figures, hundredths of a per cent; nothing when not measured.
    std::optional<quint32> othersStall, ownStall;

    friend bool operator==(const PacingState &, const PacingState &) = default;
};

// The state a run starts in: unpaced without a memory pressure figure or when asked to be.
PacingState startPacing(
    const std::optional<PressureFigures> &memory, const std::optional<PressureFigures> &io, bool unpacedAsked);

// The next state. A window shorter than the limits' is left to grow; one in which a figure
// vanished or ran backwards starts afresh and holds the rate.
PacingState stepPacing(const PacingState &state, const PacingReading &reading, const PacingLimits &limits);

// The stall that accrued across one wait of the run: the larger of the memory and IO "some"
// totals' growth, never more than the wait. Nothing when a total is missing or ran backwards.
std::optional<quint64> stallAcrossWait(
    const PressureFiles::Reading &before, const PressureFiles::Reading &after, qint64 waitMicros);

} // namespace quellix
