#pragma once

#include "document_cache.h"
#include "kivora/engine.h"
#include "live_stream.h"
#include "rest_client.h"

#include <QCborArray>
#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>

namespace kivora::plugins {
class EventSink;
}

namespace kivora::plugins::cloud {

class CloudContext;

// The document database client of one engine, over the REST protocol. It keeps the last known
// copy of the documents and query results it has seen (DocumentCache, in memory only) and
// answers from it, flagged as from the cache, while the server cannot be reached. Writes are
// not queued: a write that cannot reach the server fails with "unavailable", and the
// application's own outbox retries it. A change of user clears the cache and starts every
// live snapshot again under the new identity.
//
// Values on the channel: a snapshot is {path, id, exists, data, fromCache}; a query result is
// {docs: [snapshot...], fromCache}. A write is {op: "set"|"update"|"delete"|"add", path, data,
// merge}. A query is {collection, filters: [{field, op, value}], orderBy: [{field,
// descending}], limit}.
//
// The parts: document_requests (bodies and outcomes, pure), document_cache, live_stream (the
// one live connection, with server_sent_events, its parser) and the listeners in
// documents_listeners.cpp: each channel's target, its last value and its status, streamed
// while the server has streams and room on it, else asked again at intervals.
class DocumentsClient : public QObject {
    Q_OBJECT
public:
    DocumentsClient(CloudContext& context, KivoraMessenger* messenger, QObject* parent = nullptr);
    ~DocumentsClient() override;

    QCoro::Task<QCborValue> get(QString path);
    QCoro::Task<QCborValue> commit(QCborArray writes);
    QCoro::Task<QCborValue> runQuery(QCborMap query);

    // Live snapshots of a document ({document: path}) or a query ({query: ...}) sent to the
    // channel `channel`; the first at once, then one after every change.
    void listen(const QString& channel, const QCborMap& target);
    void cancel(const QString& channel);

    // How long live snapshots wait before they reconnect after losing the server (the first
    // time; then longer, up to half a minute).
    void setRetryDelayMs(int ms);
    // How often a listener asks a server again when it cannot stream to it.
    void setPollIntervalMs(int ms) { pollIntervalMs_ = ms; }
    // How long a live stream may stay silent before it counts as broken.
    void setWatchdogMs(int ms);
    // How many listeners share the live stream; the others ask again at intervals.
    void setStreamTargetCap(int cap);

    DocumentCache& cache() { return cache_; }
    const LiveStream& liveStream() const { return *live_; }

private:
    struct Listener;
    using ListenerPtr = std::shared_ptr<Listener>;

    QString documentsRoot() const; // "projects/p/databases/(default)/documents"
    QUrl urlFor(const QString& relativePath, const QString& verb = {}) const;
    // The request with the user's ID token; throws "unavailable" when the token service
    // cannot be reached.
    QCoro::Task<QNetworkRequest> authorised(QNetworkRequest request);
    // Sends a request; an ID token that cannot be had for want of a server reads as no answer.
    // A commit goes Resend::once: its reply lost, it reaches the caller as "unavailable".
    QCoro::Task<RestReply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
        Resend resend = Resend::allowed);
    void onUserChanged();

    // Live snapshots (documents_listeners.cpp).
    void rebalance();
    void onSnapshot(int targetId, const QJsonObject& data);
    void onTargetFailed(int targetId, const ChannelError& error);
    void onStreamLost();
    void endListener(const ListenerPtr& listener, const QString& code, const QString& message);
    void deliver(const ListenerPtr& listener, const QCborMap& event);
    void showFromCache(const ListenerPtr& listener);
    void schedulePoll(const ListenerPtr& listener, int delayMs);
    QCoro::Task<> poll(ListenerPtr listener);

    CloudContext& context_;
    KivoraMessenger* messenger_;
    DocumentCache cache_;
    LiveStream* live_;
    std::map<QString, ListenerPtr> listeners_; // by channel
    std::map<int, ListenerPtr> targets_; // by target id, in the order they were made
    int nextTargetId_ = 1;
    int streamTargetCap_ = 500;
    int retryDelayMs_ = 2000;
    int pollIntervalMs_ = 5000;
};

} // namespace kivora::plugins::cloud
