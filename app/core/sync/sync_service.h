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
#include <QTimer>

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
    // The engine runs a cycle on its own: shortly after each entry the outbox takes, and when
    // an entry's back-off ends. Off, it runs only when asked.
    bool selfScheduling = true;
};

// What a cloud answer to a push means for its entry.
enum class CloudAnswer {
    noAnswer, // the cloud was not reached: no attempt is counted, the pass ends
    transient, // may go through later: back-off and try again, never final
    final, // the cloud will answer the same again: the entry fails, with its reason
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

    // 30 s doubled per failed attempt, within 30 s .. 15 min.
    static qint64 backoffMillis(int failedAttempts);
    static constexpr qint64 kMaxBackoffMs = 15 * 60'000;
    // The class of a cloud error code ("permission-denied", "unavailable", ...); a code not
    // known to repeat is transient.
    static CloudAnswer classify(const QString& code);
    // After a cycle, in ms of the engine's clock: when it runs again by itself (none when
    // nothing waits, or self-scheduling is off).
    std::optional<qint64> nextWakeMs() const { return nextWakeMs_; }
    // Asks for a cycle soon (coalescing requests that come close together); one asked for
    // while a cycle runs follows it.
    void requestCycle();

signals:
    void changed();

private:
    SyncService(SyncServiceDeps deps, SyncServiceConfig config);

    // `local`: not a cloud answer (a local read or write, a value that does not decode).
    enum class Failure { none, invalidId, unavailable, transient, refused, local };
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
    // Arms the wake timer after a cycle that ended as `failed` says.
    QCoro::Task<void> scheduleWake(bool failed);
    void armWake(qint64 delayMs);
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
    bool cycleAsked_ = false; // while a cycle ran
    bool noAnswer_ = false; // this cycle's push found the cloud unreachable
    int failedCycles_ = 0; // in a row
    std::optional<qint64> nextWakeMs_;
    quint64 outboxWrites_ = 0; // the outbox's count of writes last seen
    QTimer* askTimer_ = nullptr;
    QTimer* wakeTimer_ = nullptr;
    QMetaObject::Connection outboxWatch_;
    std::unique_ptr<ConnectivitySubscription> subscription_;
};

} // namespace kivora
