/*
 * Builds the save, the delete and the delta change as closures that write() runs in one
 * transaction once the offline policy allows it. Each closure changes the row first, then enqueues
 * its entry through the same scope, so an exception from either step undoes both. The closures own
 * their arguments, since they run inside the database's transaction.
 */
#include "core/sync/offline_first_writer.h"

#include "core/sync/outbox_contract.h"

namespace kivora {

OfflineFirstWriter::OfflineFirstWriter(
    AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock)
    : db_(db)
    , policy_(policy)
    , clock_(std::move(clock))
{
}

QCoro::Task<SaveStamp> OfflineFirstWriter::save(QString entityType, QString id,
    ReadStored readStored, BuildPayload buildPayload, WriteRow writeRow)
{
    auto work = [entityType, id, readStored = std::move(readStored),
                    buildPayload = std::move(buildPayload),
                    writeRow = std::move(writeRow)](OutboxWriteScope& scope) {
        // Read inside the transaction, so two saves of one record cannot both take the same
        // next version.
        const std::optional<StoredVersion> stored
            = id.isEmpty() ? std::nullopt : readStored(scope.connection(), id);
        // The stamp comes before the other steps because payload, row and entry are all made from
        // it. On a create the `id` argument stays empty, so the entry has to use stamp.id.
        const SaveStamp stamp = scope.stampSave(id, stored);
        const QString payload = buildPayload(stamp);
        writeRow(scope.connection(), stamp);
        scope.enqueue(entityType, stamp.id, stamp.operation, payload, stamp.localVersion);
        return stamp;
    };
    auto task = write(std::move(work));
    co_return co_await task;
}

QCoro::Task<void> OfflineFirstWriter::remove(QString entityType, QString id, ApplyRow softDelete)
{
    auto work = [entityType, id, softDelete = std::move(softDelete)](OutboxWriteScope& scope) {
        softDelete(scope.connection());
        scope.enqueue(entityType, id, outbox::op::remove, outbox::emptyPayload, 0);
    };
    auto task = write(std::move(work));
    co_await task;
}

QCoro::Task<void> OfflineFirstWriter::change(QString entityType, QString id, QString operation,
    QString payload, qint64 localVersion, ApplyRow apply)
{
    auto work = [entityType, id, operation, payload, localVersion, apply = std::move(apply)](
                    OutboxWriteScope& scope) {
        apply(scope.connection());
        // The version is enqueued as the caller gave it: unlike save, nothing here reads the
        // stored one.
        scope.enqueue(entityType, id, operation, payload, localVersion);
    };
    auto task = write(std::move(work));
    co_await task;
}

} // namespace kivora
