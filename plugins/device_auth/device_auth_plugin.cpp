/*
 * Answers device authentication calls with fixed replies, on the spot and without asking any
 * hardware. The handler captures nothing and keeps no state between calls.
 */
#include "device_auth_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>

namespace kivora::plugins {

DeviceAuthPlugin::DeviceAuthPlugin(KivoraMessenger* messenger, QObject* parent)
    : QObject(parent)
    , channel_(messenger, QStringLiteral("kivora/device_auth"))
{
    channel_.setMethodCallHandler([](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("isDeviceSupported")
            || call.method == QLatin1String("canCheckBiometrics")
            || call.method == QLatin1String("stopAuthentication")) {
            // One reply serves three methods: nothing is supported, and authenticate ends at once,
            // so there is never anything to stop.
            result->success(false);
        } else if (call.method == QLatin1String("getAvailableBiometrics")) {
            // An empty list is a success, so a caller sees no sensors rather than a failure.
            result->success(QCborArray());
        } else if (call.method == QLatin1String("authenticate")) {
            result->error(QStringLiteral("NotAvailable"),
                QStringLiteral("No biometric sensor is available on this device."));
        } else {
            result->notImplemented();
        }
    });
}

} // namespace kivora::plugins

void kivora_device_auth_plugin_register(KivoraPluginRegistrar* registrar)
{
    // The owner passed as parent deletes the plugin.
    new kivora::plugins::DeviceAuthPlugin(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}
