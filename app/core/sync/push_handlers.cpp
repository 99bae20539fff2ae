/*
 * Pushes one outbox entry to the cloud and tells the engine what to change locally. process checks
 * the ids and picks a handler by entity type; the handler fills a batch, commits it and returns a
 * PushOutcome, whose localWrite usually marks the row synced at the server time. Handlers leave
 * local writes to that outcome, so a push that throws hands none over. Full saves of invoices,
 * customers, inventory items and debts first look at the cloud copy, and these saves and the count
 * deltas commit through commitOnce with a marker.
 */
#include "core/sync/push_handlers.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/database/daos/team_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_markers.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/debt/data/debt_mapper.h"
#include "features/debt/data/remote_debt_repository.h"
#include "features/finance/data/cash_mappers.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/remote_cash_repository.h"
#include "features/finance/data/remote_expense_repository.h"
#include "features/inventory/data/remote_inventory_repository.h"
#include "features/invoice/data/invoice_mapper.h"
#include "features/invoice/data/remote_invoice_repository.h"
#include "features/team/data/remote_team_repository.h"
#include "features/team/data/team_member_mapper.h"

#include <cmath>

namespace kivora {

namespace {

namespace op = outbox::op;
namespace entity = outbox::entity;

// A number of the payload; missing or null is 0.
double numberOf(const QVariantMap& payload, const QString& key)
{
    const QVariant v = payload.value(key);
    // Infinity and NaN pass through unchanged, which is why the delta branches test the result
    // with isfinite.
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

// Whether the cloud copy changed since this device last saw it.
bool isNewer(const std::optional<QVariantMap>& cloud, std::optional<qint64> localServerTime)
{
    // The comparison is strict: with a local server time of 1500, a cloud time of 1700 is newer
    // and 1500 is not. Without a local time the limit is 0, so a cloud copy with a positive time
    // counts as newer.
    return cloud
        && remote::timestampMs(cloud->value(QStringLiteral("updatedAt")))
        > localServerTime.value_or(0);
}

// The entry is done and its row synced at server time `t`.
template <class Dao> PushOutcome syncedAt(const Dao* dao, const QString& id, qint64 t)
{
    // The write runs after the handler has returned, so id and t are captured by value. The dao is
    // a bare pointer and must still exist when the engine runs the write.
    return PushOutcome::completed([dao, id, t](Connection& c) { dao->markSynced(c, id, t); });
}

// The map is taken by value, so the caller's payload keeps the key.
QVariantMap withoutKey(QVariantMap map, const QString& key)
{
    map.remove(key);
    return map;
}

} // namespace

// The database, queue and resolver are held by reference and must outlive this object. The object
// in turn must outlive its running tasks, since the handlers use its members again after each
// suspension.
PushHandlers::PushHandlers(AppDatabase& db, CloudDocuments cloud, QString businessId,
    const EngineQueue& queue, const ConflictResolver& resolver, MicrosClock clock)
    : db_(db)
    , cloud_(std::move(cloud))
    , businessId_(std::move(businessId))
    , queue_(queue)
    , resolver_(resolver)
    , clock_(std::move(clock))
{
}

// Keep this list in step with the dispatch in process: a type accepted here but not dispatched
// there would end as a failed outcome.
bool PushHandlers::handles(const QString& t)
{
    return t == entity::invoice || t == entity::customer || t == entity::expense
        || t == entity::inventoryItem || t == entity::debt || t == entity::debtPayment
        || t == entity::teamMember || t == entity::cashAccount || t == entity::cashTransaction
        || t == entity::reconciliation;
}

// The entry and payload are taken by value, so they live in the coroutine's own frame and stay
// valid across each co_await, whatever the caller does with its copies.
QCoro::Task<PushOutcome> PushHandlers::process(SyncQueueTableData entry, QVariantMap payload) const
{
    // Both ids are checked before dispatch, because every handler builds its document references
    // from them.
    remote::checkedId(businessId_);
    remote::checkedId(entry.entityId);
    const QString& t = entry.entityType;
    if (t == entity::invoice)
        co_return co_await invoice(entry, payload);
    if (t == entity::customer)
        co_return co_await customer(entry, payload);
    if (t == entity::expense)
        co_return co_await expense(entry, payload);
    if (t == entity::inventoryItem)
        co_return co_await inventory(entry, payload);
    if (t == entity::debt)
        co_return co_await debt(entry, payload);
    if (t == entity::debtPayment)
        co_return co_await debtPayment(entry, payload);
    if (t == entity::teamMember)
        co_return co_await teamMember(entry, payload);
    if (t == entity::cashAccount)
        co_return co_await cashAccount(entry, payload);
    if (t == entity::cashTransaction)
        co_return co_await cashTransaction(entry, payload);
    if (t == entity::reconciliation)
        co_return co_await reconciliation(entry, payload);
    // An unknown type is returned as a failed outcome instead of thrown, as another try would meet
    // the same type again.
    co_return PushOutcome::failed(QStringLiteral("Unknown entityType: ") + t);
}

// The marker is named by the operation id and committed in the same batch as the data, so finding
// it proves that this very entry was applied, not just some other change to the same record.
QCoro::Task<bool> PushHandlers::markerExists(const SyncQueueTableData& entry) const
{
    const auto marker
        = co_await remote::fetchRaw(SyncMarkers::document(cloud_, businessId_, entry.operationId));
    co_return marker.has_value();
}

QCoro::Task<qint64> PushHandlers::commitOnce(
    WriteBatch batch, const SyncQueueTableData& entry, DocumentReference document) const
{
    // Adding the marker to the same batch ties it to the data. Committed separately, a break
    // between the two could leave a change applied with no sign of it, and a repeat would apply it
    // again.
    SyncMarkers::addTo(
        batch, cloud_, businessId_, entry.operationId, entry.entityType, entry.entityId);
    try {
        const std::optional<CloudTimestamp> committed = co_await batch.commit();
        if (committed) {
            co_return committed->toMillis();
        }
    } catch (const std::exception& e) {
        // Any other error is thrown on, so the entry is not taken as done while its data may never
        // have reached the cloud.
        if (!SyncMarkers::isAlreadyApplied(e)) {
            throw;
        }
    }
    // Applied by an earlier try whose reply was lost, or a reply without a time.
    co_return co_await remote::readTime(document, false, clock_);
}

// An invoice changed elsewhere is never overwritten or merged here: the handler flags it and
// returns a conflict. With no newer cloud copy the payload is saved and the row marked synced.
QCoro::Task<PushOutcome> PushHandlers::invoice(SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteInvoiceRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    // A delete skips the comparison with the cloud and returns no local write.
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    const InvoiceDao* dao = &db_.invoiceDao();
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await db_.run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    // Suppose the row last saw server time 1000 and this entry's earlier commit landed at 1200
    // with its reply lost. The cloud then looks newer, though the change is this device's own; the
    // marker tells that case from a real conflict.
    if (isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await markerExists(entry))
            co_return syncedAt(dao, id, remote::serverTimeMs(*cloud).value_or(nowMs()));
        // Nothing has been committed at this point, so the cloud copy stays as it is and only the
        // local flag is written.
        co_return PushOutcome { PushOutcome::Kind::conflict, {},
            resolver_.flagInvoiceConflict(id), {} };
    }
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveInto(batch, InvoiceMapper::fromFirestore(payload, id));
    const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
    co_return syncedAt(dao, id, t);
}

// Handles a delete, a balance change or a full save. A balance change needs no comparison with the
// cloud, because it carries only the difference; a full save replaces values and so must look for
// a newer copy first.
QCoro::Task<PushOutcome> PushHandlers::customer(SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteCustomerRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    const CustomerDao* dao = &db_.customerDao();
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    if (entry.operation == op::balanceDelta) {
        const double delta = numberOf(payload, QStringLiteral("balanceDelta"));
        // A zero change ends before any commit, so it leaves no marker and does not touch the
        // row's sync state.
        if (delta == 0) {
            co_return PushOutcome::completed();
        }
        // NaN passes the zero test above, since NaN == 0 is false. Added to a balance, NaN or
        // infinity would wipe out the real amount, so the entry fails before a batch is built.
        if (!std::isfinite(delta)) {
            co_return PushOutcome::failed(QStringLiteral("Invalid balance change"));
        }
        WriteBatch batch = cloud_.batch();
        remoteRepo.applyBalanceDeltaInto(batch, id, delta);
        // The marker matters most for changes like this. With a balance of 200 and a delta of -50,
        // one commit gives 150; a repeat after a lost reply would give 100 if nothing stopped it.
        const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
        co_return syncedAt(dao, id, t);
    }
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await db_.run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    if (isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await markerExists(entry))
            co_return syncedAt(dao, id, remote::serverTimeMs(*cloud).value_or(nowMs()));
        // A returned write means the cloud copy is kept: the entry completes without pushing its
        // payload. With none, control falls through to the save below, which goes ahead despite
        // the newer cloud copy.
        std::optional<LocalWrite> cloudCopy = co_await resolver_.resolveCustomerConflict(id, *cloud);
        if (cloudCopy) {
            co_return PushOutcome::completed(std::move(*cloudCopy));
        }
    }
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveInto(batch, CustomerMapper::fromFirestore(payload, id));
    const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
    co_return syncedAt(dao, id, t);
}

// Expenses are saved without comparing the cloud copy, so the last push wins. No marker is needed,
// as a repeated push only sends the same values again.
QCoro::Task<PushOutcome> PushHandlers::expense(SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteExpenseRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveInto(batch, ExpenseMapper::fromFirestore(payload, id));
    const qint64 t
        = co_await remote::commitAndGetTime(batch, remoteRepo.document(id), false, clock_);
    const ExpenseDao* dao = &db_.expenseDao();
    co_return syncedAt(dao, id, t);
}

// Stock changes, price changes and full saves take separate paths. The first sends a difference
// and needs the marker; the second sends absolute prices; the third compares the cloud copy, but
// only gives way to it when the row also holds a stock change of its own.
QCoro::Task<PushOutcome> PushHandlers::inventory(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteInventoryRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    const InventoryDao* dao = &db_.inventoryDao();
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    if (entry.operation == op::quantityDelta) {
        const double delta = numberOf(payload, QStringLiteral("quantityDelta"));
        if (delta == 0) {
            co_return PushOutcome::completed();
        }
        if (!std::isfinite(delta)) {
            co_return PushOutcome::failed(QStringLiteral("Invalid stock change"));
        }
        WriteBatch batch = cloud_.batch();
        remoteRepo.applyQuantityDeltaInto(batch, id, delta);
        const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
        // Both calls belong to one local write, so the row gives up the pushed delta and is marked
        // synced in the same transaction that completes the entry. Split apart, an interruption
        // could leave the delta on the row although the cloud already has it.
        co_return PushOutcome::completed([dao, id, delta, t](Connection& c) {
            dao->consumeQuantityDelta(c, id, delta);
            dao->markSynced(c, id, t);
        });
    }
    // Prices are absolute values, so pushing the same entry twice gives the same result and no
    // marker is committed.
    if (entry.operation == op::priceUpdate) {
        const double cost = numberOf(payload, QStringLiteral("costPrice"));
        const double unit = numberOf(payload, QStringLiteral("unitPrice"));
        WriteBatch batch = cloud_.batch();
        remoteRepo.updatePricingInto(batch, id, cost, unit);
        const qint64 t
            = co_await remote::commitAndGetTime(batch, remoteRepo.document(id), false, clock_);
        co_return syncedAt(dao, id, t);
    }
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await db_.run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    // A newer cloud copy alone does not stop the save: with a quantityDelta of 0 the payload is
    // still written. With -3 the marker is checked and, if absent, the resolver takes over.
    // Testing row before its quantityDelta keeps a missing row from being dereferenced.
    if (isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt) && row
        && row->quantityDelta != 0) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await markerExists(entry))
            co_return syncedAt(dao, id, remote::serverTimeMs(*cloud).value_or(nowMs()));
        // The resolver settles the item together with other queued entries. Their ids go into
        // alsoCompleted, so the engine closes them in the same transaction and does not push them
        // later on their own.
        InventoryResolution folded = co_await resolver_.resolveInventoryConflict(id);
        co_return PushOutcome { PushOutcome::Kind::completed, {}, std::move(folded.localWrite),
            std::move(folded.completedEntries) };
    }
    // Checks the kinds of the payload's values before anything is written.
    (void)InventoryItem::fromFirestore(payload, id);
    WriteBatch batch = cloud_.batch();
    // The payload's own fields are written, not the item parsed above. The last argument is true
    // only if the fetch found no cloud document.
    remoteRepo.saveFieldsInto(batch, id, payload, !cloud.has_value());
    const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
    co_return syncedAt(dao, id, t);
}

// Follows the customer save: a newer cloud copy is first checked for this entry's marker, then
// given to the resolver, which either returns the cloud copy to store locally or lets the push go
// on. No path here returns a conflict outcome.
QCoro::Task<PushOutcome> PushHandlers::debt(SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteDebtRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    const DebtDao* dao = &db_.debtDao();
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await db_.run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    if (isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await markerExists(entry))
            co_return syncedAt(dao, id, remote::serverTimeMs(*cloud).value_or(nowMs()));
        std::optional<LocalWrite> cloudCopy = co_await resolver_.resolveDebtConflict(id, *cloud);
        if (cloudCopy) {
            co_return PushOutcome::completed(std::move(*cloudCopy));
        }
    }
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveInto(batch, DebtMapper::fromFirestore(payload, id));
    const qint64 t = co_await commitOnce(batch, entry, remoteRepo.document(id));
    co_return syncedAt(dao, id, t);
}

// A payment is addressed through its debt, so the payload must carry debtId beside the payment's
// fields. A payment save marks the payment's own row, through markPaymentSynced, and not the
// debt's.
QCoro::Task<PushOutcome> PushHandlers::debtPayment(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteDebtRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    const QVariant debtValue = payload.value(QStringLiteral("debtId"));
    const QString debtId = debtValue.isNull() ? QString() : debtValue.toString();
    if (entry.operation == op::remove) {
        if (!debtId.isEmpty()) {
            WriteBatch batch = cloud_.batch();
            remoteRepo.deletePaymentInto(batch, debtId, id);
            co_await batch.commit();
        }
        co_return PushOutcome::completed();
    }
    // Without the debt there is no document to write to, and a repeat would carry the same
    // payload, so the entry fails at once.
    if (debtId.isEmpty()) {
        co_return PushOutcome::failed(QStringLiteral("debt_payment payload missing debtId"));
    }
    // The debtId key serves only to find the document; it is taken out so that the mapper sees
    // just the payment.
    const DebtPayment payment
        = DebtPaymentMapper::fromFirestore(withoutKey(payload, QStringLiteral("debtId")), id);
    WriteBatch batch = cloud_.batch();
    remoteRepo.savePaymentInto(batch, debtId, payment);
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.paymentDocument(debtId, id), true, clock_);
    const DebtDao* dao = &db_.debtDao();
    co_return PushOutcome::completed(
        [dao, id, t](Connection& c) { dao->markPaymentSynced(c, id, t); });
}

// Team members are pushed like expenses: no look at the cloud copy and no marker, so the latest
// push replaces what was there and a repeat is harmless.
QCoro::Task<PushOutcome> PushHandlers::teamMember(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteTeamRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    if (entry.operation == op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveInto(batch, TeamMemberMapper::fromFirestore(payload, id));
    const qint64 t
        = co_await remote::commitAndGetTime(batch, remoteRepo.document(id), false, clock_);
    const TeamDao* dao = &db_.teamDao();
    co_return syncedAt(dao, id, t);
}

QCoro::Task<PushOutcome> PushHandlers::cashAccount(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteCashRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    // A local copy lets the outcome's write capture the text itself. Reaching it through this
    // object would tie the write to the handler's lifetime.
    const QString businessId = businessId_;
    const CashFlowDao* dao = &db_.cashFlowDao();
    WriteBatch batch = cloud_.batch();
    if (entry.operation == op::remove) {
        remoteRepo.deleteAccountInto(batch, id);
        co_await batch.commit();
        // Unlike the other deletes, this one marks the row synced afterwards. The time is read
        // from this device's clock, not from the commit.
        const qint64 t = nowMs();
        co_return PushOutcome::completed(
            [dao, businessId, id, t](Connection& c) { dao->markAccountSynced(c, businessId, id, t); });
    }
    const CashAccount account
        = CashAccountMapper::fromFirestore(withoutKey(payload, QStringLiteral("businessId")), id);
    if (entry.operation == op::create) {
        // A method account is created on every device that activates it: its balance is
        // written only where no live document holds one yet.
        const std::optional<QVariantMap> cloud
            = co_await remote::fetchRaw(remoteRepo.accountDocument(id));
        // If one device has already created the account and its balance stands at 300, a create
        // from a second device leaves the 300 alone. A missing or deleted document gets the
        // balance from the payload. A document without an isDeleted field counts as live, since an
        // invalid value converts to false.
        const bool withBalance
            = !cloud || cloud->value(QStringLiteral("isDeleted")).toBool();
        remoteRepo.createAccountInto(batch, account, withBalance);
    } else {
        remoteRepo.updateAccountInto(batch, account);
    }
    const qint64 t
        = co_await remote::commitAndGetTime(batch, remoteRepo.accountDocument(id), true, clock_);
    co_return PushOutcome::completed(
        [dao, businessId, id, t](Connection& c) { dao->markAccountSynced(c, businessId, id, t); });
}

// The transaction document does the work of a marker: creating it a second time is refused as
// already applied, so no separate marker is added.
QCoro::Task<PushOutcome> PushHandlers::cashTransaction(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteCashRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    const CashTransaction transaction = CashTransactionMapper::fromFirestore(payload, id);
    WriteBatch batch = cloud_.batch();
    // The transaction and its balance changes share one batch. An expense of 80 against 500 leaves
    // 420; were the document and the balance committed apart, a repeat could take off another 80.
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
            throw;
        }
    }
    // The time is still empty after a refused repeat or a reply without a time. The document then
    // supplies it, so the row gets a server time in these cases too.
    if (!t) {
        t = co_await remote::readTime(remoteRepo.transactionDocument(id), true, clock_);
    }
    const CashFlowDao* dao = &db_.cashFlowDao();
    const qint64 at = *t;
    co_return PushOutcome::completed(
        [dao, id, at](Connection& c) { dao->markTransactionSynced(c, id, at); });
}

// A reconciliation is saved whole, without a look at the cloud copy, so a repeated push writes the
// same values again and needs no marker.
QCoro::Task<PushOutcome> PushHandlers::reconciliation(
    SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteCashRepository remoteRepo(cloud_, businessId_);
    const QString id = entry.entityId;
    const DailyReconciliation reconciliation
        = ReconciliationMapper::fromFirestore(withoutKey(payload, QStringLiteral("businessId")), id);
    WriteBatch batch = cloud_.batch();
    remoteRepo.saveReconciliationInto(batch, reconciliation);
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.reconciliationDocument(id), true, clock_);
    const QString businessId = businessId_;
    const CashFlowDao* dao = &db_.cashFlowDao();
    // The row is marked by business and id together, so both are captured by value for a write
    // that runs after this handler has ended.
    co_return PushOutcome::completed([dao, businessId, id, t](Connection& c) {
        dao->markReconciliationSynced(c, businessId, id, t);
    });
}

} // namespace kivora
