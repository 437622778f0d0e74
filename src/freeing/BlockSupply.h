#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quellix {

// Where a free run's blocks come from. The system's supply refuses a block that would leave
// less than the reserve; tests supply their own.
class BlockSupply {
public:
    virtual ~BlockSupply() = default;
    // A new obtaining phase begins: the figures are read afresh at its first block.
    virtual void startPhase() { }
    // A block of `size` bytes, every byte written; nullptr when it cannot be obtained.
    virtual void *obtain(std::size_t size) = 0;
    // The block's memory goes back to the system, even where blocks share a larger mapping:
    // at once, or, where blocks share a huge page, with the last of them. When a pass has
    // released all its blocks, all their memory is the system's again.
    virtual void release(void *block, std::size_t size) = 0;
};

// Blocks mapped from the system, checked against the memory reserve.
std::unique_ptr<BlockSupply> systemBlockSupply();
// Tests put a supply of their own around the system's (one that keeps step with the window,
// or a slow one); empty: the system's alone.
using BlockSupplyWrapper = std::function<std::unique_ptr<BlockSupply>(std::unique_ptr<BlockSupply>)>;
void wrapSystemBlockSupply(BlockSupplyWrapper wrapper);

} // namespace quellix
