/*
 * Tests deleting a recorded sale against the fixture's real database. Each test first records a
 * sale through SaleRecorder and then calls SaleDeleter with a context that carries the
 * permissions, the offline policy and an optional audit callback. A successful delete reverses the
 * effects with new entries and marks rows as deleted; a refused, repeated or failed one has to
 * leave the footprint as it was.
 */
#include "sale_fixture.h"

#include "features/invoice/data/sale_deleter.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

class SaleDeleterTest : public SaleTest {};

// A delete undoes the sale: the stock, the money and the receivable come back to where they
// were before it.
TEST_F(SaleDeleterTest, DeleteUndoesTheSale)
{
    // Taken before the sale, since the delete has to return to these balances and stocks.
    const Footprint before = footprint();
    const SaleOutcome sale = await(
        SaleRecorder().record(creditDraft(SalePayStatus::partial, QStringLiteral("1000")), context()));
    ASSERT_EQ(sale.kind, SaleOutcome::Kind::Recorded);
    // Counted after the sale so that the difference further down holds the delete's entries alone.
    const qint64 entriesAfterSale = count("sync_queue");

    const SaleDeleteOutcome out = await(SaleDeleter().remove(sale.invoiceId, context()));
    ASSERT_EQ(out.kind, SaleDeleteOutcome::Kind::Deleted) << out.message.toStdString();
    // The fields are compared one by one because the whole footprint cannot match: the invoice and
    // debt rows stay, marked deleted, and the queue and the cash rows have grown.
    EXPECT_EQ(stockOf(sugar), before.sugar);
    EXPECT_EQ(stockOf(soap), before.soap);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), before.account);
    EXPECT_EQ(scalar("SELECT balance FROM customers WHERE id = 'c-1'"), before.customer);
    // Only the 1000 paid at the sale leaves the account again, not the total of 3500; the other
    // 2500 comes off the customer's balance.
    EXPECT_EQ(scalar("SELECT amount FROM cash_transactions WHERE type = 'withdrawal'"), 1000.0);
    EXPECT_EQ(scalar("SELECT is_deleted FROM debts"), 1.0);
    EXPECT_EQ(scalar("SELECT is_deleted FROM invoices"), 1.0);
    // invoice delete, three stock returns, withdrawal, debt delete, its down payment's delete,
    // balance change
    EXPECT_EQ(count("sync_queue") - entriesAfterSale, 8);

    // A second delete finds nothing to do.
    const Footprint deleted = footprint();
    EXPECT_EQ(await(SaleDeleter().remove(sale.invoiceId, context())).kind,
        SaleDeleteOutcome::Kind::NotFound);
    EXPECT_EQ(footprint(), deleted);
}

// Who deleted which sale is in the audit log: one "invoice_deleted" entry, after the commit,
// and none for a delete that did not happen.
TEST_F(SaleDeleterTest, ADeletionIsAuditedOnce)
{
    struct Logged {
        QString action, id, name;
        std::optional<double> amount;
    };
    // Shared ownership lets the callback hold the list by value, so copies of the context write to
    // the same list.
    auto logged = std::make_shared<std::vector<Logged>>();
    SaleRecordContext audited = context();
    audited.audit = [logged](QString action, QString id, QString name, std::optional<double> amount, QString) {
        logged->push_back({ action, id, name, amount });
    };
    // Recorded with the plain context, so the list can hold nothing from the sale itself.
    const SaleOutcome sale = await(SaleRecorder().record(paidDraft(), context()));
    ASSERT_EQ(sale.kind, SaleOutcome::Kind::Recorded);
    const SaleDeleteOutcome out = await(SaleDeleter().remove(sale.invoiceId, audited));
    ASSERT_EQ(out.kind, SaleDeleteOutcome::Kind::Deleted);
    ASSERT_EQ(logged->size(), 1u);
    EXPECT_EQ(logged->front().action, QStringLiteral("invoice_deleted"));
    EXPECT_EQ(logged->front().id, sale.invoiceId);
    EXPECT_EQ(logged->front().name, out.invoiceNumber);
    EXPECT_FALSE(out.invoiceNumber.isEmpty());
    ASSERT_TRUE(logged->front().amount.has_value());
    // The invoice row outlives the delete, so its total can still be read here.
    EXPECT_EQ(*logged->front().amount, scalar("SELECT total FROM invoices"));

    // Not found again, or refused: nothing is logged.
    EXPECT_EQ(await(SaleDeleter().remove(sale.invoiceId, audited)).kind, SaleDeleteOutcome::Kind::NotFound);
    // Copied from the audited context so that a refused delete would show up in the list if it
    // were logged.
    SaleRecordContext cashier = audited;
    cashier.permissions = PermissionService::forMember({ AppPermission::createSale }, DataScope::all);
    const SaleOutcome second = await(SaleRecorder().record(paidDraft(), context()));
    EXPECT_EQ(await(SaleDeleter().remove(second.invoiceId, cashier)).kind, SaleDeleteOutcome::Kind::Refused);
    EXPECT_EQ(logged->size(), 1u);
}

// All four attempts aim at one recorded sale or at a blank id, and a single footprint comparison
// at the end covers them together. That works because has_return is not part of the footprint.
TEST_F(SaleDeleterTest, RefusalsWriteNothing)
{
    const SaleOutcome sale = await(SaleRecorder().record(paidDraft(), context()));
    ASSERT_EQ(sale.kind, SaleOutcome::Kind::Recorded);
    const Footprint recorded = footprint();

    SaleRecordContext cashier = context();
    cashier.permissions = PermissionService::forMember({ AppPermission::createSale }, DataScope::all);
    EXPECT_EQ(await(SaleDeleter().remove(sale.invoiceId, cashier)).kind,
        SaleDeleteOutcome::Kind::Refused);
    // An id of spaces is answered as not found, not as a failure.
    EXPECT_EQ(await(SaleDeleter().remove(QStringLiteral("  "), context())).kind,
        SaleDeleteOutcome::Kind::NotFound);

    exec("UPDATE invoices SET has_return = 1");
    const SaleDeleteOutcome returned = await(SaleDeleter().remove(sale.invoiceId, context()));
    EXPECT_EQ(returned.kind, SaleDeleteOutcome::Kind::HasReturn);
    EXPECT_EQ(returned.message, QStringLiteral("This sale has a return and cannot be deleted."));
    // Put back before the offline attempt, so that the return cannot be what stops it.
    exec("UPDATE invoices SET has_return = 0");

    // Offline is marked first and the clock moved afterwards, so the 48 hours pass while the
    // device is offline.
    await(policy->markOffline());
    time.advance(48 * kHourMicros);
    const SaleDeleteOutcome offline = await(SaleDeleter().remove(sale.invoiceId, context()));
    EXPECT_EQ(offline.kind, SaleDeleteOutcome::Kind::Failed);
    EXPECT_EQ(offline.message, QStringLiteral("Could not delete invoice. Please try again."));
    EXPECT_EQ(footprint(), recorded);
}

} // namespace
