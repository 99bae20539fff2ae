/*
 * Answers getToken calls on the App Check channel by awaiting a token from the messenger's cloud
 * context and replying with a map. Other methods, and calls before the context is initialised, are
 * answered at once without requesting a token.
 */
#include "app_check_channels.h"

#include "app_check_session.h"
#include "channel_holder.h"
#include "channel_reply.h"
#include "cloud_context.h"
#include "cloud_core_channels.h"

#include <QCborMap>

namespace kivora::plugins::cloud {

namespace {

// The pointer is taken by value so that it survives suspension.
QCoro::Task<QCborValue> appCheckTokenOf(CloudContext* context, bool force)
{
    const QString token = co_await context->appCheck().token(force);
    QCborMap reply;
    reply.insert(QStringLiteral("token"), token);
    co_return QCborValue(reply);
}

} // namespace

void registerAppCheckChannels(KivoraMessenger* messenger, QObject* owner)
{
    if (messenger == nullptr) {
        return;
    }
    CloudContext* context = &CloudContext::forMessenger(messenger, owner);
    auto* holder = new ChannelHolder(context);
    auto channel = std::make_unique<MethodChannel>(messenger, QLatin1String(kAppCheckChannel));
    channel->setMethodCallHandler([context](const MethodCall& call, MethodResultPtr result) {
        if (call.method != QLatin1String("getToken")) {
            result->notImplemented();
            return;
        }
        if (!context->initialized()) {
            result->error(QStringLiteral("no-app"), QStringLiteral("The app is not initialised."));
            return;
        }
        answerWith(result,
            appCheckTokenOf(
                context, call.arguments.toMap().value(QStringLiteral("forceRefresh")).toBool()));
    });
    // Hands the channel to the holder; otherwise it would be destroyed when this function returns.
    holder->methods.push_back(std::move(channel));
}

} // namespace kivora::plugins::cloud
