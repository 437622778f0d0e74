#pragma once

#include "freeing/BlockSupply.h"

#include <QtGlobal>

#include <cstddef>

namespace quellix {

// What a run shows while it works and asks of its surroundings; its worker implements it.
class FreeRunView {
public:
    virtual ~FreeRunView() = default;
    // At the start of every pass, after every block obtained and around every block
    // released: the run takes what waits for it (an abort, the end of the program).
    virtual void processMessages() = 0;
    virtual void passStarting(qint32 pass, qint32 passes) = 0;
    // The pass's position moved: blocks obtained plus blocks released so far.
    virtual void progressed(qint64 position) = 0;
    // Every block of the pass is released; the run samples memory here.
    virtual void passEnded() = 0;
    // Just before a block is obtained; may wait (the run's pacing). False: the run takes no
    // more blocks, releases those it holds and makes no further pass.
    virtual bool beforeObtaining(std::size_t /*blockSize*/) { return true; }
};

// The passes of a free run: in each, obtain up to blockCount blocks, then release them all.
// Knows no widget; the block supply and the view are handed in.
class FreeRunEngine {
public:
    explicit FreeRunEngine(BlockSupply &blocks)
        : supply(blocks)
    {
    }

    // Makes up to `passes` passes. The pass count is fixed for the run. Whatever the view
    // throws leaves the run, and every block held is released on the way out.
    void run(qint64 blockCount, std::size_t blockSize, qint32 passes, FreeRunView &view);

    bool isRunning() const { return running; }
    // The Abort button: noticed before the next block is obtained and before the next pass.
    // Cleared when a run starts.
    void requestAbort() { abortFlag = true; }
    // The program is ending: like an abort, but it stays set, so a run that has not begun
    // its passes yet stops as well.
    void requestEnd() { endFlag = true; }
    bool endRequested() const { return endFlag; }

private:
    bool stopping() const { return abortFlag || endFlag; }

    BlockSupply &supply;
    bool abortFlag = false;
    bool endFlag = false;
    bool running = false;
};

} // namespace quellix
