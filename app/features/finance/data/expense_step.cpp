#include "features/finance/data/expense_step.h"

#include "core/database/daos/expense_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"

namespace kivora {

QString ExpenseStep::addNew(OutboxWriteScope& scope, const ExpenseDao& dao,
    const QString& businessId, const Expense& expense)
{
    Connection& c = scope.connection();
    Expense::Fields f = expense.fields();
    if (f.id.isEmpty())
        f.id = newUuid();
    if (dao.getById(c, f.id))
        return f.id;
    const Expense saved(f);
    ExpensesTableCompanion row;
    row.id = f.id;
    row.businessId = businessId;
    row.category = f.category;
    row.amount = saved.amountValue();
    row.date = f.date;
    row.note = f.note;
    row.recipient = f.recipient;
    row.isRecurring = qint64(f.isRecurring ? 1 : 0);
    row.recurrenceType = f.recurrenceType;
    row.nextDueDate = f.nextDueDate;
    row.templateId = f.templateId;
    row.receiptUrl = f.receiptUrl;
    row.paymentMethod = f.paymentMethod;
    row.paymentAccountId = f.paymentAccountId;
    row.status = f.status;
    row.approvedBy = f.approvedBy;
    row.createdBy = f.createdBy;
    row.createdAt = scope.now();
    row.updatedAt = scope.now();
    row.serverUpdatedAt = std::optional<qint64>();
    row.syncStatus = outbox::rowStatus::pendingCreate;
    row.localVersion = qint64(1);
    row.isDeleted = qint64(0);
    dao.upsert(c, row);
    scope.enqueue(outbox::entity::expense, f.id, outbox::op::create,
        QString::fromUtf8(OrderedJson::write(saved.toFirestore())), 1);
    return f.id;
}

} // namespace kivora
