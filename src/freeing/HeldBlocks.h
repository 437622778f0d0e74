#pragma once

#include "freeing/BlockSupply.h"

#include <cstddef>
#include <deque>

namespace quellix {

// The blocks a pass holds, and their one owner: each block leaves the list before it is
// released, so it is released exactly once whatever throws, and whatever is still held when
// the owner goes is released then.
class HeldBlocks {
public:
    HeldBlocks(BlockSupply &source, std::size_t size)
        : supply(source)
        , blockSize(size)
    {
    }
    ~HeldBlocks();
    HeldBlocks(const HeldBlocks &) = delete;
    HeldBlocks &operator=(const HeldBlocks &) = delete;

    void add(void *block) { blocks.push_back(block); }
    std::size_t count() const { return blocks.size(); }
    bool empty() const { return blocks.empty(); }

    // Releases the first block obtained. An error while releasing it is swallowed: the block
    // has left the list either way, and the others are still to be released.
    void releaseFirst() noexcept;

private:
    BlockSupply &supply;
    std::size_t blockSize;
    std::deque<void *> blocks;
};

} // namespace quellix
