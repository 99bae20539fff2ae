/*
 * Decides, for a record changed on both sides, whether the cloud copy replaces the local one, and
 * prepares the local writes that follow. Customers and debts compare update times and give no
 * write when the local copy is to be pushed; inventory instead sends its queued stock changes to
 * the cloud and adopts the total found there. The caller gets a LocalWrite to run later on its own
 * connection. These writes hold plain pointers to the DAOs and the queue, so the database and the
 * queue must outlive them.
 */
#include "core/sync/conflict_resolver.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/sync/engine_queue.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_markers.h"
#include "core/utils/ordered_json.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/debt/data/debt_mapper.h"
#include "features/inventory/data/remote_inventory_repository.h"

namespace kivora {

namespace {

const QStringList kSaves { outbox::op::create, outbox::op::update };

// Gives 0 when the parsed payload is not an object, lacks the key or holds null there;
// resolveInventoryConflict() then completes the entry without pushing anything for it.
double quantityDeltaOf(const QString& payload)
{
    const QVariant parsed = OrderedJson::parse(payload.toUtf8());
    if (!parsed.canConvert<OrderedMap>()) {
        return 0;
    }
    const QVariant v = parsed.value<OrderedMap>().value(QStringLiteral("quantityDelta"));
    return v.isNull() ? 0 : v.toDouble();
}

} // namespace

ConflictResolver::ConflictResolver(AppDatabase& db, QString tenantOwnerUid, QString businessId,
    CloudDocuments cloud, const EngineQueue& queue, MicrosClock clock)
    : db_(db)
    , tenantOwnerUid_(std::move(tenantOwnerUid))
    , businessId_(std::move(businessId))
    , cloud_(std::move(cloud))
    , queue_(queue)
    , clock_(std::move(clock))
{
}

// Equal times leave the local copy standing: a local 1000 loses to a cloud 1001 but not to a cloud
// 1000.
bool ConflictResolver::cloudWins(qint64 localUpdatedAt, const QVariantMap& cloudData)
{
    return localUpdatedAt < remote::timestampMs(cloudData.value(QStringLiteral("updatedAt")));
}

LocalWrite ConflictResolver::flagInvoiceConflict(const QString& invoiceId) const
{
    const InvoiceDao* dao = &db_.invoiceDao();
    return [dao, invoiceId](Connection& c) { dao->markConflict(c, invoiceId); };
}

QCoro::Task<std::optional<LocalWrite>> ConflictResolver::resolveCustomerConflict(
    QString customerId, QVariantMap cloudData) const
{
    const CustomerDao* dao = &db_.customerDao();
    auto read = [dao, customerId](Connection& c) { return dao->getById(c, customerId); };
    const auto row = co_await db_.run(std::move(read));
    if (!row || !cloudWins(row->updatedAt, cloudData)) {
        co_return std::nullopt;
    }
    // Read again as a customer: the copy that wins is the newest one.
    const RemoteCustomerRepository remoteRepo(cloud_, businessId_);
    const std::optional<QVariantMap> fresh = co_await remoteRepo.fetchRaw(customerId);
    if (!fresh) {
        co_return std::nullopt;
    }
    const Customer customer = Customer::fromFirestore(*fresh, customerId);
    const qint64 serverMs = remote::timestampMs(fresh->value(QStringLiteral("updatedAt")));
    // These local copies keep the [=] capture below from taking this, so the write does not need
    // the resolver to be alive.
    const QString businessId = businessId_;
    const EngineQueue* queue = &queue_;
    const qint64 now = microsToMillis(clock_());
    co_return LocalWrite([=](Connection& c) {
        // The row is read again inside the write, since it may have changed or gone since the
        // first read; a missing row gets the present time and version 1.
        const auto stored = dao->getById(c, customerId);
        CustomersTableCompanion values = CustomerMapper::toCompanion(customer, businessId,
            stored ? stored->createdAt : now, stored ? stored->localVersion : 1, serverMs,
            outbox::rowStatus::synced, now);
        // Queued balance changes have not reached the cloud, so its balance lacks them: a cloud
        // balance of 100 with +20 and -5 pending is stored as 115.
        values.balance = customer.balanceAmount()
            + queue->pendingSum(c, outbox::entity::customer, customerId, outbox::op::balanceDelta,
                QStringLiteral("$.balanceDelta"));
        dao->upsert(c, values);
        // Only the saves go, as pushing them would put the losing copy over the cloud's. The
        // balance changes must stay queued because the balance above already counts them.
        queue->cancelRecordEntries(c, outbox::entity::customer, customerId, kSaves, now);
    });
}

QCoro::Task<std::optional<LocalWrite>> ConflictResolver::resolveDebtConflict(
    QString debtId, QVariantMap cloudData) const
{
    const DebtDao* dao = &db_.debtDao();
    auto read = [dao, debtId](Connection& c) { return dao->getById(c, debtId); };
    const auto row = co_await db_.run(std::move(read));
    if (!row || !cloudWins(row->updatedAt, cloudData)) {
        co_return std::nullopt;
    }
    const Debt debt = DebtMapper::fromFirestore(cloudData, debtId);
    const qint64 serverMs = remote::timestampMs(cloudData.value(QStringLiteral("updatedAt")));
    const QString businessId = businessId_;
    const EngineQueue* queue = &queue_;
    const qint64 now = microsToMillis(clock_());
    co_return LocalWrite([=](Connection& c) {
        const auto stored = dao->getById(c, debtId);
        dao->upsert(c,
            DebtMapper::toCompanion(debt, businessId, stored ? stored->createdAt : now,
                stored ? stored->localVersion : 1, serverMs, outbox::rowStatus::synced, now));
        // A queued delete is cancelled along with the saves; left in the queue, it would later
        // remove the debt that was just taken from the cloud.
        queue->cancelRecordEntries(c, outbox::entity::debt, debtId,
            { outbox::op::create, outbox::op::update, outbox::op::remove }, now);
    });
}

QCoro::Task<InventoryResolution> ConflictResolver::resolveInventoryConflict(QString itemId) const
{
    const InventoryDao* dao = &db_.inventoryDao();
    const EngineQueue* queue = &queue_;
    struct Local {
        std::optional<InventoryTableData> row;
        std::vector<SyncQueueTableData> deltas;
    };
    auto read = [dao, queue, itemId](Connection& c) {
        return Local { dao->getById(c, itemId),
            queue->pendingEntries(
                c, outbox::entity::inventoryItem, itemId, outbox::op::quantityDelta) };
    };
    const Local local = co_await db_.run(std::move(read));
    InventoryResolution result;
    if (!local.row) {
        co_return result;
    }
    result.quantity = local.row->quantity;
    // With no unsent stock change there is nothing to settle: the caller gets the local quantity
    // and an empty localWrite.
    if (local.row->quantityDelta == 0) {
        co_return result;
    }

    const RemoteInventoryRepository remoteRepo(cloud_, businessId_);
    double pushed = 0;
    std::optional<qint64> serverMs;
    for (const SyncQueueTableData& entry : local.deltas) {
        const double delta = quantityDeltaOf(entry.payload);
        if (delta != 0) {
            WriteBatch batch = cloud_.batch();
            remoteRepo.applyQuantityDeltaInto(batch, itemId, delta);
            SyncMarkers::addTo(batch, cloud_, businessId_, entry.operationId,
                outbox::entity::inventoryItem, itemId);
            try {
                const auto committed = co_await batch.commit();
                if (committed) {
                    serverMs = committed->toMillis();
                }
            } catch (const std::exception& e) {
                // A change that went through in an earlier run counts as pushed and is not added
                // to the stock twice. Any other error leaves the method with no result; changes
                // committed before it are recognised by their markers when the conflict is settled
                // again.
                if (!SyncMarkers::isAlreadyApplied(e)) {
                    throw;
                }
            }
        }
        pushed += delta;
        result.completedEntries.push_back(entry.id);
    }
    const std::optional<QVariantMap> cloudData = co_await remoteRepo.fetchRaw(itemId);
    const double cloudStock = cloudData
        ? RemoteInventoryRepository::stockOf(*cloudData, local.row->quantity)
        : local.row->quantity;
    if (!serverMs) {
        serverMs = cloudData ? remote::serverTimeMs(*cloudData) : std::nullopt;
    }
    const qint64 syncedAt = serverMs.value_or(microsToMillis(clock_()));
    // What stays pending is what was written here while the pushes ran.
    result.quantity = cloudStock + (local.row->quantityDelta - pushed);
    // The order matters: the pushed part comes off quantity_delta before the UPDATE adds what is
    // left. With a cloud stock of 10, -2 pushed and a sale of 1 made meanwhile, the delta goes
    // from -3 to -1 and the quantity becomes 9.
    result.localWrite = [dao, itemId, pushed, cloudStock, syncedAt](Connection& c) {
        dao->consumeQuantityDelta(c, itemId, pushed);
        c.execute(QStringLiteral(
                      "UPDATE inventory_items SET quantity = ? + quantity_delta WHERE id = ?"),
            { cloudStock, itemId });
        dao->markSynced(c, itemId, syncedAt);
    };
    co_return result;
}

} // namespace kivora
