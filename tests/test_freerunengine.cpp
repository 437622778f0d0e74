// The passes of a free run over a block supply of the test's own: every block obtained is
// released exactly once, whatever fails and wherever.
#include "freeing/FreeRunEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

using namespace quellix;

namespace {

constexpr std::size_t blockSize = 64;

// Hands out distinct fake addresses; counts every release of each.
class CountingSupply : public BlockSupply {
public:
    int refuseAfter = -1;   // blocks a phase gives before refusing; -1: never
    int failReleaseOf = -1; // the n-th block obtained fails to release (after being taken)
    int phases = 0;

    void startPhase() override
    {
        ++phases;
        givenInPhase = 0;
    }

    void *obtain(std::size_t size) override
    {
        EXPECT_EQ(size, blockSize);
        if (refuseAfter >= 0 && givenInPhase >= refuseAfter)
            return nullptr;
        ++givenInPhase;
        auto *block = reinterpret_cast<void *>(std::uintptr_t(++obtained) * 4096);
        releases[block] = 0;
        return block;
    }

    void release(void *block, std::size_t) override
    {
        ++releases.at(block);
        if (reinterpret_cast<std::uintptr_t>(block) / 4096 == std::uintptr_t(failReleaseOf))
            throw std::runtime_error("release failed");
    }

    int obtained = 0;
    std::map<void *, int> releases;

    void expectEachReleasedOnce() const
    {
        for (const auto &[block, count] : releases)
            EXPECT_EQ(count, 1) << "block " << block;
    }

private:
    int givenInPhase = 0;
};

// Records what the run shows; `onMessages` runs whenever the run processes messages.
class RecordingView : public FreeRunView {
public:
    std::vector<std::pair<int, int>> passes; // (pass, passes) as announced
    std::vector<qint64> lastPosition;        // per pass, the last position shown
    std::function<void()> onMessages = [] {};
    int messageCount = 0;
    int passesEnded = 0;

    void processMessages() override
    {
        ++messageCount;
        onMessages();
    }
    void passStarting(qint32 pass, qint32 count) override
    {
        passes.emplace_back(pass, count);
        lastPosition.push_back(0);
    }
    void progressed(qint64 position) override { lastPosition.back() = position; }
    void passEnded() override { ++passesEnded; }
};

TEST(FreeRunEngine, EachPassObtainsThenReleasesEveryBlock)
{
    CountingSupply supply;
    RecordingView view;
    FreeRunEngine engine(supply);
    engine.run(4, blockSize, 3, view);

    EXPECT_EQ(view.passes, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(view.lastPosition, (std::vector<qint64>{8, 8, 8}));
    EXPECT_EQ(view.passesEnded, 3);
    EXPECT_EQ(supply.phases, 3);
    EXPECT_EQ(supply.obtained, 12);
    supply.expectEachReleasedOnce();
    EXPECT_FALSE(engine.isRunning());
}

TEST(FreeRunEngine, ARefusedBlockEndsThePhaseAndThePassGoesOn)
{
    CountingSupply supply;
    supply.refuseAfter = 2;
    RecordingView view;
    FreeRunEngine engine(supply);
    engine.run(10, blockSize, 2, view);

    EXPECT_EQ(view.lastPosition, (std::vector<qint64>{4, 4}));
    EXPECT_EQ(supply.obtained, 4);
    supply.expectEachReleasedOnce();
}

TEST(FreeRunEngine, AFailedReleaseIsSwallowedAndTheOthersAreStillReleased)
{
    CountingSupply supply;
    supply.failReleaseOf = 2;
    RecordingView view;
    FreeRunEngine engine(supply);
    engine.run(3, blockSize, 1, view);

    EXPECT_EQ(view.lastPosition, (std::vector<qint64>{6}));
    EXPECT_EQ(supply.obtained, 3);
    supply.expectEachReleasedOnce();
}

TEST(FreeRunEngine, WhateverThrowsEveryHeldBlockIsReleasedOnce)
{
    // A failure at each moment a run handles messages: while obtaining, between two releases.
    for (const int failAt : {3, 5, 9, 12}) {
        SCOPED_TRACE(failAt);
        CountingSupply supply;
        RecordingView view;
        view.onMessages = [&] {
            if (view.messageCount == failAt)
                throw std::runtime_error("sample failed");
        };
        FreeRunEngine engine(supply);
        EXPECT_THROW(engine.run(4, blockSize, 3, view), std::runtime_error);
        EXPECT_GT(supply.obtained, 0);
        supply.expectEachReleasedOnce();
        EXPECT_FALSE(engine.isRunning());
    }
}

TEST(FreeRunEngine, AbortStopsObtainingAndNoFurtherPassRuns)
{
    CountingSupply supply;
    RecordingView view;
    FreeRunEngine engine(supply);
    view.onMessages = [&] {
        if (view.passes.size() == 2 && view.lastPosition.back() == 1)
            engine.requestAbort();
    };
    engine.run(5, blockSize, 3, view);

    EXPECT_EQ(view.passes.size(), 2u);
    EXPECT_EQ(view.lastPosition.back(), 2) << "one block obtained and released in pass 2";
    EXPECT_EQ(view.passesEnded, 2);
    supply.expectEachReleasedOnce();

    // The next run starts with the flag cleared.
    RecordingView next;
    engine.run(1, blockSize, 2, next);
    EXPECT_EQ(next.passes.size(), 2u);
}

TEST(FreeRunEngine, AnEndRequestStaysAndStopsEveryLaterRun)
{
    CountingSupply supply;
    FreeRunEngine engine(supply);
    engine.requestAbort(); // an abort before a run is forgotten when it starts
    RecordingView aborted;
    engine.run(1, blockSize, 1, aborted);
    EXPECT_EQ(aborted.passes.size(), 1u);

    engine.requestEnd();
    RecordingView ending;
    engine.run(3, blockSize, 2, ending);
    EXPECT_TRUE(ending.passes.empty());
    EXPECT_TRUE(engine.endRequested());
}

} // namespace
