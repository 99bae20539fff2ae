/*
 * Connects the engine's raw messages to plugin handlers. onMessage() decodes the bytes, wraps the
 * response handle in a shared MethodResult and passes both to the handler, which may keep the
 * result and answer later. The messenger is given the channel's address as user data, so a channel
 * must stay where it is while its handler is set.
 */
#include "method_channel.h"

#include <QCborMap>

namespace kivora::plugins {

MethodResult::MethodResult(KivoraMessenger* messenger, KivoraMessageResponseHandle* handle)
    : messenger_(messenger)
    , handle_(handle)
{
}

MethodResult::~MethodResult()
{
    // Does nothing when an answer has gone out, as send() has cleared the handle by then.
    notImplemented();
}

void MethodResult::success(const QCborValue& result)
{
    send(channel_codec::encodeSuccess(result));
}

void MethodResult::error(const QString& code, const QString& message, const QCborValue& details)
{
    send(channel_codec::encodeError(ChannelError { code, message, details }));
}

void MethodResult::notImplemented()
{
    send(QByteArray());
}

void MethodResult::send(const QByteArray& bytes)
{
    if (handle_ == nullptr) {
        return;
    }
    KivoraMessageResponseHandle* handle = handle_;
    // Cleared before the response goes out, so a second answer of any kind is dropped.
    handle_ = nullptr;
    kivora_messenger_send_response(messenger_, handle,
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

MethodChannel::MethodChannel(KivoraMessenger* messenger, QString name)
    : messenger_(messenger)
    , name_(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    if (handler_) {
        kivora_messenger_set_message_handler(
            messenger_, name_.toUtf8().constData(), nullptr, nullptr);
    }
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    handler_ = std::move(handler);
    // An empty handler unregisters the channel; otherwise onMessage() would call an empty
    // function, which throws.
    kivora_messenger_set_message_handler(messenger_, name_.toUtf8().constData(),
        handler_ ? &MethodChannel::onMessage : nullptr, this);
}

void MethodChannel::onMessage(KivoraMessenger* messenger, const char* channel, const uint8_t* data,
    size_t size, KivoraMessageResponseHandle* handle, void* userData)
{
    Q_UNUSED(channel);
    auto* self = static_cast<MethodChannel*>(userData);
    auto result = std::make_shared<MethodResult>(messenger, handle);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<MethodCall> call = channel_codec::decodeMethodCall(bytes);
    if (!call) {
        result->error(
            QStringLiteral("bad-call"), QStringLiteral("The message is not a method call."));
        return;
    }
    self->handler_(*call, std::move(result));
}

QString stringArgument(const MethodCall& call, const QString& key)
{
    // A missing key, a value that is no string and arguments that are no map give an empty string;
    // hasArgument() tells a missing key from an empty text.
    return call.arguments.toMap().value(key).toString();
}

bool hasArgument(const MethodCall& call, const QString& key)
{
    return call.arguments.isMap() && call.arguments.toMap().contains(key);
}

} // namespace kivora::plugins
