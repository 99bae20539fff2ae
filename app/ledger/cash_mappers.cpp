/*
 * Turns cash accounts, cash transactions and daily reconciliations into local table rows and back,
 * without touching the database itself. On the way in, a record's fields are joined with the
 * business, times and sync status the caller supplies. On the way out, the record's own fields are
 * copied and the sync columns are dropped, so a round trip does not preserve sync state. Amounts
 * pass through Money::finiteOr when written and are read back exactly as stored.
 */
#include "ledger/cash_mappers.h"

#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

namespace {

qint64 writeTime(std::optional<qint64> given)
{
    // A given time wins, even 0. A caller writing several rows in one transaction passes its own
    // time so that they agree; the clock, in epoch milliseconds, is the fallback.
    return given.value_or(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

CashAccountsTableCompanion CashAccountMapper::toCompanion(const CashAccount& account,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    const CashAccount::Fields& f = account.fields();
    CashAccountsTableCompanion c;
    // A fresh id lands in the companion alone and the account passed in keeps its empty one, so a
    // caller that needs the id elsewhere must set it beforehand.
    c.id = f.id.isEmpty() ? newUuid() : f.id;
    c.businessId = businessId;
    c.name = f.name;
    c.type = f.type;
    c.balance = Money::finiteOr(f.balance);
    // An absent number is stored as an empty string, and fromRow turns that back into none. A
    // number that was present but empty therefore also comes back as none.
    c.accountNumber = f.accountNumber.value_or(QString());
    c.currency = f.currency;
    c.lastReconciled = f.lastReconciled;
    c.createdAt = createdAtMs;
    c.updatedAt = writeTime(writeTimeMs);
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // The row is written as live, so this companion cannot carry a deletion.
    c.isDeleted = qint64(0);
    return c;
}

CashTransactionsTableCompanion CashTransactionMapper::toCompanion(
    const CashTransaction& transaction, const QString& businessId, qint64 createdAtMs,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    const CashTransaction::Fields& f = transaction.fields();
    CashTransactionsTableCompanion c;
    c.id = f.id.isEmpty() ? newUuid() : f.id;
    c.businessId = businessId;
    c.type = f.type;
    c.amount = Money::finiteOr(f.amount);
    c.fromAccountId = f.fromAccountId;
    c.toAccountId = f.toAccountId;
    c.description = f.description;
    c.date = f.date;
    c.reference = f.reference;
    c.activityCategory = f.activityCategory;
    c.createdBy = f.createdBy;
    c.createdAt = createdAtMs;
    c.updatedAt = writeTime(writeTimeMs);
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.isDeleted = qint64(0);
    return c;
}

DailyReconciliationsTableCompanion ReconciliationMapper::toCompanion(
    const DailyReconciliation& reconciliation, const QString& businessId, qint64 createdAtMs,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    const DailyReconciliation::Fields& f = reconciliation.fields();
    DailyReconciliationsTableCompanion c;
    // Unlike the other two kinds, a missing id is derived from the account and the date. Recording
    // the same account and date again without an id then targets the same row instead of adding a
    // second one.
    c.id = f.id.isEmpty() ? DailyReconciliation::deterministicId(f.accountId, f.date) : f.id;
    c.businessId = businessId;
    c.accountId = f.accountId;
    c.date = f.date;
    c.openingBalance = Money::finiteOr(f.openingBalance);
    c.closingBalance = Money::finiteOr(f.closingBalance);
    c.totalDeposits = Money::finiteOr(f.totalDeposits);
    c.totalWithdrawals = Money::finiteOr(f.totalWithdrawals);
    c.notes = f.notes;
    c.reconciledBy = f.reconciledBy;
    c.isReconciled = qint64(f.isReconciled ? 1 : 0);
    c.createdAt = createdAtMs;
    c.updatedAt = writeTime(writeTimeMs);
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.isDeleted = qint64(0);
    return c;
}

// The deleted flag and the business are lost here, so a caller that cares must test the row before
// converting it, as CashTransactionStep::accountById does.
CashAccount CashAccountMapper::fromRow(const CashAccountsTableData& row)
{
    CashAccount::Fields f;
    f.id = row.id;
    f.name = row.name;
    f.type = row.type;
    f.balance = row.balance;
    if (!row.accountNumber.isEmpty())
        f.accountNumber = row.accountNumber;
    f.currency = row.currency;
    f.lastReconciled = row.lastReconciled;
    return CashAccount(f);
}

CashTransaction CashTransactionMapper::fromRow(const CashTransactionsTableData& row)
{
    CashTransaction::Fields f;
    f.id = row.id;
    f.type = row.type;
    f.amount = row.amount;
    f.fromAccountId = row.fromAccountId;
    f.toAccountId = row.toAccountId;
    f.description = row.description;
    f.date = row.date;
    f.reference = row.reference;
    f.activityCategory = row.activityCategory;
    f.createdBy = row.createdBy;
    return CashTransaction(f);
}

DailyReconciliation ReconciliationMapper::fromRow(const DailyReconciliationsTableData& row)
{
    DailyReconciliation::Fields f;
    f.id = row.id;
    f.accountId = row.accountId;
    f.date = row.date;
    f.openingBalance = row.openingBalance;
    f.closingBalance = row.closingBalance;
    f.totalDeposits = row.totalDeposits;
    f.totalWithdrawals = row.totalWithdrawals;
    f.notes = row.notes;
    f.reconciledBy = row.reconciledBy;
    f.isReconciled = row.isReconciled == 1;
    return DailyReconciliation(f);
}

} // namespace kivora
