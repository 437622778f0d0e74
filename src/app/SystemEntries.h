#pragma once

#include <QObject>
#include <QString>

namespace quellix {

class Preferences;

// The entries outside the user's settings that follow the login-start and DLL-unloading
// switches: set at every start, and again whenever a switch changes.
class SystemEntries : public QObject {
    Q_OBJECT

public:
    SystemEntries(Preferences &settings, const QString &program);

    // At every start the entries follow the switches; the login entry names the launcher.
    void bringEntriesInLine(const QString &programFolder);

private:
    Preferences &preferences;
    const QString programPath;
};

} // namespace quellix
