/*
 * Moves cash accounts, transactions and reconciliations between the local database and the cloud.
 * On the way up, push picks a function by entity type, which commits one batch and returns a
 * callback that marks the local row as synced. On the way down, pullKinds says what the member may
 * fetch, fetchSince reads the documents and writePulled stores them. Local work not yet pushed
 * wins over pulled data, and an account's balance is guarded above all, because queued
 * transactions have already changed it locally.
 */
#include "features/finance/data/cash_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/sync/engine_queue.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_markers.h"
#include "features/finance/data/local_cash_repository.h"
#include "features/finance/data/remote_cash_repository.h"
#include "ledger/cash_mappers.h"

namespace kivora {

namespace {

const QString kAccounts = QStringLiteral("cash_accounts");
const QString kTransactions = QStringLiteral("cash_transactions");
// This is the name of the pull kind; the cloud name given with it in pullKinds is
// daily_reconciliations.
const QString kReconciliations = QStringLiteral("reconciliations");

// The context is held by reference across every co_await, so it must outlive the task. Entry and
// payload are taken by value and live in the coroutine itself.
QCoro::Task<PushOutcome> pushAccount(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload)
{
    const RemoteCashRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    const QString businessId = context.businessId();
    const CashFlowDao* dao = &context.db().cashFlowDao();
    WriteBatch batch = context.cloud().batch();
    if (entry.operation == outbox::op::remove) {
        remoteRepo.deleteAccountInto(batch, id);
        co_await batch.commit();
        // A deletion leaves no document time to read back, so the context's own clock supplies the
        // mark.
        const qint64 t = context.nowMs();
        // The callback can run after this coroutine has ended, so it captures copies and the DAO
        // pointer, never locals by reference. The database behind the DAO has to live until then.
        co_return PushOutcome::completed(
            [dao, businessId, id, t](Connection& c) { dao->markAccountSynced(c, businessId, id, t); });
    }
    const CashAccount account = CashAccountMapper::fromFirestore(
        PushContext::withoutKey(payload, QStringLiteral("businessId")), id);
    if (entry.operation == outbox::op::create) {
        // A method account is created on every device that activates it: its balance is
        // written only where no live document holds one yet.
        const std::optional<QVariantMap> cloud
            = co_await remote::fetchRaw(remoteRepo.accountDocument(id));
        // With no document, or one marked deleted, the local balance is written. If a live
        // document exists, say with 500 while this device starts at 0, the 500 stays.
        const bool withBalance = !cloud || cloud->value(QStringLiteral("isDeleted")).toBool();
        remoteRepo.createAccountInto(batch, account, withBalance);
    } else {
        remoteRepo.updateAccountInto(batch, account);
    }
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.accountDocument(id), true, context.clock());
    // The version saved with the entry goes to the DAO along with the time, so the row is marked
    // for the state that was pushed. A removal passes none.
    const std::optional<qint64> version = PushContext::savedVersion(entry);
    co_return PushOutcome::completed([dao, businessId, id, t, version](Connection& c) {
        dao->markAccountSynced(c, businessId, id, t, version);
    });
}

QCoro::Task<PushOutcome> pushTransaction(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload)
{
    const RemoteCashRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    const CashTransaction transaction = CashTransactionMapper::fromFirestore(payload, id);
    WriteBatch batch = context.cloud().batch();
    // The entry's operation isn't looked at: a queued transaction is pushed as a create, whatever
    // the entry says.
    remoteRepo.createTransactionInto(batch, transaction);
    std::optional<qint64> t;
    try {
        const std::optional<CloudTimestamp> committed = co_await batch.commit();
        if (committed) {
            t = committed->toMillis();
        }
    } catch (const std::exception& e) {
        // Written before: its balances moved then, and must not move again.
        if (!SyncMarkers::isAlreadyApplied(e)) {
            // Any other failure leaves the function here, so no completed outcome is returned and
            // the row isn't marked as synced.
            throw;
        }
    }
    // The time is still empty if the commit gave none or the transaction was already in the cloud;
    // then it is read from the document. This can't move into the handler, since C++ allows no
    // co_await inside a catch block.
    if (!t) {
        t = co_await remote::readTime(remoteRepo.transactionDocument(id), true, context.clock());
    }
    const CashFlowDao* dao = &context.db().cashFlowDao();
    const qint64 at = *t;
    co_return PushOutcome::completed(
        [dao, id, at](Connection& c) { dao->markTransactionSynced(c, id, at); });
}

QCoro::Task<PushOutcome> pushReconciliation(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload)
{
    const RemoteCashRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    const DailyReconciliation reconciliation = ReconciliationMapper::fromFirestore(
        PushContext::withoutKey(payload, QStringLiteral("businessId")), id);
    WriteBatch batch = context.cloud().batch();
    // Create and update take the same path: the reconciliation is saved under its id either way.
    remoteRepo.saveReconciliationInto(batch, reconciliation);
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.reconciliationDocument(id), true, context.clock());
    const QString businessId = context.businessId();
    const CashFlowDao* dao = &context.db().cashFlowDao();
    co_return PushOutcome::completed([dao, businessId, id, t](Connection& c) {
        dao->markReconciliationSynced(c, businessId, id, t);
    });
}

// What a member without the cash-flow right keeps of an account: enough to take a sale's
// money into it, never its number or balance.
CashAccount namesOnly(const CashAccount& account)
{
    CashAccount::Fields f = account.fields();
    // Zero means not known to this member, not an empty account. The row gets its real balance
    // once a whole pull replaces it.
    f.balance = 0.0;
    f.accountNumber.reset();
    f.lastReconciled.clear();
    return CashAccount(f);
}

} // namespace

QStringList CashSync::entityTypes() const
{
    return { outbox::entity::cashAccount, outbox::entity::cashTransaction,
        outbox::entity::reconciliation };
}

QCoro::Task<PushOutcome> CashSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    if (entry.entityType == outbox::entity::cashAccount)
        co_return co_await pushAccount(context, std::move(entry), std::move(payload));
    if (entry.entityType == outbox::entity::cashTransaction)
        co_return co_await pushTransaction(context, std::move(entry), std::move(payload));
    // Whatever isn't an account or a transaction is handled as a reconciliation. A type added to
    // entityTypes therefore needs its own branch above this line.
    co_return co_await pushReconciliation(context, std::move(entry), std::move(payload));
}

QSet<QString> CashSync::heldBack(Connection& c, const PulledRows& rows, const PullKind& kind) const
{
    // Only accounts are held back, by the same queue query that writePulled uses to skip them; the
    // two have to stay in step.
    if (kind.name != kAccounts)
        return {};
    return rows.queue.accountsOfOpenCashTransactions(c);
}

std::vector<PullKind> CashSync::pullKinds(const SyncPullScope& scope) const
{
    std::vector<PullKind> kinds;
    // The last field marks the pull as partial. A member with cashAccounts but without
    // cashAccountDetails gets the accounts with partial set to true, and writePulled then strips
    // them with namesOnly.
    if (scope.cashAccounts)
        kinds.push_back({ kAccounts, QStringLiteral("cash_accounts"),
            outbox::entity::cashAccount, true, !scope.cashAccountDetails });
    if (scope.cashTransactions) {
        kinds.push_back({ kTransactions, QStringLiteral("cash_transactions"),
            outbox::entity::cashTransaction, true });
        kinds.push_back({ kReconciliations, QStringLiteral("daily_reconciliations"),
            outbox::entity::reconciliation, true });
    }
    return kinds;
}

std::optional<QString> CashSync::pullScopeMark(const PullKind& kind, const SyncPullOptions&) const
{
    if (kind.name != kAccounts)
        return std::nullopt;
    // The mark differs between the two forms so that a change of rights is noticed. A fetch by
    // time alone would skip accounts that haven't changed, and their rows would keep the zero
    // balance or the details of the earlier form.
    return kind.partial ? QStringLiteral("names") : QStringLiteral("whole");
}

// Options and kind come by value because the function suspends while it fetches.
QCoro::Task<std::vector<RemoteDocument>> CashSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind kind, qint64 since) const
{
    const RemoteCashRepository repo(cloud, options.businessId);
    // A since of 0 means nothing was pulled before. With wholeOnFirstPull set, as pullKinds does
    // for the three kinds, everything is fetched; a later pull asks only for what was updated
    // since.
    const bool whole = since == 0 && kind.wholeOnFirstPull;
    if (kind.name == kAccounts) {
        if (whole)
            co_return co_await repo.fetchAllAccounts();
        co_return co_await repo.fetchAccountsUpdatedSince(since);
    }
    if (kind.name == kTransactions) {
        if (whole)
            co_return co_await repo.fetchAllTransactions();
        co_return co_await repo.fetchTransactionsUpdatedSince(since);
    }
    if (whole)
        co_return co_await repo.fetchAllReconciliations();
    co_return co_await repo.fetchReconciliationsUpdatedSince(since);
}

void CashSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const CashFlowDao& dao = rows.db.cashFlowDao();
    const LocalCashRepository local(dao, rows.businessId);
    const QString& businessId = rows.businessId;
    const qint64 now = rows.now;
    // If the cloud holds 100 and a deposit of 50 is still queued, the local balance is 150.
    // Writing the cloud's 100 would lose the 50 from view, so the whole document is skipped, its
    // name and deletion included.
    if (kind.name == kAccounts) {
        // An account with a transaction still to push keeps its balance.
        const QSet<QString> movedAccounts = rows.queue.accountsOfOpenCashTransactions(c);
        pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
            if (movedAccounts.contains(d.id))
                return;
            const auto row = local.getRawAccountById(c, d.id);
            // A row whose sync status pulled::mayReplace refuses is left as it is. The transaction
            // and reconciliation loops keep the same rule.
            if (row && !pulled::mayReplace(row->syncStatus))
                return;
            if (d.data.value(QStringLiteral("isDeleted")).toBool()) {
                // A deletion matters only for an account this device knows; for an unknown one no
                // row is created.
                if (row)
                    dao.applyRemoteAccountDeletion(c, businessId, d.id, remoteMs);
                return;
            }
            CashAccount account = CashAccountMapper::fromFirestore(d.data, d.id);
            if (kind.partial)
                account = namesOnly(account);
            // An existing row keeps its creation time and local version; a new one starts at now
            // and 1. The local write time and the document's own time are stored separately.
            local.upsertAccount(c, account,
                row ? row->createdAt : now, row ? row->localVersion : 1, outbox::rowStatus::synced,
                now, remoteMs);
        });
        return;
    }
    if (kind.name == kTransactions) {
        // No balance is adjusted in this loop, unlike in CashTransactionStep::add. Pulled balances
        // come with the account documents, so applying the amounts here would count them twice.
        pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
            const auto row = dao.getTransactionById(c, d.id);
            if (row && !pulled::mayReplace(row->syncStatus))
                return;
            local.upsertTransaction(c, CashTransactionMapper::fromFirestore(d.data, d.id),
                row ? row->createdAt : now, outbox::rowStatus::synced, now, remoteMs);
        });
        return;
    }
    // The remaining kind is reconciliations, as in fetchSince.
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = local.getRawReconciliationById(c, d.id);
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        local.upsertReconciliation(c, ReconciliationMapper::fromFirestore(d.data, d.id),
            row ? row->createdAt : now, outbox::rowStatus::synced, now, remoteMs);
    });
}

} // namespace kivora
