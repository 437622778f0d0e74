/*
 * Starts xdg-open as a child process and shows a message box naming the target when it cannot
 * start or ends with a failure. Nothing waits for the outcome: the process's own signals report
 * it. The processes belong to one owner object under the application object, so the application
 * must exist before the first call.
 */
#include "desktop/DesktopOpen.h"

#include "desktop/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace quellix {
namespace {

// Owns the openers still running. xdg-open may wait for the browser it started; when the
// program ends first, the opener alone is ended (the browser stays) without Qt's complaint
// about a process destroyed while running.
class Openers : public QObject {
public:
    using QObject::QObject;
    ~Openers() override
    {
        // Disconnecting comes first: the kill would otherwise count as a failed end and open a
        // message box while the program is closing.
        for (QProcess *opener : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
            opener->disconnect(this);
            opener->kill();
            opener->waitForFinished(1000);
        }
    }
};

Openers &openers()
{
    // The pointer clears itself when the application object deletes the owner, so a later
    // application gets a new one.
    static QPointer<Openers> owner;
    if (!owner)
        owner = new Openers(QCoreApplication::instance());
    return *owner;
}

} // namespace

QString cannotOpenText(const QString &target)
{
    return QStringLiteral("Quellix Pro could not open\r\n\r\n%1\r\n\r\nNo program on this desktop opens it "
                          "(xdg-open found none or failed). Open it with a program of your choice.")
        .arg(target);
}

void openOnDesktop(const QString &target, QWidget *parent)
{
    Openers &owner = openers();
    auto *opener = new QProcess(&owner);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // The window may close before the opener ends; the box then appears without a parent.
    const QPointer<QWidget> over(parent);
    const auto failed = [over, target] { dialogs().message(over.data(), cannotOpenText(target)); };
    QObject::connect(opener, &QProcess::finished, &owner, [opener, failed](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            failed();
    });
    QObject::connect(opener, &QProcess::errorOccurred, &owner, [opener, failed](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so it is cleaned up and reported
        // here. A crash does emit finished and is left to the handler above, so that one failure
        // gives one message.
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        failed();
    });
    opener->start(QStringLiteral("xdg-open"), {target});
}

} // namespace quellix
