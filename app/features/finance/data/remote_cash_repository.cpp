/*
 * Turns cash accounts, transactions and reconciliations into cloud batch writes and reads their
 * documents back. The methods ending in "Into" only add operations to a batch the caller owns and
 * commits, so several can share one commit; their task counterparts open a batch, call them and
 * commit it. A balance is set outright only when an account is created with it; after that,
 * transactions shift it by increments. Account and reconciliation writes are merges, while a
 * transaction is created once.
 */
#include "features/finance/data/remote_cash_repository.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

namespace {

// The server adds the amount to whatever balance it holds, so no prior read is needed and moves
// from several devices add up: from 100, +50 and -20 give 130 in either order. Withdrawals pass a
// negative amount.
QVariantMap balanceMove(double amount)
{
    return BusinessCollection::stamped(
        { { QStringLiteral("balance"), CloudFieldValue::increment(amount) } });
}

} // namespace

RemoteCashRepository::RemoteCashRepository(CloudDocuments cloud, QString businessId)
    : cloud_(cloud)
    , accounts_(cloud, businessId, QStringLiteral("cash_accounts"))
    , transactions_(cloud, businessId, QStringLiteral("cash_transactions"))
    , reconciliations_(cloud, businessId, QStringLiteral("daily_reconciliations"))
{
}

void RemoteCashRepository::createAccountInto(
    WriteBatch& batch, const CashAccount& account, bool withBalance) const
{
    QVariantMap data = account.toFirestore().toVariantMap();
    // With the key gone, the merge leaves a balance already in the cloud untouched; sending it
    // would overwrite increments applied since.
    if (!withBalance) {
        data.remove(QStringLiteral("balance"));
    }
    // Written explicitly because the merge would otherwise keep a "true" from an earlier deletion,
    // and the account would stay deleted.
    data.insert(QStringLiteral("isDeleted"), false);
    batch.set(accountDocument(account.id()),
        BusinessCollection::stamped(data, { QStringLiteral("createdAt") }), true);
}

// The account is taken by value so that the coroutine holds its own copy across the commit. The
// same goes for the other tasks here.
QCoro::Task<qint64> RemoteCashRepository::createAccountAndGetTimestamp(CashAccount account) const
{
    WriteBatch batch = cloud_.batch();
    createAccountInto(batch, account, true);
    co_return co_await remote::commitAndGetTime(batch, accountDocument(account.id()), true);
}

void RemoteCashRepository::updateAccountInto(WriteBatch& batch, const CashAccount& account) const
{
    // The fields are listed by hand instead of taken from toFirestore(), which keeps the balance
    // out of an edit. "isDeleted" is not sent either, so an edit does not revive a deleted
    // account.
    QVariantMap data { { QStringLiteral("name"), account.name() },
        { QStringLiteral("type"), account.type() },
        { QStringLiteral("currency"), account.currency() },
        { QStringLiteral("lastReconciled"), account.lastReconciled() } };
    // An absent or blank number is left out, and the merge then keeps the number the document
    // already has.
    if (account.accountNumber() && !account.accountNumber()->isEmpty()) {
        data.insert(QStringLiteral("accountNumber"), *account.accountNumber());
    }
    batch.set(accountDocument(account.id()), BusinessCollection::stamped(data), true);
}

QCoro::Task<qint64> RemoteCashRepository::updateAccountAndGetTimestamp(CashAccount account) const
{
    WriteBatch batch = cloud_.batch();
    updateAccountInto(batch, account);
    co_return co_await remote::commitAndGetTime(batch, accountDocument(account.id()), true);
}

// Merges the mark into the document, so its name, balance and other fields stay readable for the
// transactions that refer to it.
void RemoteCashRepository::deleteAccountInto(WriteBatch& batch, const QString& id) const
{
    batch.set(accountDocument(id),
        BusinessCollection::stamped({ { QStringLiteral("isDeleted"), true } }), true);
}

QCoro::Task<void> RemoteCashRepository::deleteAccount(QString id) const
{
    WriteBatch batch = cloud_.batch();
    deleteAccountInto(batch, id);
    co_await batch.commit();
}

void RemoteCashRepository::createTransactionInto(
    WriteBatch& batch, const CashTransaction& transaction) const
{
    // This must stay a create in the same batch as the increments below. A repeated send then
    // fails as a whole, where a set would succeed and move the balances a second time.
    batch.create(transactionDocument(transaction.id()),
        BusinessCollection::stamped(
            transaction.toFirestore().toVariantMap(), { QStringLiteral("createdAt") }));
    const double amount = transaction.amount();
    const QString& type = transaction.type();
    const QString& from = transaction.fromAccountId();
    const QString& to = transaction.toAccountId();
    // Which accounts move depends on the type and on the ids it needs. A transfer of 30 takes 30
    // from one account and adds 30 to the other in the same commit, so their sum is unchanged. A
    // type whose needed id is empty stores the document and moves nothing.
    if (type == CashTransactionType::deposit && !to.isEmpty()) {
        batch.update(accountDocument(to), balanceMove(amount));
    } else if (type == CashTransactionType::withdrawal && !from.isEmpty()) {
        batch.update(accountDocument(from), balanceMove(-amount));
    } else if (type == CashTransactionType::transfer && !from.isEmpty() && !to.isEmpty()) {
        batch.update(accountDocument(from), balanceMove(-amount));
        batch.update(accountDocument(to), balanceMove(amount));
    }
}

QCoro::Task<qint64> RemoteCashRepository::saveTransactionAndGetTimestamp(
    CashTransaction transaction) const
{
    WriteBatch batch = cloud_.batch();
    createTransactionInto(batch, transaction);
    co_return co_await remote::commitAndGetTime(
        batch, transactionDocument(transaction.id()), true);
}

void RemoteCashRepository::saveReconciliationInto(
    WriteBatch& batch, const DailyReconciliation& reconciliation) const
{
    // A merge, so saving the same reconciliation id again updates its document instead of failing
    // as a repeated transaction does.
    batch.set(reconciliationDocument(reconciliation.id()),
        BusinessCollection::stamped(reconciliation.toFirestore().toVariantMap()), true);
    // Goes into the same batch so that the account's date and the reconciliation land together.
    // The merge touches that date and the stamp, not the balance.
    batch.set(accountDocument(reconciliation.accountId()),
        BusinessCollection::stamped(
            { { QStringLiteral("lastReconciled"), reconciliation.date() } }),
        true);
}

QCoro::Task<qint64> RemoteCashRepository::saveReconciliationAndGetTimestamp(
    DailyReconciliation reconciliation) const
{
    WriteBatch batch = cloud_.batch();
    saveReconciliationInto(batch, reconciliation);
    co_return co_await remote::commitAndGetTime(
        batch, reconciliationDocument(reconciliation.id()), true);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchAccountsUpdatedSince(
    qint64 sinceMs) const
{
    co_return co_await accounts_.fetchUpdatedSince(sinceMs);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchTransactionsUpdatedSince(
    qint64 sinceMs) const
{
    co_return co_await transactions_.fetchUpdatedSince(sinceMs);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchReconciliationsUpdatedSince(
    qint64 sinceMs) const
{
    co_return co_await reconciliations_.fetchUpdatedSince(sinceMs);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchAllAccounts() const
{
    co_return co_await accounts_.fetchEvery();
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchAllTransactions() const
{
    co_return co_await transactions_.fetchEvery();
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCashRepository::fetchAllReconciliations() const
{
    co_return co_await reconciliations_.fetchEvery();
}

} // namespace kivora
