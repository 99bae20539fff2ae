/*
 * Carries expenses between the local table and the cloud in both directions. A push turns one
 * queue entry into a cloud delete or save, and for a save hands the commit time to
 * PushContext::syncedAt. A pull first fetches the documents updated since a given time, then
 * writes them into local rows on the connection it is given.
 */
#include "features/finance/data/expense_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/expense_dao.h"
#include "features/finance/data/local_expense_repository.h"
#include "core/sync/outbox_contract.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/remote_expense_repository.h"

namespace kivora {

QStringList ExpenseSync::entityTypes() const
{
    return { outbox::entity::expense };
}

QCoro::Task<PushOutcome> ExpenseSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteExpenseRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    // A remove needs only the entry's id, so the payload is not read and the outcome carries no
    // server time.
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    WriteBatch batch = context.cloud().batch();
    remoteRepo.saveInto(batch, ExpenseMapper::fromFirestore(payload, id));
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.document(id), false, context.clock());
    const ExpenseDao* dao = &context.db().expenseDao();
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

std::vector<PullKind> ExpenseSync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.expenses)
        return {};
    return { { QStringLiteral("expenses"), QStringLiteral("expenses"), outbox::entity::expense } };
}

QCoro::Task<std::vector<RemoteDocument>> ExpenseSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind, qint64 since) const
{
    co_return co_await RemoteExpenseRepository(cloud, options.businessId)
        .fetchUpdatedSince(since, options.ownUid);
}

void ExpenseSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const LocalExpenseRepository local(rows.db.expenseDao(), rows.businessId);
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = local.getRawById(c, d.id);
        // A local row whose sync status does not allow replacement keeps its content, and this
        // document is passed over.
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        // An existing row keeps its creation time and local version; a document with no local row
        // starts with rows.now and version 1.
        local.upsert(c, ExpenseMapper::fromFirestore(d.data, d.id),
            row ? row->createdAt : rows.now, row ? row->localVersion : 1,
            outbox::rowStatus::synced, rows.now, remoteMs);
    });
}

} // namespace kivora
