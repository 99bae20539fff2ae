#pragma once

#include "core/database/connection.h"
#include "core/database/tables/inventory_table.h"
#include "core/database/watch_stream.h"
#include "features/inventory/data/list_pass_cache.h"
#include "features/inventory/domain/models/inventory_item.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class InventoryDao;

// The local side of the stock records of one business. Every operation exists twice: as a
// task on its own, and as a step on the database thread inside a caller's transaction (the
// Connection& overloads), so that a sale, a save or a production run writes its stock rows
// together with the rest of its records and outbox entries.
class LocalInventoryRepository {
public:
    LocalInventoryRepository(InventoryDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }
    InventoryDao& dao() const { return *dao_; }

    // Tasks.
    QCoro::Task<void> upsert(InventoryItem item, qint64 createdAtMs, qint64 localVersion,
        QString syncStatus, std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    QCoro::Task<std::optional<InventoryTableData>> getRawById(QString id) const;
    QCoro::Task<std::optional<InventoryItem>> getById(QString id) const;
    QCoro::Task<std::optional<InventoryItem>> getByName(QString name) const;
    QCoro::Task<std::optional<InventoryItem>> getBySku(QString sku) const;
    QCoro::Task<std::optional<InventoryItem>> getByBarcode(QString code) const;
    QCoro::Task<void> adjustQuantity(QString id, double delta) const;
    QCoro::Task<void> updatePricing(QString id, double costPrice, double unitPrice) const;
    QCoro::Task<void> softDelete(QString id) const;
    QCoro::Task<void> markSynced(QString id, qint64 serverTimeMs) const;
    QCoro::Task<void> clearQuantityDelta(QString id, double quantity) const;
    QCoro::Task<void> consumeQuantityDelta(QString id, double amount) const;

    // Steps on the database thread.
    void upsert(Connection& c, const InventoryItem& item, qint64 createdAtMs, qint64 localVersion,
        const QString& syncStatus, std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    // Rewrites every field of an existing item except its stock: quantity, quantity_delta and
    // server_updated_at keep their stored values. A missing row is inserted with the item's
    // stock.
    void updateKeepingStock(Connection& c, const InventoryItem& item, qint64 createdAtMs,
        qint64 localVersion, const QString& syncStatus) const;
    std::optional<InventoryTableData> getRawById(Connection& c, const QString& id) const;
    std::optional<InventoryItem> getById(Connection& c, const QString& id) const;
    std::optional<InventoryItem> getByName(Connection& c, const QString& name) const;
    std::optional<InventoryItem> getBySku(Connection& c, const QString& sku) const;
    std::optional<InventoryItem> getByBarcode(Connection& c, const QString& code) const;
    void adjustQuantity(Connection& c, const QString& id, double delta) const;
    void updatePricing(Connection& c, const QString& id, double costPrice, double unitPrice) const;
    void softDelete(Connection& c, const QString& id) const;
    void markSynced(Connection& c, const QString& id, qint64 serverTimeMs) const;
    void clearQuantityDelta(Connection& c, const QString& id, double quantity) const;
    void consumeQuantityDelta(Connection& c, const QString& id, double amount) const;

    // Active, live items by name (byte order). A row that cannot be read is left out and
    // logged by id; the list goes on.
    WatchStream<std::vector<InventoryItem>> watchAll() const;
    // Active, live items at or below a positive threshold, services left out.
    WatchStream<std::vector<InventoryItem>> watchLowStock() const;

    // The rows of watchAll as items, on the database thread.
    std::vector<InventoryItem> selectAll(Connection& c) const;

private:
    InventoryDao* dao_;
    QString businessId_;
};

// Turns rows into items, reusing the item of a row read before when the row is unchanged: a
// list re-read after one sale converts one row, not all of them. Not thread-safe: one per
// watched query.
class InventoryRowCache {
public:
    // Rows that cannot be read are left out and logged by id.
    std::vector<InventoryItem> toItems(const std::vector<InventoryTableData>& rows);

private:
    struct Entry {
        QString rowId;
        // Every column of the row in one block (see packRow), so that comparing it with the
        // row read again walks one place in memory instead of a dozen.
        QByteArray packed;
        InventoryItem item;
        const QString& id() const { return rowId; }
    };
    ListPassCache<Entry> entries_;
};

} // namespace kivora
