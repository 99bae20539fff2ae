/*
 * Carries customers between the local database and the cloud. push handles one queue entry:
 * deletes and balance changes go straight out, while a save is first held against the cloud copy
 * and may lose to it. For pulling, pullKinds names what to fetch, fetchSince reads the changed
 * documents and writePulled stores them. push doesn't change the local row itself; it returns the
 * write with its outcome.
 */
#include "features/customer/data/customer_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "features/customer/data/local_customer_repository.h"
#include "core/sync/engine_queue.h"
#include "core/sync/outbox_contract.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/customer/domain/customer_mapper.h"

#include <cmath>

namespace kivora {

namespace {

// None: the local copy is pushed. Else the cloud copy won, and the write replaces the local
// row with it: synced, the cloud's time, the row's own creation time and version, a balance
// equal to the cloud's plus the balance changes still queued here; the customer's queued
// saves are cancelled (its balance changes stay queued and are pushed later).
QCoro::Task<std::optional<LocalWrite>> resolveConflict(
    const PushContext& context, QString customerId, QVariantMap cloudData)
{
    const CustomerDao* dao = &context.db().customerDao();
    auto read = [dao, customerId](Connection& c) { return dao->getById(c, customerId); };
    const auto row = co_await context.db().run(std::move(read));
    // Without a local row there is no local time to compare, so the entry is pushed.
    if (!row || !PushContext::cloudWins(row->updatedAt, cloudData)) {
        co_return std::nullopt;
    }
    // Read again as a customer: the copy that wins is the newest one.
    const RemoteCustomerRepository remoteRepo(context.cloud(), context.businessId());
    const std::optional<QVariantMap> fresh = co_await remoteRepo.fetchRaw(customerId);
    // The document went away between the two reads, so there is no cloud copy left to win.
    if (!fresh) {
        co_return std::nullopt;
    }
    const Customer customer = Customer::fromFirestore(*fresh, customerId);
    const qint64 serverMs = remote::timestampMs(fresh->value(QStringLiteral("updatedAt")));
    const QString businessId = context.businessId();
    const EngineQueue* queue = &context.queue();
    const qint64 now = context.nowMs();
    const QStringList saves { outbox::op::create, outbox::op::update };
    // Runs after this coroutine has ended, so it captures copies. The copied pointers lead to the
    // DAO and the queue, which must still exist when the write runs.
    co_return LocalWrite([=](Connection& c) {
        // Read again inside the write, since the row may have changed or gone while the cloud was
        // being asked. A row that is gone is created anew with the time now and version 1.
        const auto stored = dao->getById(c, customerId);
        CustomersTableCompanion values = CustomerMapper::toCompanion(customer, businessId,
            stored ? stored->createdAt : now, stored ? stored->localVersion : 1, serverMs,
            outbox::rowStatus::synced, now);
        // A cloud balance of 500 with a queued change of +200 is stored as 700. When that change
        // is pushed later, the cloud reaches 700 too; storing the bare 500 would hide the change
        // until then.
        values.balance = customer.balanceAmount()
            + queue->pendingSum(c, outbox::entity::customer, customerId, outbox::op::balanceDelta,
                QStringLiteral("$.balanceDelta"));
        dao->upsert(c, values);
        queue->cancelRecordEntries(c, outbox::entity::customer, customerId, saves, now);
    });
}

} // namespace

QStringList CustomerSync::entityTypes() const
{
    return { outbox::entity::customer };
}

// Each path ends in an outcome for the entry. The payload matters only for balance changes and
// saves; a delete needs just the id.
QCoro::Task<PushOutcome> CustomerSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteCustomerRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    const CustomerDao* dao = &context.db().customerDao();
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    if (entry.operation == outbox::op::balanceDelta) {
        const double delta = PushContext::numberOf(payload, QStringLiteral("balanceDelta"));
        // Nothing to add, so the entry is done without a cloud write.
        if (delta == 0) {
            co_return PushOutcome::completed();
        }
        // NaN gets past the zero test above. Once added, NaN or infinity would stay in the balance
        // whatever is added later, so the entry fails before a batch is made.
        if (!std::isfinite(delta)) {
            co_return PushOutcome::failed(QStringLiteral("Invalid balance change"));
        }
        // A balance change is added to the cloud's value and doesn't replace it, so sending +200
        // twice would add 400. It therefore goes through commitOnce together with its entry.
        WriteBatch batch = context.cloud().batch();
        remoteRepo.applyBalanceDeltaInto(batch, id, delta);
        const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
        co_return PushContext::syncedAt(dao, id, t);
    }
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await context.db().run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    // The cloud copy is held against the server time the row last knew; a missing row has none.
    if (PushContext::isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await context.markerExists(entry))
            co_return PushContext::syncedAt(dao, id,
                remote::serverTimeMs(*cloud).value_or(context.nowMs()),
                PushContext::savedVersion(entry));
        // None means that the local copy stands, and the entry goes on to the ordinary save below.
        std::optional<LocalWrite> cloudCopy = co_await resolveConflict(context, id, *cloud);
        if (cloudCopy) {
            co_return PushOutcome::completed(std::move(*cloudCopy));
        }
    }
    WriteBatch batch = context.cloud().batch();
    // Sends the payload queued with the entry and not the row read above, which may already hold
    // later edits.
    remoteRepo.saveInto(batch, CustomerMapper::fromFirestore(payload, id));
    const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
    // The version, too, comes from the entry, so it belongs to what was sent.
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

std::vector<PullKind> CustomerSync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.customers)
        return {};
    return { { QStringLiteral("customers"), QStringLiteral("customers"),
        outbox::entity::customer } };
}

// The kind goes unread because pullKinds offers only one. The client and the options are taken by
// value, so they stay alive while the coroutine is suspended.
QCoro::Task<std::vector<RemoteDocument>> CustomerSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind, qint64 since) const
{
    co_return co_await RemoteCustomerRepository(cloud, options.businessId).fetchUpdatedSince(since);
}

void CustomerSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const LocalCustomerRepository local(rows.db.customerDao(), rows.businessId);
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = local.getRawById(c, d.id);
        // A local row whose sync status doesn't allow replacing stays as it is, and this pull
        // passes over the document.
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        // A known row keeps its creation time and version; a new one starts with the pull's time
        // and version 1, as in resolveConflict.
        local.upsert(c, CustomerMapper::fromFirestore(d.data, d.id),
            row ? row->createdAt : rows.now, row ? row->localVersion : 1,
            outbox::rowStatus::synced, remoteMs, rows.now);
    });
}

} // namespace kivora
