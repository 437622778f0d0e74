#pragma once

#include "app/CommandLine.h"

#include <QStringList>

namespace quellix {

class Application;
class CpuLoad;
class FreeRun;
class MemoryFigures;
class Preferences;
class TrayShell;

// What the command line's run works with.
struct CommandLineParts {
    Preferences &preferences;
    MemoryFigures &memory;
    CpuLoad &cpu;
    FreeRun &freeRun;
    // Keeps the window a shown run shows.
    TrayShell &shell;
};

// The unattended start asked for on the command line: the help text, or a run that shows the
// window or not, with its figures for whoever watches at a terminal.
class CommandLineRun {
public:
    CommandLineRun(Application &app, const CommandLineParts &parts, CommandLineOutcome &outcome);

    // True when the help text was asked for. Any parameter at all ends the program afterwards.
    bool examine(const QStringList &parameters, bool displayReached);

private:
    Application &app;
    const CommandLineParts parts;
    CommandLineOutcome &outcome;
};

} // namespace quellix
