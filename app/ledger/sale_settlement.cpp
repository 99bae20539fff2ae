/*
 * Keeps the debt with its payments, the sale's paid amount and status, the cash account and the
 * customer's balance in step when money is received or a debt changes. An operation checks its
 * input, writes the debt through DebtStep, and takes the balance move from the debt before and
 * after that write. Payments then add the cash transaction and move the sale row. Everything runs
 * on the connection of the one OutboxWriteScope given at construction, and ids supplied by the
 * caller let a repeated call be recognised before it writes again.
 */
#include "ledger/sale_settlement.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/dao_support.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"
#include "core/utils/ordered_json.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/invoice_mapper.h"
#include "ledger/write_refusal.h"

#include <algorithm>
#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Tolerance for amounts held as doubles: a difference of up to 0.005 counts as none, so rounding
// noise cannot keep a sale open.
constexpr double kCent = 0.005;

[[noreturn]] void refuse(const char* en, const char* sw)
{
    throw WriteRefusedException(tr2(en, sw));
}

void requireAmount(double amount)
{
    // NaN fails every comparison, so amount <= 0 alone would let it through; the finite check has
    // to stand beside it.
    if (!std::isfinite(amount) || amount <= 0)
        refuse("Invalid amount", "Kiasi si halali");
}

} // namespace

SaleSettlement::SaleSettlement(OutboxWriteScope& scope, AppDatabase& db, QString businessId,
    BalanceStep balance, Options options)
    : scope_(scope)
    , db_(db)
    , businessId_(std::move(businessId))
    , balance_(std::move(balance))
    , options_(options)
{
    if (businessId_.isEmpty())
        refuse("No business is selected.", "Hakuna biashara iliyochaguliwa.");
}

// What one debt adds to its customer's balance: original less paid, never below 0 and without
// interest. A receivable of 1000 with 400 paid adds 600. Payables, paid or written-off debts, and
// debts without a customer id add nothing.
double SaleSettlement::balanceContribution(const std::optional<Debt>& debt)
{
    if (!debt || !debt->isReceivable() || debt->isWrittenOff() || debt->partyId().isEmpty()
        || debt->status() == DebtStatus::paid)
        return 0.0;
    return std::max(debt->originalAmount() - debt->paidAmount(), 0.0);
}

// With 1000 due, 999.996 paid gives "paid" and 400 gives "partial". With nothing paid, a former
// "paid" or "partial" falls back to "unpaid", while another status such as "sent" is kept, because
// it says something the amounts do not.
QString SaleSettlement::saleStatusFor(double paid, double due, const QString& previous)
{
    if (paid >= due - kCent)
        return u"paid"_s;
    if (paid > kCent)
        return u"partial"_s;
    if (previous == "paid"_L1 || previous == "partial"_L1)
        return u"unpaid"_s;
    return previous;
}

// Returned goods lower what the sale claims: a total of 1000 with 300 returned leaves 700 due, and
// a return above the total leaves 0.
double SaleSettlement::saleDue(double total, double returned)
{
    return std::max(total - returned, 0.0);
}

QString SaleSettlement::today() const
{
    return DebtStep::localTime(scope_).date().toString(u"yyyy-MM-dd"_s);
}

// Turns a debt change into balance steps by comparing what the debt added before with what it adds
// now. A side that adds nothing gets an empty customer id, so new, removed, settled and payable
// debts need no cases of their own.
double SaleSettlement::moveBalance(const DebtChange& change)
{
    if (!change.written)
        return 0.0;
    // One call per customer: the same customer may stand on both sides of an edit.
    const double before = balanceContribution(change.before);
    const double after = balanceContribution(change.after);
    const QString from = before != 0 ? change.before->partyId() : QString();
    const QString to = after != 0 ? change.after->partyId() : QString();
    double moved = 0.0;
    if (!from.isEmpty() && from == to) {
        // A debt going from 600 to 350 for the same customer is one step of -250, and an unchanged
        // contribution makes no call.
        if (after - before != 0 && balance_)
            balance_(scope_, from, after - before);
        return after - before;
    }
    // When the customer changed, the old one loses the full former amount here and the new one
    // gains the present amount below.
    if (!from.isEmpty() && balance_) {
        balance_(scope_, from, -before);
        moved -= before;
    }
    if (!to.isEmpty() && balance_) {
        balance_(scope_, to, after);
        moved += after;
    }
    return moved;
}

// Moves the sale's paid amount by delta and sets the status to match. A row that is missing,
// deleted or of another business is left alone, and the outcome then keeps its sale fields unset.
void SaleSettlement::moveSaleRow(
    SettlementOutcome& out, const QString& invoiceId, double delta, bool forcePaid)
{
    Connection& c = scope_.connection();
    const InvoiceDao& dao = db_.invoiceDao();
    const auto row = dao.getById(c, invoiceId);
    if (!row || row->isDeleted != 0 || row->businessId != businessId_)
        return;
    const double due = saleDue(row->total, row->returnedAmount);
    const double owing = std::max(due - row->amountPaid, 0.0);
    // Raised by at most what it still claims; lowered by at most what it holds.
    double step = delta >= 0 ? std::min(delta, owing) : std::max(delta, -row->amountPaid);
    // A settled sale takes everything it still claims, whatever the delta: with 1000 due and 900
    // paid, a delta of 0 still raises the paid amount by 100.
    if (forcePaid && delta >= 0)
        step = owing;
    const double paid = row->amountPaid + step;
    const QString status = forcePaid ? u"paid"_s : saleStatusFor(paid, due, row->status);
    // The outcome is filled before the early return below, so the caller gets the sale's figures
    // even when the row needs no write.
    out.invoiceId = invoiceId;
    out.salePaidBefore = row->amountPaid;
    out.salePaidAfter = paid;
    out.saleStatus = status;
    if (step == 0 && status == row->status)
        return;
    // In this mode only the local copy is adjusted: no outbox entry is queued, and the row's
    // version and sync status stay as they are.
    if (options_.cloudHoldsInvoice) {
        // A pending local edit keeps its row; it is pushed over the cloud's later.
        c.execute(u"UPDATE invoices SET amount_paid = amount_paid + ?, status = ?, updated_at = ? "
                  "WHERE id = ? AND sync_status IN ('synced', 'conflict')"_s,
            { step, status, scope_.now(), invoiceId });
        return;
    }
    const qint64 version = row->localVersion + 1;
    // A create not pushed yet stays a create; its later entry carries the whole document.
    const QString syncStatus = row->syncStatus == outbox::rowStatus::pendingCreate
        ? outbox::rowStatus::pendingCreate
        : outbox::rowStatus::pendingUpdate;
    c.execute(u"UPDATE invoices SET amount_paid = amount_paid + ?, status = ?, local_version = ?, "
              "sync_status = ?, updated_at = ? WHERE id = ?"_s,
        { step, status, version, syncStatus, scope_.now(), invoiceId });
    // The row is read again after the update so that the queued document carries the new paid
    // amount, status and line items, under the same version as the row.
    const Invoice after
        = InvoiceMapper::fromRow(*dao.getById(c, invoiceId), dao.getItemsForInvoice(c, invoiceId));
    scope_.enqueue(outbox::entity::invoice, invoiceId, outbox::op::update,
        OrderedJson::text(after.toFirestore()), version);
}

// Finds the sale by its number within this business. An empty or unknown number is no error, since
// a debt can exist without a sale.
void SaleSettlement::moveSale(
    SettlementOutcome& out, const QString& invoiceNumber, double delta, bool forcePaid)
{
    if (invoiceNumber.isEmpty())
        return;
    const auto row = db_.invoiceDao().getByInvoiceNumber(scope_.connection(), businessId_, invoiceNumber);
    if (row)
        moveSaleRow(out, row->id, delta, forcePaid);
}

// Records the cash side of a debt payment. A receivable brings money into the account and a
// payable takes it out; without an account or a positive amount there is no cash transaction.
void SaleSettlement::deposit(
    const Debt& debt, const SettlementReceipt& r, double amount, const QString& saleNumber)
{
    if (r.accountId.isEmpty() || !(amount > 0))
        return;
    CashTransaction::Fields t;
    t.id = r.depositId;
    t.amount = amount;
    if (debt.isReceivable()) {
        t.type = CashTransactionType::deposit;
        t.toAccountId = r.accountId;
    } else {
        t.type = CashTransactionType::withdrawal;
        t.fromAccountId = r.accountId;
    }
    t.description = r.depositText.isEmpty() ? debt.partyName() : r.depositText;
    // The reference falls back from the receipt's own text to the sale number and then to the debt
    // id, so the transaction can be traced to its cause.
    t.reference = !r.depositReference.isEmpty() ? r.depositReference
        : !saleNumber.isEmpty()                 ? saleNumber
                                                : debt.id();
    t.date = r.date.isEmpty() ? today() : r.date;
    t.createdBy = r.recordedBy;
    CashTransactionStep::add(scope_, db_.cashFlowDao(), businessId_, CashTransaction(t));
}

// Pays a debt of either kind and carries the payment on to the cash account, the customer's
// balance and, for a receivable with a reference, its sale. The checks come before the first
// write, so a refusal leaves nothing half done.
SettlementOutcome SaleSettlement::payDebt(const QString& debtId, const SettlementReceipt& r)
{
    requireAmount(r.amount);
    Connection& c = scope_.connection();
    const DebtDao& dao = db_.debtDao();
    SettlementOutcome out;
    // A known payment id returns the debt as it stands now with written left false, so the caller
    // can tell a repeat from a new payment. Without an id this check cannot work.
    if (!r.paymentId.isEmpty() && dao.getPaymentById(c, r.paymentId)) {
        out.debt.before = out.debt.after = DebtStep::liveDebt(c, dao, businessId_, debtId);
        return out; // recorded by an earlier attempt
    }
    const std::optional<Debt> shown = DebtStep::liveDebt(c, dao, businessId_, debtId);
    if (!shown)
        refuse("This debt no longer exists.", "Deni hili halipo tena.");
    // Not more than is still owed, interest included, to the nearest shilling; an excess
    // under a shilling settles the debt.
    if (r.amount > Money::round(shown->outstandingAmount(DebtStep::localTime(scope_))) + kCent)
        refuse("Exceeds remaining balance", "Inazidi salio linalobaki");
    if (!r.accountId.isEmpty()
        && !CashTransactionStep::accountById(c, db_.cashFlowDao(), businessId_, r.accountId))
        refuse("Select a payment account", "Chagua akaunti ya malipo");

    DebtPayment::Fields p;
    p.id = r.paymentId.isEmpty() ? newUuid() : r.paymentId;
    p.amount = r.amount;
    p.date = r.date.isEmpty() ? today() : r.date;
    p.method = r.method;
    p.note = r.note;
    p.recordedBy = r.recordedBy;
    p.accountId = r.accountId;
    out.debt = DebtStep::addPayment(scope_, dao, businessId_, debtId, DebtPayment(p));
    if (!out.debt.written)
        return out;
    out.written = true;
    out.applied = r.amount;
    out.balanceDelta = moveBalance(out.debt);
    const Debt& debt = *out.debt.before;
    const QString saleNumber = debt.isReceivable() ? debt.invoiceRef() : QString();
    deposit(debt, r, r.amount, saleNumber);
    // The sale is forced to paid when the payment settled the debt, so the two cannot end with
    // different answers over a small remainder.
    if (!saleNumber.isEmpty())
        moveSale(out, saleNumber, r.amount,
            out.debt.after && out.debt.after->status() == DebtStatus::paid);
    return out;
}

// Pays a sale directly and brings its debt along if one exists. markPaid settles the sale even
// when the amount is below what is due or is 0, which is why 0 is accepted here but not in
// payDebt.
SettlementOutcome SaleSettlement::payInvoice(
    const SaleRef& sale, const SettlementReceipt& r, bool markPaid, const QString& reconcileId)
{
    if (!std::isfinite(r.amount) || r.amount < 0)
        refuse("Invalid amount", "Kiasi si halali");
    Connection& c = scope_.connection();
    const DebtDao& dao = db_.debtDao();
    SettlementOutcome out;
    auto row = db_.invoiceDao().getById(c, sale.id);
    if (row && (row->isDeleted != 0 || row->businessId != businessId_))
        row.reset();
    // A missing row is allowed only when the cloud holds the invoice; the number and customer then
    // come from the caller's sale reference.
    if (!row && !options_.cloudHoldsInvoice)
        refuse("The invoice no longer exists.", "Ankara hii haipo tena.");
    if (!r.paymentId.isEmpty() && dao.getPaymentById(c, r.paymentId))
        return out; // recorded by an earlier attempt
    // A sale without a debt records no debt payment, so the deposit's id is the second sign of an
    // earlier attempt.
    if (!r.depositId.isEmpty() && dao::existsById(c, db_.cashFlowDao().cashTransactionsTable(), r.depositId))
        return out;
    const QString number = row ? row->invoiceNumber : sale.number;
    const QString customerId = row ? row->customerId : sale.customerId;
    const double due = row ? saleDue(row->total, row->returnedAmount) : 0.0;
    const double paidBefore = row ? row->amountPaid : 0.0;
    // With a local invoice the amount is cut to what is still owed: 1000 due with 700 paid turns a
    // receipt of 500 into 300. When the cloud holds the invoice, the amount is taken as given.
    const double applied = options_.cloudHoldsInvoice
        ? std::max(r.amount, 0.0)
        : std::clamp(r.amount, 0.0, std::max(due - paidBefore, 0.0));
    // True when the sale ends up settled, either on request or because this money reaches the
    // amount due. It decides below whether the rest of the debt is closed and the sale forced to
    // paid.
    const bool covered = markPaid || (row && paidBefore + applied >= due - kCent);
    if (!(applied > 0) && !covered)
        return out;
    if (applied > 0 && !r.accountId.isEmpty()
        && !CashTransactionStep::accountById(c, db_.cashFlowDao(), businessId_, r.accountId))
        refuse("Select a payment account", "Chagua akaunti ya malipo");
    out.written = true;
    out.applied = applied;

    const auto debtRow = dao.getByInvoiceRef(c, businessId_, number);
    const std::optional<Debt> debt
        = debtRow ? std::optional<Debt>(DebtMapper::fromRow(*debtRow)) : std::nullopt;
    const QDateTime now = DebtStep::localTime(scope_);
    const QString date = r.date.isEmpty() ? today() : r.date;
    if (debt && debt->isReceivable()) {
        // What the debt still owes from its stored row: another payment may have reached it.
        const double remaining = debt->outstandingAmount(now);
        // The debt takes no more than it still owes. If 300 is applied and the debt has 200 left,
        // the debt payment is 200 while the deposit and the sale still move by 300.
        const double first = std::min(applied, remaining);
        std::optional<Debt> before = debt;
        std::optional<Debt> after = debt;
        if (first > 0) {
            const DebtChange change = DebtStep::addPayment(scope_, dao, businessId_, debt->id(),
                DebtPayment({ .id = r.paymentId.isEmpty() ? newUuid() : r.paymentId, .amount = first,
                    .date = date, .method = r.method, .note = r.note, .recordedBy = r.recordedBy,
                    .accountId = r.accountId }));
            after = change.after;
        }
        // Marking the sale paid settles the rest of the debt, with no money moved.
        const double rest = after ? after->outstandingAmount(now) : 0.0;
        // This second payment must have its own id, as the receipt's id may just have been used
        // above. It names no account because no cash stands behind it.
        if (covered && rest > kCent) {
            const DebtChange change = DebtStep::addPayment(scope_, dao, businessId_, debt->id(),
                DebtPayment({ .id = reconcileId.isEmpty() ? newUuid() : reconcileId, .amount = rest,
                    .date = date, .method = r.method,
                    .note = r.note + u" — reconciled on settlement"_s, .recordedBy = r.recordedBy }));
            after = change.after;
        }
        // Both payments are joined into one change, from the state before the first to the state
        // after the last, so the balance moves once by the whole difference.
        out.debt = { before, after, true };
        out.balanceDelta = moveBalance(out.debt);
    } else if (applied > 0 && !customerId.isEmpty() && balance_) {
        // A sale on account without a debt row still counted on the balance.
        balance_(scope_, customerId, -applied);
        out.balanceDelta = -applied;
    }
    if (applied > 0 && !r.accountId.isEmpty()) {
        CashTransaction::Fields t;
        t.id = r.depositId;
        t.type = CashTransactionType::deposit;
        t.amount = applied;
        t.toAccountId = r.accountId;
        t.description = r.depositText;
        t.date = date;
        t.reference = r.depositReference.isEmpty() ? number : r.depositReference;
        t.createdBy = r.recordedBy;
        CashTransactionStep::add(scope_, db_.cashFlowDao(), businessId_, CashTransaction(t));
    }
    // Must run before moveSaleRow, which reads the row again to build the queued document; the
    // method and account set here are then part of it.
    if (row && applied > 0 && !r.accountId.isEmpty())
        c.execute(options_.cloudHoldsInvoice
                ? u"UPDATE invoices SET payment_method = ?, payment_account_id = ? WHERE id = ? "
                  "AND sync_status IN ('synced', 'conflict')"_s
                : u"UPDATE invoices SET payment_method = ?, payment_account_id = ? WHERE id = ?"_s,
            { r.method, r.accountId, sale.id });
    if (row)
        moveSaleRow(out, sale.id, applied, covered);
    return out;
}

// Stores a new receivable, with its down payment if any, and adds its open amount to the
// customer's balance. The return value is the stored debt's id.
QString SaleSettlement::openReceivable(const Debt& receivable, const SettlementReceipt& down)
{
    Connection& c = scope_.connection();
    const DebtDao& dao = db_.debtDao();
    // Stopping here also skips the payment and the balance move, so a repeated call cannot charge
    // the customer twice.
    if (!receivable.id().isEmpty() && dao::existsById(c, dao.debtsTable(), receivable.id()))
        return receivable.id(); // a retry
    const QString id = DebtStep::addNew(scope_, dao, businessId_, receivable);
    if (receivable.paidAmount() > 0) {
        // The down payment is the debt's first payment; the paid amount already holds it.
        DebtPayment::Fields p;
        p.id = down.paymentId.isEmpty() ? newUuid() : down.paymentId;
        p.amount = receivable.paidAmount();
        p.date = down.date.isEmpty() ? today() : down.date;
        p.method = down.method;
        p.note = down.note;
        p.recordedBy = down.recordedBy;
        p.accountId = down.accountId;
        const DebtPayment saved(p);
        dao.upsertPayment(c, DebtPaymentMapper::toCompanion(saved, businessId_, scope_.now(), id, scope_.now()));
        // A payment's own document does not name its debt, so the debt id is put in front of its
        // fields for the outbox entry.
        OrderedMap payload { { u"debtId"_s, id } };
        const OrderedMap document = saved.toFirestore();
        for (const OrderedMap::Entry& entry : document.entries())
            payload.insert(entry.first, entry.second);
        scope_.enqueue(outbox::entity::debtPayment, p.id, outbox::op::create, OrderedJson::text(payload), 1);
    }
    // With no state before, the whole open amount is added: a debt of 1000 with 300 paid down
    // moves the balance by 700.
    moveBalance({ std::nullopt, DebtStep::liveDebt(c, dao, businessId_, id), true });
    return id;
}

// Brings the debt in line after a sale's total was edited: an existing debt gets the new original
// amount, and a sale that now has something unpaid gets a new debt. The sale row itself is not
// written here; the outcome reports the status that fits it.
SettlementOutcome SaleSettlement::saleTotalChanged(const SaleTotal& sale)
{
    if (!std::isfinite(sale.newTotal) || !std::isfinite(sale.amountPaid))
        refuse("Enter a valid amount.", "Weka kiasi halali.");
    Connection& c = scope_.connection();
    const DebtDao& dao = db_.debtDao();
    SettlementOutcome out;
    out.invoiceId = sale.invoiceId;
    out.salePaidBefore = out.salePaidAfter = sale.amountPaid;
    // A total lowered to 600 after 800 was paid reports 200 overpaid; no cash is moved for it.
    out.overpaid = std::max(sale.amountPaid - sale.newTotal, 0.0);
    const auto debtRow = dao.getByInvoiceRef(c, businessId_, sale.invoiceNumber);
    if (debtRow) {
        const Debt before = DebtMapper::fromRow(*debtRow);
        Debt::Fields f = before.fields();
        f.originalAmount = sale.newTotal;
        // A change within the tolerance writes nothing, which avoids a needless new version of the
        // debt.
        if (std::abs(f.originalAmount - before.originalAmount()) > kCent) {
            out.debt = DebtStep::save(scope_, dao, businessId_, Debt(f));
            out.written = out.debt.written;
            out.balanceDelta = moveBalance(out.debt);
        }
    } else if (sale.newTotal - sale.amountPaid > kCent && !sale.customerId.isEmpty()) {
        Debt::Fields f;
        f.id = sale.newDebtId.isEmpty() ? newUuid() : sale.newDebtId;
        f.partyName = sale.customerName;
        f.partyPhone = sale.customerPhone;
        f.partyId = sale.customerId;
        f.type = DebtType::receivable;
        // The debt carries the full total and the amount already paid, not just the rest: 1000 and
        // 300 rather than 700. openReceivable then records the 300 as its first payment.
        f.originalAmount = sale.newTotal;
        f.paidAmount = sale.amountPaid;
        f.dueDate = sale.dueDate;
        f.status = DebtStatus::current;
        f.invoiceRef = sale.invoiceNumber;
        f.createdBy = sale.createdBy;
        f.createdAt = DebtStep::localTime(scope_).toString(Qt::ISODate);
        SettlementReceipt paidBefore;
        paidBefore.recordedBy = sale.createdBy;
        openReceivable(Debt(f), paidBefore);
        out.debt = { std::nullopt, DebtStep::liveDebt(c, dao, businessId_, f.id), true };
        out.written = true;
        // openReceivable has already moved the balance, so the amount is only reported here;
        // calling moveBalance again would count it twice.
        out.balanceDelta = balanceContribution(out.debt.after);
    }
    // The paid amount is capped at the new total, so an overpaid sale counts as exactly paid.
    out.saleStatus = saleStatusFor(std::min(sale.amountPaid, sale.newTotal), sale.newTotal, u"unpaid"_s);
    return out;
}

// A written-off debt adds nothing to the balance, so moveBalance takes its whole former amount off
// the customer. No cash moves and the sale row stays as it is.
SettlementOutcome SaleSettlement::writeOff(
    const QString& debtId, const QString& reason, const QString& by, const QString& date)
{
    SettlementOutcome out;
    out.debt = DebtStep::writeOff(scope_, db_.debtDao(), businessId_, debtId, reason, by, date);
    out.written = out.debt.written;
    out.balanceDelta = moveBalance(out.debt);
    return out;
}

// The edit may change the amount, the customer or both; moveBalance sees the two states and shifts
// the balance between customers where needed.
SettlementOutcome SaleSettlement::editDebt(const Debt& debt, const QString& newId)
{
    SettlementOutcome out;
    out.debt = DebtStep::save(scope_, db_.debtDao(), businessId_, debt, newId);
    out.written = out.debt.written;
    out.balanceDelta = moveBalance(out.debt);
    return out;
}

// Takes the debt's former contribution off the customer's balance. Its sale and any cash already
// recorded are not touched.
SettlementOutcome SaleSettlement::removeDebt(const QString& debtId)
{
    SettlementOutcome out;
    out.debt = DebtStep::remove(scope_, db_.debtDao(), businessId_, debtId);
    out.written = out.debt.written;
    out.balanceDelta = moveBalance(out.debt);
    return out;
}

// Lets returned goods pay off part of a debt. The payment is stored with the method "return" and
// no account, and neither a deposit nor a change to the sale row follows from it. A repeat, a
// missing debt or nothing left to pay gives an empty outcome instead of a refusal.
SettlementOutcome SaleSettlement::returnPaysDown(const QString& debtId, const SettlementReceipt& r)
{
    SettlementOutcome out;
    Connection& c = scope_.connection();
    const DebtDao& dao = db_.debtDao();
    if (!r.paymentId.isEmpty() && dao.getPaymentById(c, r.paymentId))
        return out;
    const std::optional<Debt> debt = DebtStep::liveDebt(c, dao, businessId_, debtId);
    if (!debt)
        return out;
    // Never more than the debt owes by now: another payment may have reached it.
    const double paidDown = std::min(r.amount, debt->outstandingAmount(DebtStep::localTime(scope_)));
    if (!(paidDown > 0))
        return out;
    out.debt = DebtStep::addPayment(scope_, dao, businessId_, debtId,
        DebtPayment({ .id = r.paymentId.isEmpty() ? newUuid() : r.paymentId, .amount = paidDown,
            .date = r.date.isEmpty() ? today() : r.date, .method = u"return"_s, .note = r.note,
            .recordedBy = r.recordedBy }));
    out.written = out.debt.written;
    out.applied = paidDown;
    out.balanceDelta = moveBalance(out.debt);
    return out;
}

} // namespace kivora
