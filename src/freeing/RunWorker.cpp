#include "freeing/RunWorker.h"

#include <utility>

namespace quellix {

RunWorker::RunWorker(std::unique_ptr<BlockSupply> blockSupply)
    : supply(std::move(blockSupply))
    , engine(*supply)
{
}

RunWorker::~RunWorker() = default;

void RunWorker::begin(const RunJob &next)
{
    {
        const std::lock_guard lock(mutex);
        job = next;
        reports.clear();
        end.reset();
        announced = false;
    }
    // An abort asked for before this run belongs to no run.
    abortAsked = false;
    if (!endAsked)
        wake.clear();
    QMetaObject::invokeMethod(this, &RunWorker::work, Qt::QueuedConnection);
}

void RunWorker::abort()
{
    abortAsked = true;
    wake.signal();
}

void RunWorker::endNow()
{
    endAsked = true;
    wake.signal();
}

void RunWorker::work()
{
    RunEnd result;
    position = 0;
    heldWhenStopped = 0;
    try {
        pacer = std::make_unique<RunPacer>(wake, job.unpaced);
        engine.run(job.blockCount, job.blockSize, job.passes, *this);
    } catch (...) {
        // The engine has released every block it held on its way out.
        result.failure = std::current_exception();
    }
    if (pacer)
        result.pacing = pacer->summary();
    result.pacing.blocksHeld = heldWhenStopped;
    pacer.reset();
    bool first = false;
    {
        const std::lock_guard lock(mutex);
        end = result;
        first = !std::exchange(announced, true);
    }
    ended.notify_all();
    if (first)
        emit reportsWaiting();
}

void RunWorker::report(const RunReport &item)
{
    bool first = false;
    {
        const std::lock_guard lock(mutex);
        if (item.kind == RunReport::Kind::Progress && !reports.empty()
            && reports.back().kind == RunReport::Kind::Progress)
            reports.back() = item;
        else
            reports.push_back(item);
        first = !std::exchange(announced, true);
    }
    if (first)
        emit reportsWaiting();
}

std::vector<RunReport> RunWorker::takeReports()
{
    const std::lock_guard lock(mutex);
    announced = false;
    return std::exchange(reports, {});
}

std::optional<RunEnd> RunWorker::takeEnd()
{
    const std::lock_guard lock(mutex);
    if (!reports.empty())
        return std::nullopt;
    return std::exchange(end, std::nullopt);
}

void RunWorker::waitUntilEnded()
{
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return end.has_value(); });
}

void RunWorker::takeRequests()
{
    if (endAsked)
        engine.requestEnd();
    else if (abortAsked)
        engine.requestAbort();
}

void RunWorker::processMessages()
{
    takeRequests();
}

void RunWorker::passStarting(qint32 pass, qint32 passes)
{
    position = 0;
    report({RunReport::Kind::PassBegun, pass, passes, 0});
}

void RunWorker::progressed(qint64 reached)
{
    position = reached;
    report({RunReport::Kind::Progress, 0, 0, reached, pacer->waitedMicros(), pacer->pacedNow()});
}

void RunWorker::passEnded()
{
    report({RunReport::Kind::PassEnded, 0, 0, 0});
}

bool RunWorker::beforeObtaining(std::size_t blockSize)
{
    // An abort or an end is taken after the block (processMessages), as ever; a pacing sleep
    // it interrupts ends at once, so it costs at most that one block.
    if (pacer->beforeBlock(blockSize))
        return true;
    // Nothing of this pass is released yet: its position is the blocks it holds.
    heldWhenStopped = position;
    return false;
}

} // namespace quellix
