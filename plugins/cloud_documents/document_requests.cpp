/*
 * Turns channel values into the database's JSON requests and its replies into cached documents,
 * and decides what a reply means for the cache. A query passes through buildStructuredQuery and
 * runQueryBody, and its answer through queryReplyDocuments. A commit passes through planCommit and
 * commitBody, and commitOutcome then says whether the plan's outcome holds. Input is checked while
 * a request is built: the first bad path, filter or operation ends it with a reason in *error, so
 * that pointer must not be null.
 */
#include "document_requests.h"

#include "rest_value.h"

#include <QJsonDocument>
#include <QUuid>

namespace kivora::plugins::cloud {

namespace {

// An operator that is not in the table looks up as an empty string, which buildStructuredQuery
// takes as unsupported.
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
        { QStringLiteral("array-contains-any"), QStringLiteral("ARRAY_CONTAINS_ANY") },
    };
    return ops;
}

// Splitting first lets each segment be quoted by itself, so the dots between segments keep their
// meaning as separators.
QJsonObject fieldReference(const QString& dotted)
{
    return QJsonObject { { QStringLiteral("fieldPath"),
        rest_value::fieldPathText(rest_value::splitDotted(dotted)) } };
}

} // namespace

QStringList pathSegments(const QString& path)
{
    // The split keeps empty parts, so "", "a//b" and a leading or trailing slash are all refused
    // below.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) {
            return {};
        }
    }
    return parts;
}

// Collections and documents alternate along a path, so an even count ends on a document:
// "businesses/b1" has two segments. The empty check matters because a refused path has zero
// segments, and zero is even.
bool isDocumentPath(const QString& path)
{
    const QStringList s = pathSegments(path);
    return !s.isEmpty() && s.size() % 2 == 0;
}

bool isCollectionPath(const QString& path)
{
    const QStringList s = pathSegments(path);
    return !s.isEmpty() && s.size() % 2 == 1;
}

QString collectionOf(const QString& documentPath)
{
    return documentPath.section(QLatin1Char('/'), 0, -2);
}

QString newDocumentId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Two UUIDs give 32 bytes, enough for the 20 used below; one alone has only 16.
    const QByteArray bytes = QUuid::createUuid().toRfc4122() + QUuid::createUuid().toRfc4122();
    QString id;
    for (int i = 0; i < 20; ++i) {
        // The cast keeps the index from going negative where char is signed, and the -1 leaves out
        // the terminating NUL. A byte of 200 gives 200 % 62 = 14, the letter "O".
        id += QLatin1Char(alphabet[quint8(bytes[i]) % (sizeof(alphabet) - 1)]);
    }
    return id;
}

QString relativePath(const QString& name, const QString& documentsRoot)
{
    // With the slash included, a name under a longer sibling such as ".../documents2/x" does not
    // count as below ".../documents".
    const QString root = documentsRoot + QLatin1Char('/');
    return name.startsWith(root) ? name.mid(root.size()) : name;
}

CachedDocument documentFromRest(const QJsonObject& document)
{
    return CachedDocument { true,
        rest_value::decodeFields(document.value(QStringLiteral("fields")).toObject()),
        document.value(QStringLiteral("updateTime")).toString() };
}

QCborMap snapshotValue(const QString& path, const CachedDocument& doc, bool fromCache)
{
    QCborMap m;
    m.insert(QStringLiteral("path"), path);
    m.insert(QStringLiteral("id"), path.section(QLatin1Char('/'), -1));
    m.insert(QStringLiteral("exists"), doc.exists);
    // The key is present even for a missing document, with null as its value, so that it differs
    // from an existing document with no fields.
    m.insert(
        QStringLiteral("data"), doc.exists ? QCborValue(doc.data) : QCborValue(QCborValue::Null));
    m.insert(QStringLiteral("fromCache"), fromCache);
    if (doc.exists && !doc.updateTime.isEmpty())
        m.insert(QStringLiteral("updateTime"), doc.updateTime);
    return m;
}

QCborMap queryResultValue(const QCborArray& docs, bool fromCache)
{
    QCborMap result;
    result.insert(QStringLiteral("docs"), docs);
    result.insert(QStringLiteral("fromCache"), fromCache);
    return result;
}

QCborMap markedFromCache(const QCborMap& value)
{
    QCborMap out = value;
    out.insert(QStringLiteral("fromCache"), true);
    // Only query results have "docs"; a document snapshot is done after its own flag. In a query
    // result each document carries a flag too, so the array is rebuilt with all of them set.
    if (out.contains(QStringLiteral("docs"))) {
        QCborArray docs;
        for (const QCborValue& d : value.value(QStringLiteral("docs")).toArray()) {
            QCborMap doc = d.toMap();
            doc.insert(QStringLiteral("fromCache"), true);
            docs.append(doc);
        }
        out.insert(QStringLiteral("docs"), docs);
    }
    return out;
}

std::optional<StructuredQuery> buildStructuredQuery(const QCborMap& query, QString* error)
{
    const QString collection = query.value(QStringLiteral("collection")).toString();
    if (!isCollectionPath(collection)) {
        *error = QStringLiteral("Not a collection path.");
        return std::nullopt;
    }
    StructuredQuery out;
    out.collection = collection;
    // "businesses/b1/customers" gives the parent "businesses/b1" and the collection id
    // "customers"; a top-level "businesses" gives an empty parent.
    out.parent = collection.section(QLatin1Char('/'), 0, -2);
    QJsonObject q { { QStringLiteral("from"),
        QJsonArray { QJsonObject {
            { QStringLiteral("collectionId"), collection.section(QLatin1Char('/'), -1) } } } } };
    QJsonArray filters;
    for (const QCborValue& f : query.value(QStringLiteral("filters")).toArray()) {
        const QCborMap filter = f.toMap();
        const QString op = operators().value(filter.value(QStringLiteral("op")).toString());
        const QString field = filter.value(QStringLiteral("field")).toString();
        // The whole query fails rather than dropping the filter, since a query with one filter
        // fewer would match more documents than asked for.
        if (op.isEmpty() || field.isEmpty()) {
            *error = QStringLiteral("Unsupported filter.");
            return std::nullopt;
        }
        filters.append(QJsonObject { { QStringLiteral("fieldFilter"),
            QJsonObject { { QStringLiteral("field"), fieldReference(field) },
                { QStringLiteral("op"), op },
                { QStringLiteral("value"),
                    rest_value::encode(filter.value(QStringLiteral("value"))) } } } });
    }
    // A single filter stands alone, two or more are joined with AND, and with none "where" is left
    // out.
    if (filters.size() == 1) {
        q.insert(QStringLiteral("where"), filters.first());
    } else if (filters.size() > 1) {
        q.insert(QStringLiteral("where"),
            QJsonObject { { QStringLiteral("compositeFilter"),
                QJsonObject { { QStringLiteral("op"), QStringLiteral("AND") },
                    { QStringLiteral("filters"), filters } } } });
    }
    QJsonArray orders;
    // The array order is kept because it sets the sort priority; without a "descending" flag the
    // direction is ascending.
    for (const QCborValue& o : query.value(QStringLiteral("orderBy")).toArray()) {
        const QCborMap order = o.toMap();
        orders.append(
            QJsonObject { { QStringLiteral("field"),
                              fieldReference(order.value(QStringLiteral("field")).toString()) },
                { QStringLiteral("direction"),
                    order.value(QStringLiteral("descending")).toBool()
                        ? QStringLiteral("DESCENDING")
                        : QStringLiteral("ASCENDING") } });
    }
    if (!orders.isEmpty()) {
        q.insert(QStringLiteral("orderBy"), orders);
    }
    // Checked by presence, because a missing limit would read as 0 and be sent as a limit of no
    // documents.
    if (query.contains(QStringLiteral("limit"))) {
        q.insert(QStringLiteral("limit"), query.value(QStringLiteral("limit")).toInteger());
    }
    out.query = q;
    return out;
}

QByteArray runQueryBody(const StructuredQuery& query)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("structuredQuery"), query.query } })
        .toJson(QJsonDocument::Compact);
}

QList<std::pair<QString, CachedDocument>> queryReplyDocuments(
    const QByteArray& body, const QString& documentsRoot)
{
    QList<std::pair<QString, CachedDocument>> out;
    // A body that is not a JSON array yields an empty list, just like a query without matches;
    // whether the request succeeded is for queryReadOutcome to judge from the reply.
    for (const QJsonValue item : QJsonDocument::fromJson(body).array()) {
        const QJsonObject document = item.toObject().value(QStringLiteral("document")).toObject();
        if (document.isEmpty()) {
            continue; // a readTime-only entry of an empty result
        }
        out.append({ relativePath(document.value(QStringLiteral("name")).toString(), documentsRoot),
            documentFromRest(document) });
    }
    return out;
}

// Builds all writes or none: one bad entry returns nullopt and the plan so far is dropped. Writes
// keep the caller's order, and when two touch the same path the later one's outcome replaces the
// earlier one's.
std::optional<CommitPlan> planCommit(
    const QCborArray& writes, const QString& documentsRoot, QString* error)
{
    CommitPlan plan;
    for (const QCborValue& w : writes) {
        const QCborMap write = w.toMap();
        const QString op = write.value(QStringLiteral("op")).toString();
        QString path = write.value(QStringLiteral("path")).toString();
        if (op == QLatin1String("add")) {
            if (!isCollectionPath(path)) {
                *error = QStringLiteral("Not a collection path.");
                return std::nullopt;
            }
            // The id is made here, not by the server, so the new path is known before the commit
            // is sent and can be listed in both "added" and the outcome.
            path += QLatin1Char('/') + newDocumentId();
            plan.added.append(path);
        } else if (!isDocumentPath(path)) {
            *error = QStringLiteral("Not a document path.");
            return std::nullopt;
        }
        const QString name = documentsRoot + QLatin1Char('/') + path;
        if (op == QLatin1String("delete")) {
            plan.writes.append(QJsonObject { { QStringLiteral("delete"), name } });
            // A default CachedDocument has exists == false, so the cache learns that the document
            // is gone.
            plan.outcome.insert(path, CachedDocument {});
            continue;
        }
        const bool update = op == QLatin1String("update");
        // A create writes the whole document on the condition that none exists yet.
        const bool create = op == QLatin1String("create");
        // A create ignores the merge flag; an update gets a field mask either way.
        const bool merge = !create && write.value(QStringLiteral("merge")).toBool();
        if (!update && !create && op != QLatin1String("set") && op != QLatin1String("add")) {
            *error = QStringLiteral("Unknown write.");
            return std::nullopt;
        }
        rest_value::WriteParts parts;
        // Only an update reads its top-level keys as dotted paths: "totals.paid" is a nested field
        // there, but a plain name containing a dot in a set.
        if (!rest_value::splitWrite(
                write.value(QStringLiteral("data")).toMap(), update, parts, error)) {
            return std::nullopt;
        }
        QJsonObject json { { QStringLiteral("update"),
            QJsonObject {
                { QStringLiteral("name"), name }, { QStringLiteral("fields"), parts.fields } } } };
        // The mask limits the write to the listed paths; without it the server replaces the whole
        // document. Deleted paths belong in it because a masked path that has no value in the
        // fields is removed.
        if (update || merge) {
            json.insert(QStringLiteral("updateMask"),
                QJsonObject { { QStringLiteral("fieldPaths"),
                    QJsonArray::fromStringList(parts.leafPaths + parts.deletedPaths) } });
        }
        if (!parts.transforms.isEmpty()) {
            json.insert(QStringLiteral("updateTransforms"), parts.transforms);
        }
        const QString updateTime = write.value(QStringLiteral("updateTime")).toString();
        // The version check applies to updates only; an updateTime sent with another operation is
        // not used.
        if (update && !updateTime.isEmpty()) {
            // Only while the document is still the version the caller read.
            json.insert(QStringLiteral("currentDocument"),
                QJsonObject { { QStringLiteral("updateTime"), updateTime } });
        } else if (update || create) {
            // An update demands exists = true and a create exists = false; set and add go out with
            // no precondition.
            json.insert(QStringLiteral("currentDocument"),
                QJsonObject { { QStringLiteral("exists"), update } });
        }
        plan.writes.append(json);
        // Only a full overwrite without transforms leaves exactly the data that was sent. The
        // update time stays empty in that entry because the server assigns it.
        if (!update && !merge && parts.transforms.isEmpty()) {
            plan.outcome.insert(
                path, CachedDocument { true, write.value(QStringLiteral("data")).toMap() });
        } else {
            plan.outcome.insert(path, std::nullopt);
        }
    }
    return plan;
}

QByteArray commitBody(const CommitPlan& plan)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("writes"), plan.writes } })
        .toJson(QJsonDocument::Compact);
}

bool isUnavailable(const RestReply& reply)
{
    return !reply.reached() || reply.status == 502 || reply.status == 503 || reply.status == 504;
}

ReadOutcome documentReadOutcome(const RestReply& reply, bool cached)
{
    if (reply.ok()) {
        return ReadOutcome::Fresh;
    }
    // Tested before the cache is considered, so a cached copy cannot hide the server's word that
    // the document is gone.
    if (reply.status == 404) {
        return ReadOutcome::Missing;
    }
    // With a cached copy, a 503 gives FromCache but a 403 gives Fail: a server that answered with
    // a refusal is not overridden by old data.
    return isUnavailable(reply) && cached ? ReadOutcome::FromCache : ReadOutcome::Fail;
}

// There is no Missing here: a 404 for a query ends as Fail, even with a cached result.
ReadOutcome queryReadOutcome(const RestReply& reply, bool cached)
{
    if (reply.ok()) {
        return ReadOutcome::Fresh;
    }
    return isUnavailable(reply) && cached ? ReadOutcome::FromCache : ReadOutcome::Fail;
}

CommitOutcome commitOutcome(const RestReply& reply)
{
    if (reply.ok()) {
        return CommitOutcome::Applied;
    }
    // A 503 may come from a gateway after the commit was passed on, so it cannot count as refused;
    // a 403 falls through to Refused and leaves the cache alone.
    if (isUnavailable(reply) || restError(reply).code == QLatin1String("already-exists")) {
        return CommitOutcome::Unknown;
    }
    return CommitOutcome::Refused;
}

} // namespace kivora::plugins::cloud
