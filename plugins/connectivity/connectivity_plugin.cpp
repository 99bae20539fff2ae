/*
 * Answers a check with the current kinds and streams them to a listener as they change. Both
 * channels share one monitor, which watches just while a subscription runs. A change signal leads
 * to sendKinds(), which reads the kinds anew and sends them when they differ from lastSent_.
 */
#include "connectivity_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>

namespace kivora::plugins {

namespace {

QCborValue toCbor(const QStringList& kinds)
{
    return QCborArray::fromStringList(kinds);
}

} // namespace

ConnectivityPlugin::ConnectivityPlugin(
    KivoraMessenger* messenger, MonitorFactory factory, QObject* parent)
    : QObject(parent)
    , factory_(std::move(factory))
    , methods_(messenger, QStringLiteral("kivora/connectivity"))
    , changes_(messenger, QStringLiteral("kivora/connectivity/changes"))
{
    methods_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("check")) {
            result->success(toCbor(monitor().currentKinds()));
        } else {
            result->notImplemented();
        }
    });
    changes_.setStreamHandler(
        [this](const QCborValue&, EventSinkPtr sink) -> std::optional<ChannelError> {
            ConnectivityMonitor& watched = monitor();
            // The monitor outlives a subscription and a cancel leaves this connection in place;
            // UniqueConnection keeps the next listen from doubling it.
            connect(&watched, &ConnectivityMonitor::kindsChanged, this,
                &ConnectivityPlugin::sendKinds, Qt::UniqueConnection);
            // Watching starts before the kinds are read, so that a change around the reading is
            // not missed.
            watched.setWatching(true);
            lastSent_ = watched.currentKinds();
            sink->success(toCbor(lastSent_));
            return std::nullopt;
        },
        [this] { monitor().setWatching(false); });
}

ConnectivityMonitor& ConnectivityPlugin::monitor()
{
    if (!monitor_) {
        // The factory must return a monitor, not null, since it is dereferenced below.
        monitor_ = factory_();
    }
    return *monitor_;
}

void ConnectivityPlugin::sendKinds()
{
    const EventSinkPtr& sink = changes_.sink();
    if (!sink) {
        return;
    }
    const QStringList kinds = monitor().currentKinds();
    // One switch of network can raise both of the backend's signals; when the second finds the
    // same kinds, nothing is sent.
    if (kinds == lastSent_) {
        return;
    }
    lastSent_ = kinds;
    sink->success(toCbor(kinds));
}

} // namespace kivora::plugins

void kivora_connectivity_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::ConnectivityPlugin(kivora_plugin_registrar_get_messenger(registrar),
        &kivora::plugins::makeConnectivityMonitor, kivora::plugins::pluginOwner(registrar));
}
