#pragma once

#include "core/database/connection.h"
#include "core/database/tables/expenses_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// Queries over expenses.
class ExpenseDao {
public:
    explicit ExpenseDao(AppDatabase& db);
    ExpenseDao(const ExpenseDao&) = delete;
    ExpenseDao& operator=(const ExpenseDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const ExpensesTableTable& expensesTable() const { return expenses_; }

    void upsert(Connection& c, const ExpensesTableCompanion& row) const;
    std::optional<ExpensesTableData> getById(Connection& c, const QString& id) const;
    // With `pushedVersion`, only while the row is not newer than that version (see
    // dao::markSyncedWhere); returns whether the row was marked.
    bool markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    void softDelete(Connection& c, const QString& id) const;
    // Live expenses, newest first.
    WatchStream<std::vector<ExpensesTableData>> watchAll(const QString& businessId) const;

private:
    AppDatabase& db_;
    const ExpensesTableTable& expenses_;
};

} // namespace kivora
