/*
 * Turns the kernel's memory text into four byte counts, then lowers them to what the program's
 * cgroups allow. Parsing comes first because the cgroup levels are read with the machine's figures
 * as input.
 */
#include "platform/MemoryStatus.h"

#include "platform/CgroupMemory.h"
#include "platform/KernelText.h"
#include "platform/SystemRoots.h"

namespace quellix {

MemoryStatus parseMeminfo(QByteArrayView text)
{
    MemoryStatus status;
    // A field that is missing cannot be told from one that is really 0, such as swap on a machine
    // without any.
    status.totalPhys = findKibField(text, "MemTotal").value_or(0);
    status.availPhys = findKibField(text, "MemAvailable")
                           .value_or(findKibField(text, "MemFree").value_or(0));
    status.totalPageFile = findKibField(text, "SwapTotal").value_or(0);
    status.availPageFile = findKibField(text, "SwapFree").value_or(0);
    return status;
}

MemoryStatus readMemoryStatus()
{
    try {
        const auto meminfo = readKernelFile(procRoot() + "/meminfo");
        const MemoryStatus status = meminfo ? parseMeminfo(*meminfo) : MemoryStatus{};
        return capByCgroups(status, readCgroupMemoryLevels(status));
    } catch (...) {
        // Only an allocation failure can get here; the figures are then unknown.
        return {};
    }
}

} // namespace quellix
