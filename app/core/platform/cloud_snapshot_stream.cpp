/*
 * Follows a document or a query through a message channel of its own. The constructor registers a
 * handler and asks the plugin to listen; onMessage() decodes each envelope and hands its event
 * both to the queue read by next() and to deliver(), which emits a typed snapshot. A cancel, an
 * error or the server's close ends the subscription through unsubscribe(), while readers hold the
 * shared state rather than the stream.
 */
#include "core/platform/cloud_snapshot_stream.h"

#include "core/platform/cloud_exception.h"
#include "kivora/channel_codec.h"

#include <atomic>

namespace kivora {

namespace {

QString nextStreamName()
{
    // Counts from 1, and is atomic so that streams made on several threads get different names;
    // the first ends in "snapshots/1".
    static std::atomic<quint64> counter { 0 };
    return QLatin1String(CloudDocumentsChannel::snapshotChannelPrefix) + QString::number(++counter);
}

} // namespace

// The messenger is read from the member channel_, as the parameter has been moved from; channel_
// must therefore be initialised first.
CloudSnapshotStream::CloudSnapshotStream(
    CloudDocumentsChannelPtr channel, QCborMap target, QObject* parent)
    : QObject(parent)
    , channel_(std::move(channel))
    , messenger_(channel_->messenger())
    , name_(nextStreamName())
    , state_(std::make_shared<State>())
{
    if (!messenger_) {
        // Queued, so the caller can connect to failed first; active_ stays false, so nothing is
        // sent on cancel.
        QMetaObject::invokeMethod(
            this,
            [this] {
                fail(QStringLiteral("no-engine"), QStringLiteral("The engine is not running."));
            },
            Qt::QueuedConnection);
        return;
    }
    active_ = true;
    QPointer<CloudSnapshotStream> self(this);
    // Registered before "listen" is sent, so the first event finds its handler.
    messenger_->setMessageHandler(
        name_, [self](const QByteArray& message, engine::AppMessenger::Respond respond) {
            respond(QByteArray());
            if (self) {
                self->onMessage(message);
            }
        });
    target.insert(QStringLiteral("channel"), name_);
    // Has no captures: the closure is gone when the constructor returns, but parameters live in
    // the coroutine.
    [](QPointer<CloudSnapshotStream> stream, CloudDocumentsChannelPtr ch,
        QCborMap arguments) -> QCoro::Task<> {
        try {
            co_await ch->invoke(QStringLiteral("listen"), arguments);
        } catch (const CloudException& e) {
            if (stream) {
                stream->fail(e.code(), e.message());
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
    unsubscribe();
    state_->cancel();
}

void CloudSnapshotStream::unsubscribe()
{
    if (!active_) {
        return;
    }
    // Cleared first, so repeated calls, as from fail() and then the destructor, send "cancel"
    // once.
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
    // A message still under way after a cancel is dropped.
    if (!active_) {
        return;
    }
    const ChannelEnvelope envelope = channel_codec::decodeEnvelope(message);
    switch (envelope.kind) {
    case ChannelEnvelope::Kind::Success: {
        const QCborMap event = envelope.result.toMap();
        state_->push(event);
        deliver(event);
        break;
    }
    case ChannelEnvelope::Kind::Error:
        fail(envelope.error.code, envelope.error.message);
        break;
    case ChannelEnvelope::Kind::NotImplemented:
        // The server closed the stream: what came before is still read, then the end.
        unsubscribe();
        state_->finish();
        break;
    // An unreadable message is skipped and the subscription goes on.
    case ChannelEnvelope::Kind::Malformed:
        break;
    }
}

void CloudSnapshotStream::fail(const QString& code, const QString& message)
{
    // An error ends the subscription, as on the server.
    unsubscribe();
    // Pushed before finish(), so a reader meets the error before the end.
    state_->pushError(std::make_exception_ptr(CloudException(code, message)));
    state_->finish();
    emit failed(code, message);
}

// The key names the kind of target: "document" with a path here, "query" with a spec in
// QuerySnapshotStream.
DocumentSnapshotStream::DocumentSnapshotStream(
    CloudDocumentsChannelPtr channel, const QString& path, QObject* parent)
    : CloudSnapshotStream(
        std::move(channel), QCborMap { { QStringLiteral("document"), path } }, parent)
{
}

namespace {

// Holds only the shared state, so the stream may go while a coroutine waits.
template <class Snapshot>
QCoro::Task<std::optional<Snapshot>> nextSnapshot(
    std::shared_ptr<AsyncStreamState<QCborMap>> state)
{
    const std::optional<QCborMap> event = co_await AsyncStreamState<QCborMap>::next(state);
    // No event means the end, passed on as an empty result.
    if (!event) {
        co_return std::nullopt;
    }
    co_return Snapshot::fromChannel(*event);
}

} // namespace

QCoro::Task<std::optional<DocumentSnapshot>> DocumentSnapshotStream::next()
{
    return nextSnapshot<DocumentSnapshot>(state());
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

QCoro::Task<std::optional<QuerySnapshot>> QuerySnapshotStream::next()
{
    return nextSnapshot<QuerySnapshot>(state());
}

void QuerySnapshotStream::deliver(const QCborMap& event)
{
    emit snapshot(QuerySnapshot::fromChannel(event));
}

} // namespace kivora
