/*
 * Runs the ledger's write operations against a test database: saving, paying, editing, writing off
 * and deleting debts, taking customer payments, changing credit limits and marking reminders. A
 * test adds a customer, saves debts through the save operation, performs the write under test and
 * then reads back stored debts, customer balances, account totals, queued sync entries and audit
 * records. The fixture's clock and context are shared state, so setNow has to run before an
 * operation or figure that depends on the date. The last test keeps one live list open across a
 * chain of writes and compares it with fresh reads after each step.
 */
#include "ledger_fixture.h"

#include "core/platform/cloud_field_value.h"
#include "features/debt/data/customer_debt_sync_service.h"
#include "features/debt/data/customer_payment.h"
#include "features/debt/data/debt_reminders.h"
#include "ledger/write_refusal.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The helpers are public because lambdas in the case tables reach them through a
// LedgerOperationsTest reference. TEST_F derives a class for each test, and a derived class may
// not use a protected member through a reference to its base.
class LedgerOperationsTest : public LedgerTest {
public:
    // Returns the id from the saved debt, not from the argument. A debt that carries an already
    // stored id is an edit of that row, which is how the stale copy is saved further down.
    QString saveDebt(const Debt& debt)
    {
        // The operation is a local, so its task has to finish before this scope ends; await sees
        // to that.
        DebtSaveOperation op;
        return await(op.save(debt, context())).id();
    }

    // Pays for a customer as the payment form would, with the outstanding figure taken from the
    // stored balance at the moment of the call. The customer must already exist, because the row
    // is dereferenced unchecked.
    CustomerPayment::Result pay(const QString& customerId, double amount,
        const QString& account = QStringLiteral("pm_cash"), LedgerContext c = {})
    {
        CustomerPayment op;
        CustomerPayment::Input in;
        in.customer = CustomerMapper::fromRow(*customerRow(customerId));
        in.outstanding = balance(customerId);
        in.amount = amount;
        in.accountId = account;
        // Cash passes no account name. Any other account is called Petty Box here, and that name
        // later appears as the method of the payment document.
        in.accountName = account == QLatin1String("pm_cash") ? QString() : QStringLiteral("Petty Box");
        // A default LedgerContext has no customers, which marks that the caller passed none; the
        // fixture's context is used then.
        return await(op.record(in, c.customers ? c : context()));
    }

    // Takes only the stream's first delivery, the payments as they stand now. A stream that ends
    // without delivering gives an empty list.
    std::vector<DebtPayment> paymentsOf(const QString& debtId)
    {
        // The stream stays in a named local so that it outlives the task waiting on it.
        auto stream = debts->watchPayments(debtId);
        auto task = stream.next();
        return await(std::move(task)).value_or(std::vector<DebtPayment> {});
    }
};

TEST_F(LedgerOperationsTest, CustomerPaymentTakesTheEarliestDueDebtsFirst)
{
    const QString amina = addCustomer(QStringLiteral("Amina"));
    // The debts are saved out of due order, so a payment spread in order of saving would fail the
    // checks below.
    const QString second = saveDebt(receivable(amina, 50000, QStringLiteral("2025-02-01")));
    const QString first = saveDebt(receivable(amina, 30000, QStringLiteral("2025-01-10")));
    const QString third = saveDebt(receivable(amina, 10000, QStringLiteral("2025-03-01")));
    ASSERT_DOUBLE_EQ(balance(amina), 90000);

    // The 70,000 first settles the 30,000 due on 10 January, then puts the remaining 40,000 on the
    // 50,000 due on 1 February. Nothing reaches the debt due in March.
    const auto r = pay(amina, 70000);
    EXPECT_DOUBLE_EQ(r.applied, 70000);
    EXPECT_DOUBLE_EQ(storedDebt(first).paidAmount(), 30000);
    EXPECT_EQ(storedDebt(first).status(), QStringLiteral("paid"));
    EXPECT_DOUBLE_EQ(storedDebt(second).paidAmount(), 40000);
    // A part payment leaves the status as it was; only the settled debt turns to paid.
    EXPECT_EQ(storedDebt(second).status(), QStringLiteral("current"));
    EXPECT_DOUBLE_EQ(storedDebt(third).paidAmount(), 0);
    EXPECT_DOUBLE_EQ(balance(amina), 20000);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 70000);
    const auto payments = paymentsOf(first);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].date(), QStringLiteral("2025-03-10"));
    EXPECT_EQ(payments[0].method(), QStringLiteral("cash"));
    // The money went to pm_cash, yet the payment row of a customer payment carries only a method.
    // DebtPaymentOperation differs: its queued payload names the account.
    EXPECT_TRUE(payments[0].accountId().isEmpty());
}

TEST_F(LedgerOperationsTest, OverpaymentLeavesCreditAndIsAuditedWithDecimalTexts)
{
    const QString baraka = addCustomer(QStringLiteral("Baraka"));
    saveDebt(receivable(baraka, 5000, QStringLiteral("2025-03-01")));
    // The account has to exist before the payment, and it starts at 0 so that its balance
    // afterwards is exactly the money received.
    exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
         "VALUES ('acc-petty', ?, 'Petty Box', 'Cash', 0, 0, 0)",
        { QString::fromLatin1(kShop) });
    // Only 5,000 is owed, so 2,000 stays unapplied. Balance and account still move by the full
    // 7,000: 5,000 - 7,000 leaves -2,000, which is credit for the customer.
    const auto r = pay(baraka, 7000, QStringLiteral("acc-petty"));
    EXPECT_DOUBLE_EQ(r.applied, 5000);
    EXPECT_DOUBLE_EQ(r.unapplied, 2000);
    EXPECT_DOUBLE_EQ(balance(baraka), -2000);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("acc-petty")), 7000);

    ASSERT_EQ(auditEntries->size(), 1u);
    const CustomerAuditEntry& e = auditEntries->front();
    EXPECT_EQ(e.action, QStringLiteral("customer_updated"));
    // The audit values are texts with a decimal part, so 5000 must appear as 5000.0. A change in
    // number formatting would alter the audit record.
    EXPECT_EQ(e.previousValue, std::optional<QVariant>(QStringLiteral("balance:5000.0")));
    EXPECT_EQ(e.newValue, std::optional<QVariant>(QStringLiteral("balance:-2000.0")));

    ASSERT_EQ(paymentDocuments->size(), 1u);
    const QVariantMap& doc = paymentDocuments->front().second;
    // QVariantMap sorts its keys, so this list is alphabetical and says nothing about the order of
    // writing.
    EXPECT_EQ(doc.keys(), (QStringList { "amount", "method", "note", "paidAt", "recordedBy" }));
    EXPECT_EQ(doc.value("method").toString(), QStringLiteral("Petty Box")); // a custom account
    EXPECT_EQ(doc.value("recordedBy").toString(), QStringLiteral("uid-1"));
}

TEST_F(LedgerOperationsTest, PaymentWithoutDebtsOrSignInStillMovesBalanceAndMoney)
{
    // The 3,000 is an opening balance with no debt behind it, so the payment has nothing to be
    // spread over.
    const QString chausiku = addCustomer(QStringLiteral("Chausiku"), 3000);
    LedgerContext c = context();
    // Only the uid is cleared. The context keeps its customers, so pay uses it and does not fall
    // back to the signed-in one.
    c.uid.clear();
    pay(chausiku, 3000, QStringLiteral("pm_cash"), c);
    EXPECT_DOUBLE_EQ(balance(chausiku), 0);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 3000);
    EXPECT_EQ(count(QStringLiteral("debt_payments")), 0);
    EXPECT_TRUE(paymentDocuments->empty()); // nobody signed in: no payment document
    // The cash transaction is still written when nobody is signed in; its creator is just empty.
    const QString creator = run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT created_by FROM cash_transactions")).toText();
    });
    EXPECT_TRUE(creator.isEmpty());
}

// Interest is shown on a debt but never part of the balance, so removing or paying a debt
// never takes more off the balance than it put there.
TEST_F(LedgerOperationsTest, InterestNeverLeavesPhantomCredit)
{
    // Each case settles or removes the same debt in a different way. The balance holds only the
    // 100,000 principal, so taking off the 120,000 owed with interest would leave a false credit
    // of 20,000.
    struct Case {
        const char* what;
        std::function<void(LedgerOperationsTest&, const QString& debtId)> act;
        double balanceAfter;
    };
    const std::vector<Case> cases {
        { "delete", [](LedgerOperationsTest& t, const QString& id) {
             DebtDeleteOperation op;
             await(op.remove(id, t.context()));
         }, 0 },
        { "write-off", [](LedgerOperationsTest& t, const QString& id) {
             DebtWriteOffOperation op;
             await(op.writeOff(id, QStringLiteral("Other"), {}, t.context()));
         }, 0 },
        { "payment of principal and interest", [](LedgerOperationsTest& t, const QString& id) {
             DebtPaymentOperation op;
             await(op.record({ .debtId = id, .amount = 120000, .accountId = "pm_cash" }, t.context()));
         }, 0 },
        { "customer payment of principal and interest", [](LedgerOperationsTest& t, const QString&) {
             t.pay(QStringLiteral("c-Deo"), 120000);
         }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the clock in May. Going back to March before saving gives every
        // case the same two months of interest.
        setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        const QString deo = addCustomer(QStringLiteral("Deo"), 0);
        // The cases share one database and the customer id c-Deo, so the balance is put back to
        // zero before each debt is saved.
        exec("UPDATE customers SET balance = 0 WHERE id = 'c-Deo'");
        const QString id = saveDebt(receivable(deo, 100000, QStringLiteral("2025-04-10"), 0, 10));
        setNow(QDateTime(QDate(2025, 5, 10), QTime(9, 0))); // two months: 20,000 of interest
        // Makes sure interest has really accrued; without it the balance check would prove nothing
        // about interest.
        ASSERT_DOUBLE_EQ(storedDebt(id).outstandingAmount(now()), 120000);
        c.act(*this, id);
        EXPECT_DOUBLE_EQ(balance(deo), c.balanceAfter);
    }
}

// A payment of one shilling more than the debt is refused and leaves no payment row behind. The
// exact amount settles the debt and moves balance and account together.
TEST_F(LedgerOperationsTest, DebtPaymentRules)
{
    const QString eliya = addCustomer(QStringLiteral("Eliya"));
    const QString id = saveDebt(receivable(eliya, 50000, QStringLiteral("2025-03-01")));
    DebtPaymentOperation tooMuch;
    EXPECT_THROW(await(tooMuch.record({ .debtId = id, .amount = 50001, .accountId = "pm_cash" },
                     context())),
        WriteRefusedException);
    EXPECT_EQ(count(QStringLiteral("debt_payments")), 0);

    DebtPaymentOperation op;
    const Debt after
        = await(op.record({ .debtId = id, .amount = 50000, .accountId = "pm_cash" }, context()));
    EXPECT_EQ(after.status(), QStringLiteral("paid"));
    EXPECT_DOUBLE_EQ(balance(eliya), 0);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 50000);
    const auto queued = entries();
    // The payment is searched for by its entity type because saving the debt and moving the
    // balance queue entries too.
    const auto payment = std::find_if(queued.begin(), queued.end(),
        [](const SyncQueueTableData& e) { return e.entityType == QLatin1String("debt_payment"); });
    // Stops the test here when nothing was found, since the iterator is dereferenced next.
    ASSERT_NE(payment, queued.end());
    // The payload is compared as text from its first character, so debtId has to stay the first
    // key.
    EXPECT_TRUE(payment->payload.startsWith(QStringLiteral("{\"debtId\":\"") + id + "\""));
    EXPECT_TRUE(payment->payload.contains(QStringLiteral("\"accountId\":\"pm_cash\"")));

    // A payable paid from the bank: a withdrawal, and no customer balance moves.
    Debt::Fields f = receivable(eliya, 8000, QStringLiteral("2025-03-05")).fields();
    f.type = DebtType::payable;
    const QString payable = saveDebt(Debt(f));
    DebtPaymentOperation out;
    await(out.record({ .debtId = payable, .amount = 8000, .accountId = "pm_bank" }, context()));
    // The bank account had no money before, and a withdrawal may take it below zero: 0 - 8,000.
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_bank")), -8000);
    EXPECT_DOUBLE_EQ(balance(eliya), 0);
}

// Compound interest leaves fractions of a shilling; payments are whole shillings.
TEST_F(LedgerOperationsTest, LessThanAShillingLeftCountsAsPaid)
{
    const QString fatma = addCustomer(QStringLiteral("Fatma"));
    Debt::Fields f = receivable(fatma, 50000, QStringLiteral("2025-04-01"), 0, 2).fields();
    f.interestType = QStringLiteral("compound");
    const QString id = saveDebt(Debt(f));
    setNow(QDateTime(QDate(2025, 6, 10), QTime(9, 0))); // three months: 3,060.40 of interest
    // Three periods at 2% compound give 50,000 x 1.02^3 = 53,060.40.
    const double owed = storedDebt(id).outstandingAmount(now());
    ASSERT_NEAR(owed, 53060.40, 1e-6);
    DebtPaymentOperation op;
    // Paying 53,060 leaves 0.40, less than one shilling, so the debt closes. The balance drops by
    // its 50,000 principal only and ends at 0, not at -3,060.
    const Debt after = await(op.record(
        { .debtId = id, .amount = std::floor(owed), .accountId = "pm_cash" }, context()));
    EXPECT_EQ(after.status(), QStringLiteral("paid"));
    EXPECT_DOUBLE_EQ(balance(fatma), 0);
}

// The sheet shows what is owed to the nearest shilling; that figure is always accepted, one
// more is not, and the fraction it covers settles the debt.
TEST_F(LedgerOperationsTest, TheShownRoundedBalanceIsAccepted)
{
    const QString gido = addCustomer(QStringLiteral("Gido"));
    Debt::Fields f = receivable(gido, 10000, QStringLiteral("2025-04-01"), 0, 1.5).fields();
    f.interestType = QStringLiteral("compound");
    const QString id = saveDebt(Debt(f));
    // 10,000 x 1.015^3 is about 10,456.78, which rounds to 10,457. That figure is accepted below,
    // while 10,458 is refused.
    setNow(QDateTime(QDate(2025, 6, 10), QTime(9, 0))); // three months: 456.78 of interest
    ASSERT_NEAR(storedDebt(id).outstandingAmount(now()), 10456.78, 0.01);
    DebtPaymentOperation tooMuch;
    EXPECT_THROW(await(tooMuch.record({ .debtId = id, .amount = 10458, .accountId = "pm_cash" }, context())),
        WriteRefusedException);
    EXPECT_EQ(count(QStringLiteral("debt_payments")), 0);
    DebtPaymentOperation op;
    const Debt after = await(op.record({ .debtId = id, .amount = 10457, .accountId = "pm_cash" }, context()));
    EXPECT_EQ(after.status(), QStringLiteral("paid"));
    // The account receives the whole 10,457 that was handed over, including the 0.22 above the
    // exact debt.
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 10457);
}

// An edit may change the party and due date but not what has been paid, and a write-off keeps both
// the payments and the edited due date.
TEST_F(LedgerOperationsTest, EditsAndWriteOffsChangeOnlyTheirOwnFields)
{
    const QString gift = addCustomer(QStringLiteral("Gift"));
    const QString halima = addCustomer(QStringLiteral("Halima"));
    const QString id = saveDebt(receivable(gift, 60000, QStringLiteral("2025-03-01")));
    DebtPaymentOperation payment;
    await(payment.record({ .debtId = id, .amount = 20000, .accountId = "pm_cash" }, context()));

    // The sheet's copy still says nothing was paid; the stored 20,000 stays.
    Debt::Fields stale = receivable(halima, 60000, QStringLiteral("2025-03-20")).fields();
    // The stored id turns this save into an edit of the existing debt.
    stale.id = id;
    saveDebt(Debt(stale));
    EXPECT_DOUBLE_EQ(storedDebt(id).paidAmount(), 20000);
    // The edit also moves the debt to another customer. The open 60,000 - 20,000 = 40,000 leaves
    // Gift's balance and appears on Halima's.
    EXPECT_DOUBLE_EQ(balance(gift), 0);
    EXPECT_DOUBLE_EQ(balance(halima), 40000);

    DebtWriteOffOperation writeOff;
    const Debt off = await(
        writeOff.writeOff(id, QStringLiteral("Customer dispute"), QStringLiteral("  late "), context()));
    // The note is trimmed and joined to the reason with a dash.
    EXPECT_EQ(off.writeOffReason(), QStringLiteral("Customer dispute — late"));
    EXPECT_EQ(off.writtenOffBy(), QStringLiteral("uid-1"));
    EXPECT_EQ(off.writtenOffAt(), QStringLiteral("2025-03-10"));
    EXPECT_EQ(off.status(), QStringLiteral("written_off"));
    EXPECT_DOUBLE_EQ(off.paidAmount(), 20000);
    EXPECT_EQ(off.dueDate(), QStringLiteral("2025-03-20"));
    // The write-off takes off the 40,000 still open, not the original 60,000.
    EXPECT_DOUBLE_EQ(balance(halima), 0);
}

// Deleting a debt removes its payment rows and the unpaid 6,000 from the balance. The 3,000
// already received stays in the cash account.
TEST_F(LedgerOperationsTest, DeleteTakesThePaymentsAndLeavesTheMoney)
{
    const QString ibra = addCustomer(QStringLiteral("Ibra"));
    const QString id = saveDebt(receivable(ibra, 9000, QStringLiteral("2025-03-01")));
    for (int i = 0; i < 3; ++i) {
        DebtPaymentOperation op;
        await(op.record({ .debtId = id, .amount = 1000, .accountId = "pm_cash" }, context()));
    }
    // Saving and paying have queued entries of their own, so only those after this point belong to
    // the delete.
    const size_t before = entries().size();
    DebtDeleteOperation op;
    await(op.remove(id, context()));
    const auto queued = entries();
    // Three payments and the debt itself make four deletes, and the customer's balance adds one
    // entry.
    ASSERT_EQ(queued.size(), before + 4 + 1); // four deletes and the balance change
    int deletes = 0;
    for (size_t i = before; i < queued.size(); ++i)
        deletes += queued[i].operation == QLatin1String("delete");
    EXPECT_EQ(deletes, 4);
    EXPECT_TRUE(paymentsOf(id).empty());
    EXPECT_DOUBLE_EQ(balance(ibra), 0);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 3000);
}

// Denies one right at a time and expects the matching write to throw. Taking a customer payment is
// tied to viewDebt, while paying a single debt needs manageDebt.
TEST_F(LedgerOperationsTest, EachOperationNeedsItsRight)
{
    const QString juma = addCustomer(QStringLiteral("Juma"), 0);
    const QString id = saveDebt(receivable(juma, 4000, QStringLiteral("2025-03-01")));
    struct Case {
        AppPermission right;
        // The lambdas are coroutines that use their captures while running. Those captures live in
        // the closure, which the case table keeps alive until await returns; a temporary closure
        // would leave them dangling.
        std::function<QCoro::Task<void>(LedgerOperationsTest&)> write;
    };
    const std::vector<Case> cases {
        { AppPermission::viewDebt, [juma](LedgerOperationsTest& t) -> QCoro::Task<void> {
             CustomerPayment op;
             co_await op.record({ .customer = CustomerMapper::fromRow(*t.customerRow(juma)),
                                    .amount = 100, .accountId = "pm_cash" },
                 t.context());
         } },
        { AppPermission::manageDebt, [id](LedgerOperationsTest& t) -> QCoro::Task<void> {
             DebtPaymentOperation op;
             co_await op.record({ .debtId = id, .amount = 100, .accountId = "pm_cash" }, t.context());
         } },
        { AppPermission::manageDebt, [juma](LedgerOperationsTest& t) -> QCoro::Task<void> {
             DebtSaveOperation op;
             co_await op.save(receivable(juma, 100, "2025-03-01"), t.context());
         } },
        { AppPermission::writeOffDebt, [id](LedgerOperationsTest& t) -> QCoro::Task<void> {
             DebtWriteOffOperation op;
             co_await op.writeOff(id, "Other", {}, t.context());
         } },
        { AppPermission::manageDebt, [id](LedgerOperationsTest& t) -> QCoro::Task<void> {
             DebtDeleteOperation op;
             co_await op.remove(id, t.context());
         } },
        { AppPermission::grantCredit, [juma](LedgerOperationsTest& t) -> QCoro::Task<void> {
             CreditLimitChange op;
             co_await op.apply(CustomerMapper::fromRow(*t.customerRow(juma)), 5000, t.context());
         } },
    };
    const size_t before = entries().size();
    for (const Case& c : cases) {
        // Clearing first leaves only this case's right denied, so a refusal cannot come from the
        // right of an earlier case.
        deniedRights->clear();
        deniedRights->insert(c.right);
        EXPECT_THROW(await(c.write(*this)), WriteRefusedException) << int(c.right);
    }
    // A refused write must not leave anything in the queue, so the count stays as it was before
    // the loop.
    EXPECT_EQ(entries().size(), before);
}

// Credit limits are audited as plain numbers, unlike the balance texts of a customer payment. The
// expected values are doubles because the audit fields are compared as QVariant.
TEST_F(LedgerOperationsTest, CreditLimitChangeIsAuditedWithBothNumbers)
{
    const QString kassim = addCustomer(QStringLiteral("Kassim"), 0);
    CreditLimitChange op;
    const Customer saved
        = await(op.apply(CustomerMapper::fromRow(*customerRow(kassim)), 25000, context()));
    EXPECT_DOUBLE_EQ(saved.creditLimit(), 25000);
    ASSERT_EQ(auditEntries->size(), 1u);
    EXPECT_EQ(auditEntries->front().action, QStringLiteral("credit_limit_changed"));
    EXPECT_EQ(auditEntries->front().previousValue, std::optional<QVariant>(QVariant(0.0)));
    EXPECT_EQ(auditEntries->front().newValue, std::optional<QVariant>(QVariant(25000.0)));
}

// The undated debt is saved second, so neither its age nor a due date puts it first. Of the 5,000
// paid, 4,000 settles it and the last 1,000 goes to the dated one.
TEST_F(LedgerOperationsTest, ADebtWithoutDueDateIsPaidFirst)
{
    const QString lulu = addCustomer(QStringLiteral("Lulu"));
    const QString dated = saveDebt(receivable(lulu, 4000, QStringLiteral("2025-01-01")));
    const QString undated = saveDebt(receivable(lulu, 4000, QString()));
    pay(lulu, 5000);
    EXPECT_DOUBLE_EQ(storedDebt(undated).paidAmount(), 4000);
    EXPECT_DOUBLE_EQ(storedDebt(dated).paidAmount(), 1000);
}

// A reminder marks the debt by queueing the stored row again, not the screen's copy.
TEST_F(LedgerOperationsTest, AReminderRequeuesTheStoredDebt)
{
    const QString musa = addCustomer(QStringLiteral("Musa"));
    const QString id = saveDebt(receivable(musa, 6000, QStringLiteral("2025-03-01")));
    // The payment makes the stored row differ from the debt as first saved, so the queued payload
    // shows which of the two was used.
    DebtPaymentOperation op;
    await(op.record({ .debtId = id, .amount = 2000, .accountId = "pm_cash" }, context()));
    const auto before = await(debts->local().getRawById(id));
    await(DebtReminders::markReminderSent(*debts, id));
    const auto after = await(debts->local().getRawById(id));
    // The reminder changes no amount, but the row still gains a version and a pending state so
    // that it is synced again.
    EXPECT_EQ(after->localVersion, before->localVersion + 1);
    EXPECT_EQ(after->syncStatus, QStringLiteral("pending_update"));
    EXPECT_DOUBLE_EQ(after->paidAmount, 2000);
    const SyncQueueTableData last = entries().back();
    EXPECT_EQ(last.operation, QStringLiteral("update"));
    EXPECT_TRUE(last.payload.contains(QStringLiteral("\"paidAmount\":2000.0")));
    await(DebtReminders::markReminderSent(*debts, QStringLiteral("gone"))); // swallowed
}

// As a sales return calls it: the debt's change is already written.
TEST_F(LedgerOperationsTest, BalanceChangeOfItsOwnMovesByTheDifference)
{
    // The debt is never saved in this test, so the balance it would have added is given as an
    // opening balance.
    const QString nuru = addCustomer(QStringLiteral("Nuru"), 50000);
    const Debt before = receivable(nuru, 50000, QStringLiteral("2025-03-01"));
    const Debt after = before.copyWith({ .paidAmount = 20000.0 });
    // The open amount falls from 50,000 to 30,000, so the balance moves by -20,000.
    await(adjustCustomerBalanceForDebtChange(customers, before, after));
    EXPECT_DOUBLE_EQ(balance(nuru), 30000);

    Debt::Fields payable = before.fields();
    payable.type = DebtType::payable;
    const size_t queued = entries().size();
    // An absent second debt stands for one that has been removed. A payable has no part in the
    // customer's balance, so not even an empty change is queued.
    await(adjustCustomerBalanceForDebtChange(customers, Debt(payable), std::nullopt));
    EXPECT_EQ(entries().size(), queued);
}

// The short form picks its unit before rounding: 999,999 is shown as 1000K and not as 1M. One
// decimal is kept, with halves rounded up as in 1,250 to 1.3K, and dropped when it is zero, as in
// 25K.
TEST(CustomerAmountFormats, WholeAndShortForms)
{
    struct Case {
        double amount;
        const char* whole;
        const char* shortForm;
    };
    for (const Case& c : std::vector<Case> { { 0, "0", "0" }, { 1250, "1,250", "1.3K" },
             { 2500, "2,500", "2.5K" }, { 25000, "25,000", "25K" }, { 999999, "999,999", "1000K" },
             { 1250000, "1,250,000", "1.3M" }, { 1500000, "1,500,000", "1.5M" },
             { -500, "-500", "-500" } }) {
        EXPECT_EQ(formatWholeShillings(c.amount), QString::fromLatin1(c.whole)) << c.amount;
        EXPECT_EQ(formatShortAmount(c.amount), QString::fromLatin1(c.shortForm)) << c.amount;
    }
}

} // namespace

// One live list of debts kept across writes of every kind (edit, payment, write-off, delete, a
// pull's rows, a raw column change): each delivery equals the rows read anew, its records' derived
// figures equal those of records read anew, and a record no write touched is shared.
TEST_F(LedgerOperationsTest, TheLiveListFollowsEveryKindOfWrite)
{
    const QString jabiri = addCustomer(QStringLiteral("Jabiri"));
    const QString kheri = addCustomer(QStringLiteral("Kheri"));
    const QString first = saveDebt(receivable(jabiri, 40000, QStringLiteral("2025-03-01")));
    const QString second = saveDebt(receivable(kheri, 25000, QStringLiteral("2025-02-01"), 0, 2));

    auto live = debts->watchAll();
    std::vector<Debt> latest;
    // Every delivery replaces the whole list, so latest holds the newest state and not a history.
    live.listen([&](const std::vector<Debt>& d) { latest = d; });
    // Every stored row, read apart from the list and mapped one by one.
    const auto freshRead = [this] {
        const DebtsTableTable* table = &db().debtsTable();
        // The order has to match that of the live list, because the two are compared position by
        // position.
        const auto rows = run([table](Connection& c) {
            return c.select(*table,
                QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY due_date, created_at, id"),
                { QString::fromLatin1(kShop) });
        });
        std::vector<Debt> out;
        for (const DebtsTableData& row : rows)
            out.push_back(DebtMapper::fromRow(row));
        return out;
    };
    // Waits for the live list to catch up with the stored rows, then compares them in detail. It
    // has to run after every write, since deliveries arrive through the event loop.
    const auto followed = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<Debt> fresh = freshRead();
        QElapsedTimer t;
        t.start();
        // Gives up after three seconds and goes on to the checks, so a list that never catches up
        // fails with a message instead of hanging.
        while (!(latest == fresh) && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Ends this lambda when the sizes differ, which keeps the indexing below in range.
        ASSERT_EQ(latest.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(latest[i].fields(), fresh[i].fields()) << i;
            // A debt built from the bare fields has computed nothing yet, so a figure kept in the
            // live record from an earlier day or row would show up as a difference.
            const Debt anew(fresh[i].fields());
            EXPECT_EQ(latest[i].daysOverdue(now()), anew.daysOverdue(now())) << i;
            EXPECT_DOUBLE_EQ(latest[i].outstandingAmount(now()), anew.outstandingAmount(now())) << i;
        }
    };
    // Returns the address of a record's fields, or null when the id is not listed. Comparing
    // addresses tells a shared record from an equal copy.
    const auto recordOf = [&](const QString& id) -> const Debt::Fields* {
        for (const Debt& d : latest)
            if (d.id() == id)
                return &d.fields();
        return nullptr;
    };
    followed("first read");
    // Nothing is written here. Only the clock moves, so the overdue days and interest of unchanged
    // records have to follow it.
    setNow(QDateTime(QDate(2025, 5, 10), QTime(9, 0)));
    followed("a later day");

    // Taken before the payment on the other debt, so the same address afterwards proves that this
    // record was not rebuilt.
    const Debt::Fields* untouched = recordOf(second);
    DebtPaymentOperation payment;
    await(payment.record({ .debtId = first, .amount = 5000, .accountId = "pm_cash" }, context()));
    followed("payment");
    EXPECT_EQ(recordOf(second), untouched) << "an unchanged row keeps its record";

    // A new due date and a new interest start: what was read in local time is read again.
    Debt::Fields edited = storedDebt(second).fields();
    edited.dueDate = QStringLiteral("2025-06-30");
    edited.loanDate = QStringLiteral("2025-04-01");
    saveDebt(Debt(edited));
    followed("edit");
    // The new due date of 30 June sorts this debt after the one due on 1 March. It is still ahead
    // of 10 May, hence the negative days below.
    EXPECT_EQ(latest.back().id(), second);
    EXPECT_LT(latest.back().daysOverdue(now()), 0);

    DebtWriteOffOperation writeOff;
    await(writeOff.writeOff(first, QStringLiteral("Customer dispute"), {}, context()));
    followed("write-off");

    // A pull writes the cloud's copy over the row; another writer changes one column.
    Debt::Fields pulled = storedDebt(second).fields();
    pulled.partyName = QStringLiteral("Kheri Stores");
    pulled.dueDate = QStringLiteral("2025-01-15");
    const Debt pulledDebt(pulled);
    const DebtDao* dao = &db().debtDao();
    // The row is written through the DAO, without a save operation, and the live list has to
    // notice it all the same.
    run([dao, pulledDebt](Connection& c) {
        dao->upsert(c, DebtMapper::toCompanion(pulledDebt, QString::fromLatin1(kShop), 1, 7, 9, QStringLiteral("synced"), 9));
    });
    followed("pull");
    exec("UPDATE debts SET paid_amount = paid_amount + 1000 WHERE id = ?", { second });
    followed("column change");

    DebtDeleteOperation remove;
    await(remove.remove(first, context()));
    followed("delete");
    // Two debts were saved and one is deleted, so the other is the only one left.
    EXPECT_EQ(latest.size(), 1u);
}
