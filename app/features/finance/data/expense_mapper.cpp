/*
 * Converts an expense between the domain model, which holds its amount as text, and the local
 * table, which holds a number and stores flags as 0 or 1. The row built for writing also carries
 * sync fields that the model lacks, so the caller supplies them each time; reading a row back
 * drops them.
 */
#include "features/finance/data/expense_mapper.h"

#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

ExpensesTableCompanion ExpenseMapper::toCompanion(const Expense& expense, const QString& businessId,
    qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
    const QString& syncStatus, std::optional<qint64> writeTimeMs)
{
    const Expense::Fields& f = expense.fields();
    ExpensesTableCompanion c;
    // An expense without an id gets a fresh one on each call, so the caller must take the id from
    // the companion, not from the expense.
    c.id = f.id.isEmpty() ? newUuid() : f.id;
    c.businessId = businessId;
    c.category = f.category;
    c.amount = Money::parseFinite(f.amount).value_or(0.0);
    c.date = f.date;
    c.note = f.note;
    c.recipient = f.recipient;
    c.isRecurring = qint64(f.isRecurring ? 1 : 0);
    c.recurrenceType = f.recurrenceType;
    c.nextDueDate = f.nextDueDate;
    c.templateId = f.templateId;
    c.receiptUrl = f.receiptUrl;
    c.paymentMethod = f.paymentMethod;
    c.paymentAccountId = f.paymentAccountId;
    c.status = f.status;
    c.approvedBy = f.approvedBy;
    c.createdBy = f.createdBy;
    c.createdAt = createdAtMs;
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    c.isDeleted = qint64(0);
    return c;
}

Expense ExpenseMapper::fromRow(const ExpensesTableData& row)
{
    Expense::Fields f;
    f.id = row.id;
    f.category = row.category;
    // The round trip keeps the value, not the typed text: "1500" is stored as 1500.0 and comes
    // back as "1500.00".
    f.amount = Money::fixed(row.amount, 2);
    f.date = row.date;
    f.note = row.note;
    f.recipient = row.recipient;
    f.isRecurring = row.isRecurring == 1;
    f.recurrenceType = row.recurrenceType;
    f.nextDueDate = row.nextDueDate;
    f.templateId = row.templateId;
    f.receiptUrl = row.receiptUrl;
    f.paymentMethod = row.paymentMethod;
    f.paymentAccountId = row.paymentAccountId;
    f.status = row.status;
    f.approvedBy = row.approvedBy;
    f.createdBy = row.createdBy;
    return Expense(f);
}

} // namespace kivora
