/*
 * Reports permission states on the "kivora/permissions" channel without prompting the user. Both
 * checkStatus and request go through status(), which looks the name up in a fixed list and probes
 * for hardware in the case of the camera and the microphone. The probes are functions held in
 * devices_, so they can be replaced; registration supplies the ones that look under /dev.
 */
#include "permissions_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>

namespace kivora::plugins {

namespace {

// Names that are answered "granted" without a check. A name that is neither here nor handled in
// status() is reported as unknown.
const QStringList grantedPermissions = { QStringLiteral("notification"), QStringLiteral("storage"),
    QStringLiteral("photos"), QStringLiteral("manageExternalStorage"), QStringLiteral("contacts"),
    QStringLiteral("location"), QStringLiteral("sms"), QStringLiteral("phone") };

// Device nodes are not regular files, so QDir lists them only with the System flag. A folder that
// does not exist gives an empty list and therefore false.
bool anyDeviceMatches(const QString& folder, const QString& pattern)
{
    return !QDir(folder).entryList({ pattern }, QDir::System | QDir::Files).isEmpty();
}

} // namespace

// Camera nodes are named like video0. ALSA names its PCM nodes with a final "c" for capture and
// "p" for playback, so pcmC0D0c counts as a microphone and pcmC0D0p does not.
PermissionsPlugin::Devices PermissionsPlugin::systemDevices()
{
    return Devices { [] {
                        return anyDeviceMatches(QStringLiteral("/dev"), QStringLiteral("video*"));
                    },
        [] { return anyDeviceMatches(QStringLiteral("/dev/snd"), QStringLiteral("pcmC*c")); } };
}

PermissionsPlugin::PermissionsPlugin(KivoraMessenger* messenger, Devices devices, QObject* parent)
    : QObject(parent)
    , devices_(std::move(devices))
    , channel_(messenger, QStringLiteral("kivora/permissions"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("checkStatus")) {
            const QString permission = stringArgument(call, QStringLiteral("permission"));
            const std::optional<QString> answer = status(permission);
            if (!answer) {
                result->error(QStringLiteral("unknown-permission"),
                    QStringLiteral("Unknown permission: ") + permission);
                return;
            }
            result->success(*answer);
        } else if (call.method == QLatin1String("request")) {
            QCborMap statuses;
            const QCborArray permissions
                = call.arguments.toMap().value(QStringLiteral("permissions")).toArray();
            // One unknown name fails the whole request and drops the statuses gathered so far. A
            // name given twice yields one entry, and an empty list yields an empty map.
            for (const QCborValue& permission : permissions) {
                const std::optional<QString> answer = status(permission.toString());
                if (!answer) {
                    result->error(QStringLiteral("unknown-permission"),
                        QStringLiteral("Unknown permission: ") + permission.toString());
                    return;
                }
                statuses.insert(permission.toString(), *answer);
            }
            result->success(statuses);
        } else if (call.method == QLatin1String("openAppSettings")) {
            // Tells the caller that no settings page was opened.
            result->success(false);
        } else {
            result->notImplemented();
        }
    });
}

std::optional<QString> PermissionsPlugin::status(const QString& permission) const
{
    if (grantedPermissions.contains(permission)) {
        return QStringLiteral("granted");
    }
    if (permission == QLatin1String("camera")) {
        // An unset probe counts as no device; testing it first matters because calling an empty
        // std::function throws. The probe runs on each query, so a device plugged in later is
        // noticed.
        return devices_.hasCamera && devices_.hasCamera() ? QStringLiteral("granted")
                                                          : QStringLiteral("restricted");
    }
    if (permission == QLatin1String("microphone")) {
        return devices_.hasMicrophone && devices_.hasMicrophone() ? QStringLiteral("granted")
                                                                  : QStringLiteral("restricted");
    }
    return std::nullopt;
}

} // namespace kivora::plugins

void kivora_permissions_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::PermissionsPlugin(kivora_plugin_registrar_get_messenger(registrar),
        kivora::plugins::PermissionsPlugin::systemDevices(),
        kivora::plugins::pluginOwner(registrar));
}
