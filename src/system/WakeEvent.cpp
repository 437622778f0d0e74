/*
 * Wakes a sleeping thread through a kernel counter: signalling adds to it, waiting polls until it
 * is above zero, and clearing reads it back to zero. Polling leaves the counter as it is, so one
 * signal can satisfy several waits.
 */
#include "system/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace quellix {

WakeEvent::WakeEvent()
    : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WakeEvent::~WakeEvent()
{
    if (fd >= 0)
        ::close(fd);
}

void WakeEvent::signal() noexcept
{
    const std::uint64_t one = 1;
    // A counter already at its limit is signalled anyway.
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

bool WakeEvent::waitFor(std::chrono::microseconds timeout) const noexcept
{
    if (fd < 0)
        return false;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew on each pass, so a wait interrupted by a Unix signal sleeps only the
        // rest; ppoll rejects a negative time, hence the floor of 0.
        const auto left = std::max(duration_cast<nanoseconds>(deadline - steady_clock::now()), nanoseconds(0));
        const timespec wait{time_t(left.count() / 1'000'000'000), long(left.count() % 1'000'000'000)};
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::ppoll(&waiting, 1, &wait, nullptr);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

void WakeEvent::clear() noexcept
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(fd, &count, sizeof count);
}

} // namespace quellix
