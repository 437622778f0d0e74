#pragma once

#include <QByteArray>

namespace quellix {

// Wayland lets a window take the focus only with a token from the compositor (xdg-activation).
// A second start asks for one on its own connection and hands it to the running copy, which
// spends it when it brings its window forward. A token the second start was itself launched
// with (XDG_ACTIVATION_TOKEN, set by a launcher) is passed on instead. Empty where there is no
// Wayland display or the compositor does not offer the protocol.
QByteArray activationTokenForRunningCopy();

// Whether a token received from another copy is one to pass to the compositor: printable
// ASCII without spaces, of a sane length.
bool isPlausibleActivationToken(const QByteArray &token);

// Makes the window's next activation use the token.
void useActivationToken(const QByteArray &token);

} // namespace quellix
