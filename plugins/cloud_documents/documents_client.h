#pragma once

#include "kivora/engine.h"
#include "rest_client.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace kivora::plugins {
class EventSink;
}

namespace kivora::plugins::cloud {

class CloudContext;

// The document database client of one engine, over the REST protocol. It keeps the last known
// copy of every document and query result it has seen, in memory only, and answers from it
// (flagged as from the cache) while the server cannot be reached. Writes are not queued:
// a write that cannot reach the server fails with "unavailable", and the application's own
// outbox retries it.
//
// Values on the channel: a snapshot is {path, id, exists, data, fromCache}; a query result is
// {docs: [snapshot...], fromCache}. A write is {op: "set"|"update"|"delete", path, data, merge}.
// A query is {collection, filters: [{field, op, value}], orderBy: [{field, descending}], limit}.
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

private:
    struct CachedDocument {
        bool exists = false;
        QCborMap data;
    };
    struct Stream;

    QString documentsRoot() const; // "projects/p/databases/(default)/documents"
    QUrl urlFor(const QString& relativePath, const QString& verb = {}) const;
    QCoro::Task<QNetworkRequest> authorised(QNetworkRequest request);
    QCborMap snapshot(const QString& path, const CachedDocument& doc, bool fromCache) const;
    QString relativePath(const QString& name) const;
    void remember(const QString& path, const QJsonObject& document);
    bool buildStructuredQuery(
        const QCborMap& query, QString* parent, QJsonObject* out, QString* error) const;

    void connectStream(const std::shared_ptr<Stream>& stream);
    void onStreamData(const std::shared_ptr<Stream>& stream);
    void onStreamEnded(const std::shared_ptr<Stream>& stream);
    void deliver(const std::shared_ptr<Stream>& stream, const QCborMap& event);
    void deliverFromCache(const std::shared_ptr<Stream>& stream);
    void handleEvent(
        const std::shared_ptr<Stream>& stream, const QByteArray& event, const QByteArray& data);
    QCoro::Task<> poll(std::shared_ptr<Stream> stream);
    void restartStreams();

    CloudContext& context_;
    KivoraMessenger* messenger_;
    QHash<QString, CachedDocument> documents_;
    QHash<QByteArray, QCborArray> queries_; // last result of each query, by its CBOR form
    std::map<QString, std::shared_ptr<Stream>> streams_;
    int retryDelayMs_ = 2000;
    int pollIntervalMs_ = 5000;
};

} // namespace kivora::plugins::cloud
