#pragma once

#include <QString>

class QWidget;

namespace quellix {

// Opens a file or web address the way the desktop does: `xdg-open` started directly (never
// through a shell) with the target as its one argument, not waited for. When it cannot be
// opened (no xdg-open, or no program on the desktop for it: xdg-open ends with a failure),
// a message box over `parent` says so with the address, so that the user can open it by hand.
void openOnDesktop(const QString &target, QWidget *parent = nullptr);

// The text of that message box.
QString cannotOpenText(const QString &target);

} // namespace quellix
