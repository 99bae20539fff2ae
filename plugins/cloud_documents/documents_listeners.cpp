// Live snapshots of the document client: one server-sent-event stream per listener, or asking
// again at intervals where the server has no streams.

#include "auth_session.h"
#include "cloud_context.h"
#include "documents_client.h"
#include "event_channel.h"
#include "server_sent_events.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace kivora::plugins::cloud {

struct DocumentsClient::Stream {
    QString channel;
    bool isQuery = false;
    QString path;
    QCborMap query;
    std::shared_ptr<EventSink> sink;
    QPointer<QNetworkReply> reply;
    ServerSentEventParser parser;
    QCborMap last;
    bool delivered = false;
    bool polling = false;
    bool ended = false;
    quint64 generation = 0;
    QTimer retry;
};

DocumentsClient::~DocumentsClient()
{
    for (auto& [channel, stream] : streams_) {
        stream->ended = true;
        if (stream->reply) {
            stream->reply->abort();
        }
    }
}

void DocumentsClient::listen(const QString& channel, const QCborMap& target)
{
    cancel(channel);
    auto stream = std::make_shared<Stream>();
    stream->channel = channel;
    stream->sink = std::make_shared<EventSink>(messenger_, channel);
    if (target.contains(QStringLiteral("query"))) {
        stream->isQuery = true;
        stream->query = target.value(QStringLiteral("query")).toMap();
    } else {
        stream->path = target.value(QStringLiteral("document")).toString();
    }
    stream->retry.setSingleShot(true);
    std::weak_ptr<Stream> weak = stream;
    connect(&stream->retry, &QTimer::timeout, this, [this, weak] {
        if (const auto s = weak.lock(); s && !s->ended) {
            if (s->polling) {
                poll(s);
            } else {
                connectStream(s);
            }
        }
    });
    streams_[channel] = stream;
    connectStream(stream);
}

void DocumentsClient::cancel(const QString& channel)
{
    const auto it = streams_.find(channel);
    if (it == streams_.end()) {
        return;
    }
    const std::shared_ptr<Stream> stream = it->second;
    streams_.erase(it);
    stream->ended = true;
    stream->retry.stop();
    stream->sink->deactivate();
    if (stream->reply) {
        stream->reply->abort();
    }
}

void DocumentsClient::restartStreams()
{
    for (auto& [channel, stream] : streams_) {
        ++stream->generation;
        if (stream->reply) {
            QNetworkReply* reply = stream->reply;
            stream->reply = nullptr;
            reply->abort();
            reply->deleteLater();
        }
        stream->retry.stop();
        stream->last = QCborMap();
        stream->delivered = false;
        if (stream->polling) {
            poll(stream);
        } else {
            connectStream(stream);
        }
    }
}

void DocumentsClient::endStream(
    const std::shared_ptr<Stream>& stream, const QString& code, const QString& message)
{
    stream->sink->error(code, message);
    stream->ended = true;
    stream->retry.stop();
    if (stream->reply) {
        QNetworkReply* reply = stream->reply;
        stream->reply = nullptr;
        reply->abort();
    }
    const auto it = streams_.find(stream->channel);
    if (it != streams_.end() && it->second == stream) {
        streams_.erase(it);
    }
}

void DocumentsClient::connectStream(const std::shared_ptr<Stream>& stream)
{
    [](QPointer<DocumentsClient> self, std::shared_ptr<Stream> s) -> QCoro::Task<> {
        const quint64 generation = s->generation;
        QNetworkRequest request;
        QByteArray body;
        if (s->isQuery) {
            QString error;
            const std::optional<StructuredQuery> structured = buildStructuredQuery(s->query, &error);
            if (!structured) {
                self->endStream(s, QStringLiteral("invalid-argument"), error);
                co_return;
            }
            body = runQueryBody(*structured);
            request.setUrl(self->urlFor(structured->parent, QStringLiteral("listen")));
        } else {
            if (!isDocumentPath(s->path)) {
                self->endStream(
                    s, QStringLiteral("invalid-argument"), QStringLiteral("Not a document path."));
                co_return;
            }
            request.setUrl(self->urlFor(s->path, QStringLiteral("listen")));
        }
        request.setRawHeader("Accept", "text/event-stream");
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        try {
            request = co_await self->authorised(request);
        } catch (const CloudError&) {
            if (self && !s->ended && generation == s->generation) {
                self->onStreamEnded(s);
            }
            co_return;
        }
        if (!self || s->ended || generation != s->generation) {
            co_return;
        }
        QNetworkAccessManager& network = self->context_.network();
        QNetworkReply* reply = s->isQuery ? network.post(request, body) : network.get(request);
        s->reply = reply;
        s->parser.reset();
        std::weak_ptr<Stream> weak = s;
        DocumentsClient* client = self.data();
        QObject::connect(reply, &QNetworkReply::readyRead, client, [client, weak, reply] {
            const auto st = weak.lock();
            if (st && st->reply == reply && !st->ended) {
                client->onStreamData(st);
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, client, [client, weak, reply] {
            reply->deleteLater();
            const auto st = weak.lock();
            if (st && st->reply == reply && !st->ended) {
                st->reply = nullptr;
                client->onStreamFinished(st, reply);
            }
        });
    }(QPointer<DocumentsClient>(this), stream);
}

void DocumentsClient::onStreamFinished(const std::shared_ptr<Stream>& stream, QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        RestReply r;
        r.status = status;
        r.body = reply->readAll();
        if (status == 401 || status == 403) {
            const ChannelError e = restError(r);
            endStream(stream, e.code, e.message);
            return;
        }
        if (status == 400 || status == 404 || status == 405 || status == 501) {
            // A server without live streams: ask again at intervals instead.
            stream->polling = true;
            poll(stream);
            return;
        }
        // A passing failure (busy, unavailable): try the stream again later.
    }
    onStreamEnded(stream);
}

void DocumentsClient::onStreamData(const std::shared_ptr<Stream>& stream)
{
    const int status = stream->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        return; // an error body, read when the reply finishes
    }
    QList<ServerSentEvent> events;
    const bool ok = stream->parser.feed(stream->reply->readAll(), events);
    const quint64 generation = stream->generation;
    for (const ServerSentEvent& e : events) {
        handleEvent(stream, e.type, e.data);
        if (stream->ended || generation != stream->generation) {
            return;
        }
    }
    if (!ok && stream->reply) {
        stream->reply->abort(); // an oversized event: the stream starts again
    }
}

void DocumentsClient::handleEvent(
    const std::shared_ptr<Stream>& stream, const QByteArray& event, const QByteArray& data)
{
    const QJsonObject json = QJsonDocument::fromJson(data).object();
    if (event == "error") {
        RestReply r;
        r.status = 403;
        r.body = data;
        const ChannelError e = restError(r);
        endStream(stream, e.code, e.message);
        return;
    }
    if (event != "snapshot") {
        return;
    }
    const QString root = documentsRoot();
    if (stream->isQuery) {
        QCborArray docs;
        for (const QJsonValue d : json.value(QStringLiteral("documents")).toArray()) {
            const QString path
                = relativePath(d.toObject().value(QStringLiteral("name")).toString(), root);
            const CachedDocument doc = documentFromRest(d.toObject());
            cache_.storeDocument(path, doc);
            docs.append(snapshotValue(path, doc, false));
        }
        cache_.storeQuery(QCborValue(stream->query).toCbor(),
            stream->query.value(QStringLiteral("collection")).toString(), docs);
        deliver(stream, queryResultValue(docs, false));
        return;
    }
    CachedDocument doc;
    if (json.value(QStringLiteral("exists")).toBool()) {
        doc = documentFromRest(json.value(QStringLiteral("document")).toObject());
    }
    cache_.storeDocument(stream->path, doc);
    deliver(stream, snapshotValue(stream->path, doc, false));
}

void DocumentsClient::deliver(const std::shared_ptr<Stream>& stream, const QCborMap& event)
{
    if (stream->delivered && event == stream->last) {
        return;
    }
    stream->last = event;
    stream->delivered = true;
    stream->sink->success(event);
}

void DocumentsClient::deliverFromCache(const std::shared_ptr<Stream>& stream)
{
    if (stream->delivered) {
        deliver(stream, markedFromCache(stream->last));
        return;
    }
    if (stream->isQuery) {
        deliver(stream,
            queryResultValue(
                cache_.query(QCborValue(stream->query).toCbor()).value_or(QCborArray()), true));
    } else {
        deliver(stream,
            snapshotValue(stream->path, cache_.document(stream->path).value_or(CachedDocument {}),
                true));
    }
}

void DocumentsClient::onStreamEnded(const std::shared_ptr<Stream>& stream)
{
    // The server went away: what is shown now comes from the cache, and the stream tries again.
    deliverFromCache(stream);
    stream->retry.start(retryDelayMs_);
}

QCoro::Task<> DocumentsClient::poll(std::shared_ptr<Stream> stream)
{
    QPointer<DocumentsClient> self(this);
    const quint64 generation = stream->generation;
    QCborMap result;
    try {
        QCborValue value;
        if (stream->isQuery) {
            value = co_await runQuery(stream->query);
        } else {
            value = co_await get(stream->path);
        }
        result = value.toMap();
    } catch (const CloudError& e) {
        if (!self || stream->ended || generation != stream->generation) {
            co_return;
        }
        if (e.error().code == QLatin1String("unavailable")) {
            deliverFromCache(stream);
            stream->retry.start(retryDelayMs_);
        } else {
            endStream(stream, e.error().code, e.error().message);
        }
        co_return;
    }
    if (!self || stream->ended || generation != stream->generation) {
        co_return;
    }
    deliver(stream, result);
    stream->retry.start(pollIntervalMs_);
}

} // namespace kivora::plugins::cloud
