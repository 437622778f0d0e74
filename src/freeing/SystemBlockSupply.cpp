#include "freeing/BlockSupply.h"

#include "platform/MemoryBlocks.h"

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

} // namespace

std::unique_ptr<BlockSupply> systemBlockSupply()
{
    return std::make_unique<SystemBlockSupply>();
}

} // namespace quellix
