// One reading of the memory figures, as the usage timer makes every second, inside a fixture
// shaped like the machines this is built on: a v1 memory hierarchy four levels deep with a
// limit on one of them, beside an empty v2 mount. Read anew (membership and folders found on
// every reading) and by a reader kept from tick to tick, which finds them once.

#include "BenchEnvironment.h"
#include "BenchReporter.h"

#include "system/MemoryStatusReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr quint64 MiB = 1u << 20;

bool writeFixture(const BenchEnvironment &bench)
{
    const QString v1 = bench.sysRoot() + "/fs/cgroup/memory";
    const QString leaf = v1 + "/system.slice/process_api/fb4e";
    const auto number = [](quint64 value) { return QByteArray::number(value) + '\n'; };
    const QByteArray unlimited = "9223372036854771712\n";
    const QByteArray stat = "cache 4096\nrss 8192\ninactive_file 1048576\ntotal_inactive_file 8388608\n";
    bool written = bench.writeMeminfo(8 << 20, 6 << 20)
        && BenchEnvironment::writeFile(bench.procRoot() + "/self/cgroup",
            "9:name=systemd:/\n8:pids:/\n7:blkio:/\n6:freezer:/\n5:devices:/\n"
            "4:memory:/system.slice/process_api/fb4e\n3:cpuset:/\n2:cpuacct:/\n"
            "1:cpu:/\n0::/\n");
    QDir().mkpath(bench.sysRoot() + "/fs/cgroup/unified");
    for (const QString &level : {v1, v1 + "/system.slice", leaf}) {
        written = written && BenchEnvironment::writeFile(level + "/memory.limit_in_bytes", unlimited)
            && BenchEnvironment::writeFile(level + "/memory.memsw.limit_in_bytes", unlimited);
    }
    const QString limited = v1 + "/system.slice/process_api";
    return written && BenchEnvironment::writeFile(limited + "/memory.limit_in_bytes", number(512 * MiB))
        && BenchEnvironment::writeFile(limited + "/memory.memsw.limit_in_bytes", number(512 * MiB))
        && BenchEnvironment::writeFile(limited + "/memory.usage_in_bytes", number(300 * MiB))
        && BenchEnvironment::writeFile(limited + "/memory.memsw.usage_in_bytes", number(300 * MiB))
        && BenchEnvironment::writeFile(limited + "/memory.stat", stat);
}

// The figures every reading must give: capped by the 512 MiB group.
bool capped(const quellix::MemoryStatus &status)
{
    return status.totalPhys == 512 * MiB && status.availPhys == 220 * MiB;
}

void BM_ReadAnew(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quellix::readMemoryStatus());
    if (!capped(quellix::readMemoryStatus()))
        state.SkipWithError("the fixture's limit was not read");
}

void BM_ReadKept(benchmark::State &state)
{
    quellix::MemoryStatusReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read());
    if (!capped(reader.read()))
        state.SkipWithError("the fixture's limit was not read");
}

void summarise(const BenchReporter &reporter)
{
    const double anew = reporter.median("BM_ReadAnew");
    const double kept = reporter.median("BM_ReadKept");
    if (anew > 0 && kept > 0)
        std::printf("one reading: anew %.2f us, kept %.2f us (medians), kept / anew %.2f\n", anew * 1e6, kept * 1e6,
            kept / anew);
}

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment bench;
    if (!writeFixture(bench)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_ReadAnew", BM_ReadAnew)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ReadKept", BM_ReadKept)->Unit(benchmark::kMicrosecond);
    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true"}, summarise);
}
