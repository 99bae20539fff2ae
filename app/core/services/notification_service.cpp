/*
 * Shows desktop notifications through a replaceable client and holds the unread count that others
 * observe. The clients and the initialized flag live in one static state; clients are created on
 * first use, and showing a notification readies the client first when that has not happened yet.
 * Failures to ready or show are logged and go no further, so callers need no handler for them.
 * idForKey derives the numeric id by hashing, with no table of ids to keep.
 */
#include "core/services/notification_service.h"

#include "core/platform/local_notifications_client.h"
#include "core/platform/permissions_client.h"

#include <QCryptographicHash>
#include <QtDebug>

namespace kivora {

namespace {

struct State {
    std::shared_ptr<LocalNotificationsClient> notifications;
    std::shared_ptr<PermissionsClient> permissions;
    bool initialized = false;
};

State& state()
{
    static State s;
    return s;
}

std::shared_ptr<LocalNotificationsClient> notificationsClient()
{
    if (!state().notifications) {
        // The program's one client, never deleted.
        state().notifications = std::shared_ptr<LocalNotificationsClient>(
            &LocalNotificationsClient::instance(), [](LocalNotificationsClient*) {});
    }
    return state().notifications;
}

std::shared_ptr<PermissionsClient> permissionsClient()
{
    if (!state().permissions) {
        state().permissions = std::make_shared<PermissionsClient>();
    }
    return state().permissions;
}

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

ValueNotifier<int>& NotificationService::unreadCountNotifier()
{
    static ValueNotifier<int> notifier(0);
    return notifier;
}

const NotificationIdentity& NotificationService::identity()
{
    static const NotificationIdentity id { QStringLiteral("Kivora"),
        QStringLiteral("Orvanta.Kivora"), QStringLiteral("{5B0C7E2A-3D41-4F8B-9A6E-1C2D3E4F5A6B}"),
        QStringLiteral("kivora") };
    return id;
}

void NotificationService::setClients(std::shared_ptr<LocalNotificationsClient> notifications,
    std::shared_ptr<PermissionsClient> permissions)
{
    // A null pointer brings the program's own client back on next use. The flag is cleared because
    // a new client has not been readied.
    state().notifications = std::move(notifications);
    state().permissions = std::move(permissions);
    state().initialized = false;
}

void NotificationService::reset()
{
    state() = State {};
    unreadCountNotifier().setValue(0);
}

bool NotificationService::isInitialized()
{
    return state().initialized;
}

QCoro::Task<void> NotificationService::initialize()
{
    if (state().initialized) {
        co_return;
    }
    // This copy keeps the client alive during the wait and lets the check below notice that
    // setClients or reset swapped it meanwhile.
    const std::shared_ptr<LocalNotificationsClient> client = notificationsClient();
    try {
        co_await client->initialize(identity());
        // Only when the client in use is still the one readied.
        if (state().notifications == client) {
            state().initialized = true;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[NotificationService] initialize failed:" << describe(e);
    }
}

QCoro::Task<void> NotificationService::showLocalNotification(
    int id, QString title, QString body, QString payload)
{
    try {
        // initialize keeps its own failures to itself, so show is still tried after a failed
        // start, and an exception from it is logged below.
        if (!state().initialized) {
            co_await initialize();
        }
        // Fetched after the wait, so a client installed while initialize was running is the one
        // used.
        const std::shared_ptr<LocalNotificationsClient> client = notificationsClient();
        co_await client->show(id, title, body, payload);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[NotificationService] showLocalNotification failed:" << describe(e);
    }
}

int NotificationService::idForKey(
    const QString& businessId, const QString& type, const std::optional<QString>& entityId)
{
    // Each text with its length in front, so that ("a-b", "c") and ("a", "b-c") differ.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A notice without an entity hashes like one with an empty entity id, so both get the same id.
    for (const QString& part : { businessId, type, entityId.value_or(QString()) }) {
        const QByteArray bytes = part.toUtf8();
        const quint32 size = quint32(bytes.size());
        // Four bytes, highest first, whatever the byte order of the machine: "a-b" is hashed as 0,
        // 0, 0, 3 and then its three bytes.
        const char length[4] = { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
        hash.addData(QByteArrayView(length, 4));
        hash.addData(bytes);
    }
    const QByteArray digest = hash.result();
    // The first four digest bytes form the number, highest first. The cast to quint8 comes first
    // because char may be signed: a byte 0xF0 would otherwise widen to 0xFFFFFFF0 and overwrite
    // the higher bytes.
    const quint32 value = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16)
        | (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    // Clearing the top bit keeps the int from going negative: 0xFF000001 becomes 0x7F000001.
    return int(value & 0x7fffffffu);
}

QCoro::Task<bool> NotificationService::requestPermission()
{
    const std::shared_ptr<PermissionsClient> permissions = permissionsClient();
    try {
        const QStringList asked { QStringLiteral("notification") };
        const QMap<QString, QString> answers = co_await permissions->request(asked);
        // An answer that lacks the key reads as empty text and so counts as not granted, as does
        // an exception.
        co_return answers.value(QStringLiteral("notification")) == QLatin1String("granted");
    } catch (...) {
        co_return false;
    }
}

} // namespace kivora
