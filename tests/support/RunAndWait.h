#pragma once

#include "freeing/FreeRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>

// A free run is started and ends later, from the event loop; a test that wants it over serves
// the events until it is. They are served as the program's loop serves them, with no pause
// between two rounds (the test's supplies go in step with the window's side), and outside
// any event loop, so that an end request during the run (SIGTERM) ends no loop the test runs.
inline void serveEventsUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(100000);
    // Wakes the wait now and then to look at the deadline.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the run did not end");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Serves the events until the run in progress, if any, has ended; throws (failing the test)
// if it does not end within the test's time.
inline void waitForRunEnd(const quellix::FreeRun &run)
{
    serveEventsUntil([&run] { return !run.isRunning(); });
}

// Starts a run and waits for its end: what it did; throws what it threw. A request dropped
// because a run works gives an empty summary (ran is false).
inline quellix::RunSummary runAndWait(quellix::FreeRun &run, const quellix::RunRequest &request)
{
    std::optional<quellix::RunOutcome> ended;
    if (!run.start(request, &run, [&ended](const quellix::RunOutcome &outcome) { ended = outcome; }))
        return {};
    serveEventsUntil([&ended] { return ended.has_value(); });
    return ended->summary();
}
