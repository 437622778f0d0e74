#include "freeing/BlockSupply.h"

#include "platform/MemoryBlocks.h"

#include <optional>

namespace quellix {
namespace {

class SystemBlockSupply final : public BlockSupply {
public:
    void startPhase() override { source.emplace(); }

    void *obtain(std::size_t size) override
    {
        if (!source)
            source.emplace();
        return source->obtain(size);
    }

    void release(void *block, std::size_t size) override { BlockSource::release(block, size); }

private:
    std::optional<BlockSource> source;
};

} // namespace

std::unique_ptr<BlockSupply> systemBlockSupply()
{
    return std::make_unique<SystemBlockSupply>();
}

} // namespace quellix
