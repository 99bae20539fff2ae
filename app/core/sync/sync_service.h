#pragma once

#include "core/database/watch_stream.h"
#include "core/platform/cloud_documents.h"
#include "core/services/connectivity_source.h"
#include "core/sync/engine_queue.h"
#include "core/sync/entity_sync.h"
#include "core/sync/push_context.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_pull_scope.h"
#include "core/sync/sync_state.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class PreferencesStore;
class SyncCoordinator;

// What an engine is built for: one business of one signed-in user.
struct SyncServiceConfig {
    QString businessId;
    QString tenantOwnerUid;
    SyncPullScope pullScope;
    std::optional<QString> scopedMemberId;
    std::optional<QString> ownUid;
    // The signed-in user: creates stamped for someone else wait for them.
    std::optional<QString> signedInUid;
    // Until the member's rights are known nothing is pulled; a member who is not active
    // neither pushes nor pulls.
    bool permissionsLoaded = true;
    bool memberActive = true;
};

struct SyncServiceDeps {
    AppDatabase* database = nullptr;
    OfflinePolicyNotifier* offlinePolicy = nullptr;
    CloudDocuments cloud;
    PreferencesStore* preferences = nullptr;
    std::shared_ptr<ConnectivitySource> connectivity;
    MicrosClock clock = systemMicros;
    SyncCoordinator* coordinator = nullptr; // the process's one when none is given
    // The entity kinds the engine pushes and pulls, in pull order.
    EntitySyncList kinds;
};

// The sync engine of one user in one business: pushes the outbox to the cloud one entry at a
// time in write order, retrying with back-off, then pulls the changes made elsewhere. It runs
// when asked (syncNow) and when the connection returns; one cycle at a time per process.
// Owned through a shared pointer: a cycle in progress keeps its engine alive after dispose.
class SyncService : public QObject, public std::enable_shared_from_this<SyncService> {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 5;
    static constexpr int kBatchSize = 20;

    static std::shared_ptr<SyncService> create(SyncServiceDeps deps, SyncServiceConfig config);
    ~SyncService() override;

    SyncState state() const { return state_; }
    const std::optional<QDateTime>& lastSyncTime() const { return lastSyncTime_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    int pulledCount() const { return pulledCount_; }
    const SyncServiceConfig& config() const { return config_; }
    // Entries still to reach the cloud: pending, processing or conflict.
    WatchStream<qint64> pendingCountStream() const;

    // Returns entries left in processing to pending (after any cycle still running elsewhere
    // in the process has ended), requeues debt conflicts, then syncs when online and watches
    // the connection.
    QCoro::Task<void> start();
    // One cycle, unless one runs, the engine is disposed, there is no business, the member
    // is not active or the monitor reports no connection. Never throws.
    QCoro::Task<void> syncNow();
    void stop();
    // State changes are no longer published; a running cycle stops at its next batch.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // 30 s doubled per failed attempt, within 30 s .. 1 h.
    static qint64 backoffMillis(int failedAttempts);

signals:
    void changed();

private:
    SyncService(SyncServiceDeps deps, SyncServiceConfig config);

    enum class Failure { none, invalidId, unavailable, retry };
    // What pushing one entry came to, before it is recorded.
    struct Pushed {
        std::optional<PushOutcome> outcome;
        Failure failure = Failure::none;
        QString message;
    };
    struct Recorded {
        bool completed = false;
        std::vector<int> taken; // the indexes in `EntryTakes::next` of the entries taken with it
    };

    QCoro::Task<void> pushQueue();
    // The push pass's batches; `cleaning` is a marker clean-up started and not waited for.
    QCoro::Task<void> pushBatches(std::optional<QCoro::Task<void>>& cleaning);
    // Deletes the markers of the completed entries, then the entries.
    QCoro::Task<void> removeCompleted();
    // Pushes one entry marked processing; the local database is only read.
    QCoro::Task<Pushed> pushEntry(SyncQueueTableData entry);
    // Records what the push came to and takes the entries of `next` that may go after it, in
    // one local transaction: one local commit per entry.
    QCoro::Task<Recorded> record(SyncQueueTableData entry, Pushed pushed, EntryTakes next,
        QSet<qint64> completed);
    QCoro::Task<void> putBack(std::vector<qint64> ids);
    QCoro::Task<void> onConnectivity(QStringList kinds);
    void setState(SyncState state);
    qint64 nowMs() const { return microsToMillis(deps_.clock()); }

    SyncServiceDeps deps_;
    SyncServiceConfig config_;
    EngineQueue queue_;
    PushContext pushContext_;
    QHash<QString, std::shared_ptr<const EntitySync>> pushers_;
    SyncState state_ = SyncState::idle;
    std::optional<QDateTime> lastSyncTime_;
    std::optional<QString> lastError_;
    int pulledCount_ = 0;
    bool running_ = false;
    bool disposed_ = false;
    bool reportedOffline_ = false;
    std::unique_ptr<ConnectivitySubscription> subscription_;
};

} // namespace kivora
