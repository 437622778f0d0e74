#include "monitor/MonitorViewCode.h"

#include <array>
#include <cstddef>

namespace quellix {

namespace {

// Indexed by code. The order is the one the setting has always been stored in, not a bit mask.
constexpr std::array<MonitorView, 8> MonitorViewCodes{{
    {false, false, false},
    {true, true, true},
    {false, true, true},
    {true, false, true},
    {true, true, false},
    {false, false, true},
    {false, true, false},
    {true, false, false},
}};

constexpr std::size_t combinationIndex(MonitorView view)
{
    return (view.usedRam ? 4U : 0U) | (view.freeRam ? 2U : 0U) | (view.cpu ? 1U : 0U);
}

// The same table read the other way, so every combination has exactly one code.
constexpr std::array<qint32, 8> CodesByCombination = [] {
    std::array<qint32, 8> codes{};
    for (std::size_t code = 0; code < MonitorViewCodes.size(); ++code)
        codes[combinationIndex(MonitorViewCodes[code])] = static_cast<qint32>(code);
    return codes;
}();

} // namespace

std::optional<MonitorView> monitorViewForCode(qint32 code)
{
    if (code < 0 || code >= static_cast<qint32>(MonitorViewCodes.size()))
        return std::nullopt;
    return MonitorViewCodes[static_cast<std::size_t>(code)];
}

qint32 monitorViewCode(MonitorView view)
{
    return CodesByCombination[combinationIndex(view)];
}

} // namespace quellix
