/*
 * Applies changes to debts and their payments as steps of a caller's transaction, keeping the
 * local rows and the outbox entries in line. Each change checks its input and the stored row
 * before its first write, and refuses by throwing a message in English and Swahili. Updates to a
 * stored debt go through one helper that raises the version and queues the full document as it
 * stands afterwards. Most steps return the debt before and after, with a flag that is false when a
 * repeat changed nothing. One time, the scope's, serves for timestamps and interest alike.
 */
#include "ledger/debt_step.h"

#include "core/database/daos/dao_support.h"
#include "core/database/daos/debt_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/ordered_json.h"
#include "ledger/debt_mapper.h"
#include "ledger/write_refusal.h"

#include <cmath>

namespace kivora {

namespace {

void requireBusiness(const QString& businessId)
{
    if (businessId.isEmpty())
        throw WriteRefusedException(
            tr2("No business is selected.", "Hakuna biashara iliyochaguliwa."));
}

void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw WriteRefusedException(tr2("Enter a valid amount.", "Weka kiasi halali."));
}

// Checked before any write. A NaN would also slip through the status logic, since comparing it
// with settledBelow is false and the debt would never count as paid.
void requireFinite(const Debt& debt)
{
    requireFinite(debt.originalAmount());
    requireFinite(debt.paidAmount());
    requireFinite(debt.interestRatePercent());
}

// Being noreturn, it lets callers dereference the row or debt right after the `if` that calls it.
[[noreturn]] void refuseMissing()
{
    throw WriteRefusedException(tr2("This debt no longer exists.", "Deni hili halipo tena."));
}

// The status a debt's amounts call for: "paid" once less than a shilling is owed, back to
// "current" when an edit makes a paid debt owe again; a write-off stays.
QString settledStatus(const Debt& debt, const QDateTime& now)
{
    // Tested first, because the amounts of a written-off debt could otherwise turn its status into
    // paid.
    if (debt.isWrittenOff())
        return debt.status();
    // Without interest, 1000 owed and 999.50 paid leaves 0.50, which counts as paid.
    if (debt.outstandingAmount(now) < DebtStep::settledBelow)
        return DebtStatus::paid;
    // If 1000 was paid in full and an edit raises the debt to 1500, 500 is owed again and the
    // status returns to current. Other statuses are kept as they are.
    if (debt.status() == DebtStatus::paid)
        return DebtStatus::current;
    return debt.status();
}

// The stored row as written by this step: a new local version, "pending_update", queued with
// the row's own document.
Debt queueUpdate(OutboxWriteScope& scope, const DebtDao& dao, const QString& id,
    DebtsTableCompanion changes)
{
    Connection& c = scope.connection();
    // The row must exist, as it is dereferenced unchecked; callers have already found or written
    // it in the same transaction.
    const auto stored = dao.getById(c, id);
    const qint64 version = stored->localVersion + 1;
    changes.localVersion = version;
    changes.syncStatus = outbox::rowStatus::pendingUpdate;
    changes.updatedAt = scope.now();
    dao.updateColumns(c, id, changes);
    // Read again after the update so that the queued document holds the whole debt, including
    // columns that `changes` left out, such as a paid amount raised just before.
    const Debt after = DebtMapper::fromRow(*dao.getById(c, id));
    scope.enqueue(outbox::entity::debt, id, outbox::op::update, OrderedJson::text(after.toFirestore()),
        version);
    return after;
}

} // namespace

// Derived from the scope's time and not the clock, so interest is worked out for the same moment
// that is stamped on the rows.
QDateTime DebtStep::localTime(const OutboxWriteScope& scope)
{
    return QDateTime::fromMSecsSinceEpoch(scope.now(), Qt::LocalTime);
}

std::optional<Debt> DebtStep::liveDebt(
    Connection& c, const DebtDao& dao, const QString& businessId, const QString& debtId)
{
    const auto row = dao.getById(c, debtId);
    // A missing row, a deleted one and one of another business all give none, so a caller cannot
    // tell them apart; remove reads the row itself for that reason.
    if (!row || row->isDeleted != 0 || row->businessId != businessId)
        return std::nullopt;
    return DebtMapper::fromRow(*row);
}

QString DebtStep::addNew(
    OutboxWriteScope& scope, const DebtDao& dao, const QString& businessId, const Debt& debt)
{
    requireBusiness(businessId);
    requireFinite(debt);
    Connection& c = scope.connection();
    Debt::Fields f = debt.fields();
    if (f.id.isEmpty())
        f.id = newUuid();
    // An id already stored is taken as a retry. The stored row stays as it is, even if the debt
    // passed in has different values.
    if (dao::existsById(c, dao.debtsTable(), f.id))
        return f.id;
    const Debt saved(f);
    dao.upsert(c,
        DebtMapper::toCompanion(saved, businessId, scope.now(), 1, std::nullopt,
            outbox::rowStatus::pendingCreate, scope.now()));
    scope.enqueue(outbox::entity::debt, f.id, outbox::op::create, OrderedJson::text(saved.toFirestore()), 1);
    return f.id;
}

bool DebtStep::mirrorCommitted(
    Connection& c, const DebtDao& dao, const QString& businessId, const Debt& debt, qint64 nowMs)
{
    requireBusiness(businessId);
    requireFinite(debt);
    // A debt without an id, or one already stored, is left alone; the stored row may hold newer
    // local changes that this copy would overwrite.
    if (debt.id().isEmpty() || dao::existsById(c, dao.debtsTable(), debt.id()))
        return false;
    dao.upsert(c,
        DebtMapper::toCompanion(
            debt, businessId, nowMs, 1, std::nullopt, outbox::rowStatus::synced, nowMs));
    return true;
}

DebtChange DebtStep::save(OutboxWriteScope& scope, const DebtDao& dao, const QString& businessId,
    const Debt& debt, const QString& newId)
{
    requireBusiness(businessId);
    requireFinite(debt);
    Connection& c = scope.connection();
    // The debt's own id marks an edit. `newId` lets a caller repeat a create: the first call
    // stores the debt under it, and a second call with the same id finds the row and writes
    // nothing. With neither, each call makes a new debt.
    const QString id = !debt.id().isEmpty() ? debt.id() : !newId.isEmpty() ? newId : newUuid();
    const auto stored = dao.getById(c, id);
    if (!stored) {
        Debt::Fields f = debt.fields();
        f.id = id;
        const Debt saved(f);
        const bool isNew = debt.id().isEmpty();
        // An id this device has not stored may exist in the cloud: still an update.
        dao.upsert(c,
            DebtMapper::toCompanion(saved, businessId, scope.now(), 1, std::nullopt,
                isNew ? outbox::rowStatus::pendingCreate : outbox::rowStatus::pendingUpdate,
                scope.now()));
        scope.enqueue(outbox::entity::debt, id, isNew ? outbox::op::create : outbox::op::update,
            OrderedJson::text(saved.toFirestore()), 1);
        return { std::nullopt, saved, true };
    }
    if (stored->businessId != businessId || stored->isDeleted != 0) {
        // A repeated create whose debt has since been deleted is answered with the stored row and
        // does not bring it back. An edit of a deleted debt, or any id belonging to another
        // business, is refused.
        if (debt.id().isEmpty() && stored->businessId == businessId)
            return { DebtMapper::fromRow(*stored), DebtMapper::fromRow(*stored), false };
        refuseMissing();
    }
    const Debt before = DebtMapper::fromRow(*stored);
    if (debt.id().isEmpty()) // a retry of a create that was written
        return { before, before, false };

    const Debt::Fields& e = debt.fields();
    // Starts from the stored debt and takes over just the editable fields. The paid amount,
    // write-off and creator stay as stored, since the caller's copy may be old: if it shows 200
    // paid and a payment of 300 came in meanwhile, the stored 500 remains.
    Debt::Fields next = before.fields();
    next.partyName = e.partyName;
    next.partyPhone = e.partyPhone;
    next.partyId = e.partyId;
    next.type = e.type;
    next.originalAmount = e.originalAmount;
    next.dueDate = e.dueDate;
    next.invoiceRef = e.invoiceRef;
    next.note = e.note;
    next.interestRatePercent = e.interestRatePercent;
    next.interestPeriod = e.interestPeriod;
    next.interestType = e.interestType;
    next.loanDate = e.loanDate;
    // Decided on the merged debt, because the edit itself can settle it. Without interest,
    // lowering 1000 to 600 when 600 is paid leaves nothing owed, so the status becomes paid.
    const QString status = settledStatus(Debt(next), localTime(scope));

    // Holds the edited columns and the status alone, so the update does not write the paid amount.
    DebtsTableCompanion changes;
    changes.partyName = next.partyName;
    changes.partyPhone = next.partyPhone;
    changes.partyId = next.partyId;
    changes.type = next.type;
    changes.originalAmount = next.originalAmount;
    changes.dueDate = next.dueDate;
    changes.invoiceRef = next.invoiceRef;
    changes.note = next.note;
    changes.interestRatePercent = next.interestRatePercent;
    changes.interestPeriod = next.interestPeriod;
    changes.interestType = next.interestType;
    changes.loanDate = next.loanDate;
    changes.status = status;
    return { before, queueUpdate(scope, dao, id, changes), true };
}

DebtChange DebtStep::addPayment(OutboxWriteScope& scope, const DebtDao& dao,
    const QString& businessId, const QString& debtId, const DebtPayment& payment)
{
    requireBusiness(businessId);
    requireFinite(payment.amount());
    // Zero would record a payment that pays nothing, and a negative amount would lower the paid
    // total.
    if (payment.amount() <= 0)
        throw WriteRefusedException(tr2("Invalid amount", "Kiasi si halali"));
    Connection& c = scope.connection();
    const QString paymentId = payment.id().isEmpty() ? newUuid() : payment.id();
    // A stored payment id means a retry, so the amount is not added again. The debt may have been
    // deleted since, in which case both returned values are none.
    if (dao.getPaymentById(c, paymentId)) {
        const auto current = liveDebt(c, dao, businessId, debtId);
        return { current, current, false };
    }
    // Read before the paid amount goes up, because both the returned change and the status
    // decision need the earlier state.
    const std::optional<Debt> before = liveDebt(c, dao, businessId, debtId);
    if (!before)
        refuseMissing();

    DebtPayment::Fields pf = payment.fields();
    pf.id = paymentId;
    const DebtPayment saved(pf);
    dao.upsertPayment(c, DebtPaymentMapper::toCompanion(saved, businessId, scope.now(), debtId,
        scope.now()));
    // The payment's row keeps its debt id outside the record, so the id is put into the queued
    // document separately.
    OrderedMap payload { { QStringLiteral("debtId"), debtId } };
    const OrderedMap document = saved.toFirestore();
    for (const OrderedMap::Entry& entry : document.entries())
        payload.insert(entry.first, entry.second);
    scope.enqueue(outbox::entity::debtPayment, paymentId, outbox::op::create, OrderedJson::text(payload), 1);

    // The amount is added to the stored total and the row is read back, so the status below rests
    // on the total now in the database.
    dao.addPaidAmount(c, debtId, saved.amount());
    const Debt raised = DebtMapper::fromRow(*dao.getById(c, debtId));
    // The status is decided on the interest as it stood when the payment was made.
    const QDateTime now = localTime(scope);
    // With 1100 owed including interest and 1099.50 now paid, 0.50 remains and the debt becomes
    // paid. Otherwise the earlier status stays, and a write-off is not undone by a payment.
    QString status = before->status();
    if (!before->isWrittenOff()
        && before->totalOwedWithInterest(now) - raised.paidAmount() < settledBelow)
        status = DebtStatus::paid;
    // The paid amount is already in the row, so the status is enough here; the helper's fresh read
    // puts both into the queued document.
    DebtsTableCompanion changes;
    changes.status = status;
    return { before, queueUpdate(scope, dao, debtId, changes), true };
}

DebtChange DebtStep::writeOff(OutboxWriteScope& scope, const DebtDao& dao,
    const QString& businessId, const QString& debtId, const QString& reason, const QString& by,
    const QString& date)
{
    requireBusiness(businessId);
    Connection& c = scope.connection();
    const std::optional<Debt> before = liveDebt(c, dao, businessId, debtId);
    if (!before)
        refuseMissing();
    // A second write-off changes nothing, which keeps the first reason, person and date.
    if (before->isWrittenOff())
        return { before, before, false };
    // The amounts are not touched, so what was owed and paid can still be read after the
    // write-off.
    DebtsTableCompanion changes;
    changes.status = DebtStatus::writtenOff;
    changes.isWrittenOff = qint64(1);
    changes.writeOffReason = reason;
    changes.writtenOffBy = by;
    changes.writtenOffAt = date;
    return { before, queueUpdate(scope, dao, debtId, changes), true };
}

DebtChange DebtStep::remove(OutboxWriteScope& scope, const DebtDao& dao,
    const QString& businessId, const QString& debtId)
{
    requireBusiness(businessId);
    Connection& c = scope.connection();
    const auto row = dao.getById(c, debtId);
    if (!row || row->businessId != businessId)
        refuseMissing();
    // Deleting twice is not an error, but nothing is queued the second time.
    if (row->isDeleted != 0)
        return { std::nullopt, std::nullopt, false };
    // Taken before the deletion so that the caller gets the debt as it was.
    const Debt before = DebtMapper::fromRow(*row);
    dao.softDelete(c, debtId);
    scope.enqueue(outbox::entity::debt, debtId, outbox::op::remove, outbox::emptyPayload, 0);
    const QString payload
        = OrderedJson::text(OrderedMap { { QStringLiteral("debtId"), debtId } });
    // The payments are deleted along with their debt, each with its own queue entry. Each entry
    // carries the debt id, as the payment id alone does not say which debt it belonged to.
    for (const DebtPaymentsTableData& p : dao.livePayments(c, debtId)) {
        DebtPaymentsTableCompanion changes;
        changes.isDeleted = qint64(1);
        changes.syncStatus = outbox::rowStatus::pendingDelete;
        changes.updatedAt = scope.now();
        c.update(dao.debtPaymentsTable(), changes, QStringLiteral("id = ?"), { p.id });
        scope.enqueue(outbox::entity::debtPayment, p.id, outbox::op::remove, payload, 0);
    }
    return { before, std::nullopt, true };
}

DebtChange DebtStep::requeue(OutboxWriteScope& scope, const DebtDao& dao,
    const QString& businessId, const QString& debtId)
{
    requireBusiness(businessId);
    Connection& c = scope.connection();
    const std::optional<Debt> before = liveDebt(c, dao, businessId, debtId);
    if (!before)
        refuseMissing();
    // No column is named, yet the helper still raises the version, sets the status to pending and
    // queues the current document, which is enough to send the debt again.
    return { before, queueUpdate(scope, dao, debtId, DebtsTableCompanion {}), true };
}

} // namespace kivora
