#pragma once

class QObject;
class QTimer;

namespace quellix {

// A timer of the window: GUI thread, precise, named for tests.
QTimer *windowTimer(QObject *owner, const char *name, int interval);
// A timer that reads the system's figures: it fires on whole seconds, so all such timers
// wake the program together (one wake-up a second while idle, not one per timer).
QTimer *samplingTimer(QObject *owner, const char *name, int interval);
// Only a change of the enabled state restarts the wait.
void setTimerEnabled(QTimer *timer, bool enabled);
// Only a change of the interval restarts the wait.
void setTimerInterval(QTimer *timer, int milliseconds);

} // namespace quellix
