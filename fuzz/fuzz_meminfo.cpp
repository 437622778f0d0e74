// The /proc/meminfo parser on any text.
#include "FuzzCheck.h"

#include "platform/MemoryStatus.h"

#include <limits>

using namespace quellix;

namespace {

// Every figure is a count of kB in bytes, or saturated.
bool kibFigure(quint64 bytes)
{
    return bytes % 1024 == 0 || bytes == std::numeric_limits<quint64>::max();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const MemoryStatus status = parseMeminfo(fuzzText(data, size));
    FUZZ_CHECK(kibFigure(status.totalPhys) && kibFigure(status.availPhys));
    FUZZ_CHECK(kibFigure(status.totalPageFile) && kibFigure(status.availPageFile));
    return 0;
}
