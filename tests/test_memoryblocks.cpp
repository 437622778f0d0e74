#include "system/MemoryBlocks.h"

#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

using namespace quellix;

namespace {

constexpr quint64 MiB = 1u << 20;
constexpr quint64 maxBytes = std::numeric_limits<quint64>::max();

// The fixture machine of TestEnvironment: 256 MiB, so the reserve is 64 MiB.
constexpr quint64 fixtureTotalKb = 256 * 1024;
constexpr quint64 reserveKb = 64 * 1024;

void writeRoom(quint64 availableKb, quint64 swapFreeKb = 0)
{
    TestEnvironment::instance().writeMeminfo(fixtureTotalKb, availableKb, swapFreeKb, swapFreeKb);
}

void writeHugePageSetting(const QByteArray &text)
{
    TestEnvironment::writeFile(TestEnvironment::instance().sysRoot() + "/kernel/mm/transparent_hugepage/enabled", text);
}

// Pages of the range the process holds; -1 when the range is not mapped. A page is held when
// it was written (mapped to this process alone, not the shared zero page that reading an
// untouched page maps) and is in memory, or has been moved to swap since. Nothing pins the
// blocks, so the kernel may swap any of them out at any moment: /proc/self/pagemap tells both
// cases apart from a page that was never written or was given back, where mincore(2) would
// count a swapped page as gone.
long heldPages(const void *block, std::size_t size)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = std::uintptr_t(block) / page, end = (std::uintptr_t(block) + size + page - 1) / page;
    if (msync(reinterpret_cast<void *>(first * page), (end - first) * page, MS_ASYNC) != 0)
        return errno == ENOMEM ? -1 : -2;
    std::vector<quint64> entries(end - first);
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -3;
    const auto bytes = ssize_t(entries.size() * sizeof(quint64));
    const bool read = ::pread(fd, entries.data(), std::size_t(bytes), off_t(first * sizeof(quint64))) == bytes;
    ::close(fd);
    if (!read)
        return -3;
    constexpr quint64 present = 1ull << 63, swapped = 1ull << 62, exclusive = 1ull << 56;
    return long(std::count_if(entries.begin(), entries.end(),
        [](quint64 entry) { return (entry & swapped) || ((entry & present) && (entry & exclusive)); }));
}

// Obtains 1 MiB blocks until refused (at most `limit`), releases them, returns how many.
int countBlocks(BlockSource &source, int limit = 16, std::size_t size = MiB)
{
    std::vector<void *> blocks;
    while (int(blocks.size()) < limit) {
        void *block = source.obtain(size);
        if (!block)
            break;
        blocks.push_back(block);
    }
    for (void *block : blocks)
        source.release(block, size);
    return int(blocks.size());
}

} // namespace

TEST(ObtainReserveBytes, SixtyFourMiBOrFivePercent)
{
    EXPECT_EQ(obtainReserveBytes(0), 64 * MiB);
    EXPECT_EQ(obtainReserveBytes(256 * MiB), 64 * MiB);
    EXPECT_EQ(obtainReserveBytes(1280 * MiB), 64 * MiB);
    EXPECT_EQ(obtainReserveBytes(2048 * MiB), 2048 * MiB / 20);
    EXPECT_EQ(obtainReserveBytes(maxBytes), maxBytes / 20);
}

TEST(FitsAboveReserve, Cases)
{
    const quint64 reserve = 64 * MiB;
    struct Case {
        const char *what;
        MemoryStatus reading;
        quint64 taken, want;
        bool fits;
    } const cases[] = {
        {"leaves exactly the reserve", {256 * MiB, reserve + MiB, 0, 0}, 0, MiB, true},
        {"one byte short", {256 * MiB, reserve + MiB - 1, 0, 0}, 0, MiB, false},
        {"free swap counts", {256 * MiB, reserve - MiB, 8 * MiB, 2 * MiB}, 0, MiB, true},
        {"taken since the reading counts", {256 * MiB, reserve + 4 * MiB, 0, 0}, 3 * MiB, MiB, true},
        {"taken since the reading exhausts", {256 * MiB, reserve + 4 * MiB, 0, 0}, 4 * MiB, MiB, false},
        {"taken beyond the reading", {256 * MiB, reserve, 0, 0}, 100 * MiB, MiB, false},
        {"reserve of a big machine", {200 * 1024 * MiB, 10 * 1024 * MiB, 0, 0}, 0, MiB, false},
        {"saturating figures", {maxBytes, maxBytes, maxBytes, maxBytes}, 0, MiB, true},
        {"a want beyond everything", {256 * MiB, 128 * MiB, 0, 0}, 0, maxBytes, false},
        {"nothing known", {}, 0, MiB, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitsAboveReserve(c.reading, c.taken, c.want), c.fits) << c.what;
}

class BlockSourceTest : public QuellixTest { };

TEST_F(BlockSourceTest, NothingWhenAvailableMemoryIsBelowTheReserve)
{
    writeRoom(reserveKb - 1024);
    BlockSource source;
    EXPECT_EQ(source.obtain(MiB), nullptr);
    EXPECT_EQ(source.obtain(4096), nullptr);
}

TEST_F(BlockSourceTest, StopsAtTheBlockThatWouldCutIntoTheReserve)
{
    writeRoom(reserveKb + 3 * 1024 + 512);
    BlockSource source;
    EXPECT_EQ(countBlocks(source), 3);
    writeRoom(reserveKb - 2 * 1024, 4 * 1024); // free swap makes up for memory
    BlockSource withSwap;
    EXPECT_EQ(countBlocks(withSwap), 2);
}

TEST_F(BlockSourceTest, CountsDownBetweenReadingsAndReadsAgainAfterTheInterval)
{
    writeRoom(reserveKb + 8 * 1024);
    BlockSource source(2 * MiB);
    void *first = source.obtain(MiB);
    ASSERT_NE(first, nullptr);
    // The memory is gone now, but the second block still goes by the first reading...
    writeRoom(reserveKb);
    void *second = source.obtain(MiB);
    EXPECT_NE(second, nullptr);
    // ...and with 2 MiB taken the next block reads the status again and is refused.
    EXPECT_EQ(source.obtain(MiB), nullptr);
    source.release(first, MiB);
    source.release(second, MiB);
}

TEST_F(BlockSourceTest, BlocksAreWrittenIntoMemoryAndReleasedAtOnce)
{
    const std::size_t size = 1000000; // an SI block, not a whole number of pages
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    BlockSource source;
    auto *block = static_cast<unsigned char *>(source.obtain(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heldPages(block, size), long((size + page - 1) / page));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    block[size - 1] = 0xA5;
    EXPECT_EQ(block[size - 1], 0xA5);
    source.release(block, size);
    EXPECT_EQ(heldPages(block, size), -1);
    source.release(nullptr, size);
}

TEST(ParseHugePageMode, Cases)
{
    struct Case {
        const char *text;
        HugePageMode mode;
    } const cases[] = {
        {"always [madvise] never\n", HugePageMode::Madvise},
        {"[always] madvise never\n", HugePageMode::Always},
        {"always madvise [never]\n", HugePageMode::Never},
        {"always madvise never\n", HugePageMode::Unknown},
        {"[sometimes] never", HugePageMode::Unknown},
        {"[madvise", HugePageMode::Unknown},
        {"", HugePageMode::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHugePageMode(c.text), c.mode) << c.text;
    EXPECT_TRUE(hugePagesOffered(HugePageMode::Always));
    EXPECT_TRUE(hugePagesOffered(HugePageMode::Madvise));
    EXPECT_FALSE(hugePagesOffered(HugePageMode::Never));
    EXPECT_FALSE(hugePagesOffered(HugePageMode::Unknown));
}

TEST_F(BlockSourceTest, FollowsTheSystemsHugePageSettingAtEveryPhase)
{
    writeHugePageSetting("always madvise [never]\n");
    BlockSource source;
    EXPECT_FALSE(source.hugePages());
    writeHugePageSetting("always [madvise] never\n");
    EXPECT_FALSE(source.hugePages());
    source.startPhase();
    EXPECT_TRUE(source.hugePages());
    EXPECT_FALSE(BlockSource(BlockSource::defaultRereadInterval, HugePageMode::Never).hugePages());
}

// With huge pages, the block that starts a 2 MiB page brings its neighbour slice in with it,
// so it needs the room of both; without, a block needs its own pages.
TEST_F(BlockSourceTest, TheReserveRefusesTheBlockThatWouldCutIntoItInEitherMode)
{
    struct Case {
        HugePageMode mode;
        std::size_t size;
        quint64 roomKb; // above the reserve
        int blocks;
    } const cases[] = {
        {HugePageMode::Never, MiB, 3 * 1024 + 512, 3},
        {HugePageMode::Never, 1000000, 3 * 1024 + 512, 3},
        {HugePageMode::Never, 1000000, 4 * 980 - 1, 3},
        {HugePageMode::Never, 1000000, 4 * 980, 4},
        {HugePageMode::Madvise, MiB, 3 * 1024 + 512, 2},
        {HugePageMode::Madvise, MiB, 4 * 1024, 4},
        {HugePageMode::Madvise, 1000000, 2 * 1024 - 1, 0},
        {HugePageMode::Madvise, 1000000, 2 * 1024, 2},
        {HugePageMode::Always, 1000000, 5 * 1024, 4},
    };
    for (const Case &c : cases) {
        writeRoom(reserveKb + c.roomKb);
        BlockSource source(BlockSource::defaultRereadInterval, c.mode);
        EXPECT_EQ(countBlocks(source, 16, c.size), c.blocks) << int(c.mode) << " " << c.size << " " << c.roomKb;
        EXPECT_EQ(source.reservationCount(), 0u);
    }
}

// Blocks of both sizes, more than one reservation holds, in both modes: every byte of every
// block is written and reads back as written. Released first obtained first, as a pass
// releases them: without huge pages a block's pages go at once; with them a block goes with
// the other half of its huge page, never half of one alone, so the kernel never has to split
// a huge page. The last release unmaps the reservations. What the process holds is read from
// the page map over the blocks themselves, whatever else the test process holds.
TEST_F(BlockSourceTest, EveryByteIsWrittenAndReleasesGoBackInWholeHugePages)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const int count = int(BlockSource::reservationBytes / MiB) + 8;
    const int perReservation = int(BlockSource::reservationBytes / MiB);
    for (const HugePageMode mode : {HugePageMode::Never, HugePageMode::Madvise}) {
        for (const std::size_t size : {std::size_t(MiB), std::size_t(1000000)}) {
            SCOPED_TRACE(testing::Message() << int(mode) << " " << size);
            const long fullPages = long((size + page - 1) / page);
            BlockSource source(BlockSource::defaultRereadInterval, mode);
            source.startPhase();
            std::vector<unsigned char *> blocks;
            for (int i = 0; i < count; ++i) {
                auto *block = static_cast<unsigned char *>(source.obtain(size));
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(heldPages(block, size), fullPages);
                EXPECT_TRUE(std::all_of(block, block + size, [](unsigned char byte) { return byte == 0; }));
                block[0] = block[size - 1] = 0x5A;
                blocks.push_back(block);
            }
            EXPECT_EQ(source.reservationCount(), 2u);
            // Slices a stride apart; with huge pages every other one starts a 2 MiB page.
            EXPECT_EQ(blocks[1] - blocks[0], std::ptrdiff_t(BlockSource::stride));
            if (mode == HugePageMode::Madvise) {
                EXPECT_EQ(std::uintptr_t(blocks[0]) % BlockSource::hugePageBytes, 0u);
            }

            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(blocks[i][0], 0x5A);
                EXPECT_EQ(blocks[i][size - 1], 0x5A);
                source.release(blocks[i], size);
                const bool lastOfItsReservation = i + 1 == perReservation || i + 1 == count;
                const bool waitsForItsPartner = mode == HugePageMode::Madvise && i % 2 == 0;
                if (lastOfItsReservation) {
                    EXPECT_EQ(heldPages(blocks[i], size), -1) << i;
                } else if (waitsForItsPartner) {
                    EXPECT_EQ(heldPages(blocks[i], size), fullPages) << i;
                } else {
                    EXPECT_EQ(heldPages(blocks[i], size), 0) << i;
                    if (mode == HugePageMode::Madvise) {
                        EXPECT_EQ(heldPages(blocks[i - 1], size), 0) << i;
                    }
                }
                if (!lastOfItsReservation) {
                    EXPECT_EQ(heldPages(blocks[i + 1], size), fullPages) << i;
                }
                // Releasing again changes nothing.
                source.release(blocks[i], size);
            }
            EXPECT_EQ(source.reservationCount(), 0u);
            EXPECT_EQ(heldPages(blocks.front(), size), -1);
        }
    }
}

TEST_F(BlockSourceTest, AReservationIsUnmappedWhenThePhaseEndsOrTheSourceGoes)
{
    std::vector<void *> kept;
    {
        BlockSource source(BlockSource::defaultRereadInterval, HugePageMode::Never);
        void *first = source.obtain(MiB);
        void *second = source.obtain(MiB);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // A block released while another is held leaves its reservation mapped...
        source.release(first, MiB);
        EXPECT_EQ(heldPages(first, MiB), 0);
        EXPECT_EQ(source.reservationCount(), 1u);
        // ...and the next phase carves a new one, since the old one still holds a block.
        source.startPhase();
        void *third = source.obtain(MiB);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(source.reservationCount(), 2u);
        source.release(third, MiB);
        EXPECT_EQ(heldPages(third, MiB), -1);
        EXPECT_EQ(source.reservationCount(), 1u);
        kept = {first, second};
    }
    // The source is gone with a block still held: everything it mapped is gone with it.
    for (void *block : kept)
        EXPECT_EQ(heldPages(block, MiB), -1);
}
