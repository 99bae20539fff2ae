#include "core/platform/cloud_snapshot_stream.h"

#include "core/platform/cloud_exception.h"
#include "kivora/channel_codec.h"

#include <QCoro/QCoroSignal>

#include <atomic>

namespace kivora {

namespace {

QString nextStreamName()
{
    static std::atomic<quint64> counter { 0 };
    return QLatin1String(CloudDocumentsChannel::snapshotChannelPrefix) + QString::number(++counter);
}

} // namespace

CloudSnapshotStream::CloudSnapshotStream(
    CloudDocumentsChannelPtr channel, QCborMap target, QObject* parent)
    : QObject(parent)
    , channel_(std::move(channel))
    , messenger_(channel_->messenger())
    , name_(nextStreamName())
{
    if (!messenger_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                push(Item { true, {}, QStringLiteral("no-engine"),
                    QStringLiteral("The engine is not running.") });
            },
            Qt::QueuedConnection);
        return;
    }
    active_ = true;
    QPointer<CloudSnapshotStream> self(this);
    messenger_->setMessageHandler(
        name_, [self](const QByteArray& message, engine::AppMessenger::Respond respond) {
            respond(QByteArray());
            if (self) {
                self->onMessage(message);
            }
        });
    target.insert(QStringLiteral("channel"), name_);
    [](QPointer<CloudSnapshotStream> stream, CloudDocumentsChannelPtr ch,
        QCborMap arguments) -> QCoro::Task<> {
        try {
            co_await ch->invoke(QStringLiteral("listen"), arguments);
        } catch (const CloudException& e) {
            if (stream) {
                stream->push(Item { true, {}, e.code(), e.message() });
            }
        }
    }(self, channel_, target);
}

CloudSnapshotStream::~CloudSnapshotStream()
{
    cancel();
}

void CloudSnapshotStream::cancel()
{
    if (!active_) {
        return;
    }
    active_ = false;
    if (!messenger_) {
        return;
    }
    messenger_->setMessageHandler(name_, {});
    QCborMap arguments;
    arguments.insert(QStringLiteral("channel"), name_);
    // Nobody waits for the answer.
    messenger_->send(QLatin1String(CloudDocumentsChannel::name),
        channel_codec::encodeMethodCall(MethodCall { QStringLiteral("cancel"), arguments }), {});
}

void CloudSnapshotStream::onMessage(const QByteArray& message)
{
    if (!active_) {
        return;
    }
    const ChannelEnvelope envelope = channel_codec::decodeEnvelope(message);
    switch (envelope.kind) {
    case ChannelEnvelope::Kind::Success:
        push(Item { false, envelope.result.toMap(), {}, {} });
        break;
    case ChannelEnvelope::Kind::Error:
        push(Item { true, {}, envelope.error.code, envelope.error.message });
        break;
    case ChannelEnvelope::Kind::NotImplemented:
        push(Item { true, {}, QStringLiteral("cancelled"), QStringLiteral("The stream ended.") });
        break;
    case ChannelEnvelope::Kind::Malformed:
        break;
    }
}

void CloudSnapshotStream::push(Item item)
{
    if (item.failed) {
        // An error ends the subscription, as on the server.
        cancel();
        emit failed(item.code, item.message);
    } else {
        deliver(item.event);
    }
    queue_.push_back(std::move(item));
    emit itemQueued();
}

QCoro::Task<QCborMap> CloudSnapshotStream::nextEvent()
{
    while (queue_.empty()) {
        if (!active_) {
            throw CloudException(QStringLiteral("cancelled"), QStringLiteral("The stream ended."));
        }
        co_await qCoro(this, &CloudSnapshotStream::itemQueued);
    }
    const Item item = queue_.front();
    queue_.pop_front();
    if (item.failed) {
        throw CloudException(item.code, item.message);
    }
    co_return item.event;
}

DocumentSnapshotStream::DocumentSnapshotStream(
    CloudDocumentsChannelPtr channel, const QString& path, QObject* parent)
    : CloudSnapshotStream(
        std::move(channel), QCborMap { { QStringLiteral("document"), path } }, parent)
{
}

QCoro::Task<DocumentSnapshot> DocumentSnapshotStream::next()
{
    const QCborMap event = co_await nextEvent();
    co_return DocumentSnapshot::fromChannel(event);
}

void DocumentSnapshotStream::deliver(const QCborMap& event)
{
    emit snapshot(DocumentSnapshot::fromChannel(event));
}

QuerySnapshotStream::QuerySnapshotStream(
    CloudDocumentsChannelPtr channel, const QCborMap& query, QObject* parent)
    : CloudSnapshotStream(
        std::move(channel), QCborMap { { QStringLiteral("query"), query } }, parent)
{
}

QCoro::Task<QuerySnapshot> QuerySnapshotStream::next()
{
    const QCborMap event = co_await nextEvent();
    co_return QuerySnapshot::fromChannel(event);
}

void QuerySnapshotStream::deliver(const QCborMap& event)
{
    emit snapshot(QuerySnapshot::fromChannel(event));
}

} // namespace kivora
