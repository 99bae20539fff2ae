#pragma once

#include "core/database/tables/inventory_table.h"
#include "features/inventory/domain/models/inventory_item.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Conversions between a stock item and its local row. The row keeps the searchable and numeric
// fields in columns and the rest in the metadata JSON text.
class InventoryMapper {
public:
    // The cloud document (or a sync payload, or a product map) as an item.
    static InventoryItem fromFirestore(const QVariantMap& data, const QString& documentId);

    // Every column except created_by. An empty item id gets a fresh one; quantity_delta is 0
    // and server_updated_at is null when no time is given.
    static InventoryTableCompanion toCompanion(const InventoryItem& item, const QString& businessId,
        qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus);

    // A full write of an existing item that leaves its stock alone: quantity, quantity_delta
    // and server_updated_at are not written, so stock moves queued or pushed meanwhile stay.
    static InventoryTableCompanion toUpdateCompanion(const InventoryItem& item,
        const QString& businessId, qint64 createdAtMs, qint64 localVersion,
        const QString& syncStatus);

    // Metadata that is not a JSON object reads as empty; a value of the wrong kind under a
    // metadata key throws DocumentFormatError.
    static InventoryItem fromRow(const InventoryTableData& row);

    // The metadata text of an item: 16 keys in a fixed order.
    static QString metadataJson(const InventoryItem& item);

    // Local date-time of epoch milliseconds, "2025-03-01T10:15:30.000".
    static QString localIsoMillis(qint64 ms);
};

} // namespace kivora
