/*
 * Registers a method channel for each given name, with a handler that answers "not implemented". A
 * QObject holds the channels and is a child of the owner, so they are unregistered when the owner
 * is deleted.
 */
#include "unimplemented_channels.h"

#include "method_channel.h"
#include "plugin_owner.h"

#include <memory>
#include <vector>

namespace kivora::plugins {

namespace {

class UnimplementedChannels final : public QObject {
public:
    UnimplementedChannels(KivoraMessenger* messenger, QObject* owner, const QStringList& names)
        : QObject(owner)
    {
        for (const QString& name : names) {
            auto channel = std::make_unique<MethodChannel>(messenger, name);
            channel->setMethodCallHandler(
                [](const MethodCall&, MethodResultPtr result) { result->notImplemented(); });
            channels_.push_back(std::move(channel));
        }
    }

private:
    // Held by pointer because a MethodChannel can be neither copied nor moved, and the messenger
    // is given its address.
    std::vector<std::unique_ptr<MethodChannel>> channels_;
};

} // namespace

void registerUnimplementedChannels(KivoraPluginRegistrar* registrar, const QStringList& channels)
{
    registerUnimplementedChannels(
        kivora_plugin_registrar_get_messenger(registrar), pluginOwner(registrar), channels);
}

void registerUnimplementedChannels(
    KivoraMessenger* messenger, QObject* owner, const QStringList& channels)
{
    // Without a messenger nothing is made.
    if (messenger != nullptr) {
        new UnimplementedChannels(messenger, owner, channels);
    }
}

} // namespace kivora::plugins
