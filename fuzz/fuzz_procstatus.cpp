// The /proc/<pid>/status parser on any text.
#include "FuzzCheck.h"

#include "system/ProcessSource.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text = fuzzText(data, size);
    const auto record = parseProcStatus(text);
    // Refused text passes unchecked; a record may come only from text that holds "VmRSS:", with a
    // name no longer than that whole text.
    if (!record)
        return 0;
    FUZZ_CHECK(text.contains("VmRSS:"));
    FUZZ_CHECK(record->name.size() <= text.size());
    FUZZ_CHECK(kibFigure(record->workingSet) && kibFigure(record->peakWorkingSet) && kibFigure(record->pageFileUsage));
    return 0;
}
