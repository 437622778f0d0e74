#pragma once

#include <QIcon>
#include <QPixmap>

namespace quellix {

// The program's own pictures, drawn rather than shipped: the tray and window icon (a memory
// chip with a gauge) and the product picture of the About tab.
QIcon programIcon();
QPixmap productPicture();

} // namespace quellix
