/*
 * Saves and removes expenses in the local database, queueing each change for the cloud in the same
 * transaction. The save and remove tasks run their steps through an OfflineFirstWriter; a caller
 * that already has a scope uses the steps directly. Saving handles the expense row alone, whereas
 * removing a live expense also reverses the money booked for it, before the row is marked deleted.
 */
#include "features/finance/data/sync_expense_repository.h"

#include "core/database/app_database.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/services/localization_service.h"
#include "features/finance/data/expense_money.h"
#include "ledger/debt_step.h"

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
    // If a first attempt stored the expense under this id but its caller never learned of it, the
    // retry returns here without a second row or queue entry. The check applies to new expenses
    // only; one with its own id goes on as an update.
    if (isNew && !newId.isEmpty() && local_.getRawById(c, newId))
        return newId; // written by an earlier attempt
    const auto stored = isNew ? std::nullopt : local_.getRawById(c, expense.id());
    SaveStamp stamp = scope.stampSave(expense.id(),
        stored ? std::optional(StoredVersion { stored->localVersion, stored->createdAt })
               : std::nullopt);
    // The stamp was made for an empty id and so carries a fresh one. Replacing it before the copy
    // below gives the row, the payload and the returned id the caller's choice.
    if (isNew && !newId.isEmpty())
        stamp.id = newId;
    const Expense saved = expense.copyWith({ .id = stamp.id });
    local_.upsert(c, saved, stamp.createdAt, stamp.localVersion, stamp.syncStatus, scope.now());
    scope.enqueue(outbox::entity::expense, stamp.id, stamp.operation,
        OrderedJson::text(saved.toFirestore()), stamp.localVersion);
    return stamp.id;
}

void SyncExpenseRepository::removeStep(
    OutboxWriteScope& scope, const QString& id, const QString& removedBy) const
{
    checkBusiness();
    Connection& c = scope.connection();
    const auto stored = local_.getRawById(c, id);
    // Money is reversed only for a live row. Removing the same expense again would otherwise pay
    // its withdrawals back twice.
    if (stored && stored->isDeleted == 0) {
        // Named as its first withdrawal was (the paid-to name or the category's label).
        const QString first = c.scalar(QStringLiteral("SELECT description FROM cash_transactions "
                                                      "WHERE business_id = ? AND reference = ? AND "
                                                      "type = 'withdrawal' ORDER BY rowid LIMIT 1"),
                                   { businessId(), id })
                                  .toText();
        // Falls back step by step: without a withdrawal description or a recipient, a category
        // "Rent" gives "Deleted expense: Rent" in English.
        const QString label = !first.isEmpty() ? first
            : !stored->recipient.isEmpty()     ? stored->recipient
                                               : stored->category;
        const ExpenseMoney::Entry entry { .createdBy = removedBy,
            .description = LocalizationService::tr(
                               QStringLiteral("Deleted expense: "), QStringLiteral("Gharama iliyofutwa: "))
                + label,
            .date = DebtStep::localTime(scope).date() };
        // Runs before the deletion is stored and queued, so a refusal thrown here stops the step
        // before either happens.
        ExpenseMoney::reverse(scope, *db_, businessId(), id, entry);
    }
    // Reached for missing and already deleted rows too, so a removal is queued whatever the local
    // state. The entry needs no expense data, hence the empty payload and version 0.
    local_.softDelete(c, id);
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

QCoro::Task<void> SyncExpenseRepository::remove(QString id, QString removedBy) const
{
    const SyncExpenseRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    // An exception from the step, such as a refused reversal, reaches whoever awaits this task.
    auto task = writer.write(
        [self, id, removedBy](OutboxWriteScope& scope) { self.removeStep(scope, id, removedBy); });
    co_await task;
}

} // namespace kivora
