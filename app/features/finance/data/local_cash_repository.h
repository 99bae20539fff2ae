#pragma once

#include "core/database/connection.h"
#include "core/database/tables/cash_accounts_table.h"
#include "core/database/tables/daily_reconciliations_table.h"
#include "core/database/watch_stream.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/models/daily_reconciliation.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

class CashFlowDao;

// The local cash rows of one business, over CashFlowDao. The writes are steps on the database
// thread inside a caller's transaction; every account and reconciliation is addressed by this
// business and its id, since the payment-method ids repeat across businesses.
class LocalCashRepository {
public:
    LocalCashRepository(const CashFlowDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }
    const CashFlowDao& dao() const { return *dao_; }

    void upsertAccount(Connection& c, const CashAccount& account, qint64 createdAtMs,
        qint64 localVersion, const QString& syncStatus, qint64 nowMs,
        std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    // Deleted rows included.
    std::optional<CashAccountsTableData> getRawAccountById(Connection& c, const QString& id) const;
    // None for a missing or deleted account.
    std::optional<CashAccount> getAccountById(Connection& c, const QString& id) const;
    void adjustAccountBalance(Connection& c, const QString& id, double delta) const;
    void updateAccountLastReconciled(Connection& c, const QString& id, const QString& date) const;
    void softDeleteAccount(Connection& c, const QString& id) const;
    void markAccountSynced(Connection& c, const QString& id, qint64 serverMs) const;

    void upsertTransaction(Connection& c, const CashTransaction& transaction, qint64 createdAtMs,
        const QString& syncStatus, qint64 nowMs,
        std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    void markTransactionSynced(Connection& c, const QString& id, qint64 serverMs) const;

    void upsertReconciliation(Connection& c, const DailyReconciliation& reconciliation,
        qint64 createdAtMs, const QString& syncStatus, qint64 nowMs,
        std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    std::optional<DailyReconciliationsTableData> getRawReconciliationById(
        Connection& c, const QString& id) const;
    void markReconciliationSynced(Connection& c, const QString& id, qint64 serverMs) const;

    // Live rows as records: accounts by name, transactions newest date first (then newest
    // recorded), reconciliations newest date first.
    WatchStream<std::vector<CashAccount>> watchAccounts() const;
    WatchStream<std::vector<CashTransaction>> watchTransactions() const;
    // Windows of that list: the transactions dated in a month (a superset a caller filters by
    // CashFlowFigures::isInMonth), and those naming an account on either side.
    WatchStream<std::vector<CashTransaction>> watchTransactionsInMonth(const QDate& month) const;
    WatchStream<std::vector<CashTransaction>> watchAccountTransactions(const QString& accountId) const;
    WatchStream<std::vector<DailyReconciliation>> watchReconciliations() const;

private:
    const CashFlowDao* dao_;
    QString businessId_;
};

} // namespace kivora
