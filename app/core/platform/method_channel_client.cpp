#include "core/platform/method_channel_client.h"

#include "core/platform/channel_messenger.h"
#include "core/platform/platform_exception.h"
#include "kivora/channel_codec.h"

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <memory>

namespace kivora {

MethodChannelClient::MethodChannelClient(QString channel, engine::AppMessenger* messenger)
    : channel_(std::move(channel))
    , messenger_(messenger)
    , explicitMessenger_(messenger != nullptr)
{
}

QCoro::Task<QCborValue> MethodChannelClient::invoke(QString method, QCborValue arguments) const
{
    // Copied before the first suspension: the client may be gone when the reply comes.
    const QString channel = channel_;
    engine::AppMessenger* messenger
        = explicitMessenger_ ? messenger_.data() : ChannelMessenger::messenger();
    if (messenger == nullptr) {
        throw PlatformException(ChannelError { QStringLiteral("no-engine"),
            QStringLiteral("The engine is not running."), QCborValue() });
    }
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    messenger->send(channel, channel_codec::encodeMethodCall(MethodCall { method, arguments }),
        [promise](const QByteArray& reply) {
            promise->addResult(reply);
            promise->finish();
        });
    const QByteArray reply = co_await future;
    const ChannelEnvelope envelope = channel_codec::decodeEnvelope(reply);
    switch (envelope.kind) {
    case ChannelEnvelope::Kind::Success:
        co_return envelope.result;
    case ChannelEnvelope::Kind::Error:
        throw PlatformException(envelope.error);
    case ChannelEnvelope::Kind::NotImplemented:
        throw NotImplementedException(channel, method);
    case ChannelEnvelope::Kind::Malformed:
        break;
    }
    throw PlatformException(ChannelError { QStringLiteral("bad-reply"),
        QStringLiteral("The plugin's reply cannot be read."), QCborValue() });
}

} // namespace kivora
