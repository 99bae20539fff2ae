#pragma once

#include "rest_client.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kivora::plugins::cloud {

// What the document client sends and how it reads the answers, as pure functions: no network,
// no cache, no state. Paths are relative to the database's documents root
// ("businesses/b1/customers/c1"); names are the protocol's full form
// ("projects/p/databases/(default)/documents/businesses/b1").

// A path's segments, or none when a segment is empty, "." or "..".
QStringList pathSegments(const QString& path);
bool isDocumentPath(const QString& path);
bool isCollectionPath(const QString& path);
// The collection a document path is in ("a/b/c/d" -> "a/b/c").
QString collectionOf(const QString& documentPath);
// A new document id of 20 letters and digits.
QString newDocumentId();
// A document name without the root, or the name itself when it is not below the root.
QString relativePath(const QString& name, const QString& documentsRoot);

// The last known state of one document.
struct CachedDocument {
    bool exists = false;
    QCborMap data;
    // The server's RFC 3339 update time when known; a precondition of a later write. It is
    // not part of the equality: the same data is the same snapshot.
    QString updateTime {};
    bool operator==(const CachedDocument& o) const { return exists == o.exists && data == o.data; }
};

// A REST document ({name, fields, ...}) as the cache keeps it.
CachedDocument documentFromRest(const QJsonObject& document);

// The channel's snapshot {path, id, exists, data, fromCache} and query result {docs, fromCache}.
QCborMap snapshotValue(const QString& path, const CachedDocument& doc, bool fromCache);
QCborMap queryResultValue(const QCborArray& docs, bool fromCache);
// The same value with every from-cache flag set, for a last value that is no longer live.
QCborMap markedFromCache(const QCborMap& value);

// A query of the channel ({collection, filters, orderBy, limit}) in the protocol's form.
struct StructuredQuery {
    QString parent; // the path the runQuery verb goes to: "" or a document path
    QString collection; // the collection queried
    QJsonObject query; // the structuredQuery object
};
std::optional<StructuredQuery> buildStructuredQuery(const QCborMap& query, QString* error);
QByteArray runQueryBody(const StructuredQuery& query);
// The documents of a runQuery answer (a JSON array of {document?, readTime}), by relative path.
QList<std::pair<QString, CachedDocument>> queryReplyDocuments(
    const QByteArray& body, const QString& documentsRoot);

// A commit of the channel's writes ({op: "set"|"update"|"delete"|"add", path, data, merge}).
struct CommitPlan {
    QJsonArray writes; // the protocol's writes
    QCborArray added; // the paths that "add" made up
    // What the cache learns once the commit is applied: the documents' new content, or none
    // where only the server knows it (merge, update, transforms).
    QHash<QString, std::optional<CachedDocument>> outcome;
};
std::optional<CommitPlan> planCommit(
    const QCborArray& writes, const QString& documentsRoot, QString* error);
QByteArray commitBody(const CommitPlan& plan);

// The server could not be asked: no answer at all, or a gateway or service that is down
// (502, 503, 504). Reads fall back on the cache then.
bool isUnavailable(const RestReply& reply);

// What a read does with the answer it got.
enum class ReadOutcome {
    Fresh, // the server's copy
    Missing, // the server says there is no such document
    FromCache, // unreachable, and a cached copy exists
    Fail, // the answer's error, or unavailable with nothing cached
};
ReadOutcome documentReadOutcome(const RestReply& reply, bool cached);
ReadOutcome queryReadOutcome(const RestReply& reply, bool cached);

// What a commit's answer says about the documents it wrote.
enum class CommitOutcome {
    Applied, // the cache learns the plan's outcome
    Unknown, // it may or may not have been applied: the cache forgets those documents
    Refused, // nothing was written: the cache stays as it was
};
// A commit whose reply was lost and that Qt sent again fails a "must not exist" precondition
// on its own first attempt: that answer (already-exists) also leaves the outcome unknown.
CommitOutcome commitOutcome(const RestReply& reply);

} // namespace kivora::plugins::cloud
