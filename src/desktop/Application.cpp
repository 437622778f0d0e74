#include "desktop/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quellix {
namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t endSignalled = 0;

void onSignal(int sig)
{
    // The first signal asks for the orderly end; a second one ends the program at once, what
    // ever it waits for (a lock, a file that never answers): the way out someone pressing
    // Ctrl+C again expects.
    if (endSignalled) {
        std::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    endSignalled = 1;
    const char byte = 1;
    // Only async-signal-safe work here; the notifier below does the rest on the GUI thread.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

Application *current = nullptr;

// Qt's application object, of either kind, handing what a handler throws to the program.
template<typename QtApplication>
class Catching final : public QtApplication {
public:
    Catching(int &argc, char **argv, const std::function<bool(const std::exception &)> &handler)
        : QtApplication(argc, argv)
        , caught(handler)
    {
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QtApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            return caught(error);
        } catch (...) {
            return caught(std::runtime_error("Unknown error"));
        }
    }

private:
    std::function<bool(const std::exception &)> caught;
};

} // namespace

Application::Application(int &argc, char **argv, Kind kind)
    : desktop(kind == Kind::Desktop)
{
    const auto caught = [this](const std::exception &error) { return exceptionCaught(error); };
    if (desktop)
        qtApplication = std::make_unique<Catching<QApplication>>(argc, argv, caught);
    else
        qtApplication = std::make_unique<Catching<QCoreApplication>>(argc, argv, caught);
    current = this;
    installSignalHandlers();
}

Application::~Application()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
    current = nullptr;
}

Application *Application::instance()
{
    return current;
}

void Application::installSignalHandlers()
{
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    // Owned by Qt's application object, so that it goes before the event dispatcher does.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qtApplication.get());
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        [[maybe_unused]] const auto drained = ::read(signalPipe[1], buffer, sizeof buffer);
        emit endSignalled();
        requestTerminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool Application::exceptionCaught(const std::exception &error)
{
    if (onException)
        onException(error);
    return false;
}

void Application::requestTerminate()
{
    terminateAsked = true;
    // exit, not quit: quit first asks every window to close, and the main window refuses.
    // Only a running loop is told: with none running, exit would make every later loop
    // return at once, so a second copy's help box would vanish unread. run() sees the flag.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

int Application::run()
{
    if (terminateAsked)
        return 0;
    // For start-up measurements: end as soon as the event loop first has nothing to do.
    if (qEnvironmentVariableIsSet("QUELLIX_QUIT_WHEN_IDLE"))
        connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [] { QCoreApplication::exit(0); }, Qt::SingleShotConnection);
    return QCoreApplication::exec();
}

void dropMissingTemporaryFolder()
{
    const QString temporary = qEnvironmentVariable("TMPDIR");
    if (!temporary.isEmpty() && !QFileInfo(temporary).isDir())
        qunsetenv("TMPDIR");
}

bool hasDisplay()
{
    // Empty in a console application, which has no platform.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace quellix
