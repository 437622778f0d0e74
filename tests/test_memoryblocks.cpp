#include "platform/MemoryBlocks.h"

#include "support/TestEnvironment.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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

// Pages of the range that are in physical memory; -1 when the range is not mapped.
long residentPages(void *block, std::size_t size)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((size + page - 1) / page);
    if (mincore(block, size, pages.data()) != 0)
        return errno == ENOMEM ? -1 : -2;
    long resident = 0;
    for (const unsigned char flags : pages)
        resident += flags & 1;
    return resident;
}

// Obtains 1 MiB blocks until refused (at most `limit`), releases them, returns how many.
int countBlocks(BlockSource &source, int limit = 16)
{
    std::vector<void *> blocks;
    while (int(blocks.size()) < limit) {
        void *block = source.obtain(MiB);
        if (!block)
            break;
        blocks.push_back(block);
    }
    for (void *block : blocks)
        BlockSource::release(block, MiB);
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

class BlockSourceTest : public QuellixTest {};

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
    writeRoom(reserveKb - 2 * 1024, 4 * 1024);   // free swap makes up for memory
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
    BlockSource::release(first, MiB);
    BlockSource::release(second, MiB);
}

TEST_F(BlockSourceTest, BlocksAreWrittenIntoMemoryAndReleasedAtOnce)
{
    const std::size_t size = 1000000;   // an SI block, not a whole number of pages
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    BlockSource source;
    auto *block = static_cast<unsigned char *>(source.obtain(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(residentPages(block, size), long((size + page - 1) / page));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    block[size - 1] = 0xA5;
    EXPECT_EQ(block[size - 1], 0xA5);
    BlockSource::release(block, size);
    EXPECT_EQ(residentPages(block, size), -1);
    BlockSource::release(nullptr, size);
}
