#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for debts and their payments. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class DebtDao {
public:
    // Keeps the database; runs no statement.
    explicit DebtDao(AppDatabase& db) : db_(db) { }
    DebtDao(const DebtDao&) = delete;
    DebtDao& operator=(const DebtDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const DebtsTableTable& debtsTable() const { return db_.debtsTable(); }
    const DebtPaymentsTableTable& debtPaymentsTable() const { return db_.debtPaymentsTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
