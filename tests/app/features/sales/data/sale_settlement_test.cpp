/*
 * Tests that the paid amount of a credit sale and its debt stay in step however the debt changes.
 * SetUp records one part-paid sale and keeps the ids of its rows; the helpers then pay, write off,
 * return or change the total through the ledger operations and the database. Table-driven tests
 * compare the invoice, debt, customer, account and outbox after an action and put the rows back
 * between cases. The cases depend on that reset, because one fixture and one sale serve the whole
 * table.
 */
#include "sale_fixture.h"

#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/sync/offline_first_writer.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/customer_payment.h"
#include "features/debt/data/debt_operations.h"
#include "ledger/sale_settlement.h"
#include "ledger/write_refusal.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;
using namespace kivora::testing;

namespace {

// A credit sale of 3,500 with 1,000 paid at the sale to Asha (balance 500 before it), then
// one payment road. After every road the sale, its debt, the customer, the account and the
// outbox tell the same story.
class SaleSettlementTest : public SaleTest {
protected:
    // Leaves a sale of 3500 with 1000 paid, a debt with the same two figures, a customer balance
    // of 500 + 2500 = 3000 and an account of 10000 + 1000 = 11000. The expected values in the
    // tests start from these.
    void SetUp() override
    {
        SaleTest::SetUp();
        const SaleOutcome sale
            = await(SaleRecorder().record(creditDraft(SalePayStatus::partial, "1000"), context()));
        ASSERT_EQ(sale.kind, SaleOutcome::Kind::Recorded) << sale.message.toStdString();
        invoiceId = sale.invoiceId;
        number = sale.invoiceNumber;
        // The sale made exactly one debt, one payment and one cash row, so these queries need no
        // filter. The ids let the tests remove later rows and keep these.
        debtId = run([](Connection& c) { return c.scalar("SELECT id FROM debts").toText(); });
        downPaymentId = run([](Connection& c) { return c.scalar("SELECT id FROM debt_payments").toText(); });
        depositId = run([](Connection& c) { return c.scalar("SELECT id FROM cash_transactions").toText(); });
        // From here on the queue shows only what the action under test adds.
        exec("DELETE FROM sync_queue");
    }

public:
    // Public because the tables below call these helpers from lambdas through a SaleSettlementTest
    // reference, which protected access would not allow.
    LedgerContext ledger()
    {
        LedgerContext c;
        c.customers = std::make_shared<SyncCustomerRepository>(
            QString(kShop), db(), [] {}, *policy, [](AppPermission) { return true; }, time.clock());
        c.debts = std::make_shared<SyncDebtRepository>(QString(kShop), db(), *policy, time.clock());
        // Reads denied at the time of the call, so a test can take a right away just before it
        // acts.
        c.can = [this](AppPermission p) { return p != denied; };
        c.uid = "uid-1";
        return c;
    }

    // A refusal comes out of await as a WriteRefusedException, which the refusal test relies on.
    void payDebt(double amount)
    {
        DebtPaymentOperation op;
        await(op.record({ .debtId = debtId, .amount = amount, .accountId = "pm_cash" }, ledger()));
    }
    void payAsCustomer(double amount)
    {
        CustomerPayment op;
        CustomerPayment::Input in;
        in.customer = Customer(Customer::Fields { .id = "c-1", .name = "Asha" });
        // The balance is read afresh, so it fits whatever the previous steps left. It covers all
        // that the customer owes, not only this sale's debt.
        in.outstanding = scalar("SELECT balance FROM customers WHERE id = 'c-1'");
        in.amount = amount;
        in.accountId = "pm_cash";
        await(op.record(in, ledger()));
    }
    void writeOff()
    {
        DebtWriteOffOperation op;
        await(op.writeOff(debtId, "Customer left", {}, ledger()));
    }
    // The local half of a return whose credit pays the debt down.
    void returnPaysDown(double credit)
    {
        const QString business = kShop;
        const QString id = invoiceId, debt = debtId;
        AppDatabase* d = &db();
        OfflineFirstWriter writer(db(), *policy, time.clock());
        // Both halves run in one write scope, so the return on the invoice and the payment on the
        // debt are stored together.
        await(writer.write([=](OutboxWriteScope& scope) {
            d->invoiceDao().applyCommittedReturn(scope.connection(), id, "CN-1", credit);
            const SyncCustomerRepository customers(business, *d, {}, *policy);
            // The settlement changes the customer's balance through this callback. It is handed
            // the same scope, so the balance change belongs to the same write. The repository is
            // captured by copy and stays usable inside the callback.
            SaleSettlement(scope, *d, business,
                [customers](OutboxWriteScope& s, const QString& c, double delta) {
                    customers.adjustBalanceStep(s, c, delta);
                })
                .returnPaysDown(debt, { .amount = credit, .note = "CN-1", .recordedBy = "uid-1" });
        }));
    }

    QString text(const QString& sql) { return run([sql](Connection& c) { return c.scalar(sql).toText(); }); }
    QStringList queued()
    {
        QStringList kinds;
        for (const auto& e : entries())
            kinds << e.entityType + QLatin1Char('/') + e.operation;
        // Sorted so that comparisons depend on which entries were queued and how often, not on
        // their order. Expected lists have to be in sorted order too.
        kinds.sort();
        return kinds;
    }

    QString invoiceId, number, debtId, downPaymentId, depositId;
    // The default is a right that these payments do not ask for, so nothing is denied until a test
    // changes it.
    AppPermission denied = AppPermission::manageTeam;
};

TEST_F(SaleSettlementTest, DownPaymentIsTheDebtsFirstPayment)
{
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debt_payments"), 1.0);
    EXPECT_EQ(scalar("SELECT amount FROM debt_payments"), 1000.0);
    // The payment carries the sale date from the context, and its method matches the type of the
    // account paid into.
    EXPECT_EQ(text("SELECT date FROM debt_payments"), QStringLiteral("2025-03-07"));
    EXPECT_EQ(text("SELECT method FROM debt_payments"), QStringLiteral("cash"));
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 1000.0);
}

TEST_F(SaleSettlementTest, EveryRoadMovesTheSaleTheDebtTheCustomerAndTheMoneyTogether)
{
    // In sorted order: the slash sorts before the underscore, so debt/update precedes
    // debt_payment/create.
    const QStringList payment { "cash_transaction/create", "customer/balance_delta", "debt/update",
        "debt_payment/create", "invoice/update" };
    struct Case {
        const char* what;
        std::function<void(SaleSettlementTest&)> act;
        double salePaid;
        const char* saleStatus;
        double debtPaid;
        const char* debtStatus;
        double balance;
        double account;
        QStringList entries;
    };
    // Each case starts from 1000 paid, a balance of 3000 and an account of 11000. A customer
    // payment of 3000 closes the open 2500 and puts the other 500 against the older balance,
    // giving 0. The write-off takes 2500 off the balance but moves no money and leaves the paid
    // amounts alone. A return of 1500 raises the debt's paid amount to 2500 while the sale's stays
    // at 1000, since no money came in.
    const Case cases[] = {
        { "debt page, part", [](SaleSettlementTest& t) { t.payDebt(1000); }, 2000, "partial", 2000,
            "current", 2000, 12000, payment },
        { "debt page, the rest", [](SaleSettlementTest& t) { t.payDebt(2500); }, 3500, "paid", 3500,
            "paid", 500, 13500, payment },
        { "customer payment, part", [](SaleSettlementTest& t) { t.payAsCustomer(1500); }, 2500, "partial",
            2500, "current", 1500, 12500, payment },
        { "customer payment, the rest and more", [](SaleSettlementTest& t) { t.payAsCustomer(3000); },
            3500, "paid", 3500, "paid", 0, 14000, payment },
        { "write-off", [](SaleSettlementTest& t) { t.writeOff(); }, 1000, "partial", 1000, "written_off",
            500, 11000, { "customer/balance_delta", "debt/update" } },
        { "return paying the debt down", [](SaleSettlementTest& t) { t.returnPaysDown(1500); }, 1000,
            "partial", 2500, "current", 1500, 11000,
            { "customer/balance_delta", "debt/update", "debt_payment/create" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*this);
        EXPECT_EQ(scalar("SELECT amount_paid FROM invoices"), c.salePaid);
        EXPECT_EQ(text("SELECT status FROM invoices"), QString::fromLatin1(c.saleStatus));
        EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), c.debtPaid);
        EXPECT_EQ(text("SELECT status FROM debts"), QString::fromLatin1(c.debtStatus));
        EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), c.balance);
        EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), c.account);
        EXPECT_EQ(queued(), c.entries) << queued().join(' ').toStdString();
        // One truth: the debt's payments add up to its paid amount, which is the sale's plus
        // what returns paid down.
        EXPECT_EQ(scalar("SELECT SUM(amount) FROM debt_payments WHERE is_deleted = 0"), c.debtPaid);
        // For the return case this is 2500 - 1500 = 1000. COALESCE is needed because SUM over no
        // rows gives NULL, which would make the other cases useless.
        EXPECT_EQ(scalar("SELECT paid_amount FROM debts") - scalar("SELECT COALESCE(SUM(amount), 0) "
                                                                  "FROM debt_payments WHERE method = 'return'"),
            scalar("SELECT amount_paid FROM invoices"));
        // The queued invoice document carries the same paid amount and status.
        if (c.entries.contains("invoice/update")) {
            const QString payload = text("SELECT payload FROM sync_queue WHERE entity_type = 'invoice'");
            EXPECT_TRUE(payload.contains(QStringLiteral("\"amountPaid\":%1").arg(c.salePaid))) << payload.toStdString();
            EXPECT_TRUE(payload.contains(QStringLiteral("\"status\":\"%1\"").arg(QString::fromLatin1(c.saleStatus))));
        }
        // Back to the sale as recorded for the next road.
        exec("DELETE FROM sync_queue");
        // The down payment and its deposit belong to the recorded sale, so they are kept and only
        // the rows added by this case go.
        exec("DELETE FROM debt_payments WHERE id <> ?", { downPaymentId });
        exec("DELETE FROM cash_transactions WHERE id <> ?", { depositId });
        exec("UPDATE invoices SET amount_paid = 1000, status = 'partial', returned_amount = 0");
        // The written-off flag has to be cleared with the status, as the next case pays into the
        // same debt. A case that changes a further column needs that column reset here too.
        exec("UPDATE debts SET paid_amount = 1000, status = 'current', is_written_off = 0");
        exec("UPDATE customers SET balance = 3000 WHERE id = 'c-1'");
        exec("UPDATE cash_accounts SET balance = 11000");
    }
}

// A refused payment has to leave the rows alone, whether the amount or the missing right is the
// reason.
TEST_F(SaleSettlementTest, RefusedPaymentsWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(SaleSettlementTest&)> act;
    };
    // 2501 is one more than the open 3500 - 1000 = 2500. On the debt itself this is refused,
    // unlike a customer payment, which may exceed a single debt.
    const Case cases[] = {
        { "more than is owed", [](SaleSettlementTest& t) { t.payDebt(2501); } },
        { "without the right to record payments", [](SaleSettlementTest& t) {
             t.denied = AppPermission::manageDebt;
             t.payDebt(100);
         } },
        { "a customer payment without the right", [](SaleSettlementTest& t) {
             t.denied = AppPermission::manageDebt;
             t.payAsCustomer(100);
         } },
    };
    for (const Case& c : cases) {
        const Footprint before = footprint();
        EXPECT_THROW(c.act(*this), WriteRefusedException) << c.what;
        EXPECT_EQ(footprint(), before) << c.what;
        // The footprint counts rows and balances but holds neither the sale's paid amount nor the
        // debt's payments, so both are checked separately.
        EXPECT_EQ(scalar("SELECT amount_paid FROM invoices"), 1000.0) << c.what;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM debt_payments"), 1.0) << c.what;
        // Gives the right back so that the next case starts from the default.
        denied = AppPermission::manageTeam;
    }
}

// An invoice edit's new total makes, raises or lowers the sale's receivable, and the balance
// follows; the invoice row is the edit's own.
TEST_F(SaleSettlementTest, ASaleTotalChangeMovesItsReceivable)
{
    // The paid amount is both what is passed in and what the live debt has to show afterwards.
    // Without keepDebt the sale starts as fully paid, with no receivable.
    struct Case {
        const char* what;
        double paid;
        bool keepDebt;
        double newTotal;
        double debtOriginal; // 0: no receivable
        double balance;
        const char* status;
        double overpaid;
    };
    // The balance is the older 500 plus what stays open. Raised to 5000: 500 + 4000 = 4500.
    // Lowered to 2000: 500 + 1000 = 1500. At 800 nothing is open and 1000 - 800 = 200 is overpaid,
    // while the debt keeps its paid 1000. The paid sale raised from 3500 to 4000 gets a new debt
    // of 4000 with 3500 paid, so the balance is 500 + 500 = 1000.
    const Case cases[] = {
        { "partial sale raised", 1000, true, 5000, 5000, 4500, "partial", 0 },
        { "partial sale lowered", 1000, true, 2000, 2000, 1500, "partial", 0 },
        { "lowered below what was paid", 1000, true, 800, 800, 500, "paid", 200 },
        { "paid sale raised", 3500, false, 4000, 4000, 1000, "partial", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM sync_queue");
        exec("UPDATE customers SET balance = 3000 WHERE id = 'c-1'");
        // The reset runs at the start of a round and updates the existing debt row. It cannot
        // bring back a deleted one, so the case without a debt has to stay last.
        exec("UPDATE debts SET original_amount = 3500, paid_amount = 1000, status = 'current', is_deleted = 0");
        exec("DELETE FROM debts WHERE id <> ?", { debtId });
        if (!c.keepDebt) {
            exec("DELETE FROM debts");
            // A fully paid sale adds nothing to the balance, which leaves the 500 from before it.
            exec("UPDATE customers SET balance = 500 WHERE id = 'c-1'");
        }
        const QString business = kShop;
        AppDatabase* d = &db();
        // The paid amount is handed in with the new total. In the last case it is 3500 although
        // the stored invoice row still says 1000, and the expected results follow the figure
        // handed in.
        const SaleSettlement::SaleTotal total { .invoiceId = invoiceId, .invoiceNumber = number,
            .newTotal = c.newTotal, .amountPaid = c.paid, .customerId = "c-1", .customerName = "Asha",
            .createdBy = "uid-1", .newDebtId = "d-new" };
        OfflineFirstWriter writer(db(), *policy, time.clock());
        // The lambda needs this for the policy. The write is awaited in the same statement, so the
        // captured fixture and the local writer are still alive when it runs.
        const SettlementOutcome out = await(writer.write([=, this](OutboxWriteScope& scope) {
            const SyncCustomerRepository customers(business, *d, {}, *policy);
            return SaleSettlement(scope, *d, business,
                [customers](OutboxWriteScope& s, const QString& id, double delta) {
                    customers.adjustBalanceStep(s, id, delta);
                })
                .saleTotalChanged(total);
        }));
        EXPECT_EQ(out.saleStatus, QString::fromLatin1(c.status));
        EXPECT_EQ(out.overpaid, c.overpaid);
        // Only the live debt counts; the result has to be the same whether the receivable was
        // changed or newly made.
        EXPECT_EQ(scalar("SELECT original_amount FROM debts WHERE is_deleted = 0"), c.debtOriginal);
        EXPECT_EQ(scalar("SELECT paid_amount FROM debts WHERE is_deleted = 0"), c.paid);
        EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), c.balance);
    }
}

} // namespace
