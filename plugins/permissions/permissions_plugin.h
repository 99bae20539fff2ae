#pragma once

#include "method_channel.h"

#include <QObject>

#include <functional>

namespace kivora::plugins {

// "kivora/permissions": checkStatus {permission} → "granted", "denied" or "restricted";
// request {permissions: [...]} → {permission: status}; openAppSettings → false.
// A desktop grants applications what they ask for, except the camera and the microphone,
// which are "restricted" when the machine has no such device.
class PermissionsPlugin final : public QObject {
    Q_OBJECT

public:
    struct Devices {
        std::function<bool()> hasCamera;
        std::function<bool()> hasMicrophone;
    };
    static Devices systemDevices();

    PermissionsPlugin(KivoraMessenger* messenger, Devices devices, QObject* parent = nullptr);

    // The status, or none for an unknown permission.
    std::optional<QString> status(const QString& permission) const;

private:
    Devices devices_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
