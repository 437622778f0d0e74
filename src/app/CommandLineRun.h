#pragma once

#include "app/CommandLine.h"

#include <QStringList>

namespace quellix {

class Application;
class Program;

// The unattended start asked for on the command line: the help text, or a run that shows the
// window or not, with its figures for whoever watches at a terminal.
class CommandLineRun {
public:
    CommandLineRun(Application &app, Program &program, CommandLineOutcome &outcome);

    // True when the help text was asked for. Any parameter at all ends the program afterwards.
    bool examine(const QStringList &parameters, bool displayReached);

private:
    Application &app;
    Program &program;
    CommandLineOutcome &outcome;
};

} // namespace quellix
