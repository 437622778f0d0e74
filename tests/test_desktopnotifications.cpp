// The desktop's notification service on a session bus of the test's own: a result is shown by
// one of the two ways only, whether the service answers at once, late, with a refusal, or is
// not there at all.
#include "desktop/DesktopNotifications.h"
#include "support/RecordedNotifications.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

using namespace quellix;

namespace {

// A notification service that answers when told, with an id or a refusal.
class TestNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit TestNotificationService(const QDBusConnection &bus)
        : connection(bus)
    {
    }

    int answerMilliseconds = 0;
    bool refuses = false;
    int received = 0, answered = 0;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
        const QVariantMap &, int, const QDBusMessage &call)
    {
        ++received;
        call.setDelayedReply(true);
        QTimer::singleShot(answerMilliseconds, this, [this, call] {
            connection.send(refuses ? call.createErrorReply(QDBusError::NotSupported, QStringLiteral("not now"))
                                    : call.createReply(uint(received)));
            ++answered;
        });
        return 0;
    }

private:
    QDBusConnection connection;
};

class DesktopNotificationService : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        const QString config = TestEnvironment::instance().root() + "/bus.conf";
        TestEnvironment::writeFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path="
                + (TestEnvironment::instance().root() + "/bus").toUtf8()
                + "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                  "</policy></busconfig>\n");
        daemon.start("dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config});
        ASSERT_TRUE(daemon.waitForReadyRead(30000)) << "dbus-daemon did not start";
        address = QString::fromUtf8(daemon.readLine().trimmed());
        // The program's own connection, made on first use, goes to this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        setDesktopNotifications(nullptr);
    }
    void TearDown() override
    {
        setDesktopNotifications(&RecordedNotifications::instance());
        daemon.kill();
        daemon.waitForFinished();
    }

    QProcess daemon;
    QString address;
};

} // namespace

TEST_F(DesktopNotificationService, OneResultOneMessage)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("service")); });
    ASSERT_TRUE(serviceBus.isConnected());
    TestNotificationService service(serviceBus);
    ASSERT_TRUE(serviceBus.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &service, QDBusConnection::ExportAllSlots));

    const struct {
        const char *what;
        bool runs;
        int answerMilliseconds;
        bool refuses;
        bool otherWay; // the caller's own way is to tell the result
    } cases[] = {
        {"a service that answers at once", true, 0, false, false},
        // Past the time the program once waited: the service shows it all the same.
        {"a service that answers after 2.5 s", true, 2500, false, false},
        {"a service that refuses", true, 0, true, true},
        {"no service", false, 0, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("org.freedesktop.Notifications");
        if (c.runs)
            ASSERT_TRUE(serviceBus.registerService(name));
        else
            serviceBus.unregisterService(name);
        service.received = service.answered = 0;
        service.answerMilliseconds = c.answerMilliseconds;
        service.refuses = c.refuses;
        int toldOtherwise = 0;
        desktopNotifications().notify(
            QStringLiteral("Quellix Pro"), QStringLiteral("a run's line"), [&] { ++toldOtherwise; });
        if (c.otherWay) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return toldOtherwise > 0; }, 30000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.answered == 1; }, 30000));
            // The answer reaches the program, which then has nothing more to do.
            EXPECT_FALSE(QTest::qWaitFor([&] { return toldOtherwise > 0; }, 1000));
        }
        EXPECT_EQ(toldOtherwise, c.otherWay ? 1 : 0);
        EXPECT_EQ(service.received, c.runs ? 1 : 0);
    }
}

#include "test_desktopnotifications.moc"
