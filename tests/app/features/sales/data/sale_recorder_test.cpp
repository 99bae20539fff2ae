/*
 * Tests that recording a sale writes all of its effects or none. A recorded sale touches the
 * invoice and its lines, the stock, the account, and for credit the customer's balance and a
 * receivable, with outbox entries beside them. The tests check those rows and the receipt for a
 * paid and a credit sale, then take footprints around repeated, broken, refused and offline
 * attempts. SaleRecorder reports the result as an outcome kind with a message, so failures are
 * read from the outcome and not caught as exceptions.
 */
#include "sale_fixture.h"

#include "core/database/daos/debt_dao.h"
#include "core/sync/outbox_contract.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

class SaleRecorderTest : public SaleTest {};

TEST_F(SaleRecorderTest, PaidSaleWritesEverythingOnceAndSyncsOnce)
{
    SaleRecorder recorder;
    // Compared as a difference, so requests made before the sale do not count.
    const int before = syncRequests;
    const SaleOutcome out = await(recorder.record(paidDraft(), context()));
    ASSERT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
    EXPECT_EQ(syncRequests, before + 1);
    // The year and month come from the context's fixed date, 7 March 2025.
    EXPECT_TRUE(out.invoiceNumber.startsWith(QStringLiteral("INV-202503-")));
    // 5 - (2 + 1) = 2.
    EXPECT_EQ(stockOf(sugar), 2.0); // both Sugar lines
    EXPECT_EQ(stockOf(soap), 9.0);
    // The seeded 10000 plus the total of 3500.
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), 13500.0);
    EXPECT_EQ(scalar("SELECT amount FROM cash_transactions"), 3500.0);
    EXPECT_EQ(count("debts"), 0);
    EXPECT_EQ(count("invoice_items"), 3);
    const auto queued = entries();
    QStringList kinds;
    for (const auto& e : queued)
        kinds << e.entityType + QLatin1Char('/') + e.operation;
    // The order counts here: the invoice comes first, then one stock change per line, then the
    // cash. The two Sugar lines are not merged into one change.
    EXPECT_EQ(kinds,
        (QStringList { "invoice/update", "inventory_item/quantity_delta",
            "inventory_item/quantity_delta", "inventory_item/quantity_delta",
            "cash_transaction/create" }))
        << kinds.join(' ').toStdString();

    const OrderedMap& r = out.receipt;
    EXPECT_EQ(r.value("amount").toDouble(), 3500.0);
    EXPECT_EQ(r.value("paymentMethod").toString(), QStringLiteral("cash"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("paid"));
    EXPECT_FALSE(r.contains("customerPhone")); // no customer record
    EXPECT_TRUE(r.value("createdAt").canConvert<QDateTime>());
}

// The two drafts are equal but built separately, and both go to the same recorder object. The
// second call writes nothing and gets its own outcome kind, so a repeated save can be told from a
// failed one.
TEST_F(SaleRecorderTest, SavingAgainAnswersAlreadyRecorded)
{
    SaleRecorder recorder;
    ASSERT_EQ(await(recorder.record(paidDraft(), context())).kind, SaleOutcome::Kind::Recorded);
    const Footprint once = footprint();
    const SaleOutcome again = await(recorder.record(paidDraft(), context()));
    EXPECT_EQ(again.kind, SaleOutcome::Kind::AlreadyRecorded);
    EXPECT_EQ(again.message, QStringLiteral("This sale is already recorded."));
    EXPECT_EQ(footprint(), once);
}

// A failure at any write of the sale leaves nothing; saving again records it once.
TEST_F(SaleRecorderTest, FailureAtEachWriteLeavesNothingAndARetryRecordsOnce)
{
    // A part-paid credit sale is used because it reaches all the tables the injections aim at; a
    // paid one would leave customers and debts alone.
    const SaleDraft partial = creditDraft(SalePayStatus::partial, QStringLiteral("1000"));
    const Footprint clean = footprint();
    struct Injection {
        const char* what;
        const char* trigger;
    };
    // The conditions pick a step by how much has been written so far, which relies on an empty
    // queue at the start of a round and on a fixed write order. With three entries queued, the
    // invoice and two stock changes are in, so the next stock update is the third and the next
    // queue insert is the last stock entry. A change in the write order or in the number of lines
    // means new thresholds.
    const Injection injections[] = {
        { "invoice row", "BEFORE INSERT ON invoices" },
        { "second line", "BEFORE INSERT ON invoice_items WHEN (SELECT COUNT(*) FROM invoice_items) >= 1" },
        { "invoice entry", "BEFORE INSERT ON sync_queue" },
        { "third stock change", "BEFORE UPDATE ON inventory_items WHEN (SELECT COUNT(*) FROM sync_queue) >= 3" },
        { "last stock entry", "BEFORE INSERT ON sync_queue WHEN (SELECT COUNT(*) FROM sync_queue) >= 3" },
        { "customer balance", "BEFORE UPDATE ON customers" },
        { "customer entry", "BEFORE INSERT ON sync_queue WHEN (SELECT COUNT(*) FROM sync_queue) >= 4" },
        { "receivable", "BEFORE INSERT ON debts" },
        { "receivable entry", "BEFORE INSERT ON sync_queue WHEN (SELECT COUNT(*) FROM sync_queue) >= 5" },
        { "cash row", "BEFORE INSERT ON cash_transactions" },
        { "account balance", "BEFORE UPDATE ON cash_accounts" },
        { "cash entry", "BEFORE INSERT ON sync_queue WHEN (SELECT COUNT(*) FROM sync_queue) >= 6" },
    };
    for (const Injection& inj : injections) {
        // ABORT undoes only the failing statement and leaves the transaction open. A clean
        // footprint afterwards therefore shows that the earlier writes of the sale were rolled
        // back too.
        exec(QStringLiteral("CREATE TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                 .arg(QString::fromLatin1(inj.trigger)));
        // One recorder serves the whole round: the failed attempt must not count as recorded,
        // while the successful retry must.
        SaleRecorder recorder;
        const SaleOutcome failed = await(recorder.record(partial, context()));
        EXPECT_EQ(failed.kind, SaleOutcome::Kind::Failed) << inj.what;
        EXPECT_EQ(failed.message, QStringLiteral("Failed to save. Try again."));
        EXPECT_EQ(footprint(), clean) << inj.what;
        // Dropped before the retry, and before the clean-up below, whose updates would set off
        // some of these triggers as well.
        exec("DROP TRIGGER injected");
        EXPECT_EQ(await(recorder.record(partial, context())).kind, SaleOutcome::Kind::Recorded)
            << inj.what;
        EXPECT_EQ(await(recorder.record(partial, context())).kind,
            SaleOutcome::Kind::AlreadyRecorded)
            << inj.what;
        EXPECT_EQ(count("invoices"), 1) << inj.what;
        EXPECT_EQ(count("debts"), 1) << inj.what;
        // One invoice, three stock changes, the customer, the receivable, its payment and the cash
        // make eight.
        EXPECT_EQ(entries().size(), 8u) << inj.what; // the down payment is the debt's first payment
        EXPECT_EQ(stockOf(sugar), 2.0) << inj.what;
        // Undo for the next round.
        for (const char* table : { "invoices", "invoice_items", "sync_queue", "cash_transactions", "debts",
                 "debt_payments" })
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        // The seeded quantities. Together with the two balances below they bring the shop back to
        // the footprint taken as clean.
        exec("UPDATE inventory_items SET quantity = CASE name WHEN 'Sugar' THEN 5 ELSE 10 END");
        exec("UPDATE cash_accounts SET balance = 10000");
        exec("UPDATE customers SET balance = 500");
    }
}

TEST_F(SaleRecorderTest, CreditSalesRaiseTheBalanceAndRecordTheReceivable)
{
    const SaleOutcome partial
        = await(SaleRecorder().record(creditDraft(SalePayStatus::partial, "1,000"), context()));
    ASSERT_EQ(partial.kind, SaleOutcome::Kind::Recorded) << partial.message.toStdString();
    // The 500 owed before plus the unpaid 3500 - 1000 = 2500.
    EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), 3000.0);
    // Only the part paid now reaches the account: 10000 + 1000.
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), 11000.0);
    DebtDao* debts = &db().debtDao();
    const auto debt = run([debts](Connection& c) {
        return c.selectOne(debts->debtsTable());
    });
    ASSERT_TRUE(debt);
    // The receivable holds the full sale total, with the down payment as its paid amount, and not
    // just the 2500 still open.
    EXPECT_EQ(debt->originalAmount, 3500.0);
    EXPECT_EQ(debt->paidAmount, 1000.0);
    EXPECT_EQ(debt->invoiceRef, partial.invoiceNumber);
    EXPECT_EQ(debt->partyId, QStringLiteral("c-1"));
    EXPECT_EQ(debt->dueDate, QStringLiteral("2025-04-01"));
    EXPECT_EQ(partial.receipt.value("customerPhone").toString(), QStringLiteral("0712000000"));

    // Unpaid: no account needed, no money moves; a part payment reaching the total is paid.
    SaleDraft unpaid = creditDraft(SalePayStatus::unpaid);
    unpaid.payAccount.reset();
    unpaid.lines = { line(soap, "Soap", 1, 500) };
    ASSERT_EQ(await(SaleRecorder().record(unpaid, context())).kind, SaleOutcome::Kind::Recorded);
    // 3000 + 500. The cash row counted next is still the one from the first sale.
    EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), 3500.0);
    EXPECT_EQ(count("cash_transactions"), 1);
    // 9000 is offered for 2 x 500. The amount is cut to 1000 and the sale counts as paid, so there
    // is no third debt and the balance stays at 3500.
    SaleDraft whole = creditDraft(SalePayStatus::partial, "9000");
    whole.lines = { line(soap, "Soap", 2, 500) };
    const SaleOutcome paid = await(SaleRecorder().record(whole, context()));
    EXPECT_EQ(paid.receipt.value("status").toString(), QStringLiteral("paid"));
    EXPECT_EQ(paid.receipt.value("amountPaid").toDouble(), 1000.0);
    EXPECT_EQ(count("debts"), 2);
    EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), 3500.0);
}

TEST_F(SaleRecorderTest, RefusalsWriteNothing)
{
    SaleRecordContext cashier = context();
    cashier.permissions = PermissionService::forMember({ AppPermission::createSale }, DataScope::all);
    // A discount needs more than the right to create sales. The same cashier records the
    // undiscounted draft below, which shows that the discount was what got refused.
    SaleDraft discounted = paidDraft();
    discounted.discountText = QStringLiteral("100");
    EXPECT_EQ(await(SaleRecorder().record(discounted, cashier)).kind, SaleOutcome::Kind::Refused);
    SaleRecordContext viewer = context();
    viewer.permissions = PermissionService::forMember({ AppPermission::viewSales }, DataScope::all);
    EXPECT_EQ(await(SaleRecorder().record(paidDraft(), viewer)).kind, SaleOutcome::Kind::Refused);
    EXPECT_EQ(await(SaleRecorder().record(paidDraft(), cashier)).kind, SaleOutcome::Kind::Recorded);

    // The stock on the device is lower than the sheet knew.
    exec("UPDATE inventory_items SET quantity = 1 WHERE name = 'Soap'");
    // Taken after the cashier's sale and the stock change, and used for both attempts that follow.
    const Footprint before = footprint();
    SaleDraft soapy = paidDraft();
    soapy.lines = { line(soap, "Soap", 2, 500) };
    const SaleOutcome shortOut = await(SaleRecorder().record(soapy, context()));
    // The draft claims a stock of 100, yet the message names the 1 found in the database. The
    // outcome is Invalid, as the draft is at fault and not the permission.
    EXPECT_EQ(shortOut.kind, SaleOutcome::Kind::Invalid);
    EXPECT_EQ(shortOut.message, QStringLiteral("Only 1 of Soap in stock."));
    EXPECT_EQ(footprint(), before);

    exec("UPDATE cash_accounts SET is_deleted = 1");
    // One Soap fits the stock again, which leaves the deleted account as the only reason to fail.
    soapy.lines = { line(soap, "Soap", 1, 500) };
    const SaleOutcome noAccount = await(SaleRecorder().record(soapy, context()));
    EXPECT_EQ(noAccount.kind, SaleOutcome::Kind::Invalid);
    EXPECT_EQ(noAccount.field, SaleField::payment);
    EXPECT_EQ(footprint(), before);
}

TEST_F(SaleRecorderTest, OfflineForTwoDaysWritesNothing)
{
    await(policy->markOffline());
    time.advance(48 * kHourMicros);
    // The clock has moved but the sale date in the context has not, so it is the policy's clock
    // that decides. Nothing may be queued in this state either.
    const Footprint clean = footprint();
    const SaleOutcome out = await(SaleRecorder().record(paidDraft(), context()));
    EXPECT_EQ(out.kind, SaleOutcome::Kind::Failed);
    EXPECT_EQ(footprint(), clean);
}

} // namespace
