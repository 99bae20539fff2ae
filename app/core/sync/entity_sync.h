#pragma once

#include "core/database/connection.h"
#include "core/database/tables/sync_queue_table.h"
#include "core/platform/cloud_documents.h"
#include "core/sync/push_context.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_pull_scope.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class EngineQueue;

struct SyncPullOptions {
    QString businessId;
    SyncPullScope scope;
    std::optional<QString> scopedMemberId;
    std::optional<QString> ownUid;
};

// One cloud collection pulled into one local table.
struct PullKind {
    QString name; // also the since-mark's key part
    QString table;
    QString entityType; // of its outbox entries
    bool wholeOnFirstPull = false; // since 0 reads the whole collection
    bool partial = false; // only the fields every reader of the kind may hold are kept
};

// What a pull's write of one kind is given, inside its local transaction.
struct PulledRows {
    AppDatabase& db;
    const EngineQueue& queue;
    QString businessId;
    qint64 now = 0;
    // Records of the kind with outbox work still open: they keep their content.
    QSet<QString> open;
};

// One entity kind of the sync engine: how its outbox entries reach the cloud and how its
// cloud documents come back. The features register theirs; the engine knows none by name.
// Pull writes run on the database thread, so an implementation keeps no state of its own.
class EntitySync {
public:
    virtual ~EntitySync() = default;

    // The outbox entity types this kind pushes.
    virtual QStringList entityTypes() const = 0;
    // Turns one entry into cloud writes under businesses/{businessId}/ and says what the
    // local database records of it. Throws on a cloud or decoding error (the engine retries).
    virtual QCoro::Task<PushOutcome> push(
        const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const = 0;

    // The kinds pulled under `scope`, in pull order.
    virtual std::vector<PullKind> pullKinds(const SyncPullScope& scope) const = 0;
    // A text naming what the kind's pull is narrowed to; when it changes, the kind's pull
    // starts over. None for a kind that is never narrowed.
    virtual std::optional<QString> pullScopeMark(
        const PullKind& kind, const SyncPullOptions& options) const;
    virtual QCoro::Task<std::vector<RemoteDocument>> fetchSince(CloudDocuments cloud,
        SyncPullOptions options, PullKind kind, qint64 since) const = 0;
    // Writes the documents a pull brought, skipping rows with a change of their own.
    virtual void writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
        const std::vector<RemoteDocument>& documents) const = 0;
    // Records whose documents `writePulled` holds back for a reason of the kind's own, beside
    // open outbox work and a row's own change; the pull then reads them again later.
    virtual QSet<QString> heldBack(Connection& c, const PulledRows& rows, const PullKind& kind) const;
    // A kind the member may no longer read: its rows of the business go, except those with a
    // change of their own still to push. Gives the ids removed.
    virtual QSet<QString> dropUnreadable(
        Connection& c, const PulledRows& rows, const PullKind& kind) const;
};

using EntitySyncList = std::vector<std::shared_ptr<const EntitySync>>;

namespace pulled {

// Whether a stored row may take the cloud's copy: only rows without a change of their own.
bool mayReplace(const QString& syncStatus);
// Calls `write` with each document whose record has no open outbox work, and its cloud
// update time; a document that does not decode is logged and skipped.
void forEach(const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents,
    const std::function<void(const RemoteDocument&, qint64 remoteMs)>& write);

} // namespace pulled

} // namespace kivora
