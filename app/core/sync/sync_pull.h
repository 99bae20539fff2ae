#pragma once

#include "core/platform/cloud_documents.h"
#include "core/sync/engine_queue.h"
#include "core/sync/entity_sync.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_pull_scope.h"

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

class AppDatabase;
class PreferencesStore;

// One pull of the documents changed in the cloud since the last good pull of each kind, into
// the local database. A kind's since-mark lives in the preferences store per business and
// kind, and is trusted only while the kind's table holds a row of that business (an account
// wipe starts over from 0). A local row keeps its content while its record still has a
// change to push. The kinds are the registered entity kinds' pull kinds, in their order.
// A mark is whole milliseconds and the query asks for later times, so the documents of the
// mark's last millisecond come back on every pull: beside the mark the pull keeps the (id,
// exact update time) pairs of those it wrote, and does not write or count them again. One
// held back for a local change is not kept, so a later pull still applies it.
class SyncPull {
public:
    SyncPull(AppDatabase& db, CloudDocuments cloud, PreferencesStore& preferences,
        const EngineQueue& queue, EntitySyncList kinds, SyncPullOptions options,
        MicrosClock clock = systemMicros);

    // Throws the first error of a kind other than "permission-denied", after all kinds ended.
    QCoro::Task<void> run();
    // Documents the last run's queries returned, all kinds together.
    int pulledCount() const { return pulled_; }

    static QString sinceKey(const QString& kind, const QString& businessId);
    // Where the pairs written in the mark's last millisecond are kept.
    static QString seenKey(const QString& kind, const QString& businessId);
    // Where a narrowed kind keeps what its last pull was narrowed to.
    static QString scopeKey(const QString& kind, const QString& businessId);
    static QString inventoryScopeKey(const QString& businessId);

private:
    struct Kind {
        PullKind pull;
        std::shared_ptr<const EntitySync> sync;
    };
    // Removes the rows of a kind the member may not read.
    QCoro::Task<void> drop(const Kind& kind);
    // The greatest update time received, or none when the kind was skipped.
    QCoro::Task<std::optional<qint64>> guarded(const Kind& kind);
    QCoro::Task<std::optional<qint64>> pullKind(const Kind& kind);
    QCoro::Task<qint64> sinceFor(const Kind& kind, bool restart);
    QCoro::Task<std::vector<RemoteDocument>> fetch(const Kind& kind, qint64 since);
    // Writes the documents; gives the ids among `watched` that were held back for a local change.
    QCoro::Task<QSet<QString>> write(
        const Kind& kind, std::vector<RemoteDocument> documents, QSet<QString> watched);

    AppDatabase& db_;
    CloudDocuments cloud_;
    PreferencesStore& preferences_;
    const EngineQueue& queue_;
    EntitySyncList kinds_;
    SyncPullOptions options_;
    MicrosClock clock_;
    int pulled_ = 0;
};

} // namespace kivora
