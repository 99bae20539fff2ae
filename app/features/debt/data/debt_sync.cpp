/*
 * Moves debts between the local database and the cloud, and sends debt payments up. A push is
 * routed by entity type: a debt is first weighed against its cloud copy, a payment is written
 * without that comparison. Pushes do not change local rows themselves but return the local write
 * with their outcome. A pull names its kind, fetches documents changed since a given time, and
 * stores them unless the local row's status forbids it.
 */
#include "features/debt/data/debt_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/debt_dao.h"
#include "core/sync/engine_queue.h"
#include "core/sync/outbox_contract.h"
#include "features/debt/data/remote_debt_repository.h"
#include "ledger/debt_mapper.h"

namespace kivora {

namespace {

// As for customers: none pushes the local copy, else the cloud copy replaces the local row and
// the debt's queued saves are cancelled.
QCoro::Task<std::optional<LocalWrite>> resolveConflict(
    const PushContext& context, QString debtId, QVariantMap cloudData)
{
    const DebtDao* dao = &context.db().debtDao();
    auto read = [dao, debtId](Connection& c) { return dao->getById(c, debtId); };
    const auto row = co_await context.db().run(std::move(read));
    // A missing local row also ends here, so the push then goes on with the queued payload.
    if (!row || !PushContext::cloudWins(row->updatedAt, cloudData)) {
        co_return std::nullopt;
    }
    const Debt debt = DebtMapper::fromFirestore(cloudData, debtId);
    const qint64 serverMs = remote::timestampMs(cloudData.value(QStringLiteral("updatedAt")));
    const QString businessId = context.businessId();
    const EngineQueue* queue = &context.queue();
    const qint64 now = context.nowMs();
    // The write runs later than this function, so it captures copies of the values it needs.
    co_return LocalWrite([=](Connection& c) {
        // The row is read again because it may have changed since the first look. Its creation
        // time and version survive the replacement; if it has gone meanwhile, the current time and
        // version 1 are used.
        const auto stored = dao->getById(c, debtId);
        dao->upsert(c,
            DebtMapper::toCompanion(debt, businessId, stored ? stored->createdAt : now,
                stored ? stored->localVersion : 1, serverMs, outbox::rowStatus::synced, now));
        // Saves or removes still queued for this debt would put the old local state over the cloud
        // copy just accepted, so they are cancelled in the same local write.
        queue->cancelRecordEntries(c, outbox::entity::debt, debtId,
            { outbox::op::create, outbox::op::update, outbox::op::remove }, now);
    });
}

QCoro::Task<PushOutcome> pushDebt(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload)
{
    const RemoteDebtRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    // A delete is sent without weighing the cloud copy, and needs no local write afterwards.
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    const DebtDao* dao = &context.db().debtDao();
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await context.db().run(std::move(read));
    // A till that writes its sale's debt without reading debts has no cloud copy to weigh.
    const std::optional<QVariantMap> cloud
        = co_await remote::fetchRawIfReadable(remoteRepo.document(id));
    // The cloud time is held against the server time last stored on the row. With 1000 stored and
    // 1500 in the cloud, someone has written since: either this very entry, which its marker
    // shows, or another writer, which resolveConflict settles. Without a newer cloud copy the push
    // goes straight to the commit.
    if (PushContext::isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await context.markerExists(entry))
            co_return PushContext::syncedAt(dao, id,
                remote::serverTimeMs(*cloud).value_or(context.nowMs()),
                PushContext::savedVersion(entry));
        std::optional<LocalWrite> cloudCopy = co_await resolveConflict(context, id, *cloud);
        // A returned write means the cloud copy won: the entry completes without sending its
        // payload. None means the local copy won and falls through to the commit below.
        if (cloudCopy) {
            co_return PushOutcome::completed(std::move(*cloudCopy));
        }
    }
    WriteBatch batch = context.cloud().batch();
    remoteRepo.saveInto(batch, DebtMapper::fromFirestore(payload, id));
    // The entry goes along with the commit so that a repeat after a lost reply can be recognised
    // by markerExists above.
    const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
    // The version comes from the entry, not from a fresh look at the row, which may have been
    // edited during the commit.
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

QCoro::Task<PushOutcome> pushPayment(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload)
{
    const RemoteDebtRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    // A payment lives under its debt in the cloud, so its path needs the debt's id, which travels
    // in the payload.
    const QVariant debtValue = payload.value(QStringLiteral("debtId"));
    const QString debtId = debtValue.isNull() ? QString() : debtValue.toString();
    if (entry.operation == outbox::op::remove) {
        // A delete without a debt id has no document to point to and completes as it is, whereas a
        // save without one is reported as failed below.
        if (!debtId.isEmpty()) {
            WriteBatch batch = context.cloud().batch();
            remoteRepo.deletePaymentInto(batch, debtId, id);
            co_await batch.commit();
        }
        co_return PushOutcome::completed();
    }
    if (debtId.isEmpty()) {
        co_return PushOutcome::failed(QStringLiteral("debt_payment payload missing debtId"));
    }
    // The debt id was needed for the path; it is taken out before the payload is read as a
    // payment.
    const DebtPayment payment = DebtPaymentMapper::fromFirestore(
        PushContext::withoutKey(payload, QStringLiteral("debtId")), id);
    WriteBatch batch = context.cloud().batch();
    remoteRepo.savePaymentInto(batch, debtId, payment);
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.paymentDocument(debtId, id), true, context.clock());
    const DebtDao* dao = &context.db().debtDao();
    co_return PushOutcome::completed(
        [dao, id, t](Connection& c) { dao->markPaymentSynced(c, id, t); });
}

} // namespace

QStringList DebtSync::entityTypes() const
{
    return { outbox::entity::debt, outbox::entity::debtPayment };
}

QCoro::Task<PushOutcome> DebtSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    // Whatever is not a payment is handled as a debt, which fits the two types listed in
    // entityTypes. A third type would need its own branch here.
    if (entry.entityType == outbox::entity::debtPayment)
        co_return co_await pushPayment(context, std::move(entry), std::move(payload));
    co_return co_await pushDebt(context, std::move(entry), std::move(payload));
}

std::vector<PullKind> DebtSync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.debts)
        return {};
    return { { QStringLiteral("debts"), QStringLiteral("debts"), outbox::entity::debt } };
}

QSet<QString> DebtSync::dropUnreadable(
    Connection& c, const PulledRows& rows, const PullKind& kind) const
{
    const QSet<QString> dropped = EntitySync::dropUnreadable(c, rows, kind);
    // The base class drops the debts; their payments must go too, or they would be left pointing
    // at a debt that no longer exists locally. The business id keeps the deletion within the
    // pulled business.
    for (const QString& id : dropped) {
        c.execute(QStringLiteral("DELETE FROM \"debt_payments\" WHERE debt_id = ? AND business_id = ?"),
            { id, rows.businessId });
    }
    return dropped;
}

QCoro::Task<std::vector<RemoteDocument>> DebtSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind, qint64 since) const
{
    // The temporary repository lives until the awaited fetch has ended, because both belong to one
    // full expression.
    co_return co_await RemoteDebtRepository(cloud, options.businessId).fetchUpdatedSince(since);
}

void DebtSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const DebtDao& dao = rows.db.debtDao();
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = dao.getById(c, d.id);
        // The row's sync status decides whether the cloud may replace it, which protects local
        // changes that are still waiting. The return skips this one document and the loop goes on.
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        // A known row keeps its creation time and version; a debt new to this device gets the time
        // of the pull and version 1. The document's remote time is stored as the server time that
        // later pushes compare against.
        dao.upsert(c,
            DebtMapper::toCompanion(DebtMapper::fromFirestore(d.data, d.id), rows.businessId,
                row ? row->createdAt : rows.now, row ? row->localVersion : 1, remoteMs,
                outbox::rowStatus::synced, rows.now));
    });
}

} // namespace kivora
