#pragma once

namespace quellix {

// The program entry of Tolvane: application object, single-instance rule, main window, loop.
int runTolvane(int argc, char **argv);

} // namespace quellix
