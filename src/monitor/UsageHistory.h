#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace quellix {

// The points of the usage graph's three traces, newest last: kept from the start, whether or
// not a graph is on screen to draw them.
class UsageHistory {
public:
    static constexpr int ChannelCount = 3;
    static constexpr int HistorySize = 999;

    // The channel is brought into 0..2 and the value into 0..100; the oldest point of a full
    // channel is dropped.
    void addValue(int channel, int value)
    {
        Ring &ring = rings[clampedChannel(channel)];
        ring.points[ring.next] = static_cast<quint8>(std::clamp(value, 0, 100));
        ring.next = (ring.next + 1) % HistorySize;
        ring.count = std::min(ring.count + 1, HistorySize);
    }
    int pointCount(int channel) const { return rings[clampedChannel(channel)].count; }
    // The point `age` steps before the newest (0: the newest); age < pointCount.
    quint8 point(int channel, int age) const
    {
        const Ring &ring = rings[clampedChannel(channel)];
        return ring.points[(ring.next - 1 - age + 2 * HistorySize) % HistorySize];
    }

    static int clampedChannel(int channel) { return std::clamp(channel, 0, ChannelCount - 1); }

private:
    struct Ring {
        std::array<quint8, HistorySize> points{};
        int next = 0; // slot the next point goes into
        int count = 0;
    };
    std::array<Ring, ChannelCount> rings;
};

} // namespace quellix
