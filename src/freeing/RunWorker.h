#pragma once

#include "freeing/FreeRunEngine.h"
#include "freeing/RunPacer.h"
#include "system/WakeEvent.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quellix {

// What a run is to do, handed to the worker at its start.
struct RunJob {
    qint64 blockCount = 0;
    std::size_t blockSize = 0;
    qint32 passes = 1;
    bool unpaced = false;
};

// What the worker tells the window's side, in the order it happened. Progress that the
// window has not taken yet is replaced by newer progress; nothing else is merged.
struct RunReport {
    enum class Kind { PassBegun, Progress, PassEnded };
    Kind kind = Kind::Progress;
    qint32 pass = 0;
    qint32 passes = 0;
    qint64 position = 0;
    // With progress: how long the run has slept for others so far, and whether it goes at a
    // paced rate now.
    qint64 waitedMicros = 0;
    bool paced = false;
};

// How the run's work ended: what it threw (after every block it held was released) and
// what its pacing did.
struct RunEnd {
    std::exception_ptr failure;
    PacingSummary pacing;
};

// The free run's worker, on a thread of its own: it owns the block supply, the engine with
// the blocks held and the loop. The window's side starts a job and takes the reports; it
// never waits for a block. Abort and the end of the program reach the worker at once: a flag
// it looks at before every block, and a wake-up for any sleep of its pacing.
class RunWorker : public QObject, private FreeRunView {
    Q_OBJECT

public:
    explicit RunWorker(std::unique_ptr<BlockSupply> supply);
    ~RunWorker() override;

    // From the window's side, with no job in progress: the job starts on the worker's thread.
    void begin(const RunJob &job);
    // From any thread.
    void abort();
    // The program is ending: this job and any later one stop before their next block.
    void endNow();

    std::vector<RunReport> takeReports();
    // The job's end once it has come; the reports it made before are all taken first.
    std::optional<RunEnd> takeEnd();
    // Blocks the calling thread until the job has ended. Only for an end that cannot wait
    // for the event loop (the program quits): an end request stops the job within a block.
    void waitUntilEnded();

signals:
    // Reports or the end wait to be taken; emitted when the first of them arrives.
    void reportsWaiting();

private:
    void work();
    void report(const RunReport &item);
    void takeRequests();

    void processMessages() override;
    void passStarting(qint32 pass, qint32 passes) override;
    void progressed(qint64 position) override;
    void passEnded() override;
    bool beforeObtaining(std::size_t blockSize) override;

    std::unique_ptr<BlockSupply> supply;
    FreeRunEngine engine;
    WakeEvent wake;
    std::atomic<bool> abortAsked = false;
    std::atomic<bool> endAsked = false;
    RunJob job;
    std::unique_ptr<RunPacer> pacer;
    qint64 position = 0;
    qint64 heldWhenStopped = 0;

    std::mutex mutex;
    std::condition_variable ended;
    std::vector<RunReport> reports;
    std::optional<RunEnd> end;
    bool announced = false;
};

} // namespace quellix
