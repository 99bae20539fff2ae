/*
 * Supplies the DAO and business id to the DebtStep functions, which make the actual changes inside
 * an OutboxWriteScope. The step methods run directly in a scope the caller already has, while
 * save, addPayment and remove wrap their step in a lambda and let an OfflineFirstWriter run it.
 * Writing off and requeueing exist only as steps, so they need a caller's scope. Reads go to the
 * local repository.
 */
#include "features/debt/data/sync_debt_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/debt_dao.h"
#include "core/sync/outbox_write_scope.h"
#include "ledger/write_refusal.h"

namespace kivora {

SyncDebtRepository::SyncDebtRepository(
    QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock)
    : db_(&db)
    , policy_(&policy)
    , local_(db.debtDao(), std::move(businessId))
    , clock_(std::move(clock))
{
}

DebtChange SyncDebtRepository::saveStep(
    OutboxWriteScope& scope, const Debt& debt, const QString& newId) const
{
    return DebtStep::save(scope, db_->debtDao(), businessId(), debt, newId);
}

DebtChange SyncDebtRepository::addPaymentStep(
    OutboxWriteScope& scope, const QString& debtId, const DebtPayment& payment) const
{
    return DebtStep::addPayment(scope, db_->debtDao(), businessId(), debtId, payment);
}

DebtChange SyncDebtRepository::removeStep(OutboxWriteScope& scope, const QString& debtId) const
{
    return DebtStep::remove(scope, db_->debtDao(), businessId(), debtId);
}

DebtChange SyncDebtRepository::writeOffStep(OutboxWriteScope& scope, const QString& debtId,
    const QString& reason, const QString& by, const QString& date) const
{
    return DebtStep::writeOff(scope, db_->debtDao(), businessId(), debtId, reason, by, date);
}

DebtChange SyncDebtRepository::requeueStep(OutboxWriteScope& scope, const QString& debtId) const
{
    return DebtStep::requeue(scope, db_->debtDao(), businessId(), debtId);
}

QCoro::Task<Debt> SyncDebtRepository::save(Debt debt, QString newId)
{
    // The lambda owns a copy of the repository, so the work does not depend on this object
    // outliving the suspension. The copy still points to the same database and policy, which must
    // live until the task ends.
    const SyncDebtRepository self = *this;
    auto work = [self, debt, newId](OutboxWriteScope& scope) {
        return self.saveStep(scope, debt, newId);
    };
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    const DebtChange change = co_await task;
    // When the step reports no debt after the change, the caller gets back the one it passed in.
    co_return change.after.value_or(debt);
}

QCoro::Task<Debt> SyncDebtRepository::addPayment(QString debtId, DebtPayment payment)
{
    const SyncDebtRepository self = *this;
    auto work = [self, debtId, payment](OutboxWriteScope& scope) {
        return self.addPaymentStep(scope, debtId, payment);
    };
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    const DebtChange change = co_await task;
    // There is no passed debt to fall back on here, so a change without a resulting debt gives a
    // default-built Debt, not an error.
    co_return change.after.value_or(Debt());
}

QCoro::Task<void> SyncDebtRepository::remove(QString debtId)
{
    const SyncDebtRepository self = *this;
    // The step's DebtChange is dropped; a caller that needs it runs removeStep in its own scope.
    auto work = [self, debtId](OutboxWriteScope& scope) { self.removeStep(scope, debtId); };
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    co_await task;
}

QCoro::Task<std::optional<Debt>> SyncDebtRepository::getById(QString id) const
{
    auto task = local_.getById(std::move(id));
    co_return co_await task;
}

QCoro::Task<std::optional<Debt>> SyncDebtRepository::getByInvoiceRef(QString invoiceRef) const
{
    auto task = local_.getByInvoiceRef(std::move(invoiceRef));
    co_return co_await task;
}

} // namespace kivora
