/*
 * Finds out which kinds of connection the machine has, in one of two ways behind the same
 * interface. One asks Qt's network information backend and passes on its change signals; the other
 * scans the network interfaces on a timer and compares each result with the last. kindsChanged()
 * carries no kinds, so a receiver calls currentKinds() for them. That call works without watching
 * too, as setWatching() governs just the signals.
 */
#include "connectivity_monitor.h"

#include <QNetworkInformation>

namespace kivora::plugins {

std::unique_ptr<NetworkInformationMonitor> NetworkInformationMonitor::create()
{
    if (!QNetworkInformation::loadDefaultBackend() || QNetworkInformation::instance() == nullptr) {
        return nullptr;
    }
    const auto features = QNetworkInformation::instance()->supportedFeatures();
    // Without reachability, currentKinds() could not tell "none" from a connection, so such a
    // backend is refused and the interface scan takes over.
    if (!features.testFlag(QNetworkInformation::Feature::Reachability)) {
        return nullptr;
    }
    return std::unique_ptr<NetworkInformationMonitor>(new NetworkInformationMonitor);
}

QStringList NetworkInformationMonitor::currentKinds()
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Only Disconnected counts as no connection; an unknown or merely local reachability goes on
    // to the medium.
    if (info == nullptr
        || info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return { QStringLiteral("none") };
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return { QStringLiteral("ethernet") };
    case QNetworkInformation::TransportMedium::WiFi:
        return { QStringLiteral("wifi") };
    case QNetworkInformation::TransportMedium::Cellular:
        return { QStringLiteral("mobile") };
    case QNetworkInformation::TransportMedium::Bluetooth:
        return { QStringLiteral("bluetooth") };
    case QNetworkInformation::TransportMedium::Unknown:
        // The medium is unknown but the machine is not reported as disconnected, hence "other"
        // rather than "none".
        break;
    }
    return { QStringLiteral("other") };
}

void NetworkInformationMonitor::setWatching(bool watching)
{
    QNetworkInformation* info = QNetworkInformation::instance();
    // A second start would connect the signals twice and report each change twice.
    if (watching == watching_ || info == nullptr) {
        return;
    }
    watching_ = watching;
    if (watching) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
            &ConnectivityMonitor::kindsChanged);
        connect(info, &QNetworkInformation::transportMediumChanged, this,
            &ConnectivityMonitor::kindsChanged);
    } else {
        disconnect(info, nullptr, this, nullptr);
    }
}

// Gives each kind once, in the order first met: loopback, Ethernet and two Wi-Fi interfaces, all
// up, running and with addresses, give "ethernet", "wifi".
QStringList kindsFromInterfaces(const std::vector<InterfaceState>& interfaces)
{
    QStringList kinds;
    for (const InterfaceState& state : interfaces) {
        if (!state.up || !state.running || state.loopback || !state.hasAddress) {
            continue;
        }
        QString kind;
        switch (state.type) {
        case QNetworkInterface::Ethernet:
            kind = QStringLiteral("ethernet");
            break;
        case QNetworkInterface::Wifi:
            kind = QStringLiteral("wifi");
            break;
        case QNetworkInterface::Phonet:
            kind = QStringLiteral("mobile");
            break;
        default:
            kind = QStringLiteral("other");
            break;
        }
        if (!kinds.contains(kind)) {
            kinds << kind;
        }
    }
    if (kinds.isEmpty()) {
        kinds << QStringLiteral("none");
    }
    return kinds;
}

InterfaceScanMonitor::InterfaceScanMonitor(int rescanIntervalMs)
{
    timer_.setInterval(rescanIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &InterfaceScanMonitor::rescan);
}

QStringList InterfaceScanMonitor::currentKinds()
{
    std::vector<InterfaceState> states;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        states.push_back(InterfaceState { flags.testFlag(QNetworkInterface::IsUp),
            flags.testFlag(QNetworkInterface::IsRunning),
            flags.testFlag(QNetworkInterface::IsLoopBack), !interface.addressEntries().isEmpty(),
            interface.type() });
    }
    last_ = kindsFromInterfaces(states);
    return last_;
}

void InterfaceScanMonitor::setWatching(bool watching)
{
    if (watching) {
        // Takes the starting state, so that the first rescan does not report a change against an
        // empty or old list.
        currentKinds();
        timer_.start();
    } else {
        timer_.stop();
    }
}

void InterfaceScanMonitor::rescan()
{
    // Copied first because currentKinds() overwrites last_. The order of the kinds counts in the
    // comparison too.
    const QStringList before = last_;
    if (currentKinds() != before) {
        emit kindsChanged();
    }
}

std::unique_ptr<ConnectivityMonitor> makeConnectivityMonitor()
{
    // create() gives null when the backend is missing or lacks reachability.
    if (auto backend = NetworkInformationMonitor::create()) {
        return backend;
    }
    return std::make_unique<InterfaceScanMonitor>();
}

} // namespace kivora::plugins
