#pragma once

#include <QString>

namespace quellix {

// The skin's style sheets, kept together so that its colours and faces are set in one place.

// The main window and everything in it: the panel colour, Tahoma 8 pt, the frames, bars,
// tables and hints.
QString windowLook();
// The tray menu in the given face: grey with a darker bar down the left edge.
QString menuLook(const char *face);
// The About tab's frame with curved corners around the product picture.
QString productFrameLook();
// The About tab's links: Times New Roman, underlined, lighter under the pointer.
QString linkLook();

} // namespace quellix
