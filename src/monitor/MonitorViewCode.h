#pragma once

#include <QtGlobal>

#include <optional>

namespace quellix {

// Which traces of the usage graph the three check boxes show.
struct MonitorView {
    bool usedRam = false;
    bool freeRam = false;
    bool cpu = false;

    friend bool operator==(const MonitorView &, const MonitorView &) = default;
};

// The stored "Monitor View" number of a combination and back; codes outside 0..7 name none.
std::optional<MonitorView> monitorViewForCode(qint32 code);
qint32 monitorViewCode(MonitorView view);

} // namespace quellix
