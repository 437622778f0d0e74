#pragma once

#include "monitor/UsageHistory.h"

#include <QObject>

namespace quellix {

// The usage graph's points: free and used memory from every memory sample, with the processor
// load last shown beside them.
class UsageGraph : public QObject {
    Q_OBJECT

public:
    const UsageHistory &history() const { return points; }

    // Slots for the figures' signals.
    void memorySampled(qint32 freePercent);
    void cpuLoadShown(int barValue);

signals:
    void pointsAdded();

private:
    UsageHistory points;
    // What the CPU bar last showed; the CPU trace moves with the memory samples.
    int cpuBarValue = 1;
};

} // namespace quellix
