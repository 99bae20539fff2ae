#pragma once

#include "core/sync/business_collection.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/models/daily_reconciliation.h"

namespace kivora {

// The business's cash accounts, money movements and daily reconciliations in the cloud, below
// businesses/{businessId}. An account's balance moves only by the increments of the
// transactions that touch it.
class RemoteCashRepository {
public:
    RemoteCashRepository(CloudDocuments cloud, QString businessId);

    const QString& businessId() const { return accounts_.businessId(); }
    DocumentReference accountDocument(const QString& id) const { return accounts_.document(id); }
    DocumentReference transactionDocument(const QString& id) const
    {
        return transactions_.document(id);
    }
    DocumentReference reconciliationDocument(const QString& id) const
    {
        return reconciliations_.document(id);
    }

    // Set-and-merge of the account with "isDeleted" false and both server times; the balance
    // only when `withBalance`.
    void createAccountInto(WriteBatch& batch, const CashAccount& account, bool withBalance) const;
    QCoro::Task<qint64> createAccountAndGetTimestamp(CashAccount account) const;
    // Name, type, currency, last reconciliation and a non-empty account number; never the
    // balance.
    void updateAccountInto(WriteBatch& batch, const CashAccount& account) const;
    QCoro::Task<qint64> updateAccountAndGetTimestamp(CashAccount account) const;
    // The document stays, marked "isDeleted".
    void deleteAccountInto(WriteBatch& batch, const QString& id) const;
    QCoro::Task<void> deleteAccount(QString id) const;
    // Creates the transaction's document (the commit fails with "already-exists" when it was
    // written before) and increments the balances of the accounts it moves (updates: a
    // missing account fails the whole commit).
    void createTransactionInto(WriteBatch& batch, const CashTransaction& transaction) const;
    QCoro::Task<qint64> saveTransactionAndGetTimestamp(CashTransaction transaction) const;
    void saveReconciliationInto(
        WriteBatch& batch, const DailyReconciliation& reconciliation) const;
    QCoro::Task<qint64> saveReconciliationAndGetTimestamp(
        DailyReconciliation reconciliation) const;

    QCoro::Task<std::vector<RemoteDocument>> fetchAccountsUpdatedSince(qint64 sinceMs) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchTransactionsUpdatedSince(qint64 sinceMs) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchReconciliationsUpdatedSince(
        qint64 sinceMs) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchAllAccounts() const;
    QCoro::Task<std::vector<RemoteDocument>> fetchAllTransactions() const;
    QCoro::Task<std::vector<RemoteDocument>> fetchAllReconciliations() const;

private:
    CloudDocuments cloud_;
    BusinessCollection accounts_;
    BusinessCollection transactions_;
    BusinessCollection reconciliations_;
};

} // namespace kivora
