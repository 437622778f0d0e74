// The pressure stall parser on any text.
#include "FuzzCheck.h"

#include "system/PressureStall.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PressureFigures figures = parsePressure(fuzzText(data, size));
    FUZZ_CHECK(!figures.someAvg10Hundredths || *figures.someAvg10Hundredths <= 10000);
    return 0;
}
