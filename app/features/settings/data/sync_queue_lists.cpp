/*
 * Reads the outbox through three cached providers and changes it through four actions, with the
 * queries run by the database's run on the connection it hands over. The providers watch the
 * database, so a new database makes them read again. The actions invalidate no list themselves, so
 * a caller that wants to show their effect must invalidate the lists afterwards.
 */
#include "features/settings/data/sync_queue_lists.h"

#include "core/database/app_database.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/state/provider_container.h"
#include "core/sync/outbox_status.h"
#include "core/sync/sync_providers.h"

namespace kivora {

const FutureProvider<QueueRows> pendingQueueEntriesProvider(
    QStringLiteral("pendingQueueEntriesProvider"), [](Ref ref) -> QCoro::Task<QueueRows> {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // The clock is read, not watched, so the due time is fixed at the moment of reading. It is
        // turned into milliseconds to match next_retry_at: at 5000 a row due at 5000 is listed and
        // one due at 5001 is not, until the list is read again.
        const qint64 now = microsToMillis(ref.read(syncClockProvider)());
        co_return co_await db->run([db, now](Connection& c) {
            // The id settles the order of rows created at the same time, which keeps the cut at
            // the limit stable.
            return c.select(db->syncQueueTable(),
                QStringLiteral("WHERE status = ? AND next_retry_at <= ? ORDER BY created_at ASC, id ASC LIMIT ?"),
                { outboxStatusText(OutboxStatus::Pending), now, SyncQueueLists::pendingLimit });
        });
    });

const FutureProvider<QueueRows> failedQueueEntriesProvider(
    QStringLiteral("failedQueueEntriesProvider"), [](Ref ref) -> QCoro::Task<QueueRows> {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        co_return co_await db->run([db](Connection& c) { return db->syncQueueDao().getFailedEntries(c); });
    });

const FutureProvider<QueueRows> conflictQueueEntriesProvider(
    QStringLiteral("conflictQueueEntriesProvider"), [](Ref ref) -> QCoro::Task<QueueRows> {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        co_return co_await db->run([db](Connection& c) { return db->syncQueueDao().getConflictEntries(c); });
    });

QCoro::Task<void> SyncQueueLists::clearCompleted(ProviderContainer& container)
{
    AppDatabase* db = container.read(appDatabaseProvider);
    // The 0 only gives the lambda a value to return; nothing reads it.
    co_await db->run([db](Connection& c) {
        db->syncQueueDao().deleteCompleted(c);
        return 0;
    });
}

QCoro::Task<bool> SyncQueueLists::retry(ProviderContainer& container, qint64 id)
{
    AppDatabase* db = container.read(appDatabaseProvider);
    co_return co_await db->run([db, id](Connection& c) { return db->syncQueueDao().retryFailed(c, id); });
}

QCoro::Task<int> SyncQueueLists::retryAll(ProviderContainer& container)
{
    AppDatabase* db = container.read(appDatabaseProvider);
    co_return co_await db->run([db](Connection& c) { return db->syncQueueDao().retryAllFailed(c); });
}

QCoro::Task<bool> SyncQueueLists::discard(ProviderContainer& container, qint64 id)
{
    AppDatabase* db = container.read(appDatabaseProvider);
    co_return co_await db->run([db, id](Connection& c) { return db->syncQueueDao().discardFailed(c, id); });
}

} // namespace kivora
