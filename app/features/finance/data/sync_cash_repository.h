#pragma once

#include "core/sync/sync_clock.h"
#include "features/finance/data/local_cash_repository.h"
#include "ledger/cash_transaction_step.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class OutboxWriteScope;

// The one writer of cash data for the screens and the other features. Each write asks the
// offline policy, then writes its rows, its balance moves and its outbox entry in one
// transaction; none asks the sync engine to run. The *Step functions are the same writes as
// steps of a caller's transaction (they ask nothing). Writes throw CashWriteRefused for an
// empty business id or a number that is not finite, before anything is written. Account and
// reconciliation payloads carry "businessId": their ids repeat across businesses.
// Callers keep the repository alive while its tasks run.
class SyncCashRepository {
public:
    SyncCashRepository(QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy,
        MicrosClock clock = systemMicros);

    const QString& businessId() const { return local_.businessId(); }
    const LocalCashRepository& local() const { return local_; }
    AppDatabase& database() const { return *db_; }

    // An empty id is a new account with its given (opening) balance; an existing id keeps its
    // stored balance whatever the caller passes, and revives a deleted row. Returns the id.
    QCoro::Task<QString> saveAccount(CashAccount account) const;
    // Nothing when the account is live; otherwise stored (a deleted one revived) with the
    // balance given, the money counted now. Returns whether it wrote.
    QCoro::Task<bool> activateMethodAccount(CashAccount account) const;
    // Soft delete of an account whose stored balance is exactly 0; its transactions stay.
    // Throws CashAccountNotEmpty (with the stored balance) otherwise, or when it is gone.
    QCoro::Task<void> deleteAccount(QString id) const;
    // Stores, moves the balances and queues. Returns the id. Also throws CashWriteRefused
    // when an account it moves is missing or deleted.
    QCoro::Task<QString> addTransaction(CashTransaction transaction) const;
    // One per account and day when its id is empty; sets the account's last reconciliation
    // date. Returns the id.
    QCoro::Task<QString> saveReconciliation(DailyReconciliation reconciliation) const;
    QCoro::Task<std::optional<CashAccount>> getAccountById(QString id) const;

    WatchStream<std::vector<CashAccount>> watchAccounts() const { return local_.watchAccounts(); }
    WatchStream<std::vector<CashTransaction>> watchTransactions() const
    {
        return local_.watchTransactions();
    }
    WatchStream<std::vector<CashTransaction>> watchTransactionsInMonth(const QDate& month) const
    {
        return local_.watchTransactionsInMonth(month);
    }
    WatchStream<std::vector<CashTransaction>> watchAccountTransactions(const QString& accountId) const
    {
        return local_.watchAccountTransactions(accountId);
    }
    WatchStream<std::vector<DailyReconciliation>> watchReconciliations() const
    {
        return local_.watchReconciliations();
    }

    // Steps of a caller's transaction.
    QString saveAccountStep(OutboxWriteScope& scope, const CashAccount& account) const;
    bool activateMethodAccountStep(OutboxWriteScope& scope, const CashAccount& account) const;
    void deleteAccountStep(OutboxWriteScope& scope, const QString& id) const;
    QString addTransactionStep(OutboxWriteScope& scope, const CashTransaction& transaction) const;
    QString saveReconciliationStep(
        OutboxWriteScope& scope, const DailyReconciliation& reconciliation) const;

    // The queued JSON of an account or reconciliation: its document plus "businessId".
    static QString accountPayload(const CashAccount& account, const QString& businessId);
    static QString reconciliationPayload(
        const DailyReconciliation& reconciliation, const QString& businessId);

private:
    void checkBusiness() const;

    AppDatabase* db_;
    const OfflinePolicyNotifier* policy_;
    MicrosClock clock_;
    LocalCashRepository local_;
};

} // namespace kivora
