#pragma once

#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace kivora::plugins {

// Reports the current connection kinds: "wifi", "ethernet", "mobile", "bluetooth", "other", or
// just "none" without a connection.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QStringList currentKinds() = 0;
    // Changes are reported only while watching.
    virtual void setWatching(bool watching) = 0;

signals:
    void kindsChanged();
};

// Qt's network information backend (NetworkManager on Linux).
class NetworkInformationMonitor final : public ConnectivityMonitor {
    Q_OBJECT

public:
    // None when no backend can be loaded.
    static std::unique_ptr<NetworkInformationMonitor> create();

    QStringList currentKinds() override;
    void setWatching(bool watching) override;

private:
    NetworkInformationMonitor() = default;
    bool watching_ = false;
};

// One network interface, as far as the fallback cares.
struct InterfaceState {
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
};

// The kinds a set of interfaces gives: every usable interface counts.
QStringList kindsFromInterfaces(const std::vector<InterfaceState>& interfaces);

// Fallback without a backend: scans the network interfaces, and rescans while watching.
class InterfaceScanMonitor final : public ConnectivityMonitor {
    Q_OBJECT

public:
    explicit InterfaceScanMonitor(int rescanIntervalMs = 5000);

    QStringList currentKinds() override;
    void setWatching(bool watching) override;

private:
    void rescan();

    QTimer timer_;
    QStringList last_;
};

// The backend when one loads, else the interface scan.
std::unique_ptr<ConnectivityMonitor> makeConnectivityMonitor();

} // namespace kivora::plugins
