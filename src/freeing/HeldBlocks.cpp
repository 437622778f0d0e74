/*
 * Releases held blocks oldest first; the destructor drains through releaseFirst, which pops before
 * releasing, so a throwing release cannot stall the loop.
 */
#include "freeing/HeldBlocks.h"

namespace quellix {

HeldBlocks::~HeldBlocks()
{
    while (!blocks.empty())
        releaseFirst();
}

void HeldBlocks::releaseFirst() noexcept
{
    if (blocks.empty())
        return;
    void *block = blocks.front();
    blocks.pop_front();
    try {
        supply.release(block, blockSize);
    } catch (...) {
    }
}

} // namespace quellix
