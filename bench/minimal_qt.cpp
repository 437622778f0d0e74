// The least a Qt Widgets program does: what the program is measured against. Like the
// program, it goes offscreen where there is no display.
//   minimal_qt           starts, reads /proc/meminfo once and ends (the start-up reference);
//   minimal_qt --idle    reads meminfo once a second until it is ended (the idle reference),
//                        under QUELLIX_PROC_ROOT when that is set, as the program does;
//   minimal_qt --idle --window   the same, showing the available figure in a small window.
// With QUELLIX_QUIT_WHEN_IDLE set, --idle ends when its event loop first has nothing to do,
// as the program then does: the reference for a start into the tray.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <memory>

namespace {

QByteArray readMeminfo(const QString &path)
{
    QFile meminfo(path);
    return meminfo.open(QIODevice::ReadOnly) ? meminfo.readAll() : QByteArray();
}

QString availableLine(const QByteArray &meminfo)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return QString::fromLatin1(line.simplified());
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (!arguments.contains(QStringLiteral("--idle")))
        return readMeminfo(QStringLiteral("/proc/meminfo")).isEmpty() ? 1 : 0;

    const QString root = qEnvironmentVariable("QUELLIX_PROC_ROOT", QStringLiteral("/proc"));
    const QString path = root + QStringLiteral("/meminfo");
    std::unique_ptr<QLabel> label;
    if (arguments.contains(QStringLiteral("--window"))) {
        label = std::make_unique<QLabel>();
        label->resize(300, 60);
        label->show();
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QString text = availableLine(readMeminfo(path));
        if (label)
            label->setText(text);
    });
    timer.start(1000);
    if (qEnvironmentVariableIsSet("QUELLIX_QUIT_WHEN_IDLE"))
        QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
            [] { QCoreApplication::exit(0); }, Qt::SingleShotConnection);
    return QApplication::exec();
}
