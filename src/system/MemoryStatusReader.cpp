/*
 * Reads the machine's memory figures and caps them by cgroup levels in one shared routine, which
 * takes the way of reading the levels as a parameter. The free function looks the levels up
 * directly, the class through the cache it owns.
 */
#include "system/MemoryStatusReader.h"

#include "system/CgroupMemory.h"
#include "system/KernelText.h"
#include "system/SystemRoots.h"

namespace quellix {
namespace {

template<typename ReadLevels>
MemoryStatus readCapped(ReadLevels readLevels)
{
    // The zeros returned on failure make fitsAboveReserve refuse a block of any nonzero size.
    try {
        const auto meminfo = readKernelFile(procFilePath("/meminfo"));
        const MemoryStatus status = meminfo ? parseMeminfo(*meminfo) : MemoryStatus{};
        return capByCgroups(status, readLevels(status));
    } catch (...) {
        // Only an allocation failure can get here; the figures are then unknown.
        return {};
    }
}

} // namespace

MemoryStatus readMemoryStatus()
{
    return readCapped(readCgroupMemoryLevels);
}

MemoryStatusReader::MemoryStatusReader(SteadyClock clock, CgroupFolderWatch watch)
    : cgroups(std::make_unique<CgroupFolderCache>(std::move(clock), watch))
{
}

MemoryStatusReader::~MemoryStatusReader() = default;

MemoryStatus MemoryStatusReader::read()
{
    return readCapped([this](const MemoryStatus &machine) { return cgroups->readLevels(machine); });
}

} // namespace quellix
