#include "core/platform/method_channel_client.h"

#include "core/platform/channel_messenger.h"
#include "core/platform/platform_exception.h"
#include "kivora/channel_codec.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <memory>

namespace kivora {

namespace {

// One call's outcome, settled once: by the reply, by the end of the time limit, or when the
// messenger drops the reply callback without calling it.
struct PendingCall {
    enum class End { Reply, Timeout };
    QPromise<QByteArray> promise;
    std::atomic<bool> settled { false };
    End end = End::Reply;

    void settle(End how, const QByteArray& reply)
    {
        if (settled.exchange(true)) {
            return;
        }
        end = how;
        promise.addResult(reply);
        promise.finish();
    }
};

// Lives as long as the messenger keeps the reply callback: a callback dropped unanswered
// settles the call as an empty answer (no plugin answered).
struct ReplyGuard {
    explicit ReplyGuard(std::shared_ptr<PendingCall> pending)
        : call(std::move(pending))
    {
    }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    ~ReplyGuard() { call->settle(PendingCall::End::Reply, QByteArray()); }

    const std::shared_ptr<PendingCall> call;
};

} // namespace

MethodChannelClient::MethodChannelClient(QString channel, engine::AppMessenger* messenger)
    : channel_(std::move(channel))
    , messenger_(messenger)
    , explicitMessenger_(messenger != nullptr)
{
}

QCoro::Task<QCborValue> MethodChannelClient::invoke(
    QString method, QCborValue arguments, std::chrono::milliseconds timeout) const
{
    // Copied before the first suspension: the client may be gone when the reply comes.
    const QString channel = channel_;
    engine::AppMessenger* messenger
        = explicitMessenger_ ? messenger_.data() : ChannelMessenger::messenger();
    if (messenger == nullptr) {
        throw PlatformException(ChannelError { QStringLiteral("no-engine"),
            QStringLiteral("The engine is not running."), QCborValue() });
    }
    auto call = std::make_shared<PendingCall>();
    QFuture<QByteArray> future = call->promise.future();
    call->promise.start();
    // Ends the timer when the call is over.
    auto context = std::make_unique<QObject>();
    QTimer::singleShot(
        timeout, context.get(), [call] { call->settle(PendingCall::End::Timeout, QByteArray()); });
    {
        auto guard = std::make_shared<ReplyGuard>(call);
        messenger->send(channel, channel_codec::encodeMethodCall(MethodCall { method, arguments }),
            [guard](const QByteArray& reply) {
                guard->call->settle(PendingCall::End::Reply, reply);
            });
    }
    const QByteArray reply = co_await future;
    if (call->end == PendingCall::End::Timeout) {
        throw PlatformException(ChannelError { QStringLiteral("timeout"),
            QStringLiteral("The plugin did not answer in time."), QCborValue() });
    }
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
