/*
 * Stores a new expense row and its outbox entry through one caller-owned OutboxWriteScope, with a
 * single id settled first so that the row and the queued entry name the same document.
 */
#include "features/finance/data/expense_step.h"

#include "core/database/daos/expense_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/sync_expense_repository.h"

namespace kivora {

QString ExpenseStep::addNew(OutboxWriteScope& scope, const ExpenseDao& dao,
    const QString& businessId, const Expense& expense)
{
    if (businessId.isEmpty())
        throw ExpenseWriteRefused("No business to record the expense in.");
    Connection& c = scope.connection();
    const QString id = expense.id().isEmpty() ? newUuid() : expense.id();
    if (dao.getById(c, id))
        return id;
    // The copy carries the settled id into both the row and the queued JSON, even when the caller
    // passed an empty one.
    const Expense saved = expense.copyWith({ .id = id });
    dao.upsert(c,
        ExpenseMapper::toCompanion(saved, businessId, scope.now(), 1, std::nullopt,
            outbox::rowStatus::pendingCreate, scope.now()));
    scope.enqueue(outbox::entity::expense, id, outbox::op::create,
        OrderedJson::text(saved.toFirestore()), 1);
    return id;
}

} // namespace kivora
