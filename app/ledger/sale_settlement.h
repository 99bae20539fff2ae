#pragma once

// What a customer owes has one truth. Every write that receives money against a debt or a
// sale, or changes what a sale-linked debt claims, goes through SaleSettlement, which moves
// together, as steps of the caller's transaction: the debt row (paid amount, status) and its
// payment row, the deposit (or withdrawal) on the account, the sale's invoice row (amount_paid,
// status: "partial" becomes "paid" once nothing is left) and the customer's balance, each with
// its outbox entry. A debt belongs to a sale when its invoice_ref is the sale's number.
//
// How to call it, inside the operation's one transaction:
//
//     OfflineFirstWriter writer(db, policy, clock);
//     co_await writer.write([=](OutboxWriteScope& scope) {
//         SaleSettlement settle(scope, db, businessId,
//             [customers](OutboxWriteScope& s, const QString& id, double delta) {
//                 customers.adjustBalanceStep(s, id, delta);
//             });
//         return settle.payDebt(debtId, receipt);
//     });
//
// Ids (payment, deposit, new debt) are drawn once by the caller and kept across a retry: a
// payment id already stored means the work was done, and nothing is written again. Refusals
// throw WriteRefusedException (or what the balance step throws) before the commit, so nothing
// of the operation is kept.
//
// The customer's balance moves through the `BalanceStep` the caller gives (the customer
// feature's SyncCustomerRepository::adjustBalanceStep sits above the ledger). A road whose
// cloud write already carries the balance increment gives a step that moves only the local
// row; `Options::cloudHoldsInvoice` does the same for the invoice document.
//
// The paid amounts agree on every road: a sale's debt has paid_amount equal to the invoice's
// amount_paid plus what returns paid down (payments of method "return"), and original_amount
// equal to what the sale claims. A write-off, an edit or a removal of the debt leaves the
// invoice's paid amount as it is: no money moved.

#include "ledger/debt_step.h"
#include "ledger/models/debt.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivora {

class AppDatabase;
class OutboxWriteScope;

// Money taken (or, on a payable, paid out) on one road.
struct SettlementReceipt {
    QString paymentId {}; // the debt payment; drawn once by the caller
    double amount = 0.0; // whole shillings
    QString date {}; // yyyy-MM-dd; empty: the operation's day
    QString method {};
    QString note {};
    QString recordedBy {};
    // The account the money goes into; empty: no money moves (a return, a reconciliation).
    QString accountId {};
    QString depositId {}; // the cash transaction; drawn once by the caller
    QString depositText {}; // its description; empty: the party's name
    QString depositReference {}; // empty: the sale's number, else the debt's id
};

// What one settlement did. `written` false: a retry found it done, or nothing was to do.
struct SettlementOutcome {
    DebtChange debt {};
    bool written = false;
    QString invoiceId {}; // the sale settled, "" when none
    double salePaidBefore = 0.0;
    double salePaidAfter = 0.0;
    QString saleStatus {}; // the invoice's status after, "" when no sale
    double balanceDelta = 0.0; // what the customer's balance moved by
    double applied = 0.0; // the money taken
    // After saleTotalChanged: what the sale had been paid beyond its new total (the caller
    // gives it back).
    double overpaid = 0.0;
};

struct SettlementOptions {
    // The cloud already holds the invoice's paid amount and status (a cloud-first road):
    // the local invoice row follows while it has no pending edit of its own, and nothing
    // is queued for it.
    bool cloudHoldsInvoice = false;
};

class SaleSettlement {
public:
    // Moves the customer's balance by `delta` inside the scope (its entry included).
    using BalanceStep = std::function<void(OutboxWriteScope&, const QString& customerId, double delta)>;

    using Options = SettlementOptions;

    SaleSettlement(OutboxWriteScope& scope, AppDatabase& db, QString businessId,
        BalanceStep balance, Options options = {});

    // A payment on one debt (the Debts page, the debt detail, a customer's payment spread over
    // their debts): the payment raises the debt, the money goes into the account (a payable:
    // out of it), the customer's balance loses what the debt stops counting, and a sale-linked
    // debt raises its invoice by the same amount. Refuses an amount over what the debt still
    // owes (to the shilling, interest included).
    SettlementOutcome payDebt(const QString& debtId, const SettlementReceipt& receipt);

    // Money received on a sale itself (its payment sheet; Mark as Paid): the invoice takes at
    // most what it still owes; its debt, when it has one, takes the same as a payment, with
    // the deposit. `markPaid` settles what the debt still owes beyond that with no money moved
    // (a second payment row, "reconciled on settlement") and makes the invoice "paid".
    // `reconcileId` names that second payment (drawn once by the caller).
    // On a cloud-first road (`cloudHoldsInvoice`) the cloud decided the amount: the receipt's
    // amount is taken as it is, and the sale's number and customer come from `sale` when the
    // invoice row has not reached this device yet.
    struct SaleRef {
        QString id {};
        QString number {};
        QString customerId {};
    };
    SettlementOutcome payInvoice(const SaleRef& sale, const SettlementReceipt& receipt,
        bool markPaid = false, const QString& reconcileId = {});

    // A sale's own receivable as the sale is recorded: the debt (paid amount = what was paid at
    // the sale) with that down payment as its first payment row (`downPayment`, no money moved:
    // the sale's deposit is the sale's), and the customer's balance raised by what is owed.
    // The invoice row is the caller's. Returns the debt's id.
    QString openReceivable(const Debt& receivable, const SettlementReceipt& downPayment);

    // A sale's total changed (an invoice edit): its receivable is made (`newDebtId`, drawn once)
    // when it now owes and has none, raised or lowered when it has one, each moving the
    // customer's balance by the change. The invoice row is the caller's (its edit): it takes
    // `saleStatus` of the outcome; `overpaid` is what it was paid beyond the new total.
    // `customerId`/`customerName`/`customerPhone` name the party of a new receivable.
    struct SaleTotal {
        QString invoiceId {};
        QString invoiceNumber {};
        double newTotal = 0.0; // the sale's new total (its receivable's original amount)
        double amountPaid = 0.0; // the stored amount_paid
        QString customerId {};
        QString customerName {};
        QString customerPhone {};
        QString dueDate {};
        QString createdBy {};
        QString newDebtId {};
    };
    SettlementOutcome saleTotalChanged(const SaleTotal& sale);

    // The other direction: the debt's claim changes, no money moves, the customer's balance
    // follows; the invoice's paid amount stays.
    SettlementOutcome writeOff(const QString& debtId, const QString& reason, const QString& by,
        const QString& date);
    SettlementOutcome editDebt(const Debt& debt, const QString& newId = {});
    SettlementOutcome removeDebt(const QString& debtId);
    // A return paying the sale's debt down by at most what it still owes: a payment of method
    // "return" with no money moved; the invoice's returned amount is the caller's.
    SettlementOutcome returnPaysDown(const QString& debtId, const SettlementReceipt& receipt);

    // What a debt adds to its customer's balance: a receivable with a party, not written off
    // and not paid, contributes its principal less what was paid, never below 0 (interest is
    // shown on the debt, never part of the balance).
    static double balanceContribution(const std::optional<Debt>& debt);

    // An invoice's status for what it was paid against what it claims; `previous` stays when
    // nothing was paid and it was neither "paid" nor "partial".
    static QString saleStatusFor(double paid, double due, const QString& previous);

    // What a sale claims: its total less what returns took, never below 0.
    static double saleDue(double total, double returned);

private:
    double moveBalance(const DebtChange& change);
    // Raises (or lowers) the linked invoice's amount_paid by `delta` (never beyond what it
    // claims); `forcePaid` makes it "paid" with what it still owes.
    void moveSale(SettlementOutcome& out, const QString& invoiceNumber, double delta,
        bool forcePaid);
    void moveSaleRow(SettlementOutcome& out, const QString& invoiceId, double delta, bool forcePaid);
    void deposit(const Debt& debt, const SettlementReceipt& receipt, double amount,
        const QString& saleNumber);
    QString today() const;

    OutboxWriteScope& scope_;
    AppDatabase& db_;
    QString businessId_;
    BalanceStep balance_;
    Options options_;
};

} // namespace kivora
