#pragma once

#include "core/platform/method_channel_client.h"

#include <QCoro/QCoroTask>

namespace kivora {

// The app check client: a token that vouches for this application to the cloud services.
class CloudAppCheck {
public:
    explicit CloudAppCheck(engine::AppMessenger* messenger = nullptr);

    static CloudAppCheck& instance();

    // Throws CloudException when no token can be had.
    QCoro::Task<QString> token(bool forceRefresh = false) const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
