// A program beside the free run in bench/pressure.sh: it holds `total` MiB of written memory
// and, every 20 ms, touches 256 random pages of its first `hot` MiB, as a desktop program
// keeps its working set warm while the rest of its memory lies cold. It times each round of
// touches. It says "ready" on standard output once its memory is written; SIGUSR1 makes it
// print "rounds p50 p99 max" (milliseconds) of the rounds since the last SIGUSR1 and start
// counting afresh; SIGTERM ends it.
// Usage: pressure_toucher total-MiB hot-MiB
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> report{false};
std::atomic<bool> stop{false};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const std::size_t mib = 1 << 20, page = 4096;
    const std::size_t total = std::strtoul(argv[1], nullptr, 10) * mib;
    const std::size_t hot = std::min(total, std::strtoul(argv[2], nullptr, 10) * mib);
    auto *memory = static_cast<unsigned char *>(
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED || hot < page)
        return 1;
    // Small pages, as most of a desktop program's memory is: a huge page would be swapped as a whole.
    madvise(memory, total, MADV_NOHUGEPAGE);
    for (std::size_t at = 0; at < total; at += page)
        memory[at] = static_cast<unsigned char>(at / page);
    std::signal(SIGUSR1, [](int) { report = true; });
    std::signal(SIGTERM, [](int) { stop = true; });
    std::printf("ready\n");
    std::fflush(stdout);

    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, hot / page - 1);
    std::vector<double> rounds;
    auto next = std::chrono::steady_clock::now();
    unsigned sum = 0;
    while (!stop) {
        if (report.exchange(false)) {
            std::printf("%zu %.1f %.1f %.1f\n", rounds.size(), percentile(rounds, 0.5), percentile(rounds, 0.99),
                rounds.empty() ? 0.0 : *std::max_element(rounds.begin(), rounds.end()));
            std::fflush(stdout);
            rounds.clear();
        }
        const auto begun = std::chrono::steady_clock::now();
        for (int i = 0; i < 256; ++i) {
            unsigned char &byte = memory[pick(random) * page];
            sum += byte;
            byte = static_cast<unsigned char>(sum);
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
        next += std::chrono::milliseconds(20);
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        std::this_thread::sleep_until(next);
    }
    return sum == 0xFFFFFFFF ? 3 : 0;
}
