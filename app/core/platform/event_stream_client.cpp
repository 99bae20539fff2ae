/*
 * Turns the messages of one channel into events that coroutines read from a queue and slots
 * receive as signals. The constructor installs the message handler; listen() puts a fresh shared
 * state in place before it calls the plugin, onMessage() feeds that state and next() reads from
 * it. Steps that may run after this object is destroyed keep the state by a shared pointer of
 * their own or check a QPointer first.
 */
#include "core/platform/event_stream_client.h"

#include "core/platform/channel_messenger.h"
#include "core/platform/platform_exception.h"

namespace kivora {

EventStreamClient::EventStreamClient(
    QString channel, engine::AppMessenger* messenger, QObject* parent)
    : QObject(parent)
    , channelName_(channel)
    , channel_(channel, messenger)
    , messenger_(messenger != nullptr ? messenger : ChannelMessenger::messenger())
{
    attach();
}

EventStreamClient::~EventStreamClient()
{
    // Read before the state is cancelled, because the plugin is told to stop only if a
    // subscription was still running.
    const bool listening = isListening();
    if (state_) {
        state_->cancel();
    }
    if (!messenger_) {
        return;
    }
    messenger_->setMessageHandler(channelName_, {});
    if (listening) {
        // Best effort: the plugin stops sending; nobody waits for the answer.
        messenger_->send(channelName_,
            channel_codec::encodeMethodCall(
                MethodCall { QLatin1String(channel_codec::cancelMethod), QCborValue() }),
            {});
    }
}

void EventStreamClient::attach()
{
    if (!messenger_) {
        return;
    }
    QPointer<EventStreamClient> self(this);
    messenger_->setMessageHandler(
        channelName_, [self](const QByteArray& message, engine::AppMessenger::Respond respond) {
            // Answered before the event is handled, so the sender gets its reply even when the
            // client is gone or a slot destroys it.
            respond(QByteArray());
            if (self) {
                self->onMessage(message);
            }
        });
}

QCoro::Task<void> EventStreamClient::listen(QCborValue arguments)
{
    // A new subscription replaces the old one: waits on the old one end.
    if (state_) {
        state_->cancel();
    }
    const auto state = std::make_shared<State>();
    state_ = state;
    std::exception_ptr refused;
    try {
        co_await channel_.invoke(QLatin1String(channel_codec::listenMethod), arguments);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // `this` may be gone by now; the state is ours.
        state->cancel();
        std::rethrow_exception(refused);
    }
}

QCoro::Task<void> EventStreamClient::cancel()
{
    if (!isListening()) {
        co_return;
    }
    // Cancelled before the wait, so readers do not depend on the plugin's answer.
    state_->cancel();
    co_await channel_.invoke(QLatin1String(channel_codec::cancelMethod));
}

QCoro::Task<std::optional<QCborValue>> EventStreamClient::next()
{
    return State::next(state_);
}

void EventStreamClient::onMessage(const QByteArray& message)
{
    // Messages before the first listen(), after cancel() or after the end are dropped here.
    if (!isListening()) {
        return;
    }
    // Emitting may destroy this object; the state stays.
    const std::shared_ptr<State> state = state_;
    const ChannelEnvelope envelope = channel_codec::decodeEnvelope(message);
    switch (envelope.kind) {
    case ChannelEnvelope::Kind::Success:
        // Queued before the signal, so a slot that destroys this object cannot lose the event for
        // a waiting reader.
        state->push(envelope.result);
        emit eventReceived(envelope.result);
        break;
    case ChannelEnvelope::Kind::Error:
        state->pushError(std::make_exception_ptr(PlatformException(envelope.error)));
        emit errorReceived(envelope.error.code, envelope.error.message, envelope.error.details);
        break;
    case ChannelEnvelope::Kind::NotImplemented:
        // The empty message ends the stream.
        state->finish();
        emit streamEnded();
        break;
    // An unreadable message is skipped and the stream goes on.
    case ChannelEnvelope::Kind::Malformed:
        break;
    }
}

} // namespace kivora
