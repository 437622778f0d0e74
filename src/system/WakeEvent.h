#pragma once

#include <chrono>

namespace quellix {

// A wake-up one thread gives another that may be asleep: an eventfd, so a waiter wakes the
// moment it is signalled instead of when a poll interval happens to end. Signals before a
// wait are not lost; clear() forgets them.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent &) = delete;
    WakeEvent &operator=(const WakeEvent &) = delete;

    // From any thread; never blocks.
    void signal() noexcept;
    // Sleeps up to `timeout`; true when signalled (before or during the wait). Leaves the
    // signal set, so every later wait returns at once until clear().
    bool waitFor(std::chrono::microseconds timeout) const noexcept;
    void clear() noexcept;

private:
    int fd;
};

} // namespace quellix
