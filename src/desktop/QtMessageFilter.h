#pragma once

#include <QString>
#include <QtGlobal>

namespace quellix {

// Whether a message is one of Qt's own notices about its surroundings that tells the person
// running the program nothing they could act on: a session without a runtime folder (cron,
// su, SSH), a locale that is not UTF-8 (cron's "C"), what a platform without windows cannot
// do, a meter's change that a screen reader is on purpose not told. Errors and anything of the
// program's own never are.
bool isIdleQtNotice(QtMsgType type, const QString &text);

// Lets every message through to Qt's usual output except those notices, so that a run from
// cron or a timer prints nothing when nothing went wrong. Call before the application object
// is made; it speaks already while it is being made.
void installQtMessageFilter();

} // namespace quellix
