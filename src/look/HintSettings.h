#pragma once

class QApplication;

namespace quellix {

// The application's hints: shown 500 ms after the pointer rests on a control, at once when it
// moves on to the next hinted control, and for 3500 ms.
void applyHintSettings(QApplication &application);

} // namespace quellix
