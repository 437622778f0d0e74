/*
 * Hands out the program's block supply, which forwards to a BlockSource unless a wrapper was set
 * to stand around it.
 */
#include "freeing/BlockSupply.h"

#include "system/MemoryBlocks.h"

namespace quellix {
namespace {

class SystemBlockSupply final : public BlockSupply {
public:
    void startPhase() override { source.startPhase(); }
    void *obtain(std::size_t size) override { return source.obtain(size); }
    void release(void *block, std::size_t size) override { source.release(block, size); }

private:
    BlockSource source;
};

BlockSupplyWrapper &supplyWrapper()
{
    static BlockSupplyWrapper wrapper;
    return wrapper;
}

} // namespace

std::unique_ptr<BlockSupply> systemBlockSupply()
{
    auto supply = std::make_unique<SystemBlockSupply>();
    // The wrapper takes ownership of the supply, and its result is handed out instead; setting a
    // wrapper later leaves supplies already made as they are.
    if (supplyWrapper())
        return supplyWrapper()(std::move(supply));
    return supply;
}

void wrapSystemBlockSupply(BlockSupplyWrapper wrapper)
{
    supplyWrapper() = std::move(wrapper);
}

} // namespace quellix
