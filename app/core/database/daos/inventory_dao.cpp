/*
 * Keeps stock items and tracks which part of their quantity the cloud has yet to receive. A local
 * change enters through adjustQuantity, which also marks the row pending. Once it is pushed, the
 * caller settles the delta with consumeQuantityDelta, or with clearQuantityDelta when the cloud's
 * figure replaces the local one; markSynced does not do this. Changes coming from the cloud go
 * through applyCommittedDelta, so they are not sent back.
 */
#include "core/database/daos/inventory_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

namespace kivora {

namespace {

// Holds one placeholder, so businessId must be the first bound value wherever this is used;
// further conditions are appended after it.
const QString liveItemsOfBusiness
    = QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND is_active = 1");

// The same folding as SQLite's lower(): ASCII letters only, so both sides of the comparison
// are folded alike and a name with other letters still finds itself.
QString asciiLower(const QString& text)
{
    QString folded = text;
    for (QChar& ch : folded) {
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) {
            // The offset is 32, so 'B' (66) becomes 'b' (98). "CAFÉ" folds to "cafÉ", as in
            // SQLite; QString::toLower would also fold the É and the two sides would no longer
            // match.
            ch = QChar(ch.unicode() + ('a' - 'A'));
        }
    }
    return folded;
}

} // namespace

InventoryDao::InventoryDao(AppDatabase& db)
    : db_(db)
    , items_(db.inventoryTable())
{
}

void InventoryDao::upsert(Connection& c, const InventoryTableCompanion& row) const
{
    c.upsert(items_, row);
}

std::optional<InventoryTableData> InventoryDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, items_, id);
}

std::optional<double> InventoryDao::liveQuantity(Connection& c, const QString& id) const
{
    const SqlValue q = c.scalar(
        QStringLiteral("SELECT quantity FROM inventory_items WHERE id = ? AND is_deleted = 0"), { id });
    // A missing item gives no value rather than 0, so callers can tell it from an item that is out
    // of stock.
    return q.isNull() ? std::nullopt : std::optional<double>(q.toReal());
}

std::optional<InventoryTableData> InventoryDao::getByName(
    Connection& c, const QString& businessId, const QString& name) const
{
    // Case is ignored for ASCII letters; other letters must be identical in both texts.
    return c.selectOne(items_, liveItemsOfBusiness + QStringLiteral(" AND lower(name) = ? LIMIT 1"),
        { businessId, asciiLower(name) });
}

// A column name cannot be bound as a parameter, so it is joined into the SQL text. Pass only a
// literal from the code, as getBySku and getByBarcode do.
std::optional<InventoryTableData> InventoryDao::getByCode(
    Connection& c, const char* column, const QString& businessId, const QString& code) const
{
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return c.selectOne(items_,
        QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND ") + QLatin1String(column)
            + QStringLiteral(" = ? LIMIT 1"),
        { businessId, code });
}

std::optional<InventoryTableData> InventoryDao::getBySku(
    Connection& c, const QString& businessId, const QString& sku) const
{
    return getByCode(c, "sku", businessId, sku);
}

std::optional<InventoryTableData> InventoryDao::getByBarcode(
    Connection& c, const QString& businessId, const QString& barcode) const
{
    return getByCode(c, "barcode", businessId, barcode);
}

void InventoryDao::adjustQuantity(Connection& c, const QString& id, double delta) const
{
    // From quantity 10 and delta 0, changes of -3 and -2 leave 5 and -5. Raising local_version
    // lets markSynced notice a change made after the pushed version.
    c.execute(
        QStringLiteral("UPDATE inventory_items SET quantity = quantity + ?, "
                       "quantity_delta = quantity_delta + ?, local_version = local_version + 1, "
                       "sync_status = ?, updated_at = ? WHERE id = ?"),
        { delta, delta, dao::pendingUpdateStatus(), dao::nowMillis(), id });
}

void InventoryDao::applyCommittedDelta(Connection& c, const QString& id, double delta) const
{
    // With quantity 7 and -3 pending, a committed -2 gives 5 and still -3 pending.
    c.execute(
        QStringLiteral(
            "UPDATE inventory_items SET quantity = quantity + ?, updated_at = ? WHERE id = ?"),
        { delta, dao::nowMillis(), id });
}

void InventoryDao::consumeQuantityDelta(Connection& c, const QString& id, double pushedAmount) const
{
    // Subtracts instead of zeroing: if -3 was pushed and a sale of 2 came meanwhile, the delta is
    // -5 and -5 - (-3) leaves -2 for the next push. Quantity already includes both.
    c.execute(QStringLiteral(
                  "UPDATE inventory_items SET quantity_delta = quantity_delta - ? WHERE id = ?"),
        { pushedAmount, id });
}

void InventoryDao::clearQuantityDelta(Connection& c, const QString& id, double serverQuantity) const
{
    InventoryTableCompanion changes;
    changes.quantity = serverQuantity;
    changes.quantityDelta = 0.0;
    changes.updatedAt = dao::nowMillis();
    c.update(items_, changes, QStringLiteral("id = ?"), { id });
}

void InventoryDao::updatePricing(
    Connection& c, const QString& id, double costPrice, double unitPrice) const
{
    // Prices are set outright, so the last call wins, whereas stock changes add up.
    c.execute(QStringLiteral("UPDATE inventory_items SET cost_price = ?, unit_price = ?, "
                             "local_version = local_version + 1, sync_status = ?, updated_at = ? "
                             "WHERE id = ?"),
        { costPrice, unitPrice, dao::pendingUpdateStatus(), dao::nowMillis(), id });
}

bool InventoryDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, items_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void InventoryDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, items_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<InventoryTableData>> InventoryDao::watchAll(const QString& businessId) const
{
    const InventoryTableTable* table = &items_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(
            *table, liveItemsOfBusiness + QStringLiteral(" ORDER BY name ASC"), { businessId });
    });
}

WatchStream<std::vector<InventoryTableData>> InventoryDao::watchLowStock(
    const QString& businessId) const
{
    const InventoryTableTable* table = &items_;
    return db_.watch([table, businessId](Connection& c) {
        std::vector<InventoryTableData> rows
            = c.select(*table, liveItemsOfBusiness, { businessId });
        // Written as a positive test so that a threshold or quantity that is not a number
        // never alerts.
        std::erase_if(rows, [](const InventoryTableData& row) {
            // A threshold of 5 alerts at quantity 5 and below; a threshold of 0 turns the alert
            // off, even for an item with no stock.
            return !(row.lowStockThreshold > 0 && row.quantity <= row.lowStockThreshold);
        });
        return rows;
    });
}

} // namespace kivora
