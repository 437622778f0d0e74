/*
 * Describes the usage graph in words, one phrase for each shown trace with its newest point,
 * followed by the target.
 */
#include "monitor/GraphText.h"

#include "monitor/UsageHistory.h"

#include <QStringList>

namespace quellix {

QString graphText(const UsageHistory &points, MonitorView view, int targetPercent)
{
    struct Trace {
        bool shown;
        int channel;
        const char *what;
        const char *colour;
    };
    // The graph's channels: 0 free memory, 1 used memory, 2 processor load.
    const Trace traces[] = {
        {view.freeRam, 0, "Free RAM", "green"}, {view.usedRam, 1, "Used RAM", "red"}, {view.cpu, 2, "CPU", "yellow"}};
    QStringList told;
    for (const Trace &trace : traces) {
        if (!trace.shown)
            continue;
        // The count is checked first, so point 0, the newest, is read only when the channel has
        // one.
        const QString now = points.pointCount(trace.channel) > 0
            ? QStringLiteral("now %1 %").arg(points.point(trace.channel, 0))
            : QStringLiteral("no figure yet");
        told << QStringLiteral("%1 in %2, %3").arg(QLatin1String(trace.what), QLatin1String(trace.colour), now);
    }
    // With only the processor shown at 37 and a target of 50: "Percent over time, newest at the
    // right: CPU in yellow, now 37 %. The white line marks the target, 50 %."
    const QString shown = told.isEmpty()
        ? QStringLiteral("No trace shown")
        : QStringLiteral("Percent over time, newest at the right: ") + told.join(QStringLiteral("; "));
    return shown + QStringLiteral(". The white line marks the target, %1 %.").arg(targetPercent);
}

} // namespace quellix
