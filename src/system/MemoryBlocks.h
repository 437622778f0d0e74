#pragma once

#include "system/MemoryStatus.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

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

// The kernel's transparent huge page setting: the bracketed word of
// <sys>/kernel/mm/transparent_hugepage/enabled ("always [madvise] never").
enum class HugePageMode { Always, Madvise, Never, Unknown };
HugePageMode parseHugePageMode(QByteArrayView text);
HugePageMode readHugePageMode();
// Whether a mapping advised for huge pages gets them (where memory is not too fragmented).
constexpr bool hugePagesOffered(HugePageMode mode)
{
    return mode == HugePageMode::Always || mode == HugePageMode::Madvise;
}

// One per free run, or longer. Blocks are slices of reservations of a few dozen MiB, one
// slice per stride of 1 MiB (a 1,000,000-byte block leaves the rest of its stride unused).
// Where the kernel offers huge pages a reservation is 2 MiB-aligned and advised for them, so
// one fault backs two blocks instead of one fault per 4 KiB page; elsewhere the kernel
// populates each block in a few calls, each piece just before it is written. A reservation
// is unmapped as soon as none of its slices is held.
//
// A released slice goes back to the system at once, with one exception: memory goes back in
// whole huge pages only. Giving back half of one makes the kernel split it, and the split
// page stays whole on the kernel's deferred split queue until memory runs short, so the half
// given back would not be free at all. A slice whose huge page still holds another held
// slice therefore stays in memory until that slice goes too: at most 1 MiB per huge page,
// and, as a pass releases its blocks first obtained first, at most 1 MiB at any moment.
//
// The memory status is read at the first block of a phase and again after every re-reading
// interval of blocks taken (a fresh reading already reflects the blocks held); in between,
// the blocks taken are counted down from the last reading, so most blocks cost no file
// reading at all.
class BlockSource {
public:
    static constexpr quint64 defaultRereadInterval = 32u << 20;
    static constexpr std::size_t stride = 1u << 20;
    static constexpr std::size_t hugePageBytes = 2u << 20;
    static constexpr std::size_t reservationBytes = 32u << 20;
    // Without huge pages a block is backed and written this much at a time.
    static constexpr std::size_t populatePieceBytes = 64u << 10;

    // mode: the huge page setting to follow; without one, the system's, read at every phase.
    explicit BlockSource(
        quint64 interval = defaultRereadInterval, std::optional<HugePageMode> chosenMode = std::nullopt);
    ~BlockSource();
    BlockSource(const BlockSource &) = delete;
    BlockSource &operator=(const BlockSource &) = delete;

    // A new obtaining phase: the figures are read afresh at its first block, and no reservation
    // of an earlier phase is carved any further.
    void startPhase();
    // A block of `size` bytes with every byte written, or nullptr when it cannot be obtained:
    // it does not fit above the reserve, or the system refuses the memory.
    void *obtain(std::size_t size);
    // Gives the block's pages back to the system (see above for a shared huge page). nullptr,
    // blocks that did not come from here and blocks released before are ignored.
    void release(void *block, std::size_t size);

    bool hugePages() const { return hugePagesOffered(mode); }
    // Reservations still mapped.
    std::size_t reservationCount() const { return reservations.size(); }

private:
    struct Reservation {
        char *base;
        std::size_t bytes;
        std::size_t sliceBytes;
        std::size_t carved; // slices handed out, from the start
        std::size_t held;   // of those, not yet released
        bool open;          // more slices may be carved
        bool huge;          // laid out in huge pages
        std::vector<bool> heldSlices;
    };

    // The reservation the next slice of this size would come from, if one is open for it.
    const Reservation *carvable(std::size_t sliceBytes) const;
    char *carve(std::size_t sliceBytes);
    bool reserve(std::size_t sliceBytes);
    void unmap(std::size_t index);
    // Gives back the huge pages the slice lies in that hold no other held slice.
    static void releaseHugePagesOf(const Reservation &reservation, std::size_t slice);

    quint64 rereadInterval;
    std::optional<HugePageMode> fixedMode;
    HugePageMode mode;
    bool populateSupported = true;
    std::optional<MemoryStatus> reading;
    quint64 takenSinceReading = 0;
    std::vector<Reservation> reservations;
};

} // namespace quellix
