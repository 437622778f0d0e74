#pragma once

#include "platform/MemoryStatus.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>

// The blocks a free run holds. Linux overcommits and later kills a process instead of
// refusing an allocation, so a block is refused in time: before taking it would leave less
// than a reserve of available memory plus free swap.
namespace quellix {

// max(64 MiB, 5 % of the total physical memory).
quint64 obtainReserveBytes(quint64 totalPhys);

// Whether `want` more bytes still leave the reserve free, given a status reading and the bytes
// taken since that reading was made. Available memory and free swap count together; the
// arithmetic saturates.
bool fitsAboveReserve(const MemoryStatus &reading, quint64 takenSinceReading, quint64 want);

// One per obtaining phase. The memory status is read at the first block and again after every
// re-reading interval of blocks taken (a fresh reading already reflects the blocks held);
// in between, the blocks taken are counted down from the last reading, so most blocks cost
// no file reading at all.
class BlockSource {
public:
    static constexpr quint64 defaultRereadInterval = 32u << 20;

    BlockSource() = default;
    explicit BlockSource(quint64 rereadInterval) : rereadInterval(rereadInterval) {}

    // A block of `size` bytes with every byte written, or nullptr when it cannot be obtained:
    // it does not fit above the reserve, or the system refuses the mapping.
    void *obtain(std::size_t size);
    // Gives the pages back to the system at once. nullptr is ignored.
    static void release(void *block, std::size_t size);

private:
    quint64 rereadInterval = defaultRereadInterval;
    std::optional<MemoryStatus> reading;
    quint64 takenSinceReading = 0;
};

} // namespace quellix
