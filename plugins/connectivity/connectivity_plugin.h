#pragma once

#include "connectivity_monitor.h"
#include "event_channel.h"
#include "method_channel.h"

#include <QObject>

#include <memory>

namespace kivora::plugins {

// "kivora/connectivity": check → the current connection kinds.
// "kivora/connectivity/changes": events with the kinds at listen and after each change.
class ConnectivityPlugin final : public QObject {
    Q_OBJECT

public:
    // The monitor is made on first use, so that a start never waits for the network backend.
    using MonitorFactory = std::function<std::unique_ptr<ConnectivityMonitor>()>;

    ConnectivityPlugin(
        KivoraMessenger* messenger, MonitorFactory factory, QObject* parent = nullptr);

private:
    ConnectivityMonitor& monitor();
    void sendKinds();

    MonitorFactory factory_;
    std::unique_ptr<ConnectivityMonitor> monitor_;
    MethodChannel methods_;
    EventChannel changes_;
    QStringList lastSent_;
};

} // namespace kivora::plugins
