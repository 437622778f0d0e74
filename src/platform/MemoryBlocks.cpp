#include "platform/MemoryBlocks.h"

#include "platform/KernelText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quellix {

namespace {

// The pages a mapping of `size` bytes really occupies once written.
quint64 pagesBytes(std::size_t size)
{
    static const auto pageSize = quint64(std::max(sysconf(_SC_PAGESIZE), 4096L));
    return saturatingAdd(size, pageSize - 1) / pageSize * pageSize;
}

} // namespace

quint64 obtainReserveBytes(quint64 totalPhys)
{
    return std::max<quint64>(64u << 20, totalPhys / 20);
}

bool fitsAboveReserve(const MemoryStatus &reading, quint64 takenSinceReading, quint64 want)
{
    const quint64 room = saturatingSub(saturatingAdd(reading.availPhys, reading.availPageFile),
                                       takenSinceReading);
    return room >= want && room - want >= obtainReserveBytes(reading.totalPhys);
}

void *BlockSource::obtain(std::size_t size)
{
    if (!reading || takenSinceReading >= rereadInterval) {
        reading = readMemoryStatus();
        takenSinceReading = 0;
    }
    const quint64 occupied = pagesBytes(size);
    if (!fitsAboveReserve(*reading, takenSinceReading, occupied))
        return nullptr;
    // Straight from the kernel rather than from malloc: glibc raises its mmap threshold after
    // large frees, and blocks served from the heap would stay resident after the run.
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    std::memset(block, 0, size);
    // The writes are the point of the block (they make the kernel back every page), so tell
    // the compiler the memory is used and the memset must stay.
    __asm__ __volatile__("" : : "r"(block) : "memory");
    takenSinceReading = saturatingAdd(takenSinceReading, occupied);
    return block;
}

void BlockSource::release(void *block, std::size_t size)
{
    if (block)
        munmap(block, size);
}

} // namespace quellix
