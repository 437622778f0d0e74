/*
 * Turns meminfo text into byte counts in one scan over its lines, counting down the keys still
 * missing so that it can stop early.
 */
#include "system/MemoryStatus.h"

#include "system/KernelText.h"

namespace quellix {

MemoryStatus parseMeminfo(QByteArrayView text)
{
    // One pass over the lines, as the file is read every second; the first line of a key counts.
    enum Key { MemTotal, MemAvailable, MemFree, SwapTotal, SwapFree, KeyCount };
    static constexpr QByteArrayView names[KeyCount] = {"MemTotal", "MemAvailable", "MemFree", "SwapTotal", "SwapFree"};
    std::optional<quint64> values[KeyCount];
    bool seen[KeyCount] = {};
    int left = KeyCount;
    findLine(text, [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        for (int key = 0; colon > 0 && key < KeyCount; ++key) {
            if (!seen[key] && line.first(colon) == names[key]) {
                seen[key] = true;
                // The key is already marked seen, so a first line whose value does not parse still
                // counts and no later duplicate replaces it.
                values[key] = parseKibValue(line.sliced(colon + 1));
                --left;
                break;
            }
        }
        return left == 0;
    });
    MemoryStatus status;
    status.totalPhys = values[MemTotal].value_or(0);
    // MemFree also steps in when MemAvailable is there but does not parse; 2048 kB of it then
    // gives 2097152.
    status.availPhys = values[MemAvailable].value_or(values[MemFree].value_or(0));
    status.totalPageFile = values[SwapTotal].value_or(0);
    status.availPageFile = values[SwapFree].value_or(0);
    return status;
}

} // namespace quellix
