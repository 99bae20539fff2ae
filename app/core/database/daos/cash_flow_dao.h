#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for cash accounts, their transactions and reconciliations. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class CashFlowDao {
public:
    // Keeps the database; runs no statement.
    explicit CashFlowDao(AppDatabase& db) : db_(db) { }
    CashFlowDao(const CashFlowDao&) = delete;
    CashFlowDao& operator=(const CashFlowDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const CashAccountsTableTable& cashAccountsTable() const { return db_.cashAccountsTable(); }
    const CashTransactionsTableTable& cashTransactionsTable() const { return db_.cashTransactionsTable(); }
    const DailyReconciliationsTableTable& dailyReconciliationsTable() const { return db_.dailyReconciliationsTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
