/*
 * Sends reads, commits and queries to the document database as coroutines, and turns each reply
 * into a channel value or a thrown CloudError. The public calls check their argument, build an
 * address with urlFor and hand it to exchange, which adds the user's token through authorised
 * before it sends. Fresh results go into the in-memory cache, and reads that get no answer can be
 * served from it. The client may be destroyed or the user may change during a co_await, so the
 * calls test a QPointer and compare the cache epoch before they store what came back.
 */
#include "documents_client.h"

#include "auth_session.h"
#include "cloud_context.h"
#include "rest_value.h"

#include <QNetworkAccessManager>

namespace kivora::plugins::cloud {

namespace {

CloudError unavailable(const QString& message)
{
    return CloudError(ChannelError { QStringLiteral("unavailable"), message, QCborValue() });
}

CloudError badArgument(const QString& message)
{
    return CloudError(ChannelError { QStringLiteral("invalid-argument"), message, QCborValue() });
}

// A failed read or write as the caller sees it.
CloudError failureOf(const RestReply& reply, const QString& offlineMessage)
{
    // Without an answer there is no error body to read, so the caller's own offline wording is
    // used.
    if (!reply.reached()) {
        return unavailable(offlineMessage);
    }
    return CloudError(restError(reply));
}

} // namespace

// The project id stays unencoded here, unlike in urlFor: this is the prefix of document names
// inside request and reply bodies, not part of a URL.
QString DocumentsClient::documentsRoot() const
{
    return QStringLiteral("projects/%1/databases/(default)/documents")
        .arg(context_.options().projectId);
}

// With project "p", an empty base path and the relative path "rooms/a b", the result is
// /v1/projects/p/databases/(default)/documents/rooms/a%20b. With no relative path and the verb
// "commit" it ends in /documents:commit.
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
        // Segments are encoded one by one, so the slashes between them stay separators.
        for (const QString& segment : relativePath.split(QLatin1Char('/'))) {
            path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        }
    }
    if (!verb.isEmpty()) {
        path += QLatin1Char(':') + verb;
    }
    // The path is already percent-encoded. The default DecodedMode would encode the percent signs
    // again and turn a%20b into a%2520b.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QCoro::Task<QNetworkRequest> DocumentsClient::authorised(QNetworkRequest request)
{
    AuthSession& auth = context_.auth();
    // With no user signed in the request goes out without an Authorization header.
    if (auth.currentUser()) {
        QString token;
        try {
            token = co_await auth.idToken(false);
        } catch (const CloudError& e) {
            const QString& code = e.error().code;
            // Both codes are folded into "unavailable", the one code that exchange tests for.
            // Other token errors go to the caller unchanged.
            if (code == QLatin1String("network-request-failed")
                || code == QLatin1String("unavailable")) {
                throw unavailable(QStringLiteral("The service is currently unavailable."));
            }
            throw;
        }
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    }
    co_return request;
}

// The arguments are taken by value because the coroutine can outlive the temporaries its callers
// pass in.
QCoro::Task<RestReply> DocumentsClient::exchange(
    QNetworkRequest request, QByteArray verb, QByteArray body, Resend resend)
{
    QPointer<DocumentsClient> self(this);
    try {
        request = co_await authorised(request);
    } catch (const CloudError& e) {
        if (e.error().code != QLatin1String("unavailable")) {
            throw;
        }
        // No token for want of a server: the server cannot be asked either.
        co_return RestReply {};
    }
    // context_ belongs to the client, which may have been destroyed while the token was fetched.
    // Callers need the same test again after their own co_await, since the client can also go
    // during the request.
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    const RestReply reply = co_await sendRequest(context_.network(), request, verb, body, resend);
    co_return reply;
}

QCoro::Task<QCborValue> DocumentsClient::get(QString path)
{
    if (!isDocumentPath(path)) {
        throw badArgument(QStringLiteral("Not a document path."));
    }
    QPointer<DocumentsClient> self(this);
    // Taken before the request goes out, so that a change of user during the wait shows as a
    // different epoch afterwards.
    const quint64 epoch = cache_.epoch();
    const RestReply reply = co_await exchange(jsonRequest(urlFor(path), 15000), "GET", {});
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    // An answer for the user before the last change is not stored, nor a cached copy mixed in.
    const bool current = epoch == cache_.epoch();
    // Looked up after the reply, so it reflects whatever was stored during the wait.
    const std::optional<CachedDocument> cached
        = current ? cache_.document(path) : std::optional<CachedDocument>();
    switch (documentReadOutcome(reply, cached.has_value())) {
    case ReadOutcome::Fresh: {
        const CachedDocument doc = documentFromRest(reply.object());
        if (current) {
            cache_.storeDocument(path, doc);
        }
        co_return snapshotValue(path, doc, false);
    }
    case ReadOutcome::Missing:
        // A default CachedDocument records that the document does not exist, which lets a later
        // offline read repeat that answer.
        if (current) {
            cache_.storeDocument(path, CachedDocument {});
        }
        co_return snapshotValue(path, CachedDocument {}, false);
    case ReadOutcome::FromCache:
        // Dereferencing relies on documentReadOutcome giving FromCache only when it was told that
        // a cached copy exists.
        co_return snapshotValue(path, *cached, true);
    case ReadOutcome::Fail:
        break;
    }
    throw failureOf(reply, QStringLiteral("Failed to get document because the client is offline."));
}

QCoro::Task<QCborValue> DocumentsClient::commit(QCborArray writes)
{
    QString error;
    // The plan holds both the request body and the state each document should have afterwards. If
    // any of it cannot be planned, nothing is sent.
    const std::optional<CommitPlan> plan = planCommit(writes, documentsRoot(), &error);
    if (!plan) {
        throw badArgument(error);
    }
    QPointer<DocumentsClient> self(this);
    const quint64 epoch = cache_.epoch();
    const RestReply reply = co_await exchange(
        jsonRequest(urlFor(QString(), QStringLiteral("commit")), 20000), "POST", commitBody(*plan),
        Resend::once);
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    switch (commitOutcome(reply)) {
    case CommitOutcome::Applied:
        // After a change of user these results belong to the previous one and must not enter the
        // new user's cache.
        if (epoch == cache_.epoch()) {
            for (auto it = plan->outcome.cbegin(); it != plan->outcome.cend(); ++it) {
                // An entry without a value means the resulting document is not known here, so the
                // old copy is dropped rather than left stale.
                if (it.value()) {
                    cache_.storeDocument(it.key(), *it.value());
                } else {
                    cache_.forgetDocument(it.key());
                }
            }
        }
        break;
    case CommitOutcome::Unknown:
        // Whether it was applied is unknown: what the cache held of these may be wrong now.
        for (auto it = plan->outcome.cbegin(); it != plan->outcome.cend(); ++it) {
            // No epoch test is needed: forgetting an entry cannot show one user's data to another.
            cache_.forgetEverywhere(it.key());
        }
        break;
    // A refused commit changed nothing on the server, so the cached copies still hold.
    case CommitOutcome::Refused:
        break;
    }
    if (!reply.ok()) {
        throw failureOf(reply, QStringLiteral("The service is currently unavailable."));
    }
    QCborMap result;
    const auto ts
        = rest_value::parseTimestamp(reply.object().value(QStringLiteral("commitTime")).toString());
    // A commit time that is absent or cannot be parsed becomes null; the commit still counts as
    // successful.
    result.insert(QStringLiteral("commitTime"),
        ts ? rest_value::timestamp(ts->first, ts->second) : QCborValue(QCborValue::Null));
    result.insert(QStringLiteral("added"), plan->added);
    co_return result;
}

QCoro::Task<QCborValue> DocumentsClient::runQuery(QCborMap query)
{
    QString error;
    const std::optional<StructuredQuery> structured = buildStructuredQuery(query, &error);
    if (!structured) {
        throw badArgument(error);
    }
    // The listeners build their queryKey the same way, so a streamed result and one fetched here
    // share a cache entry.
    const QByteArray key = QCborValue(query).toCbor();
    QPointer<DocumentsClient> self(this);
    const quint64 epoch = cache_.epoch();
    const RestReply reply = co_await exchange(
        jsonRequest(urlFor(structured->parent, QStringLiteral("runQuery")), 20000), "POST",
        runQueryBody(*structured));
    if (!self) {
        throw unavailable(QStringLiteral("The client has closed."));
    }
    const bool current = epoch == cache_.epoch();
    const std::optional<QCborArray> cached
        = current ? cache_.query(key) : std::optional<QCborArray>();
    switch (queryReadOutcome(reply, cached.has_value())) {
    case ReadOutcome::Fresh: {
        QCborArray docs;
        for (const auto& [path, doc] : queryReplyDocuments(reply.body, documentsRoot())) {
            if (current) {
                // Each document is also stored under its own path, so a later get can fall back on
                // it offline.
                cache_.storeDocument(path, doc);
            }
            docs.append(snapshotValue(path, doc, false));
        }
        if (current) {
            cache_.storeQuery(key, structured->collection, docs);
        }
        co_return queryResultValue(docs, false);
    }
    case ReadOutcome::FromCache:
        co_return queryResultValue(*cached, true);
    // Missing has a meaning for a single document only; for a query it is reported as a failure.
    case ReadOutcome::Missing:
    case ReadOutcome::Fail:
        break;
    }
    throw failureOf(
        reply, QStringLiteral("Failed to run the query because the client is offline."));
}

} // namespace kivora::plugins::cloud
