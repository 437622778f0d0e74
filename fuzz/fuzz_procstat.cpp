// The /proc/stat parser on any text.
#include "FuzzCheck.h"

#include "system/CpuSampler.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto entries = parseProcStat(fuzzText(data, size));
    // Refusing the text is a valid answer; a list that does come back needs at least one entry.
    if (!entries)
        return 0;
    FUZZ_CHECK(!entries->empty());
    for (const CpuTimes &times : *entries)
        FUZZ_CHECK(times.idle <= times.total);
    return 0;
}
