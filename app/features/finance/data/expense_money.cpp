/*
 * Keeps the cash entries and the payable of an expense in step with what it costs and how it is
 * paid. The current state is always worked out from what is stored under the expense's id; an edit
 * or a deletion compares that with the state it wants and books only the differences as new
 * entries, leaving old ones in place. Both work on the connection of the caller's write scope and
 * make their refusals before their first write.
 */
#include "features/finance/data/expense_money.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "features/finance/data/payment_account_service.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"

#include <QSet>

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// The language is chosen at the moment of the throw, and the text is carried as UTF-8, so whoever
// shows what() must decode it as UTF-8.
[[noreturn]] void refuse(const QString& english, const QString& swahili)
{
    throw ExpenseMoneyRefused(LocalizationService::tr(english, swahili).toStdString());
}

// One correcting entry: positive takes money from the account, negative pays it back.
void correct(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
    const QString& expenseId, const QString& accountId, double delta,
    const ExpenseMoney::Entry& entry)
{
    // Sums of doubles rarely cancel exactly; without this limit a leftover such as 0.0000001 would
    // be booked as an entry.
    if (std::abs(delta) < ExpenseMoney::cent)
        return;
    // The amount is positive and the direction sits in isDeposit: a delta of -300 becomes a
    // deposit of 300. The reference is what lets booked() count this entry next time.
    moveMoneyForAccountStep(scope, db.cashFlowDao(), businessId,
        MoneyMove { .accountId = accountId,
            .createdBy = entry.createdBy,
            .description = entry.description,
            .isDeposit = delta < 0,
            .amount = std::abs(delta),
            .reference = expenseId,
            .date = entry.date });
}

bool differs(double a, double b)
{
    // Uses the same limit as correct(), so a difference seen here is also one that correct()
    // books.
    return std::abs(a - b) >= ExpenseMoney::cent;
}

} // namespace

double ExpenseMoneyBooked::paid() const
{
    // A net over accounts: 1000 taken from one and fully returned, then 600 taken from another,
    // gives 0 + 600 = 600.
    double sum = 0;
    for (auto it = paidFrom.begin(); it != paidFrom.end(); ++it)
        sum += it.value();
    return sum;
}

ExpenseMoneyBooked ExpenseMoney::booked(
    Connection& c, AppDatabase& db, const QString& businessId, const QString& expenseId)
{
    ExpenseMoneyBooked out;
    // An empty id could match entries that merely have an empty reference and belong to no
    // expense.
    if (expenseId.isEmpty())
        return out;
    const auto entries = c.select(db.cashFlowDao().cashTransactionsTable(),
        u"WHERE business_id = ? AND reference = ? AND is_deleted = 0 ORDER BY rowid"_s,
        { businessId, expenseId });
    // A withdrawal of 1000 and a later deposit of 300 leave 700 for the account. An account paid
    // back in full stays in the hash with 0, so the expense still counts as linked and a later
    // edit can move its money again.
    for (const auto& t : entries) {
        if (t.type == CashTransactionType::withdrawal && !t.fromAccountId.isEmpty())
            out.paidFrom[t.fromAccountId] += t.amount;
        else if (t.type == CashTransactionType::deposit && !t.toAccountId.isEmpty())
            out.paidFrom[t.toAccountId] -= t.amount;
    }
    out.payable = DebtStep::liveDebt(c, db.debtDao(), businessId, expenseId);
    // Payments are counted only when there is a live payable; follow() relies on this when it
    // reads the payable after seeing a count above 0.
    if (out.payable)
        out.payments = int(db.debtDao().livePayments(c, expenseId).size());
    return out;
}

void ExpenseMoney::follow(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
    const QString& expenseId, const ExpensePayment& target, const Debt& payableTerms,
    const Entry& entry)
{
    Connection& c = scope.connection();
    const ExpenseMoneyBooked now = booked(c, db, businessId, expenseId);
    if (!now.linked())
        return;
    // From here on, paid is above 0 only with an account to take it from. A target of 1000 with
    // 400 paid from an account gives owed 600; the same target without an account gives paid 0 and
    // owed 1000.
    const QString to = target.paid >= cent ? target.accountId : QString();
    const double paid = to.isEmpty() ? 0.0 : target.paid;
    const double owed = target.amount - paid;

    // Takes in the accounts already charged as well as the one now wanted, so that a switch of
    // account also clears the old one.
    QSet<QString> accounts;
    for (auto it = now.paidFrom.begin(); it != now.paidFrom.end(); ++it)
        accounts.insert(it.key());
    if (!to.isEmpty())
        accounts.insert(to);
    bool cashMoves = false;
    // Each account should end at paid if it is the wanted one and at 0 otherwise. Moving 1000 from
    // one account to another differs on both.
    for (const QString& a : accounts)
        cashMoves = cashMoves || differs(a == to ? paid : 0.0, now.paidFrom.value(a));
    const bool payableMoves = now.payable
        ? differs(now.payable->originalAmount(), target.amount)
            || differs(now.payable->paidAmount(), paid)
        : owed >= cent;
    if (!cashMoves && !payableMoves)
        return;
    // With payments made on what it owes, only an edit that keeps what it costs and what was
    // paid goes through, and it leaves the money where it was paid from.
    if (now.payments > 0 && !differs(now.paid(), paid)
        && !differs(now.payable->originalAmount(), target.amount))
        return;
    // For example, once a supplier has received a payment on the 600 owed of a 1000 expense,
    // changing its cost to 1200 ends here.
    if (now.payments > 0)
        refuse(u"Payments were made on what this expense owes, so its amount and payment "
               u"cannot be changed."_s,
            u"Malipo yamefanyika kwa deni la gharama hii, hivyo kiasi na malipo yake "
            u"haviwezi kubadilishwa."_s);
    // A new payable would take the expense's id, so a debt row already stored under that id bars
    // it.
    if (!now.payable && owed >= cent && db.debtDao().getById(c, expenseId))
        refuse(u"What this expense owed was deleted, so it cannot be put on credit again."_s,
            u"Deni la gharama hii lilifutwa, hivyo haiwezi kuwekwa kwa mkopo tena."_s);

    // The money back first, then what leaves: an account never shows both at once.
    for (const QString& a : accounts) {
        // Moving an expense from 1000 on one account to 600 on another gives -1000 for the first,
        // deposited in this loop, and +600 for the second, withdrawn in the next.
        const double delta = (a == to ? paid : 0.0) - now.paidFrom.value(a);
        if (delta < 0)
            correct(scope, db, businessId, expenseId, a, delta, entry);
    }
    for (const QString& a : accounts) {
        const double delta = (a == to ? paid : 0.0) - now.paidFrom.value(a);
        if (delta > 0)
            correct(scope, db, businessId, expenseId, a, delta, entry);
    }

    if (now.payable) {
        // Settled rather than removed when nothing is owed: its id is the expense's, and a
        // later edit may owe again.
        if (differs(now.payable->paidAmount(), paid))
            db.debtDao().addPaidAmount(c, expenseId, paid - now.payable->paidAmount());
        // Read again because the paid amount may just have changed; building on the earlier copy
        // would carry the old figure into the save.
        const auto stored = DebtStep::liveDebt(c, db.debtDao(), businessId, expenseId);
        // Only the total, the party and the note are replaced; the due date, creator and other
        // terms stay as they were agreed.
        Debt::Fields f = stored->fields();
        f.originalAmount = target.amount;
        f.partyName = payableTerms.partyName();
        f.partyPhone = payableTerms.partyPhone();
        f.partyId = payableTerms.partyId();
        f.note = payableTerms.note();
        DebtStep::save(scope, db.debtDao(), businessId, Debt(f));
    } else if (owed >= cent) {
        // The paid amount of the terms is overwritten with the one worked out above, so that the
        // payable agrees with the cash entries: 1000 in total with 400 paid leaves 600 open.
        Debt::Fields f = payableTerms.fields();
        f.id = expenseId;
        f.originalAmount = target.amount;
        f.paidAmount = paid;
        DebtStep::addNew(scope, db.debtDao(), businessId, Debt(f));
    }
}

void ExpenseMoney::reverse(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
    const QString& expenseId, const Entry& entry)
{
    Connection& c = scope.connection();
    const ExpenseMoneyBooked now = booked(c, db, businessId, expenseId);
    if (now.payments > 0)
        refuse(u"Payments were made on what this expense owes, so it cannot be deleted."_s,
            u"Malipo yamefanyika kwa deni la gharama hii, hivyo haiwezi kufutwa."_s);
    // The negated net brings each account to 0: 700 still booked becomes a deposit of 700, and an
    // account already at 0 gets no entry.
    for (auto it = now.paidFrom.begin(); it != now.paidFrom.end(); ++it)
        correct(scope, db, businessId, expenseId, it.key(), -it.value(), entry);
    if (now.payable)
        DebtStep::remove(scope, db.debtDao(), businessId, expenseId);
}

} // namespace kivora
