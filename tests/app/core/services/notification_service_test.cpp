// Desktop notifications against a notification server on a private session bus (the
// notification_daemon template of python-dbusmock), calls read back from the mock.

#include "core/platform/local_notifications_client.h"
#include "core/platform/permissions_client.h"
#include "core/services/notification_service.h"
#include "fake_platform.h"
#include "wait_for_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

// One private bus for the whole test program, and a notification server on it while a test
// wants one.
class PrivateBus {
public:
    // The bus starts on first use and lives until the program ends, so the tests share one daemon
    // and one address.
    static PrivateBus& instance()
    {
        static PrivateBus bus;
        return bus;
    }
    // The mock server goes first, while its bus is still there. Waiting after kill lets the
    // process end before the QProcess objects are destroyed.
    ~PrivateBus()
    {
        stopServer();
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }

    const QString& address() const { return address_; }

    // Qt keeps connections by name and hands back the existing one when a name is used again.
    // "watcher" is reused on purpose, while each client under test gets a numbered name of its
    // own.
    QDBusConnection connection(const QString& name)
    {
        return QDBusConnection::connectToBus(address_, name);
    }

    // capabilities: space-separated; empty keeps the template's list (with "body-markup").
    void startServer(const QString& capabilities = QString())
    {
        // An older server would keep the bus name, its capabilities and its recorded calls, so it
        // is ended before a new one starts.
        stopServer();
        QStringList args { QStringLiteral("-m"), QStringLiteral("dbusmock"),
            QStringLiteral("--template"), QStringLiteral("notification_daemon") };
        if (!capabilities.isEmpty()) {
            // The template takes its parameters as JSON: "body actions" becomes {"capabilities":
            // "body actions"}.
            args << QStringLiteral("-p")
                 << QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The mock finds the session bus through this variable. Without it the mock would join the
        // session bus of the desktop running the tests, and the name would not appear on the
        // private one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("/usr/bin/python3"), args);
        ASSERT_TRUE(server_.waitForStarted()) << "python3 with python3-dbusmock is needed";
        QDBusConnection watcher = connection(QStringLiteral("watcher"));
        // A started process has not yet claimed its bus name, and a notification sent before that
        // would find no server. The wait therefore looks for the name on the bus.
        ASSERT_TRUE(test::spinUntil([&] {
            return watcher.interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications"));
        })) << "the notification mock did not appear on the bus";
    }

    void stopServer()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            // Waits up to five seconds for the exit, so that the bus name is free before another
            // server asks for it.
            server_.waitForFinished(5000);
        }
    }

    // One recorded call, with fields in the argument order of Notify. A replacesId of 0 asks for a
    // new notification, and a timeout of -1 leaves the display time to the server.
    struct NotifyCall {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // The Notify calls the server received, oldest first.
    QList<NotifyCall> notifyCalls()
    {
        QDBusMessage ask
            = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
        ask << QStringLiteral("Notify");
        // Asks the mock over its own control interface. The record lives in the server process, so
        // this must run before stopServer.
        const QDBusMessage reply = connection(QStringLiteral("watcher")).call(ask);
        QList<NotifyCall> calls;
        // The reply is an array of structures, each a timestamp and a list of arguments. It
        // arrives as a raw QDBusArgument and is unpacked by hand, with every begin matched by its
        // end.
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 time = 0;
            QVariantList args;
            list.beginStructure();
            // The time is not used, but it has to be read to reach the arguments behind it.
            list >> time >> args;
            list.endStructure();
            NotifyCall c;
            c.appName = args.value(0).toString();
            c.replacesId = args.value(1).toUInt();
            c.icon = args.value(2).toString();
            c.summary = args.value(3).toString();
            c.body = args.value(4).toString();
            // Arrays and maps nested in a variant may still be undecoded D-Bus arguments, which
            // qdbus_cast unpacks; a plain toStringList or toMap would give an empty result.
            c.actions = qdbus_cast<QStringList>(args.value(5));
            c.hints = qdbus_cast<QVariantMap>(args.value(6));
            c.timeout = args.value(7).toInt();
            calls.append(c);
        }
        list.endArray();
        return calls;
    }

private:
    PrivateBus()
    {
        // No service files: nothing on the machine is started for a missing name.
        config_.open();
        // The policy lets any client own any name and send to any destination, so the mock can
        // claim the notification name. The socket is created under /tmp with a name the daemon
        // picks, hence the address has to be read back.
        config_.write(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        // The daemon opens the file by name, so buffered text must be on disk before it starts.
        config_.flush();
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        // With --nofork the daemon stays the direct child, so the destructor can kill it. The
        // address goes to standard output, and separate channels keep error messages out of that
        // line.
        daemon_.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config_.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        // If the daemon does not start or prints nothing within ten seconds, address_ stays empty,
        // and SetUp reports that as a failure.
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }

    // Declared before daemon_, so it is destroyed after it; destroying it also deletes the file.
    QTemporaryFile config_;
    QProcess daemon_;
    QProcess server_;
    QString address_;
};

class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(PrivateBus::instance().address().isEmpty()) << "dbus-daemon did not start";
        // Static, so the count runs on across tests and each one gets a fresh connection name
        // instead of an earlier test's connection.
        static int n = 0;
        client = std::make_shared<LocalNotificationsClient>(
            PrivateBus::instance().connection(QStringLiteral("app-%1").arg(++n)));
        NotificationService::setClients(client, std::make_shared<PermissionsClient>(&messenger));
    }
    void TearDown() override
    {
        // Each test begins without a server. Those that need one start it themselves, and the
        // others rely on its absence.
        PrivateBus::instance().stopServer();
        NotificationService::reset();
    }
    void show(int id, const QString& title, const QString& body, const QString& payload)
    {
        waitForTask(NotificationService::showLocalNotification(id, title, body, payload));
    }

    // The permissions client is given this object's address, so the messenger has to stay alive
    // while that client is in use.
    engine::Messenger messenger;
    std::shared_ptr<LocalNotificationsClient> client;
};

TEST_F(NotificationServiceTest, ShowsUnderTheProgramsNameWithPayloadHint)
{
    PrivateBus::instance().startServer();
    // No initialize call comes first: showing a notification sets the service up by itself, as the
    // isInitialized check below confirms.
    show(7, QStringLiteral("Low stock"), QStringLiteral("Sugar 1kg: 2 left"),
        QStringLiteral("low_stock:item-1"));
    EXPECT_TRUE(NotificationService::isInitialized());
    const auto calls = PrivateBus::instance().notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    const auto& c = calls.first();
    EXPECT_EQ(c.appName, QStringLiteral("Kivora"));
    EXPECT_EQ(c.replacesId, 0u);
    EXPECT_EQ(c.icon, QString());
    EXPECT_EQ(c.summary, QStringLiteral("Low stock"));
    EXPECT_TRUE(c.actions.isEmpty());
    EXPECT_EQ(c.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kivora"));
    EXPECT_EQ(c.hints.value(QStringLiteral("x-kivora-payload")).toString(),
        QStringLiteral("low_stock:item-1"));
    EXPECT_EQ(c.timeout, -1);
}

TEST_F(NotificationServiceTest, BodyIsEscapedOnlyWhereTheServerReadsMarkup)
{
    struct Case {
        const char* capabilities;
        const char* expected;
    };
    // The empty string keeps the template's list, which has body-markup, so & and < must arrive
    // escaped. The second list lacks body-markup, and there the escapes would be shown to the user
    // as typed. The summary stays unescaped in both cases.
    const Case cases[] = {
        { "", "Mama &amp; Sons owe &lt;b&gt;50,000&lt;/b&gt;" },
        { "body actions", "Mama & Sons owe <b>50,000</b>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities);
        // Each pass needs a service that has not yet met a server, because the next server reports
        // other capabilities.
        NotificationService::reset();
        static int n = 0;
        client = std::make_shared<LocalNotificationsClient>(
            PrivateBus::instance().connection(QStringLiteral("markup-%1").arg(++n)));
        // Showing a notification here needs no permissions client, so none is given.
        NotificationService::setClients(client, nullptr);
        PrivateBus::instance().startServer(QString::fromLatin1(c.capabilities));
        show(1, QStringLiteral("Overdue <debt>"), QStringLiteral("Mama & Sons owe <b>50,000</b>"),
            QStringLiteral("overdue_debt:d-1"));
        const auto calls = PrivateBus::instance().notifyCalls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.first().body, QString::fromLatin1(c.expected));
        EXPECT_EQ(calls.first().summary, QStringLiteral("Overdue <debt>"));
    }
}

TEST_F(NotificationServiceTest, SameIdReplacesTheServersNotification)
{
    PrivateBus::instance().startServer();
    show(42, QStringLiteral("Sync problem"), QStringLiteral("1 change waiting"),
        QStringLiteral("sync_failure"));
    // An unrelated id in between shows that the replacement follows our id and not simply the
    // latest notification.
    show(43, QStringLiteral("Low stock"), QStringLiteral("Rice"), QStringLiteral("low_stock:r"));
    show(42, QStringLiteral("Sync problem"), QStringLiteral("2 changes waiting"),
        QStringLiteral("sync_failure"));
    const auto calls = PrivateBus::instance().notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    // The calls for 42 and 43 are new, so both carry 0. The mock numbers them 1 and 2, and the
    // second call for 42 must therefore name 1.
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].replacesId, 0u);
    // The mock numbers notifications from 1: the first one shown under our id 42.
    EXPECT_EQ(calls[2].replacesId, 1u);
}

TEST_F(NotificationServiceTest, NoServerIsLoggedSwallowedAndRetried)
{
    test::LogCapture log;
    // There is no server on the bus yet. The task still ends without an exception, and both the
    // failed setup and the failed show leave a line in the log.
    show(1, QStringLiteral("Low stock"), QStringLiteral("Rice"), QStringLiteral("low_stock:r"));
    EXPECT_FALSE(NotificationService::isInitialized());
    EXPECT_TRUE(log.contains(QStringLiteral("[NotificationService] initialize failed: ")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[NotificationService] showLocalNotification failed: ")));

    PrivateBus::instance().startServer();
    // The same client is used again, so this passes only if the earlier failure was not remembered
    // as final. The first notification is not sent later, which leaves one call on the server.
    show(1, QStringLiteral("Low stock"), QStringLiteral("Rice"), QStringLiteral("low_stock:r"));
    EXPECT_TRUE(NotificationService::isInitialized());
    EXPECT_EQ(PrivateBus::instance().notifyCalls().size(), 1);
}

TEST_F(NotificationServiceTest, NoBusIsUnsupported)
{
    // Nothing listens at this path, so the connection is never established. This differs from the
    // test above, where the bus works but has no notification server.
    auto offBus = std::make_shared<LocalNotificationsClient>(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/kivora-bus"), QStringLiteral("nowhere")));
    // EXPECT_THROW would check the type alone; the catch block is needed to look at the error
    // code.
    try {
        waitForTask(offBus->initialize(NotificationService::identity()));
        ADD_FAILURE() << "initialize succeeded without a bus";
    } catch (const LocalNotificationsException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unsupported"));
    }
    NotificationService::setClients(offBus, nullptr);
    test::LogCapture log;
    // The client throws on the same failure, while the service catches it, logs it and stays
    // uninitialized.
    waitForTask(NotificationService::initialize());
    EXPECT_FALSE(NotificationService::isInitialized());
    EXPECT_TRUE(log.contains(QStringLiteral("[NotificationService] initialize failed: ")));
}

TEST_F(NotificationServiceTest, PermissionIsGrantedOnlyByAGrantedAnswer)
{
    struct Case {
        const char* answer; // null: the plugin fails
        bool expected;
    };
    for (const Case c : { Case { "granted", true }, Case { "denied", false },
             Case { "restricted", false }, Case { nullptr, false } }) {
        // The handler exists for one pass of the loop and copies the case, so each request gets
        // its own answer. A null answer takes the error path, which must come out as false and not
        // as an exception.
        test::FakeChannel permissions(messenger, QStringLiteral("kivora/permissions"),
            [c](const MethodCall&, plugins::MethodResultPtr result) {
                if (!c.answer) {
                    result->error(QStringLiteral("failed"), QStringLiteral("no"));
                    return;
                }
                result->success(
                    QCborMap { { QStringLiteral("notification"), QString::fromLatin1(c.answer) } });
            });
        EXPECT_EQ(waitForTask(NotificationService::requestPermission()), c.expected)
            << (c.answer ? c.answer : "error");
    }
}

TEST(NotificationIdTest, KeysGiveStableNonNegativeIds)
{
    const int a = NotificationService::idForKey(
        QStringLiteral("b1"), QStringLiteral("low_stock"), QStringLiteral("item-1"));
    // The same three texts must give the same id, or a later notification could not replace the
    // earlier one.
    EXPECT_EQ(a,
        NotificationService::idForKey(
            QStringLiteral("b1"), QStringLiteral("low_stock"), QStringLiteral("item-1")));
    EXPECT_GE(a, 0);
    // Leaving out the last part and passing a null string are the same key.
    EXPECT_EQ(NotificationService::idForKey(QStringLiteral("b1"), QStringLiteral("sync_failure")),
        NotificationService::idForKey(
            QStringLiteral("b1"), QStringLiteral("sync_failure"), QString()));
    // Texts are kept apart: moving a character from one part to the next is another key.
    EXPECT_NE(NotificationService::idForKey(QStringLiteral("a-b"), QStringLiteral("c")),
        NotificationService::idForKey(QStringLiteral("a"), QStringLiteral("b-c")));
    // Joined without separators, both keys would read "abc"; in the pair above, joining with a
    // dash would give "a-b-c" twice.
    EXPECT_NE(NotificationService::idForKey(QStringLiteral("ab"), QString(), QStringLiteral("c")),
        NotificationService::idForKey(
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_NE(a,
        NotificationService::idForKey(
            QStringLiteral("b2"), QStringLiteral("low_stock"), QStringLiteral("item-1")));
}

} // namespace
} // namespace kivora
