/*
 * Turns listen and cancel calls on a method channel into subscriptions, and sends their events
 * over the same channel name. A listen ends the running subscription, makes a new sink and gives
 * it to the plugin's handler; a cancel deactivates the sink and then tells the plugin. Each
 * subscription has its own active flag, so a sink kept from an earlier one stays silent.
 */
#include "event_channel.h"

#include <atomic>

namespace kivora::plugins {

EventSink::EventSink(KivoraMessenger* messenger, QString channel)
    : messenger_(messenger)
    , channel_(channel.toUtf8())
    , active_(std::make_shared<std::atomic_bool>(true))
{
}

void EventSink::success(const QCborValue& event)
{
    send(channel_codec::encodeSuccess(event));
}

void EventSink::error(const QString& code, const QString& message, const QCborValue& details)
{
    send(channel_codec::encodeError(ChannelError { code, message, details }));
}

void EventSink::endOfStream()
{
    // exchange() lets just one caller see true, so the end, an empty message, is sent once and not
    // after a deactivate().
    if (active_->exchange(false)) {
        kivora_messenger_send(messenger_, channel_.constData(), nullptr, 0, nullptr, nullptr);
    }
}

void EventSink::send(const QByteArray& bytes)
{
    if (!*active_) {
        return;
    }
    kivora_messenger_send(messenger_, channel_.constData(),
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        nullptr, nullptr);
}

EventChannel::EventChannel(KivoraMessenger* messenger, QString name)
    : channel_(messenger, std::move(name))
{
}

void EventChannel::setStreamHandler(ListenHandler onListen, CancelHandler onCancel)
{
    onListen_ = std::move(onListen);
    onCancel_ = std::move(onCancel);
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String(channel_codec::listenMethod)) {
            cancelCurrent();
            sink_ = std::make_shared<EventSink>(channel_.messenger(), channel_.name());
            // The handler may send through the sink before it returns; those events are handed
            // over ahead of the listen reply.
            const std::optional<ChannelError> failure = onListen_(call.arguments, sink_);
            if (failure) {
                sink_->deactivate();
                sink_.reset();
                result->error(failure->code, failure->message, failure->details);
                return;
            }
            result->success();
        } else if (call.method == QLatin1String(channel_codec::cancelMethod)) {
            // A stream ended by endOfStream() still has its sink here, so its cancel succeeds and
            // runs onCancel_.
            if (!sink_) {
                result->error(QStringLiteral("no-subscription"),
                    QStringLiteral("No active subscription to cancel."));
                return;
            }
            cancelCurrent();
            result->success();
        } else {
            result->notImplemented();
        }
    });
}

void EventChannel::cancelCurrent()
{
    if (!sink_) {
        return;
    }
    // Deactivated and cleared first, so that onCancel_ already finds sink() empty and a kept sink
    // sends nothing more.
    sink_->deactivate();
    sink_.reset();
    if (onCancel_) {
        onCancel_();
    }
}

} // namespace kivora::plugins
