#pragma once

#include "access_rules.h"
#include "document_store.h"
#include "http_types.h"
#include "snapshot_hub.h"

#include <QJsonArray>
#include <QSet>

#include <optional>

namespace kivora::cloud {

class CloudSwitches;
class IdentityService;

// The document database's REST v1 protocol on the paths its local emulator serves:
// /v1/projects/{p}/databases/(default)/documents/... with get, create, patch, delete, commit
// and runQuery, plus ":listen" streams of live snapshots (an extension of ours).
class DocumentService {
public:
    DocumentService(DocumentStore& store, const IdentityService& identity,
        const CloudSwitches& switches, SnapshotHub& hub);

    static bool handles(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request);

    struct CommitOutcome {
        std::optional<HttpResponse> error;
        QJsonObject reply; // {"writeResults", "commitTime"}
    };
    // Applies REST writes all or nothing with one server time. With no caller the writes are
    // the server's own and skip the access rules.
    CommitOutcome commit(const Caller* caller, const QString& project, const QJsonArray& writes);

    std::optional<StoredDocument> get(const QString& name) { return store_.get(name); }
    std::vector<StoredDocument> query(const class Query& query) { return queryAll(query); }
    std::vector<QString> descendantNames(const QString& name) { return store_.descendantNames(name); }

private:
    HttpResponse getDocument(const Caller& caller, const ResourcePath& path);
    HttpResponse createDocument(
        const Caller& caller, const ResourcePath& collection, const HttpRequest& request);
    HttpResponse patchDocument(
        const Caller& caller, const ResourcePath& path, const HttpRequest& request);
    HttpResponse deleteDocument(
        const Caller& caller, const ResourcePath& path, const HttpRequest& request);
    HttpResponse runQuery(
        const Caller& caller, const ResourcePath& parent, const HttpRequest& request);
    HttpResponse listen(const Caller& caller, const ResourcePath& path, const HttpRequest& request);
    HttpResponse listenMany(
        const Caller& caller, const ResourcePath& root, const QJsonArray& targets);
    SnapshotHub::Snapshot documentSnapshot(const Caller& caller, const ResourcePath& path);
    SnapshotHub::Snapshot querySnapshot(const Caller& caller, const Query& query);
    HttpResponse writtenReply(const Caller& caller, const ResourcePath& path);
    HttpResponse commitReply(
        const Caller& caller, const QString& project, const QJsonArray& writes);

    bool mayQuery(const Caller& caller, const class Query& query);
    // The query's documents, or none when the caller may not run it.
    std::optional<std::vector<StoredDocument>> readQuery(
        const Caller& caller, const class Query& query);
    AccessRules readRules();
    std::vector<StoredDocument> queryAll(const class Query& query);

    DocumentStore& store_;
    const IdentityService& identity_;
    const CloudSwitches& switches_;
    SnapshotHub& hub_;
};

} // namespace kivora::cloud
