// The /proc/meminfo parser on any text.
#include "FuzzCheck.h"

#include "system/MemoryStatus.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Text without usable lines must still give valid figures; the available amounts are not
    // compared with their totals.
    const MemoryStatus status = parseMeminfo(fuzzText(data, size));
    FUZZ_CHECK(kibFigure(status.totalPhys) && kibFigure(status.availPhys));
    FUZZ_CHECK(kibFigure(status.totalPageFile) && kibFigure(status.availPageFile));
    return 0;
}
