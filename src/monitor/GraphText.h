#pragma once

#include "monitor/MonitorViewCode.h"

#include <QString>

namespace quellix {

class UsageHistory;

// The usage graph in words, for a screen reader: the traces it shows with their colours and
// newest points, and the target's line.
QString graphText(const UsageHistory &points, MonitorView view, int targetPercent);

} // namespace quellix
