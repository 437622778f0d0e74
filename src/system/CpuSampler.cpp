#include "system/CpuSampler.h"

#include "system/KernelText.h"
#include "system/SystemRoots.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quellix {

namespace {

struct SamplerState {
    qint32 count = -1;
    std::vector<CpuTimes> current;
    std::vector<CpuTimes> previous;
};

SamplerState &state()
{
    static SamplerState sampler;
    return sampler;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One "cpuN user nice system idle iowait irq softirq ..." line (fs/proc/stat.c, show_stat).
// Kernels before 2.6 stop after idle; newer ones append fields, all of which count.
std::optional<CpuTimes> parseCpuLine(QByteArrayView line)
{
    constexpr qsizetype IdleField = 3;
    constexpr qsizetype IowaitField = 4;
    qsizetype pos = 3;
    while (pos < line.size() && isDigit(line[pos]))
        ++pos;
    CpuTimes times;
    qsizetype field = 0;
    while (true) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            break;
        const qsizetype start = pos;
        while (pos < line.size() && !isBlank(line[pos]))
            ++pos;
        const auto value = parseSaturatingDecimal(line.sliced(start, pos - start));
        if (!value)
            return std::nullopt;
        if (field == IdleField || field == IowaitField)
            times.idle = saturatingAdd(times.idle, *value);
        times.total = saturatingAdd(times.total, *value);
        ++field;
    }
    if (field <= IdleField)
        return std::nullopt;
    return times;
}

} // namespace

std::optional<std::vector<CpuTimes>> parseProcStat(QByteArrayView text)
{
    std::vector<CpuTimes> entries;
    const auto malformed = findLine(text, [&entries](QByteArrayView line) {
        // The aggregate "cpu" line and anything else are skipped.
        if (line.size() < 4 || !line.startsWith("cpu") || !isDigit(line[3]))
            return false;
        const auto times = parseCpuLine(line);
        if (times)
            entries.push_back(*times);
        return !times;
    });
    if (malformed || entries.empty())
        return std::nullopt;
    return entries;
}

bool takeCpuSample()
{
    const auto text = readKernelFile(procFilePath("/stat"));
    if (!text)
        return false;
    auto entries = parseProcStat(*text);
    if (!entries || entries->size() > static_cast<std::size_t>(std::numeric_limits<qint32>::max()))
        return false;
    SamplerState &sampler = state();
    const auto count = static_cast<qint32>(entries->size());
    if (count == sampler.count) {
        sampler.previous = std::move(sampler.current);
    } else {
        // First collection, or a processor went offline or online: no comparable predecessor,
        // so this collection reports the load since boot.
        sampler.previous.assign(entries->size(), CpuTimes{});
    }
    sampler.current = std::move(*entries);
    sampler.count = count;
    return true;
}

qint32 processorCount()
{
    if (state().count < 0)
        takeCpuSample();
    return state().count;
}

double processorLoad(qint32 index)
{
    if (state().count < 0)
        takeCpuSample();
    const SamplerState &sampler = state();
    if (index < 0 || index >= sampler.count)
        throw std::out_of_range("CPU index out of bounds");
    const CpuTimes &now = sampler.current[static_cast<std::size_t>(index)];
    const CpuTimes &before = sampler.previous[static_cast<std::size_t>(index)];
    const quint64 total = saturatingSub(now.total, before.total);
    if (total == 0)
        return 0.0;
    // iowait may step backwards on some kernels; the idle share never exceeds the whole.
    const quint64 idle = std::min(saturatingSub(now.idle, before.idle), total);
    return 1.0 - static_cast<double>(idle) / static_cast<double>(total);
}

void resetCpuSampler()
{
    state() = SamplerState{};
}

} // namespace quellix
