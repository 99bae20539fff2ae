/*
 * Writes stock items to the local database and queues the matching sync entries in the same
 * transaction. The public tasks wrap a step function in an OfflineFirstWriter, wait for it and
 * then call the change callback, while the steps can also be run inside a larger transaction.
 * Stock travels as deltas once an item is stored, so saves and sales can overlap without
 * overwriting each other. An operation id on the first queued entry is how a repeated save is
 * recognised.
 */
#include "features/inventory/data/sync_inventory_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/sync/sync_utils.h"
#include "features/inventory/data/inventory_mapper.h"

namespace kivora {

namespace {

bool isReturnType(const QString& type)
{
    return type == QLatin1String("customerReturn") || type == QLatin1String("return");
}

// Finds the outbox entry an earlier attempt left behind. An empty id means the caller gave none,
// so it must match nothing.
std::optional<SyncQueueTableData> entryWithOperationId(
    AppDatabase& db, Connection& c, const QString& operationId)
{
    if (operationId.isEmpty())
        return std::nullopt;
    return c.selectOne(
        db.syncQueueTable(), QStringLiteral("WHERE operation_id = ? LIMIT 1"), { operationId });
}

} // namespace

SyncInventoryRepository::SyncInventoryRepository(QString businessId, AppDatabase& db,
    ChangeCallback onChange, const OfflinePolicyNotifier& policy)
    : db_(&db)
    , policy_(&policy)
    , local_(db.inventoryDao(), std::move(businessId))
    , onChange_(std::move(onChange))
{
}

void SyncInventoryRepository::notifyChanged() const
{
    // The callback may be empty, and calling an empty std::function would throw.
    if (onChange_)
        onChange_();
}

OrderedMap SyncInventoryRepository::updatePayload(const InventoryItem& item)
{
    OrderedMap map = item.toFirestore();
    map.remove(QStringLiteral("currentStock"));
    map.remove(QStringLiteral("stock"));
    return map;
}

bool SyncInventoryRepository::operationWritten(
    OutboxWriteScope& scope, const QString& operationId) const
{
    return entryWithOperationId(*db_, scope.connection(), operationId).has_value();
}

// With no operation id the scope queues the entry itself. With one, the entry is filled in here so
// that the caller's id is stored and a later lookup can find it. Both ways write within the
// scope's transaction.
void SyncInventoryRepository::enqueue(OutboxWriteScope& scope, const QString& operationId,
    const QString& entityId, const QString& operation, const QString& payload,
    qint64 localVersion) const
{
    if (operationId.isEmpty()) {
        scope.enqueue(outbox::entity::inventoryItem, entityId, operation, payload, localVersion);
        return;
    }
    SyncQueueTableCompanion entry;
    entry.operationId = operationId;
    entry.entityType = outbox::entity::inventoryItem;
    entry.entityId = entityId;
    entry.operation = operation;
    entry.payload = payload;
    entry.createdAt = scope.now();
    entry.updatedAt = scope.now();
    // Computed over exactly the payload text stored above, so the two must be set from the same
    // string.
    entry.checksum = SyncUtils::sha256(payload);
    entry.localVersion = localVersion;
    db_->syncQueueDao().enqueue(scope.connection(), entry);
}

std::optional<InventoryTableData> SyncInventoryRepository::activeByCode(
    Connection& c, const char* column, const QString& code) const
{
    // Without this check an item with no code would match the first product whose code is also
    // blank.
    if (code.isEmpty())
        return std::nullopt;
    // A column name cannot be bound as a parameter, so it is joined into the text; the callers
    // pass fixed literals. The code itself is bound.
    return c.selectOne(db_->inventoryTable(),
        QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND is_active = 1 AND ")
            + QLatin1String(column) + QStringLiteral(" = ? LIMIT 1"),
        { local_.businessId(), code });
}

// Decides in order whether the request was already written, whether it should be merged into an
// existing item, and otherwise whether to insert or update. The checks for an earlier attempt must
// come first: a repeated new item would otherwise match its own row by name and add its stock a
// second time.
InventorySaveResult SyncInventoryRepository::saveStep(
    OutboxWriteScope& scope, const InventorySave& request) const
{
    Connection& c = scope.connection();
    const InventoryItem& item = request.item;
    const bool isNew = item.id().isEmpty();

    // A retry of a save whose outcome was not learnt finds what it wrote and writes nothing.
    if (const auto written = entryWithOperationId(*db_, c, request.operationId)) {
        // The result is rebuilt from the entry rather than the request, since a merge wrote to
        // another item's id. A quantity delta under this operation id can only come from the merge
        // below, because the stock change of an edit is queued under a fresh id.
        const auto row = local_.getRawById(c, written->entityId);
        const QString name = row ? row->name : item.name().trimmed();
        if (written->operation == outbox::op::quantityDelta)
            return { InventorySaveResult::Kind::Merged, written->entityId, name };
        return { written->operation == outbox::op::create ? InventorySaveResult::Kind::Created
                                                          : InventorySaveResult::Kind::Updated,
            written->entityId, name };
    }
    // Covers a caller that gave a fixed item id: the row's existence shows that the earlier
    // attempt went through.
    if (isNew && !request.newId.isEmpty() && local_.getRawById(c, request.newId))
        return { InventorySaveResult::Kind::Created, request.newId, item.name() };

    // A new item with the code or name of an item in use adds its stock to that item. Only
    // an active, live item takes it: stock added to a deleted or hidden item is lost to the
    // lists.
    if (isNew && !isReturnType(item.productType())) {
        // The typed code is tried as a barcode first, then as a SKU, and the name is used only
        // when neither finds an item.
        std::optional<InventoryTableData> match = activeByCode(c, "barcode", item.sku());
        if (!match)
            match = activeByCode(c, "sku", item.sku());
        if (!match && !item.name().isEmpty())
            match = local_.dao().getByName(c, local_.businessId(), item.name());
        if (match) {
            // The delta takes over the request's operation id, since it is the only entry a merge
            // queues. The other fields of the new item are dropped.
            adjustQuantityStep(scope, match->id, item.currentStock(), request.operationId);
            return { InventorySaveResult::Kind::Merged, match->id, match->name };
        }
    }

    const QString id = isNew ? (request.newId.isEmpty() ? newUuid() : request.newId) : item.id();
    const std::optional<InventoryTableData> stored = local_.getRawById(c, id);
    // Starts at 1 and rises by one with each save, so a stored version of 4 becomes 5. The
    // original creation time is kept on an update.
    const qint64 version = stored ? stored->localVersion + 1 : 1;
    const qint64 createdAt = stored ? stored->createdAt : scope.now();
    const InventoryItem saved = item.copyWith({ .id = id });
    const QString status
        = isNew ? outbox::rowStatus::pendingCreate : outbox::rowStatus::pendingUpdate;
    const QString operation = isNew ? outbox::op::create : outbox::op::update;

    // Depends on whether the row exists here, not on isNew: an item that arrives with its own id
    // but has no row yet is inserted with its stock, though it is queued as an update.
    if (!stored) {
        // The first copy of the item on this device carries its stock.
        local_.upsert(c, saved, createdAt, version, status);
        enqueue(scope, request.operationId, id, operation, OrderedJson::text(saved.toFirestore()), version);
    } else {
        local_.updateKeepingStock(c, saved, createdAt, version, status);
        enqueue(scope, request.operationId, id, operation, OrderedJson::text(updatePayload(saved)), version);
        if (request.openedStock) {
            // Only the user's own change is applied. If the form opened at 10, sales brought the
            // stock to 7 and the user entered 12, the delta is +2 and the stock becomes 9, not 12.
            const double delta = item.currentStock() - *request.openedStock;
            // No operation id is passed, because the update entry above has already used the
            // request's.
            if (delta != 0.0)
                adjustQuantityStep(scope, id, delta);
        }
    }
    return { isNew ? InventorySaveResult::Kind::Created : InventorySaveResult::Kind::Updated, id,
        saved.name() };
}

// Changes the row and queues the same delta in one transaction, so the local stock and the outbox
// cannot drift apart.
void SyncInventoryRepository::adjustQuantityStep(
    OutboxWriteScope& scope, const QString& id, double delta, const QString& operationId) const
{
    local_.adjustQuantity(scope.connection(), id, delta);
    enqueue(
        scope, operationId, id, outbox::op::quantityDelta, outbox::quantityDeltaPayload(delta), 0);
}

void SyncInventoryRepository::updatePricingStep(
    OutboxWriteScope& scope, const QString& id, double costPrice, double unitPrice) const
{
    local_.updatePricing(scope.connection(), id, costPrice, unitPrice);
    scope.enqueue(outbox::entity::inventoryItem, id, outbox::op::priceUpdate,
        outbox::priceUpdatePayload(costPrice, unitPrice), 0);
}

// The row is marked as deleted, not erased, and the queued entry needs only the id, so its payload
// is empty.
void SyncInventoryRepository::removeStep(OutboxWriteScope& scope, const QString& id) const
{
    local_.softDelete(scope.connection(), id);
    scope.enqueue(outbox::entity::inventoryItem, id, outbox::op::remove, outbox::emptyPayload, 0);
}

QCoro::Task<InventorySaveResult> SyncInventoryRepository::save(InventoryItem item)
{
    // This request has no operation id, new id or opened stock, so a repeat is not recognised as
    // one and an update leaves the stored stock alone.
    InventorySave request { .item = std::move(item) };
    auto task = save(std::move(request));
    co_return co_await task;
}

QCoro::Task<InventorySaveResult> SyncInventoryRepository::save(InventorySave request)
{
    // The work captures a copy of the repository and the request by value, so it does not point
    // into this object. The notification after the await still does, hence the need to keep the
    // repository alive.
    const SyncInventoryRepository self = *this;
    auto work = [self, request](OutboxWriteScope& scope) { return self.saveStep(scope, request); };
    OfflineFirstWriter writer(*db_, *policy_);
    auto task = writer.write(std::move(work));
    const InventorySaveResult result = co_await task;
    // Reached only when the write succeeded; an exception from the await skips it, so no sync is
    // asked for.
    notifyChanged();
    co_return result;
}

QCoro::Task<void> SyncInventoryRepository::adjustQuantity(QString id, double delta)
{
    const SyncInventoryRepository self = *this;
    auto work
        = [self, id, delta](OutboxWriteScope& scope) { self.adjustQuantityStep(scope, id, delta); };
    OfflineFirstWriter writer(*db_, *policy_);
    auto task = writer.write(std::move(work));
    co_await task;
    notifyChanged();
}

QCoro::Task<void> SyncInventoryRepository::updatePricing(
    QString id, double costPrice, double unitPrice)
{
    const SyncInventoryRepository self = *this;
    auto work = [self, id, costPrice, unitPrice](OutboxWriteScope& scope) {
        self.updatePricingStep(scope, id, costPrice, unitPrice);
    };
    OfflineFirstWriter writer(*db_, *policy_);
    auto task = writer.write(std::move(work));
    co_await task;
    notifyChanged();
}

QCoro::Task<void> SyncInventoryRepository::remove(QString id)
{
    const SyncInventoryRepository self = *this;
    auto work = [self, id](OutboxWriteScope& scope) { self.removeStep(scope, id); };
    OfflineFirstWriter writer(*db_, *policy_);
    auto task = writer.write(std::move(work));
    co_await task;
    notifyChanged();
}

QCoro::Task<std::optional<InventoryItem>> SyncInventoryRepository::getById(QString id) const
{
    auto task = local_.getById(std::move(id));
    co_return co_await task;
}

} // namespace kivora
