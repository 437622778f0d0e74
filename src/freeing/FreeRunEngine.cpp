#include "freeing/FreeRunEngine.h"

#include "freeing/HeldBlocks.h"

namespace quellix {

void FreeRunEngine::run(qint64 blockCount, std::size_t blockSize, qint32 passes, FreeRunView &view)
{
    struct RunningMark {
        bool &running;
        explicit RunningMark(bool &flag)
            : running(flag)
        {
            running = true;
        }
        ~RunningMark() { running = false; }
    } mark(running);

    abortFlag = false;
    HeldBlocks held(supply, blockSize);
    bool takingBlocks = true;
    for (qint32 pass = 1; pass <= passes && takingBlocks && !stopping(); ++pass) {
        view.processMessages();
        view.passStarting(pass, passes);
        qint64 position = 0;
        supply.startPhase();
        for (qint64 j = 1; j <= blockCount && !stopping(); ++j) {
            if (!view.beforeObtaining(blockSize)) {
                takingBlocks = false;
                break;
            }
            void *block = supply.obtain(blockSize);
            // A block that cannot be obtained ends the phase at once: asking again would only
            // push the system closer to its limit.
            if (!block)
                break;
            held.add(block);
            view.progressed(++position);
            view.processMessages();
        }
        // Whatever was obtained is released, abort or not.
        while (!held.empty()) {
            view.processMessages();
            held.releaseFirst();
            view.progressed(++position);
            view.processMessages();
        }
        view.passEnded();
    }
}

} // namespace quellix
