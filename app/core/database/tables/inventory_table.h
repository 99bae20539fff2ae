#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Stock records of every business.

// clang-format off
#define KIVORA_INVENTORY_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(name, "name", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(sku, "sku", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(barcode, "barcode", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(category, "category", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(unit, "unit", Text, NotNull, "'pcs'", Optional, NoConstraint, 1) \
    X(quantity, "quantity", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(quantityDelta, "quantity_delta", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(lowStockThreshold, "low_stock_threshold", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(unitPrice, "unit_price", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(costPrice, "cost_price", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(description, "description", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(imageUrl, "image_url", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(isActive, "is_active", Integer, NotNull, "1", Optional, NoConstraint, 1) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(metadata, "metadata", Text, NotNull, "'{}'", Optional, NoConstraint, 2) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 1) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 1) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(InventoryTable, "inventory_items", 1, KIVORA_INVENTORY_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(InventoryTable, KIVORA_INVENTORY_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(InventoryTable, KIVORA_INVENTORY_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(
    InventoryTable, KIVORA_INVENTORY_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(InventoryTable))

} // namespace kivora
