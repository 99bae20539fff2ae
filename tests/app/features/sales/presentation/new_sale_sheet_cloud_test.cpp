// The new-sale sheet on a device that talks to the in-process stand-in: what the sheet writes
// reaches the cloud, and a sale whose answer was lost on the way back is not recorded twice.

#include "sync_engine_fixture.h"

#include "app_look.h"
#include "core/data/context_firestore_repository.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/widgets/add_product_sheet.h"
#include "features/sales/presentation/widgets/new_sale_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/tour/page_tour.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace kivora::testing {
namespace {

// Shows the sheet in an overlay host and wires its providers to one device of the sync fixture:
// that device's database, clock, engine and cloud connection. Tests work the widgets by object
// name, let the event loop run, then look at the cloud documents.
class NewSaleSheetCloudTest : public SyncEngineTest {
protected:
    void SetUp() override
    {
        test::useAppLook();
        // Set before any widget exists, so that neither animations nor a tour starting by itself
        // gets in the way of the clicks.
        MotionService::reducedMotionNotifier().setValue(true);
        PageTour::disableAutoStart();
        SyncEngineTest::SetUp();
        Device& d = device();
        d.startEngine(business());
        AppDatabase* database = &d.db();
        const MicrosClock clock = d.time().clock();
        const QString uid = d.uid();
        const QString shop = business();
        // The uid, shop and clock are copies taken here, but the database and engine are bare
        // pointers into the device, so the device has to outlive this container.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(d.enginePointer()),
            cloudDocumentsProvider.overrideWithValue(d.cloud()),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            tenantOwnerUidProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
            currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
            userProfileStreamProvider.overrideWith([shop](Ref, StreamSink<RoleProfile> sink) {
                sink.add(QVariantMap { { u"businessId"_s, shop } });
            }),
            currentBusinessIdProvider.overrideWith([this](Ref, StreamSink<QString> sink) {
                // Reads the member when the provider runs instead of copying it now, so a test can
                // change the business after SetUp, as long as it does so before opening the sheet.
                sink.add(currentBusiness);
            }),
        });
        host = std::make_unique<OverlayHost>();
        host->resize(420, 800);
        host->setPage(new QWidget);
        host->show();
    }

    void TearDown() override
    {
        // The order matters: the sheet was given a reference to the container, so the widgets go
        // first, and the container points into the device, so it goes before the base fixture is
        // torn down.
        host.reset();
        container.reset();
        SyncEngineTest::TearDown();
        // The motion setting is reached through a static function and would otherwise carry over
        // into later tests.
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }

    // Searches all descendants of the host and gives null when none has both this name and this
    // type.
    template <class T> T* find(const QString& name) { return host->findChild<T*>(name); }

    // Runs the event loop for at least 5 ms a round, 50 ms by default. It waits for no condition,
    // so results that may take longer are awaited with spinUntil.
    void pump(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i)
            QTest::qWait(5);
    }

    // A failed ASSERT returns from this helper only and the calling test goes on. The enabled
    // check matters because a disabled button would ignore the click and the failure would show up
    // somewhere later.
    void click(const QString& name)
    {
        auto* b = find<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pump();
    }

    NewSaleSheet* openSheet()
    {
        // Reads the item list first and gives it time to load before the sheet opens.
        container->read(inventoryItemListProvider);
        pump();
        // The pointers are passed as arguments because a coroutine keeps its parameters in its own
        // frame, while captures would live in this temporary lambda and be gone once the statement
        // ends. The co_await finishes when the sheet closes, long after openSheet has returned, so
        // the outcome goes into fixture members.
        [](OverlayHost* h, ProviderContainer* c, std::optional<QVariantMap>* out, bool* done) -> QCoro::Task<> {
            *out = co_await NewSaleSheet::open(h, *c, {});
            *done = true;
        }(host.get(), container.get(), &result, &closed);
        pump();
        return find<NewSaleSheet>(u"newSaleSheet"_s);
    }

    QString currentBusiness = business();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    std::optional<QVariantMap> result;
    // Set after result, so once this is true result holds its final value, which may still be
    // empty.
    bool closed = false;
};

TEST_F(NewSaleSheetCloudTest, AProductAddedFromTheSheetReachesTheCloudWithItsStock)
{
    NewSaleSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(find<QLineEdit>(u"ticketLine1NameLineEdit"_s), u"chapati"_s);
    pump();
    click(u"ticketLine1AddToInventoryButton"_s);
    ASSERT_TRUE(find<AddProductSheet>(u"addProductSheet"_s));
    QTest::keyClicks(find<QLineEdit>(u"productPriceLineEdit"_s), u"600"_s);
    auto* stock = find<QLineEdit>(u"productStockLineEdit"_s);
    // Emptied first, so that 24 is the whole text and not added to what the field already holds.
    stock->clear();
    QTest::keyClicks(stock, u"24"_s);
    click(u"addProductSaveButton"_s);
    // The line gets its product only after the save has gone through, and its id names the cloud
    // document looked for below.
    ASSERT_TRUE(test::spinUntil([&] { return sheet->ticket().lines().first().product.has_value(); }));
    const QString id = sheet->ticket().lines().first().productId();
    ASSERT_FALSE(id.isEmpty());

    // The write starts a cycle of its own; a sync asked for while it runs returns at once.
    const QString path = u"inventory_items/"_s + id;
    ASSERT_TRUE(test::spinUntil([&] {
        device().sync();
        return cloudHas(path);
    }, 10000));
    const QVariantMap doc = cloudDoc(path);
    // Typed as chapati: the name is stored with a capital.
    EXPECT_EQ(doc.value(u"name"_s).toString(), u"Chapati"_s);
    EXPECT_EQ(doc.value(u"currentStock"_s).toDouble(), 24);
    EXPECT_EQ(doc.value(u"sellingPrice"_s).toDouble(), 600);
    // A pushed entry is deleted at the end of its cycle, which may still be running.
    EXPECT_TRUE(test::spinUntil([this] { return queueRows(device()).empty(); }, 10000));
    // Runs only if the wait above failed, and then names each entry left in the queue with its
    // error.
    for (const QueueRow& r : queueRows(device()))
        ADD_FAILURE() << r.entityType.toStdString() << " left " << r.status.toStdString() << ": "
                      << r.errorMessage.toStdString();
}

// Without a current business the sale goes to the cloud itself. The server writes it and the
// answer is cut off: the sheet says it failed and keeps the ticket; pressing again finds the
// sale already there and shows its receipt, with the money moved once.
TEST_F(NewSaleSheetCloudTest, ASaleWhoseAnswerWasLostIsNotRecordedAgain)
{
    // Has to come before openSheet, while the provider has not yet handed out the business id.
    currentBusiness.clear();
    NewSaleSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(find<QLineEdit>(u"ticketLine1NameLineEdit"_s), u"Delivery"_s);
    QTest::keyClicks(find<QLineEdit>(u"ticketLine1PriceLineEdit"_s), u"1500"_s);
    pump();
    sheet->setPayAccount(SaleAccount { u"pm_cash"_s, u"Cash"_s });

    // Armed just before the press, so that the save is the commit whose reply is lost.
    server().switches().dropReplyAfterCommit();
    click(u"saveSaleButton"_s);
    // Waits for either outcome, so a sheet that closes at once is reported by the next line and
    // not as a timeout.
    ASSERT_TRUE(test::spinUntil([&] { return closed || !sheet->bannerText(SaleField::general).isEmpty(); }));
    ASSERT_FALSE(closed) << "the first answer was not lost";
    EXPECT_EQ(sheet->bannerText(SaleField::general), u"Failed to save. Try again."_s);
    EXPECT_EQ(sheet->ticket().grandTotal(), 1500);

    click(u"saveSaleButton"_s);
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(u"amount"_s).toDouble(), 1500);
    const QString number = result->value(u"invoiceNumber"_s).toString();
    EXPECT_FALSE(number.isEmpty());

    const auto sales = test::waitForTask(
        device().cloud().collection(u"businesses/"_s + business() + u"/sales_invoices"_s).get());
    // The first press already wrote the sale, so a second document would mean that the retry
    // recorded it again.
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.docs().first().data().value(u"invoiceNumber"_s).toString(), number);
    // 1500 and not 3000: the retry must not add to the balance. The single deposit checked below
    // shows the same for the list of transactions.
    EXPECT_EQ(cloudDoc(u"cash_accounts/pm_cash"_s).value(u"balance"_s).toDouble(), 1500);
    const auto deposits = test::waitForTask(
        device().cloud().collection(u"businesses/"_s + business() + u"/cash_transactions"_s).get());
    EXPECT_EQ(deposits.size(), 1);
}

} // namespace
} // namespace kivora::testing
