#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace kivora {

// A failure of the desktop's notification service: "unsupported" where there is no session bus
// (or no such service on the platform), "unavailable" when the service did not answer, "failed"
// for any other error of the service.
class LocalNotificationsException : public std::runtime_error {
public:
    LocalNotificationsException(QString code, const QString& message);
    const QString& code() const { return code_; }

private:
    QString code_;
};

// Under which name and entry notifications appear.
struct NotificationIdentity {
    QString appName;
    QString appUserModelId;
    QString toastActivatorGuid;
    QString desktopEntry;
};

// The desktop's notification service: on Linux the freedesktop notification server on the
// session bus. Every call is asynchronous and limited in time.
class LocalNotificationsClient {
public:
    static constexpr int callTimeoutMs = 5000;

    // The session bus unless a connection is given (a private bus in tests).
    explicit LocalNotificationsClient(std::optional<QDBusConnection> connection = std::nullopt);

    static LocalNotificationsClient& instance();

    // Asks the server for its capabilities; throws LocalNotificationsException.
    QCoro::Task<void> initialize(NotificationIdentity identity);
    bool isInitialized() const { return initialized_; }
    const QStringList& capabilities() const { return capabilities_; }

    // Shows a notification; one shown earlier with the same id is replaced. Throws
    // LocalNotificationsException (also before initialize).
    QCoro::Task<void> show(int id, QString title, QString body, QString payload);

    // Body text with the characters of the server's markup escaped.
    static QString escapeMarkup(const QString& text);

private:
    QDBusConnection connection();

    std::optional<QDBusConnection> connection_;
    NotificationIdentity identity_;
    QStringList capabilities_;
    bool initialized_ = false;
    // Our id -> the id the server gave the last notification shown under it.
    QHash<int, uint> serverIds_;
};

} // namespace kivora
