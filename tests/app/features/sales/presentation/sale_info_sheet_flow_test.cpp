// "Mark as Paid" on the sale information sheet over a shop that syncs with the cloud stand-in.

#include "sync_engine_fixture.h"

#include "app_look.h"
#include "core/data/context_firestore_repository.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/sync_invoice_repository.h"
#include "features/sales/data/sale_recorder.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/widgets/sale_info_sheet.h"
#include "ledger/documents/sale_map.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Gives the sheet a real device database and sync engine from SyncEngineTest, with a provider
// container on top. SetUp stores one product, one customer and two cash accounts; sellPartOfIt()
// then records the sale that the sheet opens.
class SaleInfoSheetFlowTest : public SyncEngineTest {
protected:
    void SetUp() override
    {
        test::useAppLook();
        MotionService::reducedMotionNotifier().setValue(true);
        SyncEngineTest::SetUp();
        Device& d = device();
        d.startEngine(business());
        // The factory keeps its own shared pointer to the connection, so the source stays alive
        // for as long as the factory is set.
        OnlineGuard::setConnectivitySourceFactory([c = connection] { return c; });

        // These are copies or plain pointers, so the provider functions below can capture them by
        // value and do not depend on this function's locals after SetUp returns.
        AppDatabase* database = &d.db();
        const MicrosClock clock = d.time().clock();
        const QString uid = d.uid();
        const QString shop = business();
        const CloudDocuments cloud = d.cloud();
        // The container works on the device's own database, clock and cloud documents. User and
        // tenant owner are the same uid with the owner's permissions, so no right stands in the
        // way of the payment.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(cloud),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            tenantOwnerUidProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
            currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
            userProfileStreamProvider.overrideWith([shop](Ref, StreamSink<RoleProfile> sink) {
                sink.add(QVariantMap { { QStringLiteral("businessId"), shop } });
            }),
            currentBusinessIdProvider.overrideWith([shop](Ref, StreamSink<QString> sink) { sink.add(shop); }),
        });
        // Read from the container so that the repositories below use the same policy object as the
        // providers. The container is reset in TearDown before the database goes away.
        OfflinePolicyNotifier* policy = container->read(offlinePolicyProvider);

        InventoryItem::Fields item;
        item.name = QStringLiteral("Rice");
        item.currentStock = 20;
        item.productType = QStringLiteral("stock");
        item.unit = QStringLiteral("pcs");
        item.unitPrice = 1000;
        SyncInventoryRepository stock(shop, *database, [] {}, *policy);
        // The id comes from the saved item, and the sale line needs it to refer to this product.
        rice = test::waitForTask(stock.save(InventoryItem(item))).id;
        Customer::Fields asha;
        asha.name = QStringLiteral("Asha");
        asha.phone = QStringLiteral("0712345678");
        SyncCustomerRepository customers(shop, *database, {}, *policy);
        customerId = test::waitForTask(customers.save(Customer(asha))).id();
        // The drawer, and a till the owner made of their own.
        d.run([shop](Connection& c) {
            // Both accounts start at 0, so every later balance comes from the sale and its
            // payment. Two accounts are needed to tell the till from the drawer.
            c.execute("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at, "
                      "sync_status) VALUES ('pm_cash', ?, 'Cash', 'Cash', 0, 0, 0, 'synced'), "
                      "('acc_till2', ?, 'Till 2', 'Custom', 0, 0, 0, 'synced')",
                { shop, shop });
        });
        d.sync();
    }

    void TearDown() override
    {
        // The order matters: the sheet inside the host was given a reference to the container, and
        // the container's policy refers to the device's database. So the host goes first, then the
        // container, and the base fixture last.
        host.reset();
        container.reset();
        OnlineGuard::setConnectivitySourceFactory({});
        SyncEngineTest::TearDown();
        MotionService::resetForTesting();
    }

    // 3 rice (3,000) on account, 1,000 of it paid into the till, recorded and pushed.
    QString sellPartOfIt()
    {
        SaleDraft draft;
        SaleLine line;
        line.productId = rice;
        line.name = QStringLiteral("Rice");
        line.quantity = 3;
        // Price and amount paid are passed as text, the way a form holds them. 3 x 1,000 = 3,000,
        // and with 1,000 paid 2,000 stays open.
        line.priceText = QStringLiteral("1000");
        line.productType = QStringLiteral("stock");
        line.stock = 20;
        draft.lines = { line };
        // The money goes into the owner's own till and not the cash drawer. The whole test depends
        // on this choice.
        draft.payAccount = SaleAccount { QStringLiteral("acc_till2"), QStringLiteral("Till 2") };
        draft.payStatus = SalePayStatus::partial;
        draft.amountPaidText = QStringLiteral("1000");
        draft.customer = SaleCustomer { .id = customerId, .name = QStringLiteral("Asha"), .phone = QStringLiteral("0712345678") };
        draft.dueDate = QDate(2026, 4, 1);
        // This is a copy, so setting a fixed `now` on it leaves the provider's value as it was.
        SaleRecordContext context = container->read(saleRecordContextProvider);
        context.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); };
        const SaleOutcome out = test::waitForTask(SaleRecorder().record(draft, context));
        EXPECT_TRUE(out.saved()) << out.message.toStdString();
        // Pushes the sale before the sheet is opened, so the payment is made on a sale that has
        // already been through a sync.
        device().sync();
        return out.invoiceId;
    }

    // Reads the stored invoice and turns it into the map that the sheet takes. A missing row is
    // reported, and an empty map is returned because the function must return something.
    QVariantMap saleMap(const QString& id)
    {
        const SyncInvoiceRepository invoices(business(), device().db(), device().policy());
        const auto row = device().run([invoices, id](Connection& c) { return invoices.local().getById(c, id); });
        EXPECT_TRUE(row);
        return row ? SaleMap::fromInvoice(*row).toVariantMap() : QVariantMap();
    }

    // The query and its arguments are copied into the function that run() receives, which hands
    // over the connection. The first value of the result is returned as a number.
    double scalar(const QString& sql, const SqlValues& args = {})
    {
        return device().run([sql, args](Connection& c) { return c.scalar(sql, args).toReal(); });
    }

    std::shared_ptr<FakeConnectivity> connection = std::make_shared<FakeConnectivity>();
    std::unique_ptr<ProviderContainer> container;
    // Holds the sheet that works with `container`, so it must not outlive it; TearDown resets the
    // two in that order.
    std::unique_ptr<OverlayHost> host;
    QString rice;
    QString customerId;
};

TEST_F(SaleInfoSheetFlowTest, MarkAsPaidPutsTheRestIntoTheSalesOwnAccount)
{
    const QString id = sellPartOfIt();
    ASSERT_FALSE(id.isEmpty());
    // Confirms the starting point. Without it, a balance of 3,000 at the end would not prove that
    // the missing 2,000 was added by the button.
    ASSERT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'acc_till2'"), 1000.0);

    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    // The sheet's clock stands four days after the sale and before the due date of 1 April, so the
    // sale is part-paid but not overdue.
    auto* sheet = new SaleInfoSheet(*container, saleMap(id), [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    host->setPage(sheet);
    host->show();
    // Lets pending show and layout events run before the button is looked up and clicked.
    QCoreApplication::processEvents();
    auto* paid = sheet->findChild<QPushButton*>(QStringLiteral("saleMarkPaidButton"));
    ASSERT_TRUE(paid);
    QTest::mouseClick(paid, Qt::LeftButton);
    // Waits at most 500 x 10 ms, about five seconds, while qWait keeps the event loop going. Both
    // conditions are needed: saving has to be over and the sheet has to show the new status. On a
    // timeout the checks below report what is wrong.
    for (int i = 0; i < 500 && (sheet->isSaving() || sheet->sale().value(QStringLiteral("status")) != QStringLiteral("paid")); ++i)
        QTest::qWait(10);
    EXPECT_EQ(sheet->sale().value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    EXPECT_EQ(sheet->sale().value(QStringLiteral("amountPaid")).toDouble(), 3000.0);
    // the rest went where the sale was paid, not into the drawer the method names
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'acc_till2'"), 3000.0);
    // The drawer must stay at 0. A payment booked by method instead of by the sale's account would
    // show up here.
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), 0.0);
    // The stored invoice has to agree with the sheet, which could otherwise show a payment that
    // was never saved.
    EXPECT_EQ(scalar("SELECT amount_paid FROM invoices WHERE id = ?", { id }), 3000.0);
    // Once the sale is paid the button is gone, so the same amount cannot be taken a second time
    // from this sheet.
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("saleMarkPaidButton")));
}

} // namespace
