#include "documents_client.h"

#include "auth_session.h"
#include "cloud_context.h"
#include "event_channel.h"
#include "rest_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUuid>

#include <QCoro/QCoroTimer>

namespace kivora::plugins::cloud {

namespace {

QStringList segmentsOf(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) {
            return {};
        }
    }
    return parts;
}

bool isDocumentPath(const QString& path)
{
    const QStringList s = segmentsOf(path);
    return !s.isEmpty() && s.size() % 2 == 0;
}

bool isCollectionPath(const QString& path)
{
    const QStringList s = segmentsOf(path);
    return !s.isEmpty() && s.size() % 2 == 1;
}

CloudError unavailable(const QString& message)
{
    return CloudError(ChannelError { QStringLiteral("unavailable"), message, QCborValue() });
}

CloudError badArgument(const QString& message)
{
    return CloudError(ChannelError { QStringLiteral("invalid-argument"), message, QCborValue() });
}

QString randomId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray bytes = QUuid::createUuid().toRfc4122() + QUuid::createUuid().toRfc4122();
    QString id;
    for (int i = 0; i < 20; ++i) {
        id += QLatin1Char(alphabet[quint8(bytes[i]) % (sizeof(alphabet) - 1)]);
    }
    return id;
}

const QHash<QString, QString>& operators()
{
    static const QHash<QString, QString> ops {
        { QStringLiteral("=="), QStringLiteral("EQUAL") },
        { QStringLiteral("!="), QStringLiteral("NOT_EQUAL") },
        { QStringLiteral("<"), QStringLiteral("LESS_THAN") },
        { QStringLiteral("<="), QStringLiteral("LESS_THAN_OR_EQUAL") },
        { QStringLiteral(">"), QStringLiteral("GREATER_THAN") },
        { QStringLiteral(">="), QStringLiteral("GREATER_THAN_OR_EQUAL") },
        { QStringLiteral("array-contains"), QStringLiteral("ARRAY_CONTAINS") },
        { QStringLiteral("in"), QStringLiteral("IN") },
    };
    return ops;
}

} // namespace

struct DocumentsClient::Stream {
    QString channel;
    bool isQuery = false;
    QString path;
    QCborMap query;
    std::shared_ptr<EventSink> sink;
    QPointer<QNetworkReply> reply;
    QByteArray buffer;
    QByteArray event;
    QByteArray data;
    QCborMap last;
    bool delivered = false;
    bool polling = false;
    bool ended = false;
    quint64 generation = 0;
    QTimer retry;
};

DocumentsClient::DocumentsClient(CloudContext& context, KivoraMessenger* messenger, QObject* parent)
    : QObject(parent)
    , context_(context)
    , messenger_(messenger)
{
    // Another user sees other documents: live queries start again under the new identity.
    connect(&context_.auth(), &AuthSession::userChanged, this, &DocumentsClient::restartStreams);
}

DocumentsClient::~DocumentsClient()
{
    for (auto& [channel, stream] : streams_) {
        stream->ended = true;
        if (stream->reply) {
            stream->reply->abort();
        }
    }
}

QString DocumentsClient::documentsRoot() const
{
    return QStringLiteral("projects/%1/databases/(default)/documents")
        .arg(context_.options().projectId);
}

QUrl DocumentsClient::urlFor(const QString& relativePath, const QString& verb) const
{
    QUrl url = context_.backEnd().documents;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    path += QStringLiteral("/v1/projects/")
        + QString::fromLatin1(QUrl::toPercentEncoding(context_.options().projectId))
        + QStringLiteral("/databases/(default)/documents");
    if (!relativePath.isEmpty()) {
        for (const QString& segment : relativePath.split(QLatin1Char('/'))) {
            path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        }
    }
    if (!verb.isEmpty()) {
        path += QLatin1Char(':') + verb;
    }
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QCoro::Task<QNetworkRequest> DocumentsClient::authorised(QNetworkRequest request)
{
    AuthSession& auth = context_.auth();
    if (auth.currentUser()) {
        QString token;
        try {
            token = co_await auth.idToken(false);
        } catch (const CloudError& e) {
            if (e.error().code == QLatin1String("network-request-failed")) {
                throw unavailable(QStringLiteral("The service is currently unavailable."));
            }
            throw;
        }
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    }
    co_return request;
}

QString DocumentsClient::relativePath(const QString& name) const
{
    const QString root = documentsRoot() + QLatin1Char('/');
    return name.startsWith(root) ? name.mid(root.size()) : name;
}

QCborMap DocumentsClient::snapshot(
    const QString& path, const CachedDocument& doc, bool fromCache) const
{
    QCborMap m;
    m.insert(QStringLiteral("path"), path);
    m.insert(QStringLiteral("id"), path.section(QLatin1Char('/'), -1));
    m.insert(QStringLiteral("exists"), doc.exists);
    m.insert(
        QStringLiteral("data"), doc.exists ? QCborValue(doc.data) : QCborValue(QCborValue::Null));
    m.insert(QStringLiteral("fromCache"), fromCache);
    return m;
}

void DocumentsClient::remember(const QString& path, const QJsonObject& document)
{
    documents_.insert(path,
        CachedDocument {
            true, rest_value::decodeFields(document.value(QStringLiteral("fields")).toObject()) });
}

QCoro::Task<QCborValue> DocumentsClient::get(QString path)
{
    if (!isDocumentPath(path)) {
        throw badArgument(QStringLiteral("Not a document path."));
    }
    QPointer<DocumentsClient> self(this);
    const QNetworkRequest request = co_await authorised(jsonRequest(urlFor(path), 15000));
    const RestReply reply = co_await sendRequest(context_.network(), request, "GET");
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    if (reply.ok()) {
        remember(path, reply.object());
        co_return snapshot(path, documents_.value(path), false);
    }
    if (reply.status == 404) {
        documents_.insert(path, CachedDocument {});
        co_return snapshot(path, CachedDocument {}, false);
    }
    if (!reply.reached()) {
        if (documents_.contains(path)) {
            co_return snapshot(path, documents_.value(path), true);
        }
        throw unavailable(QStringLiteral("Failed to get document because the client is offline."));
    }
    throw CloudError(restError(reply));
}

QCoro::Task<QCborValue> DocumentsClient::commit(QCborArray writes)
{
    QJsonArray rest;
    // What the cache learns once the commit succeeds: the new content, or that it is unknown.
    QHash<QString, std::optional<CachedDocument>> outcome;
    QCborArray added;
    for (const QCborValue& w : writes) {
        const QCborMap write = w.toMap();
        const QString op = write.value(QStringLiteral("op")).toString();
        QString path = write.value(QStringLiteral("path")).toString();
        if (op == QLatin1String("add")) {
            if (!isCollectionPath(path)) {
                throw badArgument(QStringLiteral("Not a collection path."));
            }
            path += QLatin1Char('/') + randomId();
            added.append(path);
        } else if (!isDocumentPath(path)) {
            throw badArgument(QStringLiteral("Not a document path."));
        }
        const QString name = documentsRoot() + QLatin1Char('/') + path;
        if (op == QLatin1String("delete")) {
            rest.append(QJsonObject { { QStringLiteral("delete"), name } });
            outcome.insert(path, CachedDocument {});
            continue;
        }
        const bool update = op == QLatin1String("update");
        const bool merge = write.value(QStringLiteral("merge")).toBool();
        if (!update && op != QLatin1String("set") && op != QLatin1String("add")) {
            throw badArgument(QStringLiteral("Unknown write."));
        }
        rest_value::WriteParts parts;
        QString error;
        if (!rest_value::splitWrite(
                write.value(QStringLiteral("data")).toMap(), update, parts, &error)) {
            throw badArgument(error);
        }
        QJsonObject json { { QStringLiteral("update"),
            QJsonObject {
                { QStringLiteral("name"), name }, { QStringLiteral("fields"), parts.fields } } } };
        if (update || merge) {
            json.insert(QStringLiteral("updateMask"),
                QJsonObject { { QStringLiteral("fieldPaths"),
                    QJsonArray::fromStringList(parts.leafPaths + parts.deletedPaths) } });
        }
        if (!parts.transforms.isEmpty()) {
            json.insert(QStringLiteral("updateTransforms"), parts.transforms);
        }
        if (update) {
            json.insert(QStringLiteral("currentDocument"),
                QJsonObject { { QStringLiteral("exists"), true } });
        }
        rest.append(json);
        if (!update && !merge && parts.transforms.isEmpty()) {
            outcome.insert(
                path, CachedDocument { true, write.value(QStringLiteral("data")).toMap() });
        } else {
            outcome.insert(path, std::nullopt);
        }
    }
    QPointer<DocumentsClient> self(this);
    const QNetworkRequest request
        = co_await authorised(jsonRequest(urlFor(QString(), QStringLiteral("commit")), 20000));
    const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("writes"),
            rest } }).toJson(QJsonDocument::Compact);
    const RestReply reply = co_await sendRequest(context_.network(), request, "POST", body);
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    if (!reply.ok()) {
        if (!reply.reached()) {
            // Whether a cut-off commit was applied is unknown: forget what the cache held.
            for (auto it = outcome.cbegin(); it != outcome.cend(); ++it) {
                documents_.remove(it.key());
            }
        }
        throw CloudError(restError(reply));
    }
    for (auto it = outcome.cbegin(); it != outcome.cend(); ++it) {
        if (it.value()) {
            documents_.insert(it.key(), *it.value());
        } else {
            documents_.remove(it.key());
        }
    }
    QCborMap result;
    result.insert(QStringLiteral("commitTime"), [&] {
        const auto ts = rest_value::parseTimestamp(
            reply.object().value(QStringLiteral("commitTime")).toString());
        return ts ? rest_value::timestamp(ts->first, ts->second) : QCborValue(QCborValue::Null);
    }());
    result.insert(QStringLiteral("added"), added);
    co_return result;
}

bool DocumentsClient::buildStructuredQuery(
    const QCborMap& query, QString* parent, QJsonObject* out, QString* error) const
{
    const QString collection = query.value(QStringLiteral("collection")).toString();
    if (!isCollectionPath(collection)) {
        *error = QStringLiteral("Not a collection path.");
        return false;
    }
    *parent = collection.section(QLatin1Char('/'), 0, -2);
    QJsonObject q { { QStringLiteral("from"),
        QJsonArray { QJsonObject {
            { QStringLiteral("collectionId"), collection.section(QLatin1Char('/'), -1) } } } } };
    QJsonArray filters;
    for (const QCborValue& f : query.value(QStringLiteral("filters")).toArray()) {
        const QCborMap filter = f.toMap();
        const QString op = operators().value(filter.value(QStringLiteral("op")).toString());
        const QString field = filter.value(QStringLiteral("field")).toString();
        if (op.isEmpty() || field.isEmpty()) {
            *error = QStringLiteral("Unsupported filter.");
            return false;
        }
        filters.append(QJsonObject { { QStringLiteral("fieldFilter"),
            QJsonObject { { QStringLiteral("field"),
                              QJsonObject { { QStringLiteral("fieldPath"),
                                  rest_value::fieldPathText(rest_value::splitDotted(field)) } } },
                { QStringLiteral("op"), op },
                { QStringLiteral("value"),
                    rest_value::encode(filter.value(QStringLiteral("value"))) } } } });
    }
    if (filters.size() == 1) {
        q.insert(QStringLiteral("where"), filters.first());
    } else if (filters.size() > 1) {
        q.insert(QStringLiteral("where"),
            QJsonObject { { QStringLiteral("compositeFilter"),
                QJsonObject { { QStringLiteral("op"), QStringLiteral("AND") },
                    { QStringLiteral("filters"), filters } } } });
    }
    QJsonArray orders;
    for (const QCborValue& o : query.value(QStringLiteral("orderBy")).toArray()) {
        const QCborMap order = o.toMap();
        orders.append(
            QJsonObject { { QStringLiteral("field"),
                              QJsonObject { { QStringLiteral("fieldPath"),
                                  rest_value::fieldPathText(rest_value::splitDotted(
                                      order.value(QStringLiteral("field")).toString())) } } },
                { QStringLiteral("direction"),
                    order.value(QStringLiteral("descending")).toBool()
                        ? QStringLiteral("DESCENDING")
                        : QStringLiteral("ASCENDING") } });
    }
    if (!orders.isEmpty()) {
        q.insert(QStringLiteral("orderBy"), orders);
    }
    if (query.contains(QStringLiteral("limit"))) {
        q.insert(QStringLiteral("limit"), query.value(QStringLiteral("limit")).toInteger());
    }
    *out = q;
    return true;
}

QCoro::Task<QCborValue> DocumentsClient::runQuery(QCborMap query)
{
    QString parent;
    QJsonObject structured;
    QString error;
    if (!buildStructuredQuery(query, &parent, &structured, &error)) {
        throw badArgument(error);
    }
    const QByteArray key = QCborValue(query).toCbor();
    QPointer<DocumentsClient> self(this);
    const QNetworkRequest request
        = co_await authorised(jsonRequest(urlFor(parent, QStringLiteral("runQuery")), 20000));
    const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("structuredQuery"),
            structured } }).toJson(QJsonDocument::Compact);
    const RestReply reply = co_await sendRequest(context_.network(), request, "POST", body);
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    QCborMap result;
    if (!reply.ok()) {
        if (!reply.reached() && queries_.contains(key)) {
            result.insert(QStringLiteral("docs"), queries_.value(key));
            result.insert(QStringLiteral("fromCache"), true);
            co_return result;
        }
        if (!reply.reached()) {
            throw unavailable(
                QStringLiteral("Failed to run the query because the client is offline."));
        }
        throw CloudError(restError(reply));
    }
    QCborArray docs;
    for (const QJsonValue item : QJsonDocument::fromJson(reply.body).array()) {
        const QJsonObject document = item.toObject().value(QStringLiteral("document")).toObject();
        if (document.isEmpty()) {
            continue;
        }
        const QString path = relativePath(document.value(QStringLiteral("name")).toString());
        remember(path, document);
        docs.append(snapshot(path, documents_.value(path), false));
    }
    queries_.insert(key, docs);
    result.insert(QStringLiteral("docs"), docs);
    result.insert(QStringLiteral("fromCache"), false);
    co_return result;
}

// Live snapshots.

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

void DocumentsClient::connectStream(const std::shared_ptr<Stream>& stream)
{
    [](QPointer<DocumentsClient> self, std::shared_ptr<Stream> s) -> QCoro::Task<> {
        const quint64 generation = s->generation;
        QNetworkRequest request;
        QByteArray body;
        QString parent;
        if (s->isQuery) {
            QJsonObject structured;
            QString error;
            if (!self->buildStructuredQuery(s->query, &parent, &structured, &error)) {
                s->sink->error(QStringLiteral("invalid-argument"), error);
                s->ended = true;
                co_return;
            }
            body = QJsonDocument(QJsonObject { { QStringLiteral("structuredQuery"), structured } })
                       .toJson(QJsonDocument::Compact);
            request.setUrl(self->urlFor(parent, QStringLiteral("listen")));
        } else {
            if (!isDocumentPath(s->path)) {
                s->sink->error(
                    QStringLiteral("invalid-argument"), QStringLiteral("Not a document path."));
                s->ended = true;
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
        s->buffer.clear();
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
                const int status
                    = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status >= 400) {
                    RestReply r;
                    r.status = status;
                    r.body = reply->readAll();
                    if (status == 401 || status == 403) {
                        const ChannelError e = restError(r);
                        st->sink->error(e.code, e.message);
                        st->ended = true;
                        client->streams_.erase(st->channel);
                        return;
                    }
                    if (status == 400 || status == 404 || status == 405 || status == 501) {
                        // A server without live streams: ask again at intervals instead.
                        st->polling = true;
                        client->poll(st);
                        return;
                    }
                    // A passing failure (busy, unavailable): try the stream again later.
                }
                client->onStreamEnded(st);
            }
        });
    }(QPointer<DocumentsClient>(this), stream);
}

void DocumentsClient::onStreamData(const std::shared_ptr<Stream>& stream)
{
    const int status = stream->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        return; // an error body, read when the reply finishes
    }
    stream->buffer += stream->reply->readAll();
    qsizetype end = 0;
    while ((end = stream->buffer.indexOf('\n')) >= 0) {
        QByteArray line = stream->buffer.left(end);
        stream->buffer.remove(0, end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            if (!stream->event.isEmpty() || !stream->data.isEmpty()) {
                const QByteArray event
                    = stream->event.isEmpty() ? QByteArray("message") : stream->event;
                const QByteArray data = stream->data;
                stream->event.clear();
                stream->data.clear();
                handleEvent(stream, event, data);
                if (stream->ended) {
                    return;
                }
            }
        } else if (line.startsWith("event:")) {
            stream->event = line.mid(6).trimmed();
        } else if (line.startsWith("data:")) {
            if (!stream->data.isEmpty()) {
                stream->data += '\n';
            }
            QByteArray value = line.mid(5);
            if (value.startsWith(' ')) {
                value.remove(0, 1);
            }
            stream->data += value;
        }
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
        stream->sink->error(e.code, e.message);
        stream->ended = true;
        if (stream->reply) {
            stream->reply->abort();
        }
        streams_.erase(stream->channel);
        return;
    }
    if (event != "snapshot") {
        return;
    }
    if (stream->isQuery) {
        QCborArray docs;
        for (const QJsonValue d : json.value(QStringLiteral("documents")).toArray()) {
            const QString path
                = relativePath(d.toObject().value(QStringLiteral("name")).toString());
            remember(path, d.toObject());
            docs.append(snapshot(path, documents_.value(path), false));
        }
        queries_.insert(QCborValue(stream->query).toCbor(), docs);
        QCborMap result;
        result.insert(QStringLiteral("docs"), docs);
        result.insert(QStringLiteral("fromCache"), false);
        deliver(stream, result);
        return;
    }
    if (json.value(QStringLiteral("exists")).toBool()) {
        remember(stream->path, json.value(QStringLiteral("document")).toObject());
    } else {
        documents_.insert(stream->path, CachedDocument {});
    }
    deliver(stream, snapshot(stream->path, documents_.value(stream->path), false));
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
        return;
    }
    if (stream->isQuery) {
        QCborMap result;
        result.insert(QStringLiteral("docs"), queries_.value(QCborValue(stream->query).toCbor()));
        result.insert(QStringLiteral("fromCache"), true);
        deliver(stream, result);
    } else {
        deliver(stream, snapshot(stream->path, documents_.value(stream->path), true));
    }
}

void DocumentsClient::onStreamEnded(const std::shared_ptr<Stream>& stream)
{
    // The server went away: the first snapshot comes from the cache, and the stream tries again.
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
            stream->sink->error(e.error().code, e.error().message);
            stream->ended = true;
            streams_.erase(stream->channel);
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
