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

    bool runs() const { return percentage >= 1 && passes >= 1; }
    // An unattended run that never shows the window.
    bool runsSilently() const { return runs() && silent; }
};

// True when some parameter that begins with "/" equals "/" + word, ignoring case.
bool HasSwitch(const QStringList &parameters, const QString &word);
CommandLineRequest parseCommandLine(const QStringList &parameters);
QString commandLineHelpText();

} // namespace quellix
