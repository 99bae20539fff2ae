#pragma once

#include "core/database/connection.h"
#include "core/database/tables/cash_accounts_table.h"
#include "core/database/tables/cash_transactions_table.h"
#include "core/database/tables/daily_reconciliations_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// Queries over cash accounts, money movements and daily reconciliations. Accounts and
// reconciliations are keyed by (business id, id): every operation on them takes both.
class CashFlowDao {
public:
    explicit CashFlowDao(AppDatabase& db);
    CashFlowDao(const CashFlowDao&) = delete;
    CashFlowDao& operator=(const CashFlowDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const CashAccountsTableTable& cashAccountsTable() const { return accounts_; }
    const CashTransactionsTableTable& cashTransactionsTable() const { return transactions_; }
    const DailyReconciliationsTableTable& dailyReconciliationsTable() const
    {
        return reconciliations_;
    }

    void upsertAccount(Connection& c, const CashAccountsTableCompanion& row) const;
    std::optional<CashAccountsTableData> getAccountById(
        Connection& c, const QString& businessId, const QString& accountId) const;
    // Whether the business holds the account and it is not deleted; reads no column.
    bool hasLiveAccount(Connection& c, const QString& businessId, const QString& accountId) const;
    // With `pushedVersion`, only while the row is not newer than that version; returns
    // whether the row was marked.
    bool markAccountSynced(Connection& c, const QString& businessId, const QString& accountId,
        qint64 serverTime, std::optional<qint64> pushedVersion = std::nullopt) const;
    void softDeleteAccount(
        Connection& c, const QString& businessId, const QString& accountId) const;
    // A deletion found in the cloud: deleted and synced at once, so nothing is pushed back.
    void applyRemoteAccountDeletion(Connection& c, const QString& businessId,
        const QString& accountId, qint64 serverTime) const;
    // balance = balance + delta, computed by the database; the sync state stays.
    void adjustAccountBalance(
        Connection& c, const QString& businessId, const QString& accountId, double delta) const;
    void updateAccountLastReconciled(Connection& c, const QString& businessId,
        const QString& accountId, const QString& date) const;
    WatchStream<std::vector<CashAccountsTableData>> watchAccounts(const QString& businessId) const;

    void upsertTransaction(Connection& c, const CashTransactionsTableCompanion& row) const;
    std::optional<CashTransactionsTableData> getTransactionById(
        Connection& c, const QString& transactionId) const;
    void markTransactionSynced(
        Connection& c, const QString& transactionId, qint64 serverTime) const;
    // Newest date first; within a date the later recorded first.
    WatchStream<std::vector<CashTransactionsTableData>> watchTransactions(
        const QString& businessId) const;
    // The same order, only the rows whose date text starts with `datePrefix` ("2026-03-"),
    // read through the business and date index.
    std::vector<CashTransactionsTableData> selectTransactionsWithDatePrefix(
        Connection& c, const QString& businessId, const QString& datePrefix) const;
    // The same order, only the rows naming the account on either side, read through the two
    // account indexes.
    std::vector<CashTransactionsTableData> selectAccountTransactions(
        Connection& c, const QString& businessId, const QString& accountId) const;

    void upsertReconciliation(Connection& c, const DailyReconciliationsTableCompanion& row) const;
    std::optional<DailyReconciliationsTableData> getReconciliationById(
        Connection& c, const QString& businessId, const QString& reconciliationId) const;
    void markReconciliationSynced(Connection& c, const QString& businessId,
        const QString& reconciliationId, qint64 serverTime) const;
    WatchStream<std::vector<DailyReconciliationsTableData>> watchReconciliations(
        const QString& businessId) const;

private:
    AppDatabase& db_;
    const CashAccountsTableTable& accounts_;
    const CashTransactionsTableTable& transactions_;
    const DailyReconciliationsTableTable& reconciliations_;
};

} // namespace kivora
