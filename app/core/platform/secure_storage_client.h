#pragma once

#include "core/platform/method_channel_client.h"

#include <optional>

namespace kivora {

// The operating system's credential store. Failures throw PlatformException with the store's
// code ("unavailable" where no secret service runs, "access-denied", "failed").
class SecureStorageClient {
public:
    explicit SecureStorageClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<void> remove(QString key) const;
    QCoro::Task<bool> containsKey(QString key) const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
