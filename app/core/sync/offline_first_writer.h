#pragma once

#include "core/database/app_database.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_write_scope.h"
#include "core/sync/sync_clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>

namespace kivora {

// The write path of every synced record: the offline policy first, then the record's local
// row and its outbox entries in one transaction, so that neither stays without the other.
// Feature repositories build their saves, deletes and deltas on it.
class OfflineFirstWriter {
public:
    OfflineFirstWriter(
        AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock = systemMicros);

    // Runs `work` (called with an OutboxWriteScope&) in one transaction after the policy
    // check. Throws OfflineRestrictionException before anything runs when writes are refused;
    // any error inside `work` rolls back all of it.
    template <class Work>
    auto write(Work work) -> QCoro::Task<std::invoke_result_t<Work&, OutboxWriteScope&>>;

    using ReadStored = std::function<std::optional<StoredVersion>(Connection&, const QString& id)>;
    // The JSON text of the record's cloud document.
    using BuildPayload = std::function<QString(const SaveStamp&)>;
    using WriteRow = std::function<void(Connection&, const SaveStamp&)>;
    using ApplyRow = std::function<void(Connection&)>;

    // A full save: create when `id` is empty, else update of the stored version. Returns the
    // stamp written (its id is the new record's id on a create).
    QCoro::Task<SaveStamp> save(QString entityType, QString id, ReadStored readStored,
        BuildPayload buildPayload, WriteRow writeRow);
    // A soft delete: `softDelete` marks the row; the entry carries "{}" and version 0.
    QCoro::Task<void> remove(QString entityType, QString id, ApplyRow softDelete);
    // A change that carries only its delta (or a fixed payload): `apply` updates the row.
    QCoro::Task<void> change(QString entityType, QString id, QString operation, QString payload,
        qint64 localVersion, ApplyRow apply);

private:
    AppDatabase& db_;
    const OfflinePolicyNotifier& policy_;
    MicrosClock clock_;
};

template <class Work>
auto OfflineFirstWriter::write(Work work)
    -> QCoro::Task<std::invoke_result_t<Work&, OutboxWriteScope&>>
{
    policy_.assertCanWrite();
    const SyncQueueDao* queue = &db_.syncQueueDao();
    const qint64 now = microsToMillis(clock_());
    co_return co_await db_.transaction([work = std::move(work), queue, now](Connection& c) mutable {
        OutboxWriteScope scope(c, *queue, now);
        return work(scope);
    });
}

} // namespace kivora
