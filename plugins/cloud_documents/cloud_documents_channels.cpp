/*
 * Connects the document method channel to a DocumentsClient: the handler reads a call's arguments
 * as a CBOR map and picks the client operation by method name. The results of get, commit and
 * runQuery go to answerWith, while listen and cancel are answered with success as soon as the
 * client call returns. Every method but settings is refused with "no-app" until the context is
 * initialised. The client is returned to the caller, or nullptr when there is no messenger.
 */
#include "cloud_documents_channels.h"

#include "channel_holder.h"
#include "channel_reply.h"
#include "cloud_context.h"
#include "cloud_core_channels.h"
#include "documents_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora::plugins::cloud {

DocumentsClient* registerCloudDocumentsChannels(KivoraMessenger* messenger, QObject* owner)
{
    if (messenger == nullptr) {
        return nullptr;
    }
    CloudContext* context = &CloudContext::forMessenger(messenger, owner);
    auto* holder = new ChannelHolder(context);
    auto* client = new DocumentsClient(*context, messenger, holder);
    auto channel = std::make_unique<MethodChannel>(messenger, QLatin1String(kDocumentsChannel));
    // The handler captures plain pointers, so the context and the client must stay alive for as
    // long as the channel can deliver calls.
    channel->setMethodCallHandler([context, client](
                                      const MethodCall& call, MethodResultPtr result) {
        const QCborMap args = call.arguments.toMap();
        // Handled before the initialisation check so that persistence can be chosen before the app
        // is set up; a missing argument reads as false.
        if (call.method == QLatin1String("settings")) {
            context->setPersistenceEnabled(
                args.value(QStringLiteral("persistenceEnabled")).toBool());
            result->success();
            return;
        }
        if (!context->initialized()) {
            result->error(QStringLiteral("no-app"), QStringLiteral("The app is not initialised."));
            return;
        }
        if (call.method == QLatin1String("get")) {
            answerWith(result, client->get(args.value(QStringLiteral("path")).toString()));
        } else if (call.method == QLatin1String("commit")) {
            answerWith(result, client->commit(args.value(QStringLiteral("writes")).toArray()));
        } else if (call.method == QLatin1String("runQuery")) {
            answerWith(result, client->runQuery(args.value(QStringLiteral("query")).toMap()));
        } else if (call.method == QLatin1String("listen")) {
            const QString name = args.value(QStringLiteral("channel")).toString();
            // The caller names the stream channel, so a name outside the snapshot prefix is turned
            // away before the client sees it.
            if (!name.startsWith(QLatin1String(kSnapshotChannelPrefix))) {
                result->error(
                    QStringLiteral("invalid-argument"), QStringLiteral("Bad stream channel."));
                return;
            }
            client->listen(name, args);
            result->success();
        } else if (call.method == QLatin1String("cancel")) {
            client->cancel(args.value(QStringLiteral("channel")).toString());
            result->success();
        } else {
            result->notImplemented();
        }
    });
    // The channel is a local unique_ptr: without this move it would be destroyed on return, and
    // its handler with it.
    holder->methods.push_back(std::move(channel));
    return client;
}

} // namespace kivora::plugins::cloud
