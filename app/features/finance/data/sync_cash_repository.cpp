/*
 * Stores cash changes in the local database and queues each for the cloud in the same transaction.
 * A public task hands its matching step to an OfflineFirstWriter, which supplies the scope; a
 * caller with a transaction of its own calls the step directly. The account and reconciliation
 * steps check their input, read the stored row, write the new one and enqueue a payload built from
 * the same values, so row and queue agree. Transactions go through the shared CashTransactionStep
 * instead.
 */
#include "features/finance/data/sync_cash_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"

#include <cmath>

namespace kivora {

namespace {

// Works on its own copy of the map, so the caller's stays unchanged. An empty map gives a payload
// holding the business id alone, which is what a deletion queues.
QString withBusiness(OrderedMap map, const QString& businessId)
{
    map.insert(QStringLiteral("businessId"), businessId);
    return OrderedJson::text(map);
}

void checkFinite(double value)
{
    // Catches NaN and both infinities. One of them added to a balance would spoil every later sum
    // on it.
    if (!std::isfinite(value))
        throw CashWriteRefused("The amount is not a number.");
}

} // namespace

// The database and policy are kept as pointers, which lets the repository be copied into its write
// lambdas. Both must outlive the repository and those copies.
SyncCashRepository::SyncCashRepository(
    QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock)
    : db_(&db)
    , policy_(&policy)
    , clock_(std::move(clock))
    , local_(db.cashFlowDao(), std::move(businessId))
{
}

QString SyncCashRepository::accountPayload(const CashAccount& account, const QString& businessId)
{
    return withBusiness(account.toFirestore(), businessId);
}

QString SyncCashRepository::reconciliationPayload(
    const DailyReconciliation& reconciliation, const QString& businessId)
{
    return withBusiness(reconciliation.toFirestore(), businessId);
}

void SyncCashRepository::checkBusiness() const
{
    if (businessId().isEmpty())
        throw CashWriteRefused("No business to record the money in.");
}

QString SyncCashRepository::saveAccountStep(
    OutboxWriteScope& scope, const CashAccount& account) const
{
    checkBusiness();
    checkFinite(account.balance());
    Connection& c = scope.connection();
    const bool isNew = account.id().isEmpty();
    const std::optional<CashAccountsTableData> stored
        = isNew ? std::nullopt : local_.getRawAccountById(c, account.id());
    // The stamp settles the id, version, creation time and operation from what is stored. An id
    // without a stored row passes no version, and the caller's balance is then used as for a new
    // account. With a stored balance of 500, a caller still holding 450 leaves 500 in place.
    const SaveStamp stamp = scope.stampSave(account.id(),
        stored ? std::optional(StoredVersion { stored->localVersion, stored->createdAt })
               : std::nullopt);
    // An edit never sets the balance: only transactions move it.
    const CashAccount saved = account.copyWith(
        { .id = stamp.id, .balance = stored ? stored->balance : account.balance() });
    local_.upsertAccount(
        c, saved, stamp.createdAt, stamp.localVersion, stamp.syncStatus, scope.now());
    // The payload is built from the saved copy, not from the argument, so it carries the final id
    // and the stored balance.
    scope.enqueue(outbox::entity::cashAccount, stamp.id, stamp.operation,
        accountPayload(saved, businessId()), stamp.localVersion);
    return stamp.id;
}

bool SyncCashRepository::activateMethodAccountStep(
    OutboxWriteScope& scope, const CashAccount& account) const
{
    checkBusiness();
    checkFinite(account.balance());
    if (account.id().isEmpty())
        throw CashWriteRefused("A payment method account needs its id.");
    Connection& c = scope.connection();
    const auto stored = local_.getRawAccountById(c, account.id());
    // A live account is left exactly as it is, so activating twice neither resets its balance nor
    // queues anything.
    if (stored && stored->isDeleted == 0)
        return false;
    // A revived row continues its count: a deleted row at version 4 becomes 5, and a first
    // activation starts at 1.
    const qint64 version = stored ? stored->localVersion + 1 : 1;
    // Unlike saveAccountStep, this takes the given balance even over a stored row, since the money
    // was counted afresh. The creation time of a revived row is kept, yet both row and queue entry
    // are marked as a create.
    local_.upsertAccount(c, account, stored ? stored->createdAt : scope.now(), version,
        outbox::rowStatus::pendingCreate, scope.now());
    scope.enqueue(outbox::entity::cashAccount, account.id(), outbox::op::create,
        accountPayload(account, businessId()), version);
    return true;
}

void SyncCashRepository::deleteAccountStep(OutboxWriteScope& scope, const QString& id) const
{
    checkBusiness();
    // Checked on the stored row inside the transaction: money must leave by a transaction
    // first, whatever balance the caller last read.
    const std::optional<CashAccount> stored = local_.getAccountById(scope.connection(), id);
    // No balance is passed when there is no account, which lets the caller tell a missing account
    // from one that still holds money.
    if (!stored)
        throw CashAccountNotEmpty(std::nullopt);
    // Written as a negated equality so that NaN is refused too. There is no tolerance: a remainder
    // of 0.01 also blocks the deletion.
    if (!(stored->balance() == 0))
        throw CashAccountNotEmpty(stored->balance());
    local_.softDeleteAccount(scope.connection(), id);
    scope.enqueue(outbox::entity::cashAccount, id, outbox::op::remove,
        withBusiness(OrderedMap(), businessId()), 0);
}

QString SyncCashRepository::addTransactionStep(
    OutboxWriteScope& scope, const CashTransaction& transaction) const
{
    // The rows, balance moves and queue entry are left to the shared step, which receives this
    // repository's DAO and business id.
    return CashTransactionStep::add(scope, local_.dao(), businessId(), transaction);
}

QString SyncCashRepository::saveReconciliationStep(
    OutboxWriteScope& scope, const DailyReconciliation& reconciliation) const
{
    checkBusiness();
    // All four figures are checked before the first write, so a bad one leaves nothing half
    // stored.
    for (const double v : { reconciliation.openingBalance(), reconciliation.closingBalance(),
             reconciliation.totalDeposits(), reconciliation.totalWithdrawals() })
        checkFinite(v);
    Connection& c = scope.connection();
    DailyReconciliation::Fields f = reconciliation.fields();
    // The id follows from the account and date, so a second reconciliation of the same account and
    // day finds the first row and updates it instead of adding another.
    if (f.id.isEmpty())
        f.id = DailyReconciliation::deterministicId(f.accountId, f.date);
    const DailyReconciliation saved(f);
    // This one lookup decides the creation time, the row status and the queued operation, which
    // keeps the three consistent.
    const auto stored = local_.getRawReconciliationById(c, f.id);
    local_.upsertReconciliation(c, saved, stored ? stored->createdAt : scope.now(),
        stored ? outbox::rowStatus::pendingUpdate : outbox::rowStatus::pendingCreate, scope.now());
    // No separate account entry is queued for this date; the cloud write of a reconciliation sets
    // it on the account as well.
    local_.updateAccountLastReconciled(c, f.accountId, f.date);
    scope.enqueue(outbox::entity::reconciliation, f.id,
        stored ? outbox::op::update : outbox::op::create,
        reconciliationPayload(saved, businessId()), 1);
    return f.id;
}

QCoro::Task<QString> SyncCashRepository::saveAccount(CashAccount account) const
{
    // The lambda owns copies of the repository and the account, so it does not depend on this
    // object or on the coroutine's parameters. The writer is a local and therefore lives until the
    // awaited task ends. The other write tasks follow the same pattern.
    const SyncCashRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write(
        [self, account](OutboxWriteScope& scope) { return self.saveAccountStep(scope, account); });
    co_return co_await task;
}

QCoro::Task<bool> SyncCashRepository::activateMethodAccount(CashAccount account) const
{
    const SyncCashRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write([self, account](OutboxWriteScope& scope) {
        return self.activateMethodAccountStep(scope, account);
    });
    co_return co_await task;
}

QCoro::Task<void> SyncCashRepository::deleteAccount(QString id) const
{
    const SyncCashRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task
        = writer.write([self, id](OutboxWriteScope& scope) { self.deleteAccountStep(scope, id); });
    co_await task;
}

QCoro::Task<QString> SyncCashRepository::addTransaction(CashTransaction transaction) const
{
    const SyncCashRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write([self, transaction](OutboxWriteScope& scope) {
        return self.addTransactionStep(scope, transaction);
    });
    co_return co_await task;
}

QCoro::Task<QString> SyncCashRepository::saveReconciliation(
    DailyReconciliation reconciliation) const
{
    const SyncCashRepository self = *this;
    OfflineFirstWriter writer(*db_, *policy_, clock_);
    auto task = writer.write([self, reconciliation](OutboxWriteScope& scope) {
        return self.saveReconciliationStep(scope, reconciliation);
    });
    co_return co_await task;
}

QCoro::Task<std::optional<CashAccount>> SyncCashRepository::getAccountById(QString id) const
{
    // A plain read: it runs on the database directly, without the writer and thus without asking
    // the offline policy.
    const LocalCashRepository local = local_;
    co_return co_await db_->run([local, id](Connection& c) { return local.getAccountById(c, id); });
}

} // namespace kivora
