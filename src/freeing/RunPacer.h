#pragma once

#include "freeing/PacingLaw.h"
#include "system/PressureStall.h"
#include "system/ReclaimActivity.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace quellix {

class WakeEvent;

// What the pacing did to a run, for its result line.
struct PacingSummary {
    bool paced = false;  // the run went at a paced rate for a while
    bool gaveUp = false; // it stopped taking blocks because others were waiting for memory
    qint64 waitedMicros = 0;
    // The blocks the pass held when the pacing stopped it (filled in by its worker).
    qint64 blocksHeld = 0;

    friend bool operator==(const PacingSummary &, const PacingSummary &) = default;
};

// The pacing of one run on its worker: reads the pressure files and the reclaim counters,
// feeds the law every window and sleeps between blocks as long as the rate asks. Every sleep
// ends at once when the wake event is signalled (an abort, an end of the program).
class RunPacer {
public:
    RunPacer(const WakeEvent &wake, bool unpacedAsked);

    // Before each block; false once the run is to take no more blocks (the pacing gave up).
    bool beforeBlock(std::size_t blockBytes);
    PacingSummary summary() const;
    // So far, for the run's progress: how long it slept for others, and whether it goes at a
    // paced rate now.
    qint64 waitedMicros() const { return waited; }
    bool pacedNow() const { return state.phase == PacingPhase::Paced; }

private:
    qint64 now() const;
    // Feeds the law when a window has passed, with the given reading or a new one.
    void stepIfDue(std::optional<PressureFiles::Reading> reading = std::nullopt);

    const WakeEvent &wake;
    PressureFiles files;
    ReclaimActivity reclaim;
    PacingLimits limits;
    PacingState state;
    qint64 lastStep = 0;
    qint64 nextBlockAt = 0;
    qint64 waited = 0;
    qint64 measuredWait = 0;
    quint64 othersStall = 0;
    bool everPaced = false;
};

} // namespace quellix
