#include "desktop/QtMessageFilter.h"

namespace quellix {
namespace {

QtMessageHandler qtOutput = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!isIdleQtNotice(type, text) && qtOutput)
        qtOutput(type, context, text);
}

} // namespace

bool isIdleQtNotice(QtMsgType type, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return false;
    // Qt's runtime folder holds nothing of this program's: its single-instance files choose
    // their own private folder.
    if (text.startsWith(QLatin1String("QStandardPaths: "))
        && (text.contains(QLatin1String("XDG_RUNTIME_DIR")) || text.contains(QLatin1String("runtime directory"))))
        return true;
    // Qt switches to C.UTF-8 by itself, and file names and texts are read as UTF-8 anyway.
    if (text.startsWith(QLatin1String("Detected locale \"")) && text.contains(QLatin1String("UTF-8")))
        return true;
    // A meter tells a screen reader no value, so that its changes are not read out.
    if (text.startsWith(QLatin1String("ValueChanged event and no ValueInterface or ComboBox")))
        return true;
    // The offscreen and minimal platforms of a run without a display.
    return text.startsWith(QLatin1String("This plugin does not support "));
}

void installQtMessageFilter()
{
    QtMessageHandler previous = qInstallMessageHandler(filterMessage);
    if (previous != filterMessage)
        qtOutput = previous;
}

} // namespace quellix
