#include "features/finance/data/sync_expense_repository.h"

#include "core/database/app_database.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"

namespace kivora {

SyncExpenseRepository::SyncExpenseRepository(
    QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock)
    : db_(&db)
    , policy_(&policy)
    , clock_(std::move(clock))
    , local_(db.expenseDao(), std::move(businessId))
{
}

void SyncExpenseRepository::checkBusiness() const
{
    if (businessId().isEmpty())
        throw ExpenseWriteRefused("No business to record the expense in.");
}

QString SyncExpenseRepository::saveStep(
    OutboxWriteScope& scope, const Expense& expense, const QString& newId) const
{
    checkBusiness();
    Connection& c = scope.connection();
    const bool isNew = expense.id().isEmpty();
    if (isNew && !newId.isEmpty() && local_.getRawById(c, newId))
        return newId; // written by an earlier attempt
    const auto stored = isNew ? std::nullopt : local_.getRawById(c, expense.id());
    SaveStamp stamp = scope.stampSave(expense.id(),
        stored ? std::optional(StoredVersion { stored->localVersion, stored->createdAt })
               : std::nullopt);
    if (isNew && !newId.isEmpty())
        stamp.id = newId;
    const Expense saved = expense.copyWith({ .id = stamp.id });
    local_.upsert(c, saved, stamp.createdAt, stamp.localVersion, stamp.syncStatus, scope.now());
    scope.enqueue(outbox::entity::expense, stamp.id, stamp.operation,
        OrderedJson::text(saved.toFirestore()), stamp.localVersion);
    return stamp.id;
}

void SyncExpenseRepository::removeStep(OutboxWriteScope& scope, const QString& id) const
{
    checkBusiness();
    local_.softDelete(scope.connection(), id);
    scope.enqueue(outbox::entity::expense, id, outbox::op::remove, outbox::emptyPayload, 0);
}

QCoro::Task<QString> SyncExpenseRepository::save(Expense expense) const
{
    const SyncExpenseRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(
        [self, expense](OutboxWriteScope& scope) { return self.saveStep(scope, expense); });
    co_return co_await task;
}

QCoro::Task<void> SyncExpenseRepository::remove(QString id) const
{
    const SyncExpenseRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write([self, id](OutboxWriteScope& scope) { self.removeStep(scope, id); });
    co_await task;
}

} // namespace kivora
