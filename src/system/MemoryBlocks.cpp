#include "system/MemoryBlocks.h"

#include "system/KernelText.h"
#include "system/MemoryStatusReader.h"
#include "system/SystemRoots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

// Linux 5.14; older C libraries do not name it yet.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace quellix {

namespace {

constexpr std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// The pages a mapping of `size` bytes really occupies once written.
std::size_t pagesBytes(std::size_t size)
{
    static const auto pageSize = std::size_t(std::max(sysconf(_SC_PAGESIZE), 4096L));
    return roundUp(size, pageSize);
}

} // namespace

quint64 obtainReserveBytes(quint64 totalPhys)
{
    return std::max<quint64>(64u << 20, totalPhys / 20);
}

bool fitsAboveReserve(const MemoryStatus &reading, quint64 takenSinceReading, quint64 want)
{
    const quint64 room = saturatingSub(saturatingAdd(reading.availPhys, reading.availPageFile), takenSinceReading);
    return room >= want && room - want >= obtainReserveBytes(reading.totalPhys);
}

HugePageMode parseHugePageMode(QByteArrayView text)
{
    const qsizetype open = text.indexOf('[');
    const qsizetype close = open < 0 ? -1 : text.indexOf(']', open);
    if (close < 0)
        return HugePageMode::Unknown;
    const QByteArrayView word = text.sliced(open + 1, close - open - 1);
    if (word == "always")
        return HugePageMode::Always;
    if (word == "madvise")
        return HugePageMode::Madvise;
    if (word == "never")
        return HugePageMode::Never;
    return HugePageMode::Unknown;
}

HugePageMode readHugePageMode()
{
    const auto text = readKernelFile(sysRoot() + "/kernel/mm/transparent_hugepage/enabled");
    return text ? parseHugePageMode(*text) : HugePageMode::Unknown;
}

BlockSource::BlockSource(quint64 interval, std::optional<HugePageMode> chosenMode)
    : rereadInterval(interval)
    , fixedMode(chosenMode)
    , mode(chosenMode.value_or(readHugePageMode()))
{
}

BlockSource::~BlockSource()
{
    for (const Reservation &reservation : reservations)
        munmap(reservation.base, reservation.bytes);
}

void BlockSource::startPhase()
{
    reading.reset();
    takenSinceReading = 0;
    if (!fixedMode)
        mode = readHugePageMode();
    for (std::size_t i = reservations.size(); i-- > 0;) {
        reservations[i].open = false;
        if (reservations[i].held == 0)
            unmap(i);
    }
}

void *BlockSource::obtain(std::size_t size)
{
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 4)
        return nullptr;
    if (!reading || takenSinceReading >= rereadInterval) {
        reading = readMemoryStatus();
        takenSinceReading = 0;
    }
    const std::size_t sliceBytes = roundUp(size, stride);
    const Reservation *next = carvable(sliceBytes);
    const std::size_t offset = next ? next->carved * sliceBytes : 0;
    // What the block adds to the resident memory. A huge page is backed whole at its first
    // touch, so the slice that starts one brings its neighbour in too.
    const quint64 occupied = hugePages()
        ? roundUp(offset + pagesBytes(size), hugePageBytes) - roundUp(offset, hugePageBytes)
        : pagesBytes(size);
    if (!fitsAboveReserve(*reading, takenSinceReading, occupied))
        return nullptr;
    char *block = carve(sliceBytes);
    if (!block)
        return nullptr;
    // The kernel backs the block a piece at a time in one call each instead of one fault per
    // page; where it cannot, the memory is not there and the block is refused rather than
    // written. Small pages are written piece by piece, while the kernel's zeroing of them is
    // still in the cache; a huge page is backed whole at once anyway.
    const std::size_t piece = hugePages() ? size : populatePieceBytes;
    for (std::size_t done = 0; done < size; done += piece) {
        const std::size_t length = std::min(piece, size - done);
        if (populateSupported && madvise(block + done, pagesBytes(length), MADV_POPULATE_WRITE) != 0) {
            if (errno != EINVAL) {
                release(block, size);
                return nullptr;
            }
            populateSupported = false; // an older kernel: the writes fault the pages in
        }
        std::memset(block + done, 0, length);
    }
    // The writes are the point of the block (they make the kernel back every page), so tell
    // the compiler the memory is used and the memset must stay.
    __asm__ __volatile__("" : : "r"(block) : "memory");
    takenSinceReading = saturatingAdd(takenSinceReading, occupied);
    return block;
}

void BlockSource::release(void *block, std::size_t)
{
    const auto at = std::find_if(reservations.begin(), reservations.end(),
        [block](const Reservation &r) { return block >= r.base && block < r.base + r.bytes; });
    if (at == reservations.end())
        return;
    const std::size_t offset = std::size_t(static_cast<char *>(block) - at->base);
    const std::size_t slice = offset / at->sliceBytes;
    if (offset % at->sliceBytes != 0 || slice >= at->carved || !at->heldSlices[slice])
        return;
    at->heldSlices[slice] = false;
    if (--at->held == 0) {
        unmap(std::size_t(at - reservations.begin()));
        return;
    }
    if (at->huge)
        releaseHugePagesOf(*at, slice);
    else
        madvise(block, at->sliceBytes, MADV_DONTNEED);
}

void BlockSource::releaseHugePagesOf(const Reservation &reservation, std::size_t slice)
{
    const std::size_t first = slice * reservation.sliceBytes / hugePageBytes * hugePageBytes;
    const std::size_t end = std::min(roundUp((slice + 1) * reservation.sliceBytes, hugePageBytes), reservation.bytes);
    for (std::size_t page = first; page < end; page += hugePageBytes) {
        const std::size_t from = page / reservation.sliceBytes;
        const std::size_t to = std::min(reservation.carved, (page + hugePageBytes - 1) / reservation.sliceBytes + 1);
        bool shared = false;
        for (std::size_t other = from; other < to && !shared; ++other)
            shared = reservation.heldSlices[other];
        if (!shared)
            madvise(reservation.base + page, hugePageBytes, MADV_DONTNEED);
    }
}

const BlockSource::Reservation *BlockSource::carvable(std::size_t sliceBytes) const
{
    if (reservations.empty())
        return nullptr;
    const Reservation &last = reservations.back();
    const bool fits = last.open && last.sliceBytes == sliceBytes && (last.carved + 1) * sliceBytes <= last.bytes;
    return fits ? &last : nullptr;
}

char *BlockSource::carve(std::size_t sliceBytes)
{
    if (!carvable(sliceBytes) && !reserve(sliceBytes))
        return nullptr;
    Reservation &last = reservations.back();
    ++last.held;
    last.heldSlices[last.carved] = true;
    return last.base + last.carved++ * sliceBytes;
}

bool BlockSource::reserve(std::size_t sliceBytes)
{
    if (!reservations.empty())
        reservations.back().open = false;
    const std::size_t bytes = std::max(reservationBytes, roundUp(sliceBytes, hugePageBytes));
    const bool huge = hugePages();
    // A huge page must start on a 2 MiB boundary: map a little more and trim it.
    const std::size_t mapped = huge ? bytes + hugePageBytes : bytes;
    void *start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return false;
    char *base = static_cast<char *>(start);
    if (huge) {
        char *const mappedEnd = base + mapped;
        char *const aligned = base + (roundUp(std::uintptr_t(base), hugePageBytes) - std::uintptr_t(base));
        if (aligned > base)
            munmap(base, std::size_t(aligned - base));
        if (mappedEnd > aligned + bytes)
            munmap(aligned + bytes, std::size_t(mappedEnd - (aligned + bytes)));
        base = aligned;
        madvise(base, bytes, MADV_HUGEPAGE);
    }
    reservations.push_back({base, bytes, sliceBytes, 0, 0, true, huge, std::vector<bool>(bytes / sliceBytes)});
    return true;
}

void BlockSource::unmap(std::size_t index)
{
    munmap(reservations[index].base, reservations[index].bytes);
    reservations.erase(reservations.begin() + std::ptrdiff_t(index));
}

} // namespace quellix
