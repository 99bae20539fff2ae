#include "core/database/daos/customer_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

#include <cmath>

namespace kivora {

CustomerDao::CustomerDao(AppDatabase& db)
    : db_(db)
    , customers_(db.customersTable())
{
}

void CustomerDao::upsert(Connection& c, const CustomersTableCompanion& row) const
{
    c.upsert(customers_, row);
}

std::optional<CustomersTableData> CustomerDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, customers_, id);
}

std::optional<CustomersTableData> CustomerDao::findByPhone(
    Connection& c, const QString& businessId, const QString& phone) const
{
    return c.selectOne(customers_,
        QStringLiteral("WHERE business_id = ? AND phone = ? AND is_deleted = 0 "
                       "ORDER BY created_at ASC, id ASC LIMIT 1"),
        { businessId, phone });
}

void CustomerDao::updateBalance(Connection& c, const QString& id, double balance) const
{
    CustomersTableCompanion changes;
    changes.balance = balance;
    changes.updatedAt = dao::nowMillis();
    c.update(customers_, changes, QStringLiteral("id = ?"), { id });
}

bool CustomerDao::isLive(Connection& c, const QString& id, const QString& businessId) const
{
    return !c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE id = ? AND business_id = ? "
                                    "AND is_deleted = 0"),
                 { id, businessId })
                .isNull();
}

void CustomerDao::adjustBalance(Connection& c, const QString& id, double delta) const
{
    if (!std::isfinite(delta))
        throw InvalidDataException(QStringLiteral("A balance change must be a finite number"));
    const int changed = c.execute(QStringLiteral("UPDATE customers SET balance = balance + ?, "
                                                 "updated_at = ? WHERE id = ? AND is_deleted = 0"),
        { delta, dao::nowMillis(), id });
    if (changed == 0)
        throw CustomerUnavailableException(QStringLiteral("No such customer: ") + id);
}

void CustomerDao::upsertProfile(Connection& c, const CustomersTableCompanion& row) const
{
    CustomersTableCompanion onConflict;
    onConflict.name = row.name;
    onConflict.phone = row.phone;
    onConflict.email = row.email;
    onConflict.tags = row.tags;
    onConflict.isOrganisation = row.isOrganisation;
    onConflict.tinNumber = row.tinNumber;
    onConflict.address = row.address;
    onConflict.creditLimit = row.creditLimit;
    onConflict.createdBy = row.createdBy;
    onConflict.assignedToUserId = row.assignedToUserId;
    onConflict.updatedAt = row.updatedAt;
    onConflict.syncStatus = row.syncStatus;
    onConflict.localVersion = row.localVersion;
    onConflict.isDeleted = row.isDeleted;
    c.upsert(customers_, row, onConflict);
}

bool CustomerDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, customers_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void CustomerDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, customers_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<CustomersTableData>> CustomerDao::watchAll(const QString& businessId) const
{
    const CustomersTableTable* table = &customers_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY name ASC"),
            { businessId });
    });
}

WatchStream<std::vector<CustomersTableData>> CustomerDao::watchVisibleTo(
    const QString& businessId, const QString& uid) const
{
    const CustomerDao* self = this;
    return db_.watch(
        [self, businessId, uid](Connection& c) { return self->visibleTo(c, businessId, uid); });
}

std::vector<CustomersTableData> CustomerDao::visibleTo(
    Connection& c, const QString& businessId, const QString& uid) const
{
    // Two halves, each through its own index (the planner takes one index for an OR, and reads
    // every customer of the business through it); a row in both comes once.
    return c.select(customers_,
        QStringLiteral("WHERE rowid IN (SELECT rowid FROM customers WHERE business_id = ? AND "
                       "created_by = ? UNION SELECT rowid FROM customers WHERE business_id = ? "
                       "AND assigned_to_user_id = ?) AND is_deleted = 0 ORDER BY name ASC"),
        { businessId, uid, businessId, uid });
}

} // namespace kivora
