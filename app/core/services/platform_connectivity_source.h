#pragma once

#include "core/platform/connectivity_client.h"
#include "core/services/connectivity_source.h"

namespace kivora {

// The connectivity plugin as a ConnectivitySource. Change reports skip a list equal to the
// one reported before (the plugin's stream starts with the current list).
class PlatformConnectivitySource : public ConnectivitySource {
public:
    explicit PlatformConnectivitySource(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;
    std::unique_ptr<ConnectivitySubscription> subscribe(Listener listener) override;

private:
    ConnectivityClient client_;
};

} // namespace kivora
