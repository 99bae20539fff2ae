/*
 * Shows desktop notifications by calling the freedesktop notification server over D-Bus.
 * initialize() must succeed first: it stores the identity and the server's capabilities, which
 * show() then uses to fill and escape its message. Both get the bus from connection() and turn
 * error replies into LocalNotificationsException through fromDBus(). The server's ids are
 * remembered so that a later show() can replace an earlier notification.
 */
#include "core/platform/local_notifications_client.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <QCoro/QCoroDBusPendingCall>

namespace kivora {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

LocalNotificationsException fromDBus(const QDBusError& error)
{
    const QDBusError::ErrorType type = error.type();
    // These errors mean that nobody answered, so a call that runs into callTimeoutMs is reported
    // as "unavailable"; an error the server itself returns, such as invalid arguments, is
    // "failed".
    const bool absent = type == QDBusError::ServiceUnknown || type == QDBusError::NoReply
        || type == QDBusError::Timeout || type == QDBusError::TimedOut
        || type == QDBusError::Disconnected || type == QDBusError::NoServer;
    return LocalNotificationsException(
        absent ? QStringLiteral("unavailable") : QStringLiteral("failed"),
        error.name() + QStringLiteral(": ") + error.message());
}

} // namespace

LocalNotificationsException::LocalNotificationsException(QString code, const QString& message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , code_(std::move(code))
{
}

LocalNotificationsClient::LocalNotificationsClient(std::optional<QDBusConnection> connection)
    : connection_(std::move(connection))
{
}

LocalNotificationsClient& LocalNotificationsClient::instance()
{
    // Never destroyed: its bus connection must not outlive Qt's D-Bus machinery at exit.
    static auto* client = new LocalNotificationsClient;
    return *client;
}

QDBusConnection LocalNotificationsClient::connection()
{
    if (!connection_) {
        // Looked up when first needed: a bus that appears later is found by the next try.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // A bus without a connection is returned but not kept, so callers must check isConnected()
        // themselves.
        if (!bus.isConnected()) {
            return bus;
        }
        connection_ = bus;
    }
    return *connection_;
}

QCoro::Task<void> LocalNotificationsClient::initialize(NotificationIdentity identity)
{
#ifdef Q_OS_WIN
    throw LocalNotificationsException(
        QStringLiteral("unsupported"), QStringLiteral("No desktop notification service."));
#endif
    QDBusConnection bus = connection();
    if (!bus.isConnected()) {
        throw LocalNotificationsException(
            QStringLiteral("unsupported"), QStringLiteral("No session bus."));
    }
    const QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, interface, QStringLiteral("GetCapabilities"));
    QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw fromDBus(QDBusError(reply));
    }
    // Stored only after a good reply: a failed attempt leaves the earlier identity, capabilities
    // and initialized flag as they were.
    identity_ = std::move(identity);
    capabilities_ = reply.arguments().value(0).toStringList();
    initialized_ = true;
}

// Works in one pass over the original characters, so the "&" of an inserted entity is not escaped
// again: "A<B & C" becomes "A&lt;B &amp; C".
QString LocalNotificationsClient::escapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

QCoro::Task<void> LocalNotificationsClient::show(
    int id, QString title, QString body, QString payload)
{
    if (!initialized_) {
        throw LocalNotificationsException(QStringLiteral("failed"),
            QStringLiteral("The notification service is not initialized."));
    }
    QDBusConnection bus = connection();
    // Servers that read markup would take a "<" of a customer's name as a tag.
    const QString shownBody
        = capabilities_.contains(QLatin1String("body-markup")) ? escapeMarkup(body) : body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), identity_.desktopEntry);
    hints.insert(QStringLiteral("x-kivora-payload"), payload);
    QDBusMessage message
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The order and the D-Bus types are fixed by Notify: application name, id to replace, icon,
    // summary, body, actions, hints, expiry. An id of 0 asks for a new notification, and -1 leaves
    // the expiry to the server.
    message << identity_.appName << serverIds_.value(id, 0u) << QString() << title << shownBody
            << QStringList() << hints << qint32(-1);
    QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw fromDBus(QDBusError(reply));
    }
    // If show(7) was answered with 42, the next show(7) sends 42 and replaces that notification.
    // After an error the earlier entry stays.
    serverIds_.insert(id, reply.arguments().value(0).toUInt());
}

} // namespace kivora
