/*
 * Serves the secure storage channel by checking each call, passing it to a SecretStore and turning
 * the store's later callback into the reply. The checks run in a fixed order, method name, then
 * key, then for a write the value, so a bad call is answered before the store is touched. Each
 * path through the handler replies once, either directly or from the store's callback. The
 * function at the end builds the plugin over the keychain store and gives it a parent.
 */
#include "secure_storage_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborMap>

namespace kivora::plugins {

namespace {

void answerError(const MethodResultPtr& result, const SecretStoreError& error)
{
    result->error(error.code, error.message);
}

} // namespace

// The store is declared before the channel, so on destruction the channel, whose handler uses the
// store, goes first.
SecureStoragePlugin::SecureStoragePlugin(
    KivoraMessenger* messenger, std::unique_ptr<SecretStore> store, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
    , channel_(messenger, QStringLiteral("kivora/secure_storage"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        const QCborMap args = call.arguments.toMap();
        const QCborValue key = args.value(QStringLiteral("key"));
        const bool knownMethod = call.method == QLatin1String("read")
            || call.method == QLatin1String("write") || call.method == QLatin1String("delete")
            || call.method == QLatin1String("containsKey");
        if (!knownMethod) {
            result->notImplemented();
            return;
        }
        // Arguments that are not a map become an empty map and a missing key reads as undefined,
        // so both end here.
        if (!key.isString() || key.toString().isEmpty()) {
            result->error(QStringLiteral("bad-arguments"), QStringLiteral("A key is required."));
            return;
        }
        if (call.method == QLatin1String("read") || call.method == QLatin1String("containsKey")) {
            const bool contains = call.method == QLatin1String("containsKey");
            // containsKey is a full read of which just the presence is reported. The callback
            // holds its own copy of result and not the plugin, so it stays usable after this
            // handler returns.
            store_->read(key.toString(),
                [result, contains](
                    std::optional<QString> value, std::optional<SecretStoreError> error) {
                    if (error) {
                        answerError(result, *error);
                    } else if (contains) {
                        result->success(value.has_value());
                    } else {
                        // A stored empty text is answered as empty text; null means the key is
                        // absent.
                        result->success(value ? QCborValue(*value) : QCborValue(QCborValue::Null));
                    }
                });
        } else if (call.method == QLatin1String("write")) {
            const QCborValue value = args.value(QStringLiteral("value"));
            if (!value.isString()) {
                result->error(
                    QStringLiteral("bad-arguments"), QStringLiteral("A text value is required."));
                return;
            }
            store_->write(
                key.toString(), value.toString(), [result](std::optional<SecretStoreError> error) {
                    if (error) {
                        answerError(result, *error);
                    } else {
                        result->success();
                    }
                });
        } else {
            store_->remove(key.toString(), [result](std::optional<SecretStoreError> error) {
                if (error) {
                    answerError(result, *error);
                } else {
                    result->success();
                }
            });
        }
    });
}

} // namespace kivora::plugins

void kivora_secure_storage_plugin_register(KivoraPluginRegistrar* registrar)
{
    // The QObject parent passed last deletes the plugin, so the pointer is not kept.
    new kivora::plugins::SecureStoragePlugin(kivora_plugin_registrar_get_messenger(registrar),
        std::make_unique<kivora::plugins::KeychainSecretStore>(QStringLiteral("Kivora")),
        kivora::plugins::pluginOwner(registrar));
}
