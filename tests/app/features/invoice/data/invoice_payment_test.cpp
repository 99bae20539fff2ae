/*
 * Runs invoice payments, sales returns, invoice edits, online sales and receipt details against a
 * real cloud server started in the test, with a local SQL database beside it, and checks the
 * figures left on both sides. The base fixture starts the server on a temporary folder, signs two
 * clients in as one owner and seeds a part-paid invoice; the other fixtures derive from it and add
 * their own rows, so their expected balances build on its 6,000 owed. An operation gets a context
 * that joins one cloud client to the shared local database and offline policy. Tests then read
 * cloud documents through the client and local rows through SQL. The record-payment check at the
 * middle needs none of this and runs without a fixture.
 */
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "sync_fixture.h"

#include "core/platform/cloud_field_value.h"
#include "features/invoice/data/invoice_payment_settlement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The document paths in the tests spell out "businesses/b1/", so a change here has to be made
// there too.
const QString kBusiness = QStringLiteral("b1");

// Seeds one debt that agrees on both sides: 10,000 charged, 4,000 paid, and 6,000 open in
// receivable r1, in debt d-1 and in the customer's balance. The cloud gets no customer or cash
// account document and the local side gets no invoices row; a test that depends on either has to
// allow for that or add it.
class InvoicePaymentTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // A fatal assertion ends this SetUp and gtest then skips the test body, but TearDown still
        // runs; resetting a pointer that was never filled does nothing.
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        // Two separate clients on one server stand for two devices. They are built from its base
        // URL, so the server has to be started first.
        shop = std::make_unique<kivora::test::CloudClientSet>(server->baseUrl());
        office = std::make_unique<kivora::test::CloudClientSet>(server->baseUrl());
        // Only the first sign-in's uid is kept. Both use the same account, so context() can put
        // this uid beside either client.
        uid = shop->signIn(QStringLiteral("owner@example.com"));
        office->signIn(QStringLiteral("owner@example.com"));
        // The contexts hold a plain pointer to this notifier, so it is created and initialised
        // before any operation can use it.
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());

        const QString root = QStringLiteral("businesses/") + kBusiness;
        await(shop->documents().doc(root).set({ { QStringLiteral("ownerUid"), uid } }));
        await(shop->documents().doc(root + QStringLiteral("/sales_invoices/s1")).set(invoiceDocument()));
        // The receivable points at the invoice by document id, and its 6,000 is the invoice's
        // total less what was paid.
        await(shop->documents().doc(root + QStringLiteral("/receivables/r1")).set(
            { { QStringLiteral("invoiceId"), QStringLiteral("s1") }, { QStringLiteral("outstanding"), 6000.0 },
                { QStringLiteral("status"), QStringLiteral("open") } }));
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
             "VALUES ('pm_cash', ?, 'Cash', 'cash', 0, 0, 0)",
            { kBusiness });
        exec("INSERT INTO customers (id, business_id, name, phone, balance, created_at, updated_at) "
             "VALUES ('c-1', ?, 'Asha', '0712', 6000, 0, 0)",
            { kBusiness });
        // The local debt is tied to the sale by invoice number in invoice_ref, not by document id,
        // and to the customer by party_id. Its 10,000 less 4,000 has to match the 6,000 in the
        // customers row above.
        exec("INSERT INTO debts (id, business_id, party_name, party_id, type, original_amount, "
             "paid_amount, due_date, invoice_ref, created_at, updated_at) VALUES ('d-1', ?, 'Asha', "
             "'c-1', 'receivable', 10000, 4000, '', 'INV-1', 0, 0)",
            { kBusiness });
    }
    void TearDown() override
    {
        // The clients talk to the server, so they go before it, and all three go before the base
        // fixture takes down what it set up.
        shop.reset();
        office.reset();
        server.reset();
        SyncTest::TearDown();
    }

    // The amounts stay the same whatever the type, so a test can turn the stored invoice into a
    // quotation and know that the type alone caused a refusal.
    static QVariantMap invoiceDocument(const QString& type = QStringLiteral("invoice"))
    {
        return { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-1") }, { QStringLiteral("type"), type },
            { QStringLiteral("customerId"), QStringLiteral("c-1") }, { QStringLiteral("totalAmount"), 10000.0 },
            { QStringLiteral("amount"), 10000.0 }, { QStringLiteral("amountPaid"), 4000.0 },
            { QStringLiteral("status"), QStringLiteral("partial") } };
    }
    // The caller's copy, as a screen held it when the payment began.
    static QVariantMap saleMap()
    {
        // Built afresh from the seed, so it says 4,000 paid however much has been settled since.
        // The repeat and two-device tests need exactly this stale copy.
        QVariantMap m = invoiceDocument();
        // The stored document has no id field; the caller's copy carries it so that the operation
        // can find the document.
        m.insert(QStringLiteral("id"), QStringLiteral("s1"));
        return m;
    }

    // Only the cloud client differs between contexts: the database, policy, uid and clock are
    // shared, so payments from shop and office land in the same local tables. The database and
    // policy are pointers into the fixture, so a context must not outlive the test. Permissions
    // start as the owner's, and a test that needs less overwrites them.
    InvoiceOperationContext context(kivora::test::CloudClientSet& client)
    {
        InvoiceOperationContext c;
        c.cloud = client.documents();
        c.database = &db();
        c.policy = policy.get();
        c.businessId = kBusiness;
        c.uid = uid;
        c.permissions = PermissionService::owner();
        c.clock = time.clock();
        return c;
    }
    QVariantMap cloudInvoice()
    {
        return await(shop->documents()
                         .doc(QStringLiteral("businesses/b1/sales_invoices/s1"))
                         .get())
            .data();
    }
    // The value is read as a real number, so counts and SQL comparisons are checked against 1.0 or
    // 0.0 as well. Queries without a WHERE on an id count on the table holding a single row.
    double scalar(const QString& sql)
    {
        return run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }

    // The server keeps its data here. Declared before the server, the folder is destroyed after
    // it.
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<kivora::test::CloudClientSet> shop;
    std::unique_ptr<kivora::test::CloudClientSet> office;
    std::unique_ptr<OfflinePolicyNotifier> policy;
    QString uid;
};

TEST_F(InvoicePaymentTest, PartPaymentMovesEveryRecordOnce)
{
    // Kept in a variable because the repeated payment below has to go through the same object as
    // the first.
    InvoicePaymentSettlement settlement;
    const auto result = await(settlement.settle(context(*shop), saleMap(), QStringLiteral("cash"), 3000));
    ASSERT_TRUE(result);
    // 3,000 is applied to the 4,000 already paid, giving 7,000; that is short of 10,000, so the
    // status stays partial.
    EXPECT_EQ(*result, (InvoicePaymentResult { 3000, 7000, QStringLiteral("partial") }));
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 7000.0);
    const QVariantMap receivable
        = await(shop->documents().doc(QStringLiteral("businesses/b1/receivables/r1")).get()).data();
    // 6,000 less 3,000 leaves 3,000, so the receivable stays open.
    EXPECT_EQ(receivable.value(QStringLiteral("outstanding")).toDouble(), 3000.0);
    EXPECT_EQ(receivable.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    // The same 3,000 moves three local records: the customer goes from 6,000 to 3,000, the cash
    // account from 0 to 3,000 and the debt's paid amount from 4,000 to 7,000.
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 3000.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 3000.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 7000.0);
    // No account was passed, only the method "cash", so this shows that the method was resolved to
    // the seeded cash account.
    EXPECT_EQ(scalar("SELECT account_id = 'pm_cash' FROM debt_payments"), 1.0);

    // The same payment again (its answer lost): recognised, nothing recorded twice.
    const auto again = await(settlement.settle(context(*shop), saleMap(), QStringLiteral("cash"), 3000));
    // The caller's copy still says 4,000 paid, so the amounts alone could not tell a repeat from a
    // new payment. Had it been applied again, the cloud would now hold 10,000.
    EXPECT_EQ(again, result);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 7000.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 1.0);
}

// Both devices took the invoice at 4,000 paid and each took 5,000: counted from the caller's
// copy the invoice would hold 14,000 on a total of 10,000. The second is worked out again on
// the document the first left.
TEST_F(InvoicePaymentTest, TwoClientsSettlingOneInvoice)
{
    // QCoro tasks start running when called, so both payments are under way before either is
    // awaited. Awaiting the first before starting the second would remove the overlap this test is
    // about.
    auto first = settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 5000);
    auto second = settleInvoicePayment(context(*office), saleMap(), QStringLiteral("cash"), 5000);
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    ASSERT_TRUE(a && b);
    // Either payment may land first, so only the sum is fixed: one applies 5,000 and the other
    // just the 1,000 still open, which makes 6,000 out of the 10,000 offered.
    EXPECT_EQ(a->applied + b->applied, 6000.0);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 10000.0);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    // The cash records follow what was applied, not what was asked for.
    EXPECT_EQ(scalar("SELECT SUM(amount) FROM cash_transactions"), 6000.0);
    // Both devices share this local debt, so it takes both parts: 4,000 + 5,000 + 1,000.
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 10000.0);
}

// Goes through the ways a payment can be turned down, leaving the checks on stored amounts until
// after the attempts so that one stray write from any of them shows up.
TEST_F(InvoicePaymentTest, RefusalsWriteNothing)
{
    struct Case {
        const char* method;
        std::optional<QString> account;
        const char* message;
    };
    // Only a cash account is seeded, so "mpesa" finds none and "credit" leads to a request to
    // choose one. In the last row the method would resolve, but the account named outright does
    // not exist; that is refused rather than swapped for pm_cash.
    const Case cases[] = {
        { "mpesa", std::nullopt, "Activate M-Pesa in Cash Flow first" },
        { "credit", std::nullopt, "Select a payment account" },
        { "cash", QStringLiteral("gone"), "That payment account is no longer available. Choose another." },
    };
    for (const Case& c : cases) {
        try {
            await(settleInvoicePayment(context(*shop), saleMap(), QString::fromLatin1(c.method), 1000, c.account));
            // Reached only when no exception came. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << c.method << " was not refused";
        } catch (const PaymentChannelNotActivatedException& e) {
            // Compared as a prefix, so the message may go on after the expected words.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    // A zero amount is no refusal: nothing is thrown and the result is simply empty.
    EXPECT_FALSE(await(settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 0)));
    // A member who sells but may not record payments, calling past the hidden button.
    InvoiceOperationContext cashier = context(*shop);
    // Replaces the owner's permissions in this copy of the context only; the calls after it build
    // a new context with full rights.
    cashier.permissions = PermissionService::forMember(
        { AppPermission::viewSales, AppPermission::createSale }, DataScope::all);
    EXPECT_THROW(await(settleInvoicePayment(cashier, saleMap(), QStringLiteral("cash"), 6000)),
        PaymentChannelNotActivatedException);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 4000.0);
    // The caller's map still says "invoice", so the refusal that follows has to come from the type
    // in the stored document.
    await(shop->documents().doc(QStringLiteral("businesses/b1/sales_invoices/s1")).set(invoiceDocument("quotation")));
    EXPECT_THROW(await(settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 1000)),
        PaymentChannelNotActivatedException);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 4000.0);
    // Covers the whole test: none of the attempts above left a cash record.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 0.0);
}

// The sale's own row here follows the cloud's: the debt, the invoice and the customer agree.
TEST_F(InvoicePaymentTest, LocalSaleRowFollowsWithItsDebt)
{
    // The base fixture has no local invoices row, so the sale is added here in step with the
    // cloud: 10,000 charged, 4,000 paid, status partial.
    exec("INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, date, "
         "due_date, subtotal, tax, status, total, amount_paid, sync_status, created_at, updated_at) "
         "VALUES ('s1', ?, 'c-1', 'Asha', 'INV-1', '2025-03-01', '', 10000, 0, 'partial', 10000, "
         "4000, 'synced', 0, 0)",
        { kBusiness });
    // Pays exactly what is open: 4,000 + 6,000 reaches the total of 10,000, so the invoice and the
    // debt both turn to paid and the customer's balance falls to 0.
    const auto result = await(settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 6000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, QStringLiteral("paid"));
    EXPECT_EQ(scalar("SELECT amount_paid FROM invoices"), 10000.0);
    EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT status FROM invoices").toText(); }),
        QStringLiteral("paid"));
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 10000.0);
    EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT status FROM debts").toText(); }),
        QStringLiteral("paid"));
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 0.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 6000.0);
    // The cloud already holds the invoice: nothing is queued for it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'invoice'"), 0.0);
}

TEST(RecordPaymentCheck, ConfirmRule)
{
    using F = RecordPaymentCheck::Field;
    // An empty field means that the input is expected to pass; otherwise it names the input that
    // should be blamed.
    struct Case {
        const char* text;
        std::optional<QString> account;
        std::optional<F> field;
    };
    // Checked against 12,500 open. A thousands comma and a currency prefix are accepted, while two
    // decimal points are not. An excess of 0.004 passes and one of 0.01 does not, so the tolerance
    // lies between them and covers rounding but not a whole hundredth.
    const Case cases[] = {
        { "12,000", QStringLiteral("pm_cash"), std::nullopt },
        { "TZS 5000", QStringLiteral("pm_cash"), std::nullopt },
        { "1.2.3", QStringLiteral("pm_cash"), F::amount },
        { "12500.004", QStringLiteral("pm_cash"), std::nullopt },
        { "12500.01", QStringLiteral("pm_cash"), F::amount },
        { "100", std::nullopt, F::account },
    };
    for (const Case& c : cases) {
        const auto check = checkRecordPayment(QString::fromLatin1(c.text), 12500, c.account);
        // The check comes back empty when the payment may be confirmed, so it is turned into an
        // optional field before the comparison.
        EXPECT_EQ(check ? std::optional<F>(check->field) : std::nullopt, c.field) << c.text;
    }
}

} // namespace

#include "features/invoice/data/sales_return.h"

namespace {

// Adds a discounted sale s2 beside the base invoice: 4 soaps at 1,500 and one oil at 4,000 list at
// 10,000, are charged at 9,000 and have 7,000 paid, leaving 2,000 open. The debts table now holds
// two rows, so queries here name 'd-2'. The customer's balance stays at the base 6,000 and is not
// raised for this sale.
class SalesReturnTest : public InvoicePaymentTest {
protected:
    void SetUp() override
    {
        InvoicePaymentTest::SetUp();
        const QVariantList items { QVariantMap { { QStringLiteral("id"), QStringLiteral("p1") },
                                       { QStringLiteral("name"), QStringLiteral("Soap") },
                                       { QStringLiteral("quantity"), 4.0 }, { QStringLiteral("unitPrice"), 1500.0 },
                                       { QStringLiteral("total"), 6000.0 } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("p2") }, { QStringLiteral("name"), QStringLiteral("Oil") },
                { QStringLiteral("quantity"), 1.0 }, { QStringLiteral("unitPrice"), 4000.0 },
                { QStringLiteral("total"), 4000.0 } } };
        // The subtotal is the list value and totalAmount what was charged; their ratio of 0.9 is
        // what scales a return's credit. paymentAccountId names the account a refund comes from.
        document = { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-2") },
            { QStringLiteral("customerId"), QStringLiteral("c-1") }, { QStringLiteral("items"), items },
            { QStringLiteral("subtotal"), 10000.0 }, { QStringLiteral("totalAmount"), 9000.0 },
            { QStringLiteral("amount"), 9000.0 }, { QStringLiteral("amountPaid"), 7000.0 },
            { QStringLiteral("paymentAccountId"), QStringLiteral("pm_cash") } };
        await(shop->documents().doc(QStringLiteral("businesses/b1/sales_invoices/s2")).set(document));
        exec("INSERT INTO debts (id, business_id, party_name, party_id, type, original_amount, "
             "paid_amount, due_date, invoice_ref, created_at, updated_at) VALUES ('d-2', ?, 'Asha', "
             "'c-1', 'receivable', 9000, 7000, '', 'INV-2', 0, 0)",
            { kBusiness });
        exec("INSERT INTO inventory_items (id, business_id, name, quantity, created_at, updated_at) "
             "VALUES ('p1', ?, 'Soap', 10, 0, 0)",
            { kBusiness });
        // The base fixture opens the account at 0; 5,000 gives the refunds something to be taken
        // from.
        exec("UPDATE cash_accounts SET balance = 5000");
    }

    // The sale is the caller's copy from before any return, so it says nothing of what was already
    // given back. Limits on later returns therefore have to come from stored records.
    SalesReturnRequest soap(int qty)
    {
        SalesReturnRequest r;
        r.sale = document;
        r.sale.insert(QStringLiteral("id"), QStringLiteral("s2"));
        r.lines = { ReturnLine { .productId = "p1", .productName = "Soap", .unitPrice = 1500, .returnQty = qty } };
        r.reasonCategory = QStringLiteral("changedMind");
        r.reason = QStringLiteral("Changed mind");
        return r;
    }
    // Reads the cloud document rather than the outcome, so it shows what was really stored.
    double returned()
    {
        return await(shop->documents().doc(QStringLiteral("businesses/b1/sales_invoices/s2")).get())
            .value(QStringLiteral("returnedAmount"))
            .toDouble();
    }

    // Serves both as the seeded cloud document and as the caller's copy in soap(), so the two
    // start out equal.
    QVariantMap document;
};

// 2 soaps of a sale discounted from 10,000 to 9,000: the credit is their share of what was
// charged (2,700), not their list price (3,000). The open 2,000 takes it first; 700 goes back
// from the sale's account.
TEST_F(SalesReturnTest, CreditProRatedPaysTheReceivableFirst)
{
    // Kept for the repeat further down: the same object with the same request is one return,
    // whereas a new object starts another.
    SalesReturn sale;
    const SalesReturnOutcome out = await(sale.save(context(*shop), soap(2)));
    ASSERT_EQ(out.kind, SalesReturnOutcome::Kind::Saved) << out.message.toStdString();
    EXPECT_EQ(out.creditAmount, 2700.0);
    EXPECT_EQ(returned(), 2700.0);
    // 2,000 of the 2,700 credit closes the debt, from 7,000 to 9,000 paid. The customer falls by
    // that 2,000 only, to 4,000, and the remaining 700 leaves the cash account, from 5,000 to
    // 4,300.
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts WHERE id = 'd-2'"), 9000.0);
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 4000.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 4300.0);
    // Both returned soaps go back on the shelf: 10 + 2.
    EXPECT_EQ(scalar("SELECT quantity FROM inventory_items WHERE id = 'p1'"), 12.0);
    EXPECT_EQ(scalar("SELECT returned_amount FROM invoices WHERE id = 's2'"), 0.0); // no local row

    // Saving again changes nothing.
    EXPECT_EQ(await(sale.save(context(*shop), soap(2))).creditAmount, 2700.0);
    EXPECT_EQ(returned(), 2700.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 1.0);

    // A second return is capped at what is left (2 of the 4), then refunded whole.
    const SalesReturnOutcome second = await(SalesReturn().save(context(*shop), soap(3)));
    ASSERT_EQ(second.kind, SalesReturnOutcome::Kind::Saved);
    // Three were asked for but 4 - 2 = 2 remain, so the credit is 2 × 1,500 × 0.9 = 2,700. The
    // debt is already closed, so all of it comes out of cash: 4,300 - 2,700 = 1,600.
    EXPECT_EQ(second.creditAmount, 2700.0);
    EXPECT_EQ(returned(), 5400.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 1600.0);
    // All four soaps are back by now, so even one more is refused instead of being saved with a
    // credit of nothing.
    EXPECT_EQ(await(SalesReturn().save(context(*shop), soap(1))).kind, SalesReturnOutcome::Kind::Refused);
}

TEST_F(SalesReturnTest, ExchangeAndRefusals)
{
    // Two soaps bring a credit of 2,700 and the replacement costs 2,000, so 700 is recorded as
    // returned.
    SalesReturnRequest exchange = soap(2);
    exchange.exchange = true;
    exchange.exchangeProductId = QStringLiteral("p2");
    exchange.exchangePrice = 2000;
    const SalesReturnOutcome out = await(SalesReturn().save(context(*shop), exchange));
    ASSERT_EQ(out.kind, SalesReturnOutcome::Kind::Saved);
    EXPECT_EQ(returned(), 700.0); // the credit less the replacement's price
    // Unlike a plain return, the exchange moves no cash and leaves the debt's paid amount at
    // 7,000.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 0.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts WHERE id = 'd-2'"), 7000.0);

    SalesReturnRequest noAccount = soap(2);
    noAccount.sale.remove(QStringLiteral("paymentAccountId"));
    // With the debt closed there is nothing for the credit to reduce, so the whole of it would
    // need an account to come from, and the sale no longer names one. The two soaps asked for are
    // still within what is left after the exchange.
    exec("UPDATE debts SET paid_amount = 9000 WHERE id = 'd-2'");
    EXPECT_EQ(await(SalesReturn().save(context(*shop), noAccount)).message,
        QStringLiteral("Select a payment account"));
    InvoiceOperationContext cashier = context(*shop);
    // This member may create sales but has no other permission, and that is not enough to record a
    // return.
    cashier.permissions = PermissionService::forMember({ AppPermission::createSale }, DataScope::all);
    EXPECT_EQ(await(SalesReturn().save(cashier, soap(1))).kind, SalesReturnOutcome::Kind::Refused);
    // Still the exchange's 700, so neither refused return reached the invoice.
    EXPECT_EQ(returned(), 700.0);
}

} // namespace

#include "core/platform/query_snapshot.h"
#include "features/invoice/data/invoice_edit_save.h"

namespace {

class InvoiceEditTest : public InvoicePaymentTest {
protected:
    // Two units at half the total each, so the line, the subtotal and the grand total agree
    // without discount or tax.
    InvoiceEditForm form(double total)
    {
        InvoiceEditForm f;
        f.lines = { InvoiceEditLine { .productId = "p1", .name = "Soap", .unitPrice = total / 2, .qty = 2 } };
        f.customerId = QStringLiteral("c-1");
        f.customerName = QStringLiteral("Asha");
        f.invoiceDate = QDate(2026, 3, 1);
        f.subtotal = total;
        f.grandTotal = total;
        return f;
    }
    // The screen's copy carries no amounts, so what was paid before can only come from the stored
    // records.
    QVariantMap saleOf(const QString& id, const QString& status, const QString& number)
    {
        return { { QStringLiteral("id"), id }, { QStringLiteral("invoiceNumber"), number },
            { QStringLiteral("status"), status }, { QStringLiteral("createdBy"), uid } };
    }
};

// Finalising the same draft twice (the screen still holds it as a draft) books its stock,
// balance and receivable once; the second save is a plain edit.
TEST_F(InvoiceEditTest, FinalisingTwiceBooksOnce)
{
    exec("INSERT INTO inventory_items (id, business_id, name, quantity, created_at, updated_at) "
         "VALUES ('p1', ?, 'Soap', 10, 0, 0)",
        { kBusiness });
    await(shop->documents().doc(QStringLiteral("businesses/b1/sales_invoices/d1")).set(
        { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-d1") }, { QStringLiteral("status"), QStringLiteral("draft") } }));
    InvoiceEditForm onAccount = form(3000);
    onAccount.onAccount = true;
    // Both rounds pass the status "draft", although the stored invoice is "sent" after the first.
    // Only the first may report finalised, so the decision cannot rest on the caller's status.
    for (int round = 0; round < 2; ++round) {
        const InvoiceEditOutcome out
            = await(InvoiceEditSave().save(context(*shop), saleOf(QStringLiteral("d1"), QStringLiteral("draft"), QStringLiteral("INV-d1")), onAccount));
        ASSERT_EQ(out.kind, InvoiceEditOutcome::Kind::Saved) << out.message.toStdString();
        EXPECT_EQ(out.finalised, round == 0);
        EXPECT_EQ(out.status, QStringLiteral("sent"));
    }
    // One booking takes 2 from a stock of 10 and adds 3,000 to the customer's 6,000. A second
    // would have left 6 in stock and a balance of 12,000.
    EXPECT_EQ(scalar("SELECT quantity FROM inventory_items WHERE id = 'p1'"), 8.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts WHERE invoice_ref = 'INV-d1'"), 1.0);
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 9000.0);
    EXPECT_EQ(scalar("SELECT status = 'sent' FROM invoices WHERE id = 'd1'"), 1.0);
}

// An issued invoice keeps what was paid and its receivable follows the new total.
TEST_F(InvoiceEditTest, PlainEditMovesTheOpenReceivable)
{
    // Raises the seeded invoice from 10,000 to 12,000. The 4,000 paid stays, so 8,000 is open, and
    // the customer's balance rises by the difference of 2,000 rather than by the new total.
    const InvoiceEditOutcome out
        = await(InvoiceEditSave().save(context(*shop), saleOf(QStringLiteral("s1"), QStringLiteral("partial"), QStringLiteral("INV-1")), form(12000)));
    ASSERT_EQ(out.kind, InvoiceEditOutcome::Kind::Saved);
    EXPECT_EQ(out.status, QStringLiteral("partial"));
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 4000.0);
    const QVariantMap receivable
        = await(shop->documents().doc(QStringLiteral("businesses/b1/receivables/r1")).get()).data();
    EXPECT_EQ(receivable.value(QStringLiteral("outstanding")).toDouble(), 8000.0);
    EXPECT_EQ(scalar("SELECT original_amount FROM debts WHERE id = 'd-1'"), 12000.0);
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 8000.0);
    // 0.004 short of the total still counts as paid, so rounding does not leave an invoice open;
    // with nothing paid the status is "sent".
    EXPECT_EQ(InvoiceEditSave::statusFor(11999.996, 12000), QStringLiteral("paid"));
    EXPECT_EQ(InvoiceEditSave::statusFor(0, 12000), QStringLiteral("sent"));
}

// A sale paid in full with no receivable: a higher total makes its receivable for what is now
// owed, on both sides; a total below what was paid is refused and writes nothing.
TEST_F(InvoiceEditTest, AnEditOfAPaidSaleMakesItsReceivableOrIsRefused)
{
    const QString root = QStringLiteral("businesses/b1/");
    // This sale is seeded in the cloud only, with no receivable and no local debt, so the edit has
    // to create both.
    await(shop->documents().doc(root + QStringLiteral("sales_invoices/s2")).set(
        { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-2") }, { QStringLiteral("type"), QStringLiteral("invoice") },
            { QStringLiteral("customerId"), QStringLiteral("c-1") }, { QStringLiteral("totalAmount"), 5000.0 },
            { QStringLiteral("amountPaid"), 5000.0 }, { QStringLiteral("status"), QStringLiteral("paid") } }));
    const QVariantMap sale = saleOf(QStringLiteral("s2"), QStringLiteral("paid"), QStringLiteral("INV-2"));

    // 3,000 is less than the 5,000 already paid, so the edit would owe the customer money, and
    // that is left to a return.
    const InvoiceEditOutcome lowered = await(InvoiceEditSave().save(context(*shop), sale, form(3000)));
    EXPECT_EQ(lowered.kind, InvoiceEditOutcome::Kind::Refused);
    EXPECT_EQ(lowered.message,
        QStringLiteral("This sale was paid more than the new total. Record a return to give money back."));
    EXPECT_EQ(await(shop->documents().doc(root + QStringLiteral("sales_invoices/s2")).get())
                  .value(QStringLiteral("totalAmount"))
                  .toDouble(),
        5000.0);

    // Runs on the same sale after the refusal: 8,000 less the 5,000 paid leaves 3,000 owed.
    const InvoiceEditOutcome raised = await(InvoiceEditSave().save(context(*shop), sale, form(8000)));
    ASSERT_EQ(raised.kind, InvoiceEditOutcome::Kind::Saved) << raised.message.toStdString();
    EXPECT_EQ(raised.status, QStringLiteral("partial"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts WHERE invoice_ref = 'INV-2' AND is_deleted = 0"), 1.0);
    // The new debt carries the whole total with the earlier payment marked as paid, not just the
    // 3,000 difference.
    EXPECT_EQ(scalar("SELECT original_amount FROM debts WHERE invoice_ref = 'INV-2'"), 8000.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts WHERE invoice_ref = 'INV-2'"), 5000.0);
    // Only the 3,000 now owed is added to the 6,000 the customer had.
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 9000.0);
    const QuerySnapshot open = await(shop->documents()
                                         .collection(root + QStringLiteral("receivables"))
                                         .where(QStringLiteral("invoiceId"), QStringLiteral("=="), QStringLiteral("s2"))
                                         .get());
    // Exactly one receivable may exist for the sale, and its outstanding amount has to equal the
    // open part of the local debt.
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.docs()[0].value(QStringLiteral("outstanding")).toDouble(), 3000.0);
    // The cloud had no document for this customer, so its balance starts from nothing and holds
    // 3,000, while the local row holds 9,000.
    EXPECT_EQ(await(shop->documents().doc(root + QStringLiteral("customers/c-1")).get())
                  .value(QStringLiteral("balance"))
                  .toDouble(),
        3000.0);
}

} // namespace

#include "core/database/daos/invoice_dao.h"
#include "features/sales/data/sale_recorder.h"

namespace {

// Adds soap with a unit cost of 900, which the sale has to carry along with its price.
class OnlineSaleTest : public InvoicePaymentTest {
protected:
    void SetUp() override
    {
        InvoicePaymentTest::SetUp();
        exec("INSERT INTO inventory_items (id, business_id, name, quantity, cost_price, created_at, updated_at) "
             "VALUES ('p1', ?, 'Soap', 10, 900, 0, 0)",
            { kBusiness });
    }
    // No business is set here; it comes from resolveScope. That, with a cloud client present, is
    // what sends the sale down the cloud-first path.
    SaleRecordContext saleContext()
    {
        SaleRecordContext c;
        c.database = &db();
        c.policy = policy.get();
        c.uid = uid;
        c.permissions = PermissionService::owner();
        c.cloud = shop->documents();
        // The lambda captures nothing, so its coroutine cannot be left with a reference to a
        // lambda that is already gone.
        c.resolveScope = []() -> QCoro::Task<std::optional<SaleCloudScope>> {
            co_return SaleCloudScope { kBusiness, QStringLiteral("owner") };
        };
        return c;
    }
    // 2 × 1,500 to Asha, 1,000 paid in cash: 2,000 owed.
    static SaleDraft partialSale()
    {
        SaleDraft d;
        SaleLine l;
        l.productId = QStringLiteral("p1");
        l.name = QStringLiteral("Soap");
        l.quantity = 2;
        // The price and the amount paid are text, as typed on the sale screen, and the recorder
        // has to turn them into numbers.
        l.priceText = QStringLiteral("1500");
        l.productType = QStringLiteral("stock");
        // Matches the quantity in the seeded inventory row.
        l.stock = 10;
        d.lines = { l };
        d.customer = SaleCustomer { .id = QStringLiteral("c-1"), .name = QStringLiteral("Asha") };
        d.payStatus = SalePayStatus::partial;
        d.amountPaidText = QStringLiteral("1000");
        d.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
        return d;
    }
    // Like scalar(), but it takes bound values and returns the value unconverted, so text such as
    // a generated id can be read.
    SqlValue value(const QString& sql, const SqlValues& binds = {})
    {
        return run([sql, binds](Connection& c) { return c.scalar(sql, binds); });
    }
    DocumentSnapshot cloudDoc(const QString& path)
    {
        return await(shop->documents().doc(QStringLiteral("businesses/b1/") + path).get());
    }
};

// Without a current business the sale goes to the cloud as one batch, its money with it, then
// everything the batch wrote is copied in under the business the user resolves to, before any
// pull; saving again is recognised.
TEST_F(OnlineSaleTest, OneBatchThenEverythingCopiedInUnderTheScopesBusiness)
{
    // The draft, context and recorder are all kept so that the second save repeats the first
    // exactly.
    const SaleDraft d = partialSale();
    const SaleRecordContext c = saleContext();
    SaleRecorder recorder;
    const SaleOutcome out = await(recorder.record(d, c));
    ASSERT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
    // The local copy succeeded, so no pull is needed to bring the sale in.
    EXPECT_FALSE(out.awaitsPull);
    EXPECT_EQ(cloudDoc(QStringLiteral("sales_invoices/") + out.invoiceId).value(QStringLiteral("amountPaid")).toDouble(), 1000.0);
    // The cloud had neither an account nor a customer document, so these show the sale's own
    // share: 1,000 received and 2,000 owed. The local customer already owed 6,000 and goes to
    // 8,000.
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/pm_cash")).value(QStringLiteral("balance")).toDouble(), 1000.0);
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c-1")).value(QStringLiteral("balance")).toDouble(), 2000.0);
    EXPECT_EQ(scalar("SELECT quantity FROM inventory_items WHERE id = 'p1'"), 8.0);
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 8000.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 1000.0);
    EXPECT_EQ(scalar("SELECT business_id = 'b1' AND sync_status = 'synced' FROM invoices"), 1.0);
    // The line's unit cost goes with the sale, on both sides.
    for (const char* key : { "items", "lineItems" }) {
        // The document stores the sale's lines under two keys, and the cost has to be in both.
        const QVariantList lines
            = cloudDoc(QStringLiteral("sales_invoices/") + out.invoiceId).value(QLatin1String(key)).toList();
        ASSERT_EQ(lines.size(), 1) << key;
        EXPECT_EQ(lines[0].toMap().value(QStringLiteral("costPrice")).toDouble(), 900.0) << key;
    }
    EXPECT_EQ(scalar("SELECT unit_cost FROM invoice_items"), 900.0);

    // The receivable and the deposit, under the ids the cloud holds them by.
    const QString debtId = value("SELECT id FROM debts WHERE id <> 'd-1'").toText();
    // 2 × 1,500 makes a debt of 3,000 with 1,000 paid, which leaves the 2,000 added to the
    // customer.
    EXPECT_EQ(value("SELECT original_amount FROM debts WHERE id = ?", { debtId }).toReal(), 3000.0);
    EXPECT_EQ(value("SELECT paid_amount FROM debts WHERE id = ?", { debtId }).toReal(), 1000.0);
    EXPECT_EQ(value("SELECT invoice_ref = ? AND party_id = 'c-1' AND business_id = 'b1' AND "
                     "sync_status = 'synced' FROM debts WHERE id = ?",
                  { out.invoiceNumber, debtId })
                  .toInt(),
        1);
    EXPECT_EQ(cloudDoc(QStringLiteral("debts/") + debtId).value(QStringLiteral("originalAmount")).toDouble(), 3000.0);
    const QString cashId = value("SELECT id FROM cash_transactions").toText();
    EXPECT_EQ(scalar("SELECT amount FROM cash_transactions"), 1000.0);
    EXPECT_EQ(value("SELECT type = 'deposit' AND to_account_id = 'pm_cash' AND reference = ? AND "
                     "business_id = 'b1' AND sync_status = 'synced' FROM cash_transactions",
                  { out.invoiceNumber })
                  .toInt(),
        1);
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_transactions/") + cashId).value(QStringLiteral("amount")).toDouble(), 1000.0);
    // The rows were copied from what the cloud already holds, so nothing may wait for upload; a
    // queued entry would send the sale a second time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_queue"), 0.0);

    EXPECT_EQ(await(recorder.record(d, c)).kind, SaleOutcome::Kind::AlreadyRecorded);
    // A second booking would have shown 2,000 in the account, 6 in stock and two cash records.
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/pm_cash")).value(QStringLiteral("balance")).toDouble(), 1000.0);
    EXPECT_EQ(scalar("SELECT quantity FROM inventory_items WHERE id = 'p1'"), 8.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 1.0);
}

// A failure in the local copy leaves the local side as it was; the sale stands in the cloud and
// the outcome says the next pull brings it.
TEST_F(OnlineSaleTest, FailedLocalCopyLeavesTheLocalSideAsItWas)
{
    // Each trigger breaks the local copy at a different table, so the test shows that rows written
    // before the failure are undone too, wherever it happens.
    const char* const injections[] = {
        "BEFORE INSERT ON invoices",
        "BEFORE UPDATE ON customers",
        "BEFORE INSERT ON debts",
        "BEFORE INSERT ON cash_transactions",
    };
    for (const char* trigger : injections) {
        // RAISE(ABORT) makes the matching statement fail with an error, which the recorder has to
        // survive.
        exec(QStringLiteral("CREATE TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                 .arg(QString::fromLatin1(trigger)));
        // A new recorder each round, so the sale is recorded afresh instead of being recognised as
        // the one before.
        SaleRecorder recorder;
        const SaleOutcome out = await(recorder.record(partialSale(), saleContext()));
        // Dropped before the checks, because the next round creates a trigger of the same name and
        // must fail at its own table only.
        exec("DROP TRIGGER injected");
        // A sale that stands in the cloud counts as recorded even though the local copy failed;
        // awaitsPull is what tells the two cases apart.
        EXPECT_EQ(out.kind, SaleOutcome::Kind::Recorded) << trigger;
        EXPECT_TRUE(out.awaitsPull) << trigger;
        // Checks this round's invoice only. The cloud keeps the sale from every round, so its
        // running balances grow from one to the next.
        EXPECT_EQ(cloudDoc(QStringLiteral("sales_invoices/") + out.invoiceId).value(QStringLiteral("amountPaid")).toDouble(), 1000.0)
            << trigger;
        // These are the seeded figures again: no invoice, 10 in stock, 6,000 owed, only debt d-1
        // and no cash. As nothing stays behind locally, each round starts from the same state.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices"), 0.0) << trigger;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoice_items"), 0.0) << trigger;
        EXPECT_EQ(scalar("SELECT quantity FROM inventory_items WHERE id = 'p1'"), 10.0) << trigger;
        EXPECT_EQ(scalar("SELECT balance FROM customers"), 6000.0) << trigger;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts"), 1.0) << trigger;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 0.0) << trigger;
        EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 0.0) << trigger;
    }
}

} // namespace

#include "features/sales/data/receipt_meta.h"

namespace {

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class ReceiptMetaTest : public InvoicePaymentTest {};

TEST_F(ReceiptMetaTest, CachedProfileOfflineThenTheCloudWins)
{
    ReceiptMeta::Sources s;
    s.cloud = shop->documents();
    s.signedInUid = uid;
    // The spaces around the name are there to be trimmed; the receipt is expected to show "Neema".
    s.signedInDisplayName = QStringLiteral(" Neema ");
    // The first entry is a plain string, not a map, and has to be passed over without hiding the
    // real business behind it.
    s.cachedProfile = QVariantMap { { QStringLiteral("businesses"),
        QVariantList { QStringLiteral("junk"),
            QVariantMap { { QStringLiteral("id"), kBusiness }, { QStringLiteral("businessName"), QStringLiteral("Duka") },
                { QStringLiteral("businessPhone"), QStringLiteral("0712") }, { QStringLiteral("district"), QStringLiteral("Ilala") },
                { QStringLiteral("placeOfBusiness"), QStringLiteral("Kariakoo") } } } } };
    s.online = false;
    const QVariantMap offline = await(ReceiptMeta::load(s, kBusiness));
    EXPECT_EQ(offline.value(QStringLiteral("businessName")).toString(), QStringLiteral("Duka"));
    EXPECT_EQ(offline.value(QStringLiteral("businessPhone")).toString(), QStringLiteral("0712"));
    // The address is not stored as one field: it is put together from the district and the place
    // of business, in that order.
    EXPECT_EQ(offline.value(QStringLiteral("businessAddress")).toString(), QStringLiteral("Ilala, Kariakoo"));
    EXPECT_EQ(offline.value(QStringLiteral("printedBy")).toString(), QStringLiteral("Neema"));
    // Somebody else's sale, offline: "User".
    EXPECT_EQ(await(ReceiptMeta::load(s, kBusiness, QStringLiteral("uid-other"))).value(QStringLiteral("printedBy")).toString(),
        QStringLiteral("User"));

    // Gives the business a new name and an email but no phone number, so the check on the phone
    // below can tell merged sources from replaced ones.
    await(shop->documents().doc(QStringLiteral("businesses/b1")).set(
        { { QStringLiteral("ownerUid"), uid }, { QStringLiteral("name"), QStringLiteral("Duka Kuu") },
            { QStringLiteral("email"), QStringLiteral("duka@example.com") } }));
    // The cached profile stays in place, so both sources are now available and disagree on the
    // name.
    s.online = true;
    const QVariantMap online = await(ReceiptMeta::load(s, kBusiness));
    EXPECT_EQ(online.value(QStringLiteral("businessName")).toString(), QStringLiteral("Duka Kuu"));
    EXPECT_EQ(online.value(QStringLiteral("businessEmail")).toString(), QStringLiteral("duka@example.com"));
    // The phone is empty although the cached profile has 0712: a field missing in the cloud is not
    // filled from the cache.
    EXPECT_EQ(online.value(QStringLiteral("businessPhone")).toString(), QString()); // the later source wins
    // Each part is trimmed before they are joined with a single space.
    EXPECT_EQ(ReceiptMeta::personName({ { QStringLiteral("firstName"), QStringLiteral(" Asha ") },
                  { QStringLiteral("lastName"), QStringLiteral("Juma") } }),
        QStringLiteral("Asha Juma"));
}

} // namespace
