#pragma once

#include "freeing/FreeRun.h"

#include <QTest>

#include <optional>
#include <stdexcept>

// A free run is started and ends later, from the event loop; a test that wants it over serves
// the loop until it is.

// Serves the event loop until the run in progress, if any, has ended; throws (failing the
// test) if it does not end within the test's time.
inline void waitForRunEnd(const quellix::FreeRun &run)
{
    if (!QTest::qWaitFor([&run] { return !run.isRunning(); }, 100000))
        throw std::runtime_error("the run did not end");
}

// Starts a run and waits for its end: what it did; throws what it threw. A request dropped
// because a run works gives an empty summary (ran is false).
inline quellix::RunSummary runAndWait(quellix::FreeRun &run, const quellix::RunRequest &request)
{
    std::optional<quellix::RunOutcome> ended;
    if (!run.start(request, &run, [&ended](const quellix::RunOutcome &outcome) { ended = outcome; }))
        return {};
    if (!QTest::qWaitFor([&ended] { return ended.has_value(); }, 100000))
        throw std::runtime_error("the run did not end");
    return ended->summary();
}
