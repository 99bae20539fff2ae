#pragma once

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/tables/customers_table.h"
#include "core/database/watch_stream.h"

#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// A watched list's rows: each re-read hands back the same object for every row whose columns
// read as before, so a list re-read after a write decodes (and its reader compares) only the
// rows that changed.
using SharedCustomerRows = std::vector<std::shared_ptr<const CustomersTableData>>;

// A balance change for a customer that has no live row: its increment would recreate a blank
// customer in the cloud.
class CustomerUnavailableException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// Queries over customers. Statements run on the database thread, on the connection given.
class CustomerDao {
public:
    explicit CustomerDao(AppDatabase& db);
    CustomerDao(const CustomerDao&) = delete;
    CustomerDao& operator=(const CustomerDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const CustomersTableTable& customersTable() const { return customers_; }

    void upsert(Connection& c, const CustomersTableCompanion& row) const;
    // Deleted rows included.
    std::optional<CustomersTableData> getById(Connection& c, const QString& id) const;
    // Whether the business holds the customer and it is not deleted; reads no column.
    bool isLive(Connection& c, const QString& id, const QString& businessId) const;
    // Exact match on the stored text. Several live customers may share a phone; the one saved
    // first wins so that repeated look-ups agree.
    std::optional<CustomersTableData> findByPhone(
        Connection& c, const QString& businessId, const QString& phone) const;
    // Sets the absolute balance; the sync state stays.
    void updateBalance(Connection& c, const QString& id, double balance) const;
    // balance = balance + delta in SQL, so no earlier reading is written back. Throws
    // CustomerUnavailableException for a missing or deleted customer and InvalidDataException
    // for a delta that is not finite; the sync state stays.
    void adjustBalance(Connection& c, const QString& id, double delta) const;
    // An update of an existing row that writes only the holder's profile and sync columns:
    // balance, last_transaction_date and server_updated_at keep their stored values, so a
    // stale copy never reverts a delta. A missing row is inserted whole.
    void upsertProfile(Connection& c, const CustomersTableCompanion& row) const;
    // With `pushedVersion`, only while the row is not newer than that version (see
    // dao::markSyncedWhere); returns whether the row was marked.
    bool markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    void softDelete(Connection& c, const QString& id) const;

    // The business's live customers by name.
    WatchStream<std::vector<CustomersTableData>> watchAll(const QString& businessId) const;
    WatchStream<SharedCustomerRows> watchAllShared(const QString& businessId) const;
    // Those of them that the user created or is assigned to (a member who may not see all).
    WatchStream<SharedCustomerRows> watchVisibleToShared(
        const QString& businessId, const QString& uid) const;
    std::vector<CustomersTableData> visibleTo(
        Connection& c, const QString& businessId, const QString& uid) const;

private:
    AppDatabase& db_;
    const CustomersTableTable& customers_;
};

} // namespace kivora
