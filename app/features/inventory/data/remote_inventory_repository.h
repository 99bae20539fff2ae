#pragma once

#include "core/sync/business_collection.h"
#include "features/inventory/domain/models/inventory_item.h"

namespace kivora {

// The business's stock items in the cloud: businesses/{businessId}/inventory_items. Stock moves
// by increments of "currentStock" and "stock"; a save over an existing document leaves both.
class RemoteInventoryRepository : public BusinessCollection {
public:
    RemoteInventoryRepository(CloudDocuments cloud, QString businessId);

    // Set-and-merge of exactly the given keys (a sync payload's own keys) with "updatedAt";
    // the stock keys only when `withStock` (a document that does not exist yet).
    void saveFieldsInto(
        WriteBatch& batch, const QString& id, QVariantMap fields, bool withStock) const;
    QCoro::Task<qint64> saveAndGetTimestamp(InventoryItem item) const;
    // Updates: "not-found" when the document does not exist.
    void applyQuantityDeltaInto(WriteBatch& batch, const QString& id, double delta) const;
    QCoro::Task<qint64> applyQuantityDeltaAndGetTimestamp(QString id, double delta) const;
    void updatePricingInto(
        WriteBatch& batch, const QString& id, double costPrice, double unitPrice) const;
    QCoro::Task<qint64> updatePricingAndGetTimestamp(
        QString id, double costPrice, double unitPrice) const;
    // Also only the items assigned to `assigneeUid` when one is given.
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(
        qint64 sinceMs, std::optional<QString> assigneeUid = std::nullopt) const;

    // The stock figure of a document: "currentStock", else "stock", else `fallback`.
    static double stockOf(const QVariantMap& data, double fallback);
};

} // namespace kivora
