// Loaded into the program by a desktop test (QT_QPA_GENERIC_PLUGINS=minimiserequest): when the
// file named by QUELLIX_MINIMISE_REQUEST appears, the shown windows ask to be minimised, as the
// minimise button of a window that draws its own title bar does. On Wayland nothing else can
// make a window ask.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {

class MinimiseRequest : public QObject {
public:
    explicit MinimiseRequest(const QString &request)
    {
        auto *look = new QTimer(this);
        connect(look, &QTimer::timeout, this, [request] {
            if (!QFile::remove(request))
                return;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && !qobject_cast<QMenu *>(widget))
                    widget->showMinimized();
        });
        look->start(100);
    }
};

} // namespace

class MinimiseRequestPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "minimise_request.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        return new MinimiseRequest(qEnvironmentVariable("QUELLIX_MINIMISE_REQUEST"));
    }
};

#include "minimise_request.moc"
