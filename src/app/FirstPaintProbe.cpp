#include "app/FirstPaintProbe.h"

#include "desktop/SingleInstance.h"
#include "storage/OwnFile.h"
#include "system/Console.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quellix {
namespace {

bool isMainWindow(QObject *object)
{
    const auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->isWindow() && widget->objectName() == QLatin1String("frmQLmain");
}

} // namespace

void FirstPaintProbe::installFromEnvironment(SingleInstance &instance)
{
    const QString logPath = qEnvironmentVariable("QUELLIX_BENCH_PAINT_LOG");
    if (logPath.isEmpty())
        return;
    auto *probe = new FirstPaintProbe(logPath, &instance);
    // Connected before the window's own handler, so the clock starts before any of its work.
    connect(&instance, &SingleInstance::comeForwardRequested, probe, &FirstPaintProbe::requestReceived);
}

FirstPaintProbe::FirstPaintProbe(const QString &logPath, QObject *parent)
    : QObject(parent)
    , logFilePath(logPath)
{
}

FirstPaintProbe::~FirstPaintProbe()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void FirstPaintProbe::requestReceived()
{
    if (sinceRequest.isValid())
        return;
    sinceRequest.start();
    qApp->installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && shownNs < 0 && isMainWindow(watched)) {
        shownNs = sinceRequest.nsecsElapsed();
    } else if (event->type() == QEvent::Paint && shownNs >= 0 && !paintSeen && isMainWindow(watched)) {
        // The filter sees the paint before it is done; a zero timer fires once this paint, its
        // children's and the flush to the screen are over.
        paintSeen = true;
        QTimer::singleShot(0, this, &FirstPaintProbe::paintDone);
    }
    return false;
}

void FirstPaintProbe::paintDone()
{
    const qint64 paintedNs = sinceRequest.nsecsElapsed();
    qApp->removeEventFilter(this);
    const QByteArray line = QStringLiteral("shown %1 painted %2\n")
                                .arg(double(shownNs) / 1e6, 0, 'f', 2)
                                .arg(double(paintedNs) / 1e6, 0, 'f', 2)
                                .toLatin1();
    QString error;
    if (!replaceFile(logFilePath, line, error))
        sayOnStandardError(QStringLiteral("cannot write the paint time to %1: %2").arg(logFilePath, error));
}

} // namespace quellix
