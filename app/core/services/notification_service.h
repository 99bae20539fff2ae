#pragma once

#include "core/utils/value_notifier.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivora {

class LocalNotificationsClient;
class PermissionsClient;
struct NotificationIdentity;

// Desktop notifications of the notices, and the unread count behind the shell's badges.
class NotificationService {
public:
    NotificationService() = delete;

    // Set by the notice aggregator; read by the shell's badges.
    static ValueNotifier<int>& unreadCountNotifier();

    // Readies the desktop's notification service once; a failure is logged and a later call
    // tries again.
    static QCoro::Task<void> initialize();
    static bool isInitialized();
    // Shows one notification (the same id replaces the earlier one). Never raises.
    static QCoro::Task<void> showLocalNotification(
        int id, QString title, QString body, QString payload);
    // The notification id of a notice: the same key gives the same non-negative 31-bit id.
    static int idForKey(const QString& businessId, const QString& type,
        const std::optional<QString>& entityId = std::nullopt);
    // True only when the operating system answered "granted".
    static QCoro::Task<bool> requestPermission();

    static const NotificationIdentity& identity();

    // The clients used; the program's own unless replaced (tests).
    static void setClients(std::shared_ptr<LocalNotificationsClient> notifications,
        std::shared_ptr<PermissionsClient> permissions);
    // The program's clients again, not initialized, unread count 0.
    static void reset();
};

} // namespace kivora
