#pragma once

#include "core/database/connection.h"
#include "core/database/tables/inventory_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// Queries over stock items. `quantity` is what screens show; `quantity_delta` is the part of it
// that local changes added since the last confirmed push, which the cloud applies as an
// increment. Every stock change is computed by the database from the stored values, so
// changes made close together add up instead of overwriting each other.
class InventoryDao {
public:
    explicit InventoryDao(AppDatabase& db);
    InventoryDao(const InventoryDao&) = delete;
    InventoryDao& operator=(const InventoryDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const InventoryTableTable& inventoryTable() const { return items_; }

    void upsert(Connection& c, const InventoryTableCompanion& row) const;
    // Deleted and inactive rows included.
    std::optional<InventoryTableData> getById(Connection& c, const QString& id) const;
    // The stock of a live item; none for a missing or deleted one.
    std::optional<double> liveQuantity(Connection& c, const QString& id) const;
    // Active, live item whose name equals `name`, ignoring the case of ASCII letters.
    std::optional<InventoryTableData> getByName(
        Connection& c, const QString& businessId, const QString& name) const;
    // Live item with exactly that code, active or not; an empty code finds nothing, since most
    // items have none.
    std::optional<InventoryTableData> getBySku(
        Connection& c, const QString& businessId, const QString& sku) const;
    std::optional<InventoryTableData> getByBarcode(
        Connection& c, const QString& businessId, const QString& barcode) const;

    // A local stock change still to be pushed: quantity and delta move, version rises.
    void adjustQuantity(Connection& c, const QString& id, double delta) const;
    // A change the cloud already holds: quantity alone.
    void applyCommittedDelta(Connection& c, const QString& id, double delta) const;
    // Removes a pushed amount from the pending delta; changes made during the push stay.
    void consumeQuantityDelta(Connection& c, const QString& id, double pushedAmount) const;
    // Adopts the cloud's stock figure and drops whatever was pending.
    void clearQuantityDelta(Connection& c, const QString& id, double serverQuantity) const;
    void updatePricing(Connection& c, const QString& id, double costPrice, double unitPrice) const;
    // The pending delta stays.
    // With `pushedVersion`, only while the row is not newer than that version (see
    // dao::markSyncedWhere); returns whether the row was marked.
    bool markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    void softDelete(Connection& c, const QString& id) const;

    // Active, live items by name.
    WatchStream<std::vector<InventoryTableData>> watchAll(const QString& businessId) const;
    // Active, live items at or below a positive threshold, in storage order.
    WatchStream<std::vector<InventoryTableData>> watchLowStock(const QString& businessId) const;

private:
    std::optional<InventoryTableData> getByCode(
        Connection& c, const char* column, const QString& businessId, const QString& code) const;

    AppDatabase& db_;
    const InventoryTableTable& items_;
};

} // namespace kivora
