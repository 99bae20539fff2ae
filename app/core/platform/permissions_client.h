#pragma once

#include "core/platform/method_channel_client.h"

#include <QMap>
#include <QStringList>

namespace kivora {

// Run-time permissions: "granted", "denied" or "restricted" per permission name ("camera",
// "notification", "storage", ...).
class PermissionsClient {
public:
    explicit PermissionsClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<QString> status(QString permission) const;
    QCoro::Task<QMap<QString, QString>> request(QStringList permissions) const;
    QCoro::Task<bool> openAppSettings() const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
