#pragma once

#include "method_channel.h"

#include <QObject>

namespace kivora::plugins {

// "kivora/device_auth": this desktop offers no biometric sensor. isDeviceSupported and
// canCheckBiometrics → false; getAvailableBiometrics → []; authenticate → error
// "NotAvailable"; stopAuthentication → false (nothing to stop).
class DeviceAuthPlugin final : public QObject {
    Q_OBJECT

public:
    explicit DeviceAuthPlugin(KivoraMessenger* messenger, QObject* parent = nullptr);

private:
    MethodChannel channel_;
};

} // namespace kivora::plugins
