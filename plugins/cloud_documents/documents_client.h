#pragma once

#include "document_cache.h"
#include "kivora/engine.h"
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
// The parts: document_requests (bodies and outcomes, pure), document_cache, server_sent_events
// (the stream's parser) and the live snapshots in documents_listeners.cpp.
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

    // How long a live query waits before it reconnects after losing the server.
    void setRetryDelayMs(int ms) { retryDelayMs_ = ms; }
    // How often a live query asks a server that has no live streams.
    void setPollIntervalMs(int ms) { pollIntervalMs_ = ms; }

    DocumentCache& cache() { return cache_; }

private:
    struct Stream;

    QString documentsRoot() const; // "projects/p/databases/(default)/documents"
    QUrl urlFor(const QString& relativePath, const QString& verb = {}) const;
    // The request with the user's ID token; throws "unavailable" when the token service
    // cannot be reached.
    QCoro::Task<QNetworkRequest> authorised(QNetworkRequest request);
    // Sends a request; an ID token that cannot be had for want of a server reads as no answer.
    QCoro::Task<RestReply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body);
    void onUserChanged();

    void connectStream(const std::shared_ptr<Stream>& stream);
    void onStreamData(const std::shared_ptr<Stream>& stream);
    void onStreamFinished(const std::shared_ptr<Stream>& stream, QNetworkReply* reply);
    void onStreamEnded(const std::shared_ptr<Stream>& stream);
    void endStream(const std::shared_ptr<Stream>& stream, const QString& code, const QString& message);
    void deliver(const std::shared_ptr<Stream>& stream, const QCborMap& event);
    void deliverFromCache(const std::shared_ptr<Stream>& stream);
    void handleEvent(
        const std::shared_ptr<Stream>& stream, const QByteArray& event, const QByteArray& data);
    QCoro::Task<> poll(std::shared_ptr<Stream> stream);
    void restartStreams();

    CloudContext& context_;
    KivoraMessenger* messenger_;
    DocumentCache cache_;
    std::map<QString, std::shared_ptr<Stream>> streams_;
    int retryDelayMs_ = 2000;
    int pollIntervalMs_ = 5000;
};

} // namespace kivora::plugins::cloud
