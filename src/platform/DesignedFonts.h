#pragma once

namespace quellix {

// The window is designed for Tahoma and "MS Sans Serif", with links in Times New Roman. Wine's
// metric-compatible free fonts (package fonts-wine) stand in for the first two; fontconfig does
// not list their folder, so they are loaded here. Times New Roman is Liberation Serif (package
// fonts-liberation). Missing fonts leave the nearest installed ones in their place.
void loadDesignedFonts();

} // namespace quellix
