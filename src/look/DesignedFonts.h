#pragma once

namespace quellix {

// The window is designed for Tahoma and "MS Sans Serif", with links in Times New Roman. Wine's
// metric-compatible free fonts (package fonts-wine) stand in for the first two; fontconfig does
// not list their folder, so they are loaded here. Times New Roman is Liberation Serif (package
// fonts-liberation). Missing fonts leave the nearest installed ones in their place.
void loadDesignedFonts();

// Loading the faces costs memory and start-up time a program hidden in the tray would spend for
// nothing: a start that may show text asks for them here, and they are loaded the first time
// text of ours is about to be laid out (the window made, the tray menu opened).
void loadDesignedFontsWhenNeeded();
void needDesignedFonts();

} // namespace quellix
