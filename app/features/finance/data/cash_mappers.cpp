/*
 * Builds the local table rows for cash accounts, transactions and reconciliations from their
 * domain objects. The three mappers follow one pattern: the domain fields are copied, while
 * business, creation time, server time and sync status come from the caller, who knows whether the
 * row is new, pulled or waiting to be pushed.
 */
#include "features/finance/data/cash_mappers.h"

#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

namespace {

// Without a given time the row is stamped with the device clock. A caller that writes several rows
// as one step can pass one time so that they agree.
qint64 writeTime(std::optional<qint64> given)
{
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
    c.id = f.id;
    c.businessId = businessId;
    c.name = f.name;
    c.type = f.type;
    // Amounts pass through Money::finiteOr in all three mappers; an amount field added later
    // should do the same.
    c.balance = Money::finiteOr(f.balance);
    // The column gets an empty string where the account has no number.
    c.accountNumber = f.accountNumber.value_or(QString());
    c.currency = f.currency;
    c.lastReconciled = f.lastReconciled;
    // Creation time is never made up here: for an existing row the caller must hand back the old
    // value, or it is overwritten.
    c.createdAt = createdAtMs;
    c.updatedAt = writeTime(writeTimeMs);
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // The row is always described as live, so a deletion has to be written by another path.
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
    c.id = f.id;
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
    // Server time is kept apart from updatedAt, which is the local write time; it is empty until
    // the cloud has given one.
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
    c.id = f.id;
    c.businessId = businessId;
    c.accountId = f.accountId;
    c.date = f.date;
    c.openingBalance = Money::finiteOr(f.openingBalance);
    c.closingBalance = Money::finiteOr(f.closingBalance);
    c.totalDeposits = Money::finiteOr(f.totalDeposits);
    c.totalWithdrawals = Money::finiteOr(f.totalWithdrawals);
    c.notes = f.notes;
    c.reconciledBy = f.reconciledBy;
    // The flag is stored as an integer, 1 or 0.
    c.isReconciled = qint64(f.isReconciled ? 1 : 0);
    c.createdAt = createdAtMs;
    c.updatedAt = writeTime(writeTimeMs);
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.isDeleted = qint64(0);
    return c;
}

} // namespace kivora
