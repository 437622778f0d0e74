#pragma once

#include <QString>
#include <QStringList>

namespace quellix {

// What the parameters of an unattended start ask for.
struct CommandLineRequest {
    qint32 percentage = -1; // -1: none given or invalid
    quint8 passes = 0;      // 0: none given or invalid
    bool silent = false;
    bool help = false;
    // Why the reading of the parameters stopped early, and at which one (as typed).
    enum class Stop { None, Form, Percentage, Passes };
    Stop stop = Stop::None;
    QString stoppedAt;

    bool runs() const { return percentage >= 1 && passes >= 1; }
    // An unattended run that never shows the window.
    bool runsSilently() const { return runs() && silent; }
};

// True when some parameter that begins with "/" equals "/" + word, ignoring case.
bool hasSwitch(const QStringList &parameters, const QString &word);
CommandLineRequest parseCommandLine(const QStringList &parameters);
QString commandLineHelpText();
// The rule the parameters break, in the words of the README, when they ask for neither a run
// nor the help text; empty otherwise.
QString unusableParameters(const QStringList &parameters, const CommandLineRequest &request);

// How a start with parameters went, and the exit status that tells it.
struct CommandLineOutcome {
    bool helpShown = false;
    bool unusable = false;     // neither a run nor the help text
    bool failed = false;       // the start or the run failed
    bool entryUnsaved = false; // a run whose entry no save has written

    // 1 when something failed, else 2 when nothing could be done, else 0.
    int exitStatus() const;
};

} // namespace quellix
