#pragma once

#include "core/platform/method_channel_client.h"

#include <QStringList>

namespace kivora {

// Local (biometric) authentication.
class DeviceAuthClient {
public:
    explicit DeviceAuthClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<bool> isDeviceSupported() const;
    QCoro::Task<bool> canCheckBiometrics() const;
    QCoro::Task<QStringList> availableBiometrics() const;
    // The prompt's result; throws PlatformException when no prompt can be shown.
    QCoro::Task<bool> authenticate(QString reason, bool biometricOnly, bool sticky) const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
