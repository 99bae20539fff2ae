#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for expenses. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class ExpenseDao {
public:
    // Keeps the database; runs no statement.
    explicit ExpenseDao(AppDatabase& db) : db_(db) { }
    ExpenseDao(const ExpenseDao&) = delete;
    ExpenseDao& operator=(const ExpenseDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const ExpensesTableTable& expensesTable() const { return db_.expensesTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
