/*
 * Checks each customer write, applies it to the local row and queues the matching outbox entry.
 * The tasks save, adjustBalance and remove wrap the step of the same name in a lambda, run it
 * through an OfflineFirstWriter and call notifyChanged once it has succeeded; an exception from
 * the step passes to the caller and skips the notification. The steps do their reads and writes on
 * the scope's connection, so they see what the same transaction has already written. Plain lookups
 * go straight to the local repository.
 */
#include "features/customer/data/sync_customer_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/ordered_json.h"
#include "features/customer/domain/customer_mapper.h"
#include "ledger/debt_mapper.h"
#include "ledger/write_refusal.h"

#include <QDateTime>

#include <cmath>

namespace kivora {

// The database and the policy are kept as pointers and must outlive this object and its copies.
// The business id is moved into local_, which is where businessId() reads it.
SyncCustomerRepository::SyncCustomerRepository(QString businessId, AppDatabase& db,
    ChangeCallback onChange, const OfflinePolicyNotifier& policy, PermissionCheck can,
    MicrosClock clock)
    : db_(&db)
    , policy_(&policy)
    , local_(db.customerDao(), std::move(businessId))
    , onChange_(std::move(onChange))
    , can_(std::move(can))
    , clock_(std::move(clock))
{
}

void SyncCustomerRepository::notifyChanged() const
{
    if (onChange_)
        onChange_();
}

void SyncCustomerRepository::requireBusiness() const
{
    if (businessId().isEmpty())
        throw WriteRefusedException(
            tr2("No business is selected.", "Hakuna biashara iliyochaguliwa."));
}

Customer SyncCustomerRepository::saveStep(
    OutboxWriteScope& scope, const Customer& customer, const QString& newId) const
{
    requireBusiness();
    // The finite test is needed beside the sign test, because NaN < 0 is false and would pass.
    if (!std::isfinite(customer.creditLimit()) || customer.creditLimit() < 0)
        throw WriteRefusedException(
            tr2("Enter a valid credit limit.", "Weka kikomo halali cha mkopo."));
    Connection& c = scope.connection();
    const bool isNew = customer.id().isEmpty();
    // An id on the customer marks an update, an empty one a new customer. Callers that may retry
    // should pass the same newId each time, since a fresh UUID would create a second customer.
    const QString id = isNew ? (newId.isEmpty() ? newUuid() : newId) : customer.id();
    const std::optional<CustomersTableData> stored = local_.getRawById(c, id);
    // A retry ends here with the stored row: nothing is written, the version is not raised and no
    // second outbox entry is queued.
    if (isNew && stored) // written by an earlier attempt
        return CustomerMapper::fromRow(*stored);
    if (stored && stored->businessId != businessId())
        throw WriteRefusedException(tr2("This customer belongs to another business.",
            "Mteja huyu ni wa biashara nyingine."));

    // With no stored row the limit counts as 0, so creating a customer without credit needs no
    // permission. Saving 5000 over 5000 passes too, while 5000 to 0 is a change and needs the
    // right.
    const double storedLimit = stored ? stored->creditLimit : 0.0;
    if (customer.creditLimit() != storedLimit && !can(AppPermission::grantCredit))
        throw WriteRefusedException(tr2("You do not have permission to set a credit limit.",
            "Huna ruhusa ya kuweka kikomo cha mkopo."));

    // A first write gets version 1 and an update of version 3 gets 4; the creation time is set
    // once and then carried over.
    const qint64 version = stored ? stored->localVersion + 1 : 1;
    const qint64 createdAt = stored ? stored->createdAt : scope.now();
    Customer::Changes changes;
    changes.id = id;
    // User ids the caller left out are filled from the row, so an edit form that does not know
    // them cannot drop them from the payload. Ids the caller does give take precedence.
    if (!customer.createdByUserId() && stored && !stored->createdBy.isEmpty())
        changes.createdByUserId = stored->createdBy;
    if (!customer.assignedToUserId() && stored && !stored->assignedToUserId.isEmpty())
        changes.assignedToUserId = stored->assignedToUserId;
    Customer saved = customer.copyWith(changes);

    const QString status = isNew ? outbox::rowStatus::pendingCreate : outbox::rowStatus::pendingUpdate;
    if (stored) {
        local_.upsertProfile(c, saved, createdAt, version, status, scope.now());
    } else {
        // Nothing has moved the balance of a customer this device has never stored.
        Customer::Fields f = saved.fields();
        // A new customer starts at zero whatever the caller passed. One that has an id but no row
        // here keeps its incoming balance and date, and is still queued as an update.
        if (isNew) {
            f.balance = QStringLiteral("0");
            f.lastTransactionDate.clear();
        }
        saved = Customer(f);
        local_.upsert(c, saved, createdAt, version, status, std::nullopt, scope.now());
    }
    // The payload is the profile alone, as toFirestore leaves the balance out; it carries the same
    // version as the row.
    scope.enqueue(outbox::entity::customer, id, isNew ? outbox::op::create : outbox::op::update,
        OrderedJson::text(saved.toFirestore()), version);
    // The row is read again because `saved` may hold the caller's outdated balance, which the
    // profile update did not store.
    const auto row = local_.getRawById(c, id);
    return row ? CustomerMapper::fromRow(*row) : saved;
}

void SyncCustomerRepository::adjustBalanceStep(
    OutboxWriteScope& scope, const QString& id, double delta) const
{
    requireBusiness();
    // Adding NaN or infinity would spoil the balance for good, as no later delta could bring it
    // back to a number.
    if (!std::isfinite(delta))
        throw WriteRefusedException(tr2("Enter a valid amount.", "Weka kiasi halali."));
    Connection& c = scope.connection();
    if (!db_->customerDao().isLive(c, id, businessId()))
        throw CustomerUnavailableException(QStringLiteral("No such customer: ") + id);
    local_.adjustBalance(c, id, delta);
    // The change itself is queued, not the resulting balance, with 0 as the version. Running the
    // step twice for one event therefore counts the amount twice.
    scope.enqueue(outbox::entity::customer, id, outbox::op::balanceDelta,
        outbox::balanceDeltaPayload(delta), 0);
}

void SyncCustomerRepository::removeStep(OutboxWriteScope& scope, const QString& id) const
{
    requireBusiness();
    Connection& c = scope.connection();
    const auto stored = local_.getRawById(c, id);
    // Only a row known to belong to another business is refused; an id with no row here goes on to
    // the debt check.
    if (stored && stored->businessId != businessId())
        throw WriteRefusedException(tr2("This customer belongs to another business.",
            "Mteja huyu ni wa biashara nyingine."));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(scope.now());
    // What is owed is worked out from the debts, not from the customer's balance column. One debt
    // with 0.01 outstanding is enough to refuse, and all are measured at the same moment, the
    // scope's time.
    for (const DebtsTableData& row : db_->debtDao().openReceivables(c, businessId(), id)) {
        if (DebtMapper::fromRow(row).outstandingAmount(now) > 0)
            throw WriteRefusedException(tr2("This customer still owes money and cannot be deleted.",
                "Mteja huyu bado anadaiwa na hawezi kufutwa."));
    }
    local_.softDelete(c, id);
    scope.enqueue(outbox::entity::customer, id, outbox::op::remove, outbox::emptyPayload, 0);
}

QCoro::Task<Customer> SyncCustomerRepository::save(Customer customer, QString newId)
{
    // The lambda owns a copy of the repository and of the arguments, so the step does not rely on
    // `this` while the write is pending.
    const SyncCustomerRepository self = *this;
    auto work = [self, customer, newId](OutboxWriteScope& scope) {
        return self.saveStep(scope, customer, newId);
    };
    // The writer is a local of the coroutine, so it stays alive until the awaited task has
    // finished.
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    Customer saved = co_await task;
    notifyChanged();
    co_return saved;
}

QCoro::Task<void> SyncCustomerRepository::adjustBalance(QString id, double delta)
{
    const SyncCustomerRepository self = *this;
    auto work = [self, id, delta](OutboxWriteScope& scope) {
        self.adjustBalanceStep(scope, id, delta);
    };
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    co_await task;
    notifyChanged();
}

QCoro::Task<void> SyncCustomerRepository::remove(QString id)
{
    const SyncCustomerRepository self = *this;
    auto work = [self, id](OutboxWriteScope& scope) { self.removeStep(scope, id); };
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(std::move(work));
    co_await task;
    notifyChanged();
}

QCoro::Task<std::optional<Customer>> SyncCustomerRepository::findByPhone(QString phone) const
{
    auto task = local_.findByPhone(std::move(phone));
    co_return co_await task;
}

QCoro::Task<std::optional<Customer>> SyncCustomerRepository::getById(QString id) const
{
    auto task = local_.getById(std::move(id));
    co_return co_await task;
}

} // namespace kivora
