/*
 * Makes named timers that belong to the given owner and are not yet started, and switches or
 * retimes them without needlessly restarting a wait.
 */
#include "desktop/Timers.h"

#include <QTimer>

namespace quellix {

QTimer *windowTimer(QObject *owner, const char *name, int interval)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    return timer;
}

QTimer *samplingTimer(QObject *owner, const char *name, int interval)
{
    QTimer *timer = windowTimer(owner, name, interval);
    // Replaces the precise type windowTimer() has just set.
    timer->setTimerType(Qt::VeryCoarseTimer);
    return timer;
}

void setTimerEnabled(QTimer *timer, bool enabled)
{
    // Starting a running timer begins its wait again, so repeated enabling could keep it from
    // firing.
    if (enabled && !timer->isActive())
        timer->start();
    else if (!enabled)
        timer->stop();
}

void setTimerInterval(QTimer *timer, int milliseconds)
{
    // QTimer restarts a running timer on every setInterval, even to the same value.
    if (timer->interval() != milliseconds)
        timer->setInterval(milliseconds);
}

} // namespace quellix
