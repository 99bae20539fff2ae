/*
 * Reads cloud documents for the sync layer and settles which time counts as a record's server
 * time. Single reads and queries both refuse a result that came from the client's cache, so
 * callers never mistake it for the server's answer. A commit's time is looked for in steps: the
 * commit reply, then the document read again, then the device clock. Ids are checked before they
 * become part of a path.
 */
#include "core/sync/remote_documents.h"

#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_timestamp.h"

namespace kivora {

InvalidDocumentIdError::InvalidDocumentIdError()
    : std::runtime_error("Invalid document id")
{
}

namespace remote {

namespace {

CloudException cachedAnswer()
{
    return CloudException(
        QStringLiteral("unavailable"), QStringLiteral("The server could not be reached."));
}

} // namespace

bool isDocumentId(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")
        || id.size() > 1500) {
        return false;
    }
    // "a/b" fails because the slash would add a path level; spaces and non-ASCII letters pass.
    for (const QChar ch : id) {
        if (ch == QLatin1Char('/') || ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

const QString& checkedId(const QString& id)
{
    if (!isDocumentId(id)) {
        throw InvalidDocumentIdError();
    }
    return id;
}

QCoro::Task<std::optional<QVariantMap>> fetchRaw(DocumentReference document)
{
    const DocumentSnapshot snapshot = co_await document.get();
    if (snapshot.isFromCache()) {
        throw cachedAnswer();
    }
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    co_return snapshot.data();
}

QCoro::Task<std::vector<RemoteDocument>> fetchAll(CloudQuery query)
{
    const QuerySnapshot snapshot = co_await query.get();
    if (snapshot.isFromCache()) {
        throw cachedAnswer();
    }
    std::vector<RemoteDocument> documents;
    documents.reserve(static_cast<size_t>(snapshot.size()));
    for (const DocumentSnapshot& doc : snapshot.docs()) {
        documents.push_back({ doc.id(), doc.data() });
    }
    co_return documents;
}

qint64 timestampMs(const QVariant& value)
{
    if (const auto ts = CloudTimestamp::fromVariant(value)) {
        return ts->toMillis();
    }
    if (const auto dt = CloudTime::fromTimeValue(value)) {
        return dt->toMSecsSinceEpoch();
    }
    // The integer 1500 comes back as 1500, already taken as milliseconds. A double or a string
    // gives 0, which a caller cannot tell from the epoch itself.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return 0;
    }
}

std::optional<qint64> serverTimeMs(const QVariantMap& data, bool createdAtFallback)
{
    for (const char* key : { "updatedAt", "createdAt" }) {
        if (const auto ts = CloudTimestamp::fromVariant(data.value(QString::fromLatin1(key)))) {
            return ts->toMillis();
        }
        // Without the fallback the loop ends after "updatedAt". With it, a missing or
        // non-timestamp "updatedAt" moves on to "createdAt".
        if (!createdAtFallback) {
            break;
        }
    }
    return std::nullopt;
}

QCoro::Task<qint64> commitAndGetTime(
    WriteBatch batch, DocumentReference reread, bool createdAtFallback, MicrosClock clock)
{
    // A refused commit throws from here, so the document is read again only after a commit that
    // succeeded without reporting its time.
    const std::optional<CloudTimestamp> committed = co_await batch.commit();
    if (committed) {
        co_return committed->toMillis();
    }
    co_return co_await readTime(reread, createdAtFallback, clock);
}

QCoro::Task<std::optional<QVariantMap>> fetchRawIfReadable(DocumentReference document)
{
    try {
        co_return co_await fetchRaw(std::move(document));
    } catch (const CloudException& e) {
        // Only a denied read becomes none. "unavailable" must pass on, or an unreachable server
        // would look like a missing document and readTime would return the device clock.
        if (e.code() != QLatin1String("permission-denied"))
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<qint64> readTime(DocumentReference document, bool createdAtFallback, MicrosClock clock)
{
    // A member who writes a kind without reading it (a till's debt of its own sale) takes
    // the device's time.
    const std::optional<QVariantMap> data = co_await fetchRawIfReadable(std::move(document));
    if (data) {
        if (const auto t = serverTimeMs(*data, createdAtFallback)) {
            co_return *t;
        }
    }
    co_return microsToMillis(clock());
}

CloudQuery changedSince(const CloudQuery& query, qint64 sinceMs)
{
    // The bound is exclusive: a document stamped exactly at sinceMs is left out.
    return query.whereGreaterThan(
        QStringLiteral("updatedAt"), CloudTimestamp::fromMillis(sinceMs).toVariant());
}

} // namespace remote

} // namespace kivora
