// A credit sale made on one till and paid on the Debts page of another: both the sale and its
// debt reach every device paid, locally and in the cloud.

#include "sync_engine_fixture.h"
#include "wait_for_task.h"

#include "core/database/app_database.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/debt_operations.h"
#include "features/sales/data/sale_recorder.h"

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

// The helpers take the device as an argument, so the same steps can run on either till against
// that device's own database, policy and clock.
class SaleSettlementSyncTest : public SyncEngineTest {
protected:
    // No sync callback is set: the test calls sync() itself and so decides when data travels.
    SaleRecordContext saleContext(Device& d)
    {
        SaleRecordContext c;
        c.database = &d.db();
        c.policy = &d.policy();
        c.businessId = business();
        c.uid = d.uid();
        c.permissions = PermissionService::owner();
        c.clock = d.time().clock();
        return c;
    }
    // The permission callbacks allow everything, since this test is about data reaching the
    // devices. Both repositories work on the one device's database, so a payment changes its debt
    // and its customer together.
    LedgerContext ledger(Device& d)
    {
        LedgerContext c;
        c.customers = std::make_shared<SyncCustomerRepository>(business(), d.db(), [] {}, d.policy(),
            [](AppPermission) { return true; }, d.time().clock());
        c.debts = std::make_shared<SyncDebtRepository>(business(), d.db(), d.policy(), d.time().clock());
        c.can = [](AppPermission) { return true; };
        c.uid = d.uid();
        return c;
    }
    QString text(Device& d, const QString& sql)
    {
        return d.run([sql](Connection& c) { return c.scalar(sql).toText(); });
    }
    double number(Device& d, const QString& sql)
    {
        return d.run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }
};

// The sale travels from the shop to the cloud and on to the office, and the payment comes back the
// same way. The order of the sync calls is what carries it, so they cannot be swapped.
TEST_F(SaleSettlementSyncTest, ADebtPaidOnOneDeviceShowsTheSalePaidOnTheOther)
{
    Device& shop = device();
    shop.startEngine(business());
    // The row and its outbox entry are written in one scope. The entry is what takes the customer
    // to the cloud, and from there to the office, where the payment needs it.
    shop.write([this](OutboxWriteScope& scope) {
        scope.connection().execute(
            "INSERT INTO customers (id, business_id, name, phone, balance, created_at, updated_at, "
            "sync_status) VALUES ('c-1', ?, 'Asha', '0712000000', 0, 0, 0, 'pending_create')",
            { business() });
        scope.enqueue("customer", "c-1", "create",
            "{\"balance\":0,\"name\":\"Asha\",\"phone\":\"0712000000\"}", 1);
    });
    // The account takes the other way in: it is put into the cloud directly, and the shop's row is
    // marked as synced with nothing queued for it.
    putCloudDoc("cash_accounts/pm_cash", { { "name", "Cash" }, { "type", "cash" }, { "balance", 0.0 } });
    shop.run([this](Connection& c) {
        c.execute("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at, "
                  "sync_status) VALUES ('pm_cash', ?, 'Cash', 'cash', 0, 0, 0, 'synced')",
            { business() });
        return 0;
    });

    SaleDraft d;
    // The line names no product, so no stock item has to be seeded on either device.
    SaleLine l;
    l.name = "Mabati";
    l.quantity = 1;
    l.priceText = "16200";
    d.lines = { l };
    d.payStatus = SalePayStatus::partial;
    // 16200 - 6480 leaves 9720 owed, the amount the office takes later.
    d.amountPaidText = "6480";
    d.payAccount = SaleAccount { "pm_cash", "Cash" };
    d.customer = SaleCustomer { .id = "c-1", .name = "Asha", .phone = "0712000000", .balance = "0" };
    const SaleOutcome sale = test::waitForTask(SaleRecorder().record(d, saleContext(shop)));
    ASSERT_EQ(sale.kind, SaleOutcome::Kind::Recorded) << sale.message.toStdString();
    // The sale has to be in the cloud before the second device starts.
    shop.sync();
    // The id is the same on both devices and in the cloud, so it serves for the payment and for
    // the document path.
    const QString debtId = text(shop, "SELECT id FROM debts");

    Device& office = addDevice();
    office.startEngine(business());
    // No sync() is called for the office before this, so starting its engine is what has to bring
    // the debt in. The payment below needs it.
    ASSERT_EQ(number(office, "SELECT COUNT(*) FROM debts"), 1.0);
    DebtPaymentOperation pay;
    test::waitForTask(pay.record({ .debtId = debtId, .amount = 9720, .accountId = "pm_cash" }, ledger(office)));
    // The office sends the payment first; only then can the shop's sync fetch it.
    office.sync();
    shop.sync();

    // The cloud collection is named sales_invoices while the local table is invoices.
    const QVariantMap invoice = cloudDoc("sales_invoices/" + sale.invoiceId);
    EXPECT_EQ(invoice.value("amountPaid").toDouble(), 16200.0);
    EXPECT_EQ(invoice.value("status").toString(), QStringLiteral("paid"));
    const QVariantMap debt = cloudDoc("debts/" + debtId);
    EXPECT_EQ(debt.value("paidAmount").toDouble(), 16200.0);
    EXPECT_EQ(debt.value("status").toString(), QStringLiteral("paid"));
    // The shop sees a payment it did not take, and the office sees a sale it did not make. The
    // balance rose by 9720 with the sale and fell by 9720 with the payment, back to 0. The queries
    // need no filter because a device holds one invoice, one debt and one customer.
    for (Device* device : { &shop, &office }) {
        EXPECT_EQ(number(*device, "SELECT amount_paid FROM invoices"), 16200.0);
        EXPECT_EQ(text(*device, "SELECT status FROM invoices"), QStringLiteral("paid"));
        EXPECT_EQ(number(*device, "SELECT paid_amount FROM debts"), 16200.0);
        EXPECT_EQ(number(*device, "SELECT balance FROM customers"), 0.0);
    }
    // An entry left pending or failed on either side would show here even if the figures happened
    // to agree.
    EXPECT_EQ(number(shop, "SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'"), 0.0);
    EXPECT_EQ(number(office, "SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'"), 0.0);
}

} // namespace
} // namespace kivora::testing
