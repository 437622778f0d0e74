#pragma once

#include <QCoreApplication>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace quellix {

// The application: makes Qt's application object, catches what a handler throws, turns
// SIGTERM, SIGINT and SIGHUP into an ordinary end request (a second one ends the program at
// once), and remembers an end request made before the message loop runs.
class Application : public QObject {
    Q_OBJECT

public:
    // A desktop application may show windows (on a platform without any, too); a console one
    // is Qt Core alone, for a run that shows nothing: no platform plugin, style or font.
    enum class Kind { Desktop, Console };

    Application(int &argc, char **argv, Kind kind = Kind::Desktop);
    ~Application() override;

    // The one application of the program, or none before it is made and after it ends.
    static Application *instance();
    bool isDesktop() const { return desktop; }

    // Marks the application for ending; the loop stops when it next runs, and a request made
    // while no loop runs (a command-line run during start-up) is not lost.
    void requestTerminate();
    bool terminateRequested() const { return terminateAsked; }
    // Runs the message loop unless the end was already requested.
    int run();

    // Shows an error no handler caught; set by the program.
    std::function<void(const std::exception &)> onException;

signals:
    // SIGTERM, SIGINT or SIGHUP arrived; the end request follows at once.
    void endSignalled();

private:
    void installSignalHandlers();
    bool exceptionCaught(const std::exception &error);

    const bool desktop;
    std::unique_ptr<QCoreApplication> qtApplication;
    bool terminateAsked = false;
};

// Whether there is a desktop to show windows on; without one (a console application, or a
// platform without windows), messages go to standard error.
bool hasDisplay();
// A TMPDIR that names no folder leaves Qt without a temporary folder, and the paths it builds
// from it (its runtime folder without XDG_RUNTIME_DIR) at the root of the file system: such a
// TMPDIR is dropped, so that /tmp serves as for a program started without one. Call before
// constructing the application.
void dropMissingTemporaryFolder();

} // namespace quellix
