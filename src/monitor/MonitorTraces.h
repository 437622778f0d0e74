#pragma once

#include "monitor/MonitorViewCode.h"

#include <QObject>

namespace quellix {

class Preferences;

// Which traces of the usage graph the user chose, stored as "Monitor View": the state the
// Monitor tab's three boxes show. It starts as designed (free memory and processor load) and
// takes every stored code that names a combination; one that names none leaves it as it is.
class MonitorTraces : public QObject {
    Q_OBJECT

public:
    enum class Trace { UsedRam, FreeRam, Cpu };

    explicit MonitorTraces(Preferences &settings);

    const MonitorView &view() const { return shown; }
    // The user switched one trace: the code of the new combination is stored, and the state
    // is what the stored code says.
    void setShown(Trace trace, bool on);

signals:
    void viewChanged();

private:
    void takeStoredCode();

    Preferences &preferences;
    MonitorView shown{false, true, true};
};

} // namespace quellix
