// The least a Qt Widgets program does to start and end: what the program's own start-up is
// measured against. Like the program, it goes offscreen where there is no display.
#include <QApplication>
#include <QFile>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    const bool read = meminfo.open(QIODevice::ReadOnly) && !meminfo.readAll().isEmpty();
    return read ? 0 : 1;
}
