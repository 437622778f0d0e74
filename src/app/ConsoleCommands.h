#pragma once

#include <QStringList>

#include <optional>

namespace quellix {

// The options of scripts, in the GNU manner: "--help" or "-h" writes the usage text to
// standard output, "--log" the cleaning log as CSV. Each is one only as the one parameter;
// among others it is a parameter like any other. Nothing when the parameters are none of
// them; otherwise the exit status, the work done without a display or a window.
std::optional<int> runConsoleCommand(const QStringList &parameters, char *programName);
// "--show" as the one parameter: a plain start that shows the window at once (the application
// menu's entry), or brings a running copy's forward. Among others it is a parameter like any other.
bool isShowOption(const QStringList &parameters);

} // namespace quellix
