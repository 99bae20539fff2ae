/*
 * Builds the cloud writes for stock items and reads their stock figure back. The functions ending
 * in Into only add a write to the caller's batch, so several changes can be committed together;
 * the matching AndGetTimestamp functions open a batch, commit it and return the resulting time.
 * Stock is kept under two keys and prices under four, and the keys of a group must change
 * together.
 */
#include "features/inventory/data/remote_inventory_repository.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

namespace {

const QString kCurrentStock = QStringLiteral("currentStock");
const QString kStock = QStringLiteral("stock");

// Text and booleans are rejected on purpose: QVariant would convert "12" to a number, but a stock
// field of the wrong type should be passed over.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

RemoteInventoryRepository::RemoteInventoryRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("inventory_items"))
{
}

void RemoteInventoryRepository::saveFieldsInto(
    WriteBatch& batch, const QString& id, QVariantMap fields, bool withStock) const
{
    // Keys of a product map that are not document fields.
    fields.remove(QStringLiteral("id"));
    fields.remove(QStringLiteral("quantity"));
    // Writing an absolute figure over an existing document would undo increments made by other
    // devices.
    if (!withStock) {
        fields.remove(kCurrentStock);
        fields.remove(kStock);
    }
    batch.set(document(id), stamped(fields), true);
}

QCoro::Task<qint64> RemoteInventoryRepository::saveAndGetTimestamp(InventoryItem item) const
{
    WriteBatch batch = cloud_.batch();
    batch.set(document(item.id()), stamped(item.toFirestore().toVariantMap()), true);
    co_return co_await remote::commitAndGetTime(batch, document(item.id()));
}

void RemoteInventoryRepository::applyQuantityDeltaInto(
    WriteBatch& batch, const QString& id, double delta) const
{
    // Increments add up in whatever order they arrive: from 10, changes of -2 and -3 from two
    // devices end at 5. Both keys get the same delta so that they stay equal.
    batch.update(document(id),
        stamped({ { kCurrentStock, CloudFieldValue::increment(delta) },
            { kStock, CloudFieldValue::increment(delta) } }));
}

QCoro::Task<qint64> RemoteInventoryRepository::applyQuantityDeltaAndGetTimestamp(
    QString id, double delta) const
{
    WriteBatch batch = cloud_.batch();
    applyQuantityDeltaInto(batch, id, delta);
    co_return co_await remote::commitAndGetTime(batch, document(id));
}

void RemoteInventoryRepository::updatePricingInto(
    WriteBatch& batch, const QString& id, double costPrice, double unitPrice) const
{
    // Each price is written under two names, so a cost of 500 and a price of 800 fill four fields
    // and a reader of either name sees the same value.
    batch.update(document(id),
        stamped({ { QStringLiteral("costPrice"), costPrice },
            { QStringLiteral("buyingPrice"), costPrice }, { QStringLiteral("unitPrice"), unitPrice },
            { QStringLiteral("sellingPrice"), unitPrice } }));
}

QCoro::Task<qint64> RemoteInventoryRepository::updatePricingAndGetTimestamp(
    QString id, double costPrice, double unitPrice) const
{
    WriteBatch batch = cloud_.batch();
    updatePricingInto(batch, id, costPrice, unitPrice);
    co_return co_await remote::commitAndGetTime(batch, document(id));
}

QCoro::Task<std::vector<RemoteDocument>> RemoteInventoryRepository::fetchUpdatedSince(
    qint64 sinceMs, std::optional<QString> assigneeUid) const
{
    co_return co_await BusinessCollection::fetchUpdatedSince(
        sinceMs, QStringLiteral("assignedToUserId"), assigneeUid);
}

// The first key holding a real number wins, and zero counts as one. With "currentStock" as the
// text "12" and "stock" as 7 the result is 7; the fallback is used only when neither is numeric.
double RemoteInventoryRepository::stockOf(const QVariantMap& data, double fallback)
{
    for (const QString& key : { kCurrentStock, kStock }) {
        const QVariant v = data.value(key);
        if (isNumber(v)) {
            return v.toDouble();
        }
    }
    return fallback;
}

} // namespace kivora
