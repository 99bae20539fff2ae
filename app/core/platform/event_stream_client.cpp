#include "core/platform/event_stream_client.h"

#include "core/platform/channel_messenger.h"
#include "core/platform/platform_exception.h"

#include <QFuture>

#include <QCoro/QCoroFuture>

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
    if (!messenger_) {
        return;
    }
    messenger_->setMessageHandler(channelName_, {});
    if (listening_) {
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
            respond(QByteArray());
            if (self) {
                self->onMessage(message);
            }
        });
}

QCoro::Task<void> EventStreamClient::listen(QCborValue arguments)
{
    listening_ = true;
    queue_.clear();
    try {
        co_await channel_.invoke(QLatin1String(channel_codec::listenMethod), arguments);
    } catch (...) {
        listening_ = false;
        throw;
    }
}

QCoro::Task<void> EventStreamClient::cancel()
{
    if (!listening_) {
        co_return;
    }
    listening_ = false;
    queue_.clear();
    wakeWaiter();
    co_await channel_.invoke(QLatin1String(channel_codec::cancelMethod));
}

QCoro::Task<std::optional<QCborValue>> EventStreamClient::next()
{
    while (queue_.empty()) {
        if (!listening_) {
            co_return std::nullopt;
        }
        // A future rather than the signal: it resumes the wait from the event loop, never
        // from inside the emitting call.
        if (!waiter_) {
            waiter_ = std::make_shared<QPromise<void>>();
            waiter_->start();
        }
        QFuture<void> arrived = waiter_->future();
        co_await arrived;
    }
    const Item item = queue_.front();
    queue_.pop_front();
    switch (item.kind) {
    case ChannelEnvelope::Kind::Success:
        co_return item.event;
    case ChannelEnvelope::Kind::Error:
        throw PlatformException(item.error);
    default:
        co_return std::nullopt;
    }
}

void EventStreamClient::wakeWaiter()
{
    if (waiter_) {
        const std::shared_ptr<QPromise<void>> waiter = std::move(waiter_);
        waiter->finish();
    }
}

void EventStreamClient::onMessage(const QByteArray& message)
{
    if (!listening_) {
        return;
    }
    const ChannelEnvelope envelope = channel_codec::decodeEnvelope(message);
    Item item;
    item.kind = envelope.kind;
    switch (envelope.kind) {
    case ChannelEnvelope::Kind::Success:
        item.event = envelope.result;
        emit eventReceived(envelope.result);
        break;
    case ChannelEnvelope::Kind::Error:
        item.error = envelope.error;
        emit errorReceived(envelope.error.code, envelope.error.message, envelope.error.details);
        break;
    case ChannelEnvelope::Kind::NotImplemented:
        // The empty message ends the stream.
        listening_ = false;
        emit streamEnded();
        break;
    case ChannelEnvelope::Kind::Malformed:
        return;
    }
    queue_.push_back(item);
    emit itemQueued();
    wakeWaiter();
}

} // namespace kivora
