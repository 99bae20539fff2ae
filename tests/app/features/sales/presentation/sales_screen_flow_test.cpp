/*
 * Drives the sales screen through real widgets, models and the fixture's database, while the sync,
 * cloud and account providers are replaced by fixed values. The base fixture builds a provider
 * container, a router and an overlay host around one screen, and the tests reach widgets by object
 * name inside that host. Sales enter either straight through the recorder or by tapping products
 * and saving the sheet, and the tests then compare history rows, stock, cash and toasts. Container
 * and router must outlive the screen built on them, and events have to run after an action before
 * its result is read.
 */
#include "sale_fixture.h"

#include "fake_platform.h"
#include "messenger.h"

#include "app_look.h"
#include "core/data/context_firestore_repository.h"
#include "core/platform/links_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/screens/sales_screen.h"
#include "features/sales/presentation/widgets/new_sale_sheet.h"
#include "features/sales/presentation/widgets/pos_catalogue_views.h"
#include "features/sales/presentation/widgets/sale_receipt_view.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Feeds both the current user id and the tenant owner id below, so the signed-in user is also the
// owner of the shop's data.
const StateProvider<std::optional<QString>> flowUid(QStringLiteral("salesFlowUid"),
    [](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); });
// Starts with the owner's rights. The overridden permission provider watches this one, so a test
// can change the rights while the screen is running.
const StateProvider<PermissionService> flowRights(
    QStringLiteral("salesFlowRights"), [](Ref) { return PermissionService::owner(); });

// The history over the shop's own database and the real sales providers.
class SalesScreenFlowTest : public SaleTest {
protected:
    void SetUp() override
    {
        test::useAppLook();
        // Set before the widgets exist. The setting is shared beyond this fixture, which is why
        // TearDown() resets it.
        MotionService::reducedMotionNotifier().setValue(true);
        SaleTest::SetUp();
        // The lambda below copies this pointer and the clock instead of holding the fixture. The
        // database stays with SaleTest and has to outlive the container.
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                // Runs on the test's own clock, so a test can age an offline spell with
                // time.advance() instead of waiting.
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([](Ref ref) { return ref.watch(flowUid); }),
            tenantOwnerUidProvider.overrideWith([](Ref ref) { return ref.watch(flowUid); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(flowRights); }),
            currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
            userProfileStreamProvider.overrideWith([](Ref, StreamSink<RoleProfile> sink) {
                // Names the same shop as currentBusinessIdProvider below, so both ways to the
                // business id lead to one shop.
                sink.add(QVariantMap { { QStringLiteral("businessId"), QString::fromLatin1(kShop) } });
            }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
        });
        std::vector<Route> routes;
        // The single route matches the initial location. The tests put the screen into the host
        // themselves.
        routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
        Router::Options options;
        options.initialLocation = QStringLiteral("/sales");
        router = std::make_unique<Router>(std::move(routes), options);
        host = std::make_unique<OverlayHost>();
        // A width of 420 gives the narrow layout; tests of the wide one resize the host to 1280 or
        // more.
        host->resize(420, 800);
        // The screen becomes the host's page and this raw pointer is just a way to reach it, so a
        // test that replaces the page or the host has to set it again.
        screen = new SalesScreen(*container, *router);
        screen->setHistoryShown(true); // a seller opens in Sell mode
        host->setPage(screen);
        host->show();
        settle();
        // Watches the model's signals and indexes from here on and aborts the run at a breach of
        // the item model rules, so a wrong insert or remove shows up where it happens.
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->historyModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The order follows who uses whom: the tester watches a model inside the screen, the screen
    // sits in the host and was built on router and container, and the container's providers point
    // at the database kept by SaleTest.
    void TearDown() override
    {
        tester.reset();
        host.reset();
        router.reset();
        container.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        SaleTest::TearDown();
        MotionService::resetForTesting();
    }

    // Records a paid sale through SaleRecorder without opening the sheet, at 500 a unit, so a
    // quantity of 2 comes to 1000. The final settle() lets the history take in the new row. A
    // failed recording is reported but does not stop the calling test.
    SaleOutcome sell(const QString& product, const QString& name, double qty)
    {
        SaleDraft draft = paidDraft();
        draft.lines = { line(product, name, qty, 500) };
        SaleRecorder recorder;
        // The context comes from the screen's own container, so the sale goes to the shop whose
        // history is on show.
        const SaleOutcome out = await(recorder.record(draft, container->read(saleRecordContextProvider)));
        EXPECT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
        settle();
        return out;
    }

    // Presses the confirm button of the dialog that deleteSale() opened. The settle() at the start
    // gives the dialog time to appear in the host.
    void confirmDialog()
    {
        settle();
        auto* yes = host->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton"));
        // A missing button ends this helper, not the test that called it.
        ASSERT_TRUE(yes);
        QTest::mouseClick(yes, Qt::LeftButton);
        // Runs a fixed number of rounds, at least 200 ms in all, instead of waiting for a change:
        // a refused delete leaves the history as it was, so there would be nothing to wait for.
        for (int i = 0; i < 20; ++i) {
            settle();
            QTest::qWait(10);
        }
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    std::unique_ptr<OverlayHost> host;
    std::unique_ptr<QAbstractItemModelTester> tester;
    SalesScreen* screen = nullptr;
};

TEST_F(SalesScreenFlowTest, ARecordedSaleShowsOnTopAndDeletingItUndoesIt)
{
    const SaleOutcome first = sell(soap, "Soap", 1);
    const SaleOutcome second = sell(soap, "Soap", 2);
    SalesHistoryModel* model = screen->historyModel();
    ASSERT_EQ(model->rowCount(), 2);
    // both carry the recorder's one instant, so their order is the list's; find the second
    int row = 0;
    // Ends at 2 when neither row matches, which the assertion after the loop catches before the
    // row is used.
    while (row < 2 && model->saleAt(row).value(QStringLiteral("invoiceNumber")).toString() != second.invoiceNumber)
        ++row;
    ASSERT_LT(row, 2);
    // Both figures are read after the two sales, so the differences below come from the delete
    // alone.
    const double soapAfterSales = stockOf(soap);
    const double cashAfterSales = scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'");

    screen->deleteSale(model->idAt(row));
    confirmDialog();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->saleAt(0).value(QStringLiteral("invoiceNumber")).toString(), first.invoiceNumber);
    EXPECT_EQ(stockOf(soap), soapAfterSales + 2); // the stock went back
    // The deleted sale was 2 units at 500, so 1000 leaves the cash account again; the first sale's
    // money stays.
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"), cashAfterSales - 1000);
}

TEST_F(SalesScreenFlowTest, ASaleWithAReturnIsRefusedWithTheCoresText)
{
    sell(soap, "Soap", 1);
    SalesHistoryModel* model = screen->historyModel();
    ASSERT_EQ(model->rowCount(), 1);
    const QString id = model->idAt(0);
    // Sets the flag straight in the table, so the sale counts as returned without a return being
    // recorded. The footprint is taken afterwards, or this update would itself show as a change.
    exec("UPDATE invoices SET has_return = 1 WHERE id = ?", { id });
    const auto before = footprint();
    screen->deleteSale(id);
    confirmDialog();
    EXPECT_EQ(footprint(), before);
    QWidget* toast = AppNotification::current();
    ASSERT_TRUE(toast);
    bool named = false;
    // One matching label is enough, since the toast may hold others beside the message.
    for (QLabel* label : toast->findChildren<QLabel*>())
        named = named || label->text() == QStringLiteral("This sale has a return and cannot be deleted.");
    EXPECT_TRUE(named);
    EXPECT_EQ(screen->historyModel()->rowCount(), 1);
}

// Covers a right lost between opening the dialog and confirming it. The delete starts with the
// owner's rights and must look at them again after the confirmation, since a check made at the
// opening alone would let it through.
TEST_F(SalesScreenFlowTest, WithoutTheRightTheDeleteWritesNothing)
{
    sell(soap, "Soap", 1);
    const QString id = screen->historyModel()->idAt(0);
    const auto before = footprint();
    screen->deleteSale(id);
    settle();
    // the right goes while the dialog is open
    PermissionService cashier;
    // A default PermissionService takes the owner's place. The settle() before this makes sure the
    // dialog was opened under the old rights.
    flowRights.set(*container, cashier);
    confirmDialog();
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(screen->historyModel()->rowCount(), 1);
}

TEST_F(SalesScreenFlowTest, AfterTwoDaysOfflineTheDeleteIsRefusedWithItsToast)
{
    sell(soap, "Soap", 1);
    const QString id = screen->historyModel()->idAt(0);
    OfflinePolicyNotifier* offline = container->read(offlinePolicyProvider);
    // Marked offline before the clock moves, so the full 48 hours pass in the offline state. The
    // sale is recorded earlier still, while the shop is online.
    await(offline->markOffline());
    time.advance(48 * kHourMicros);
    const auto before = footprint();
    screen->deleteSale(id);
    confirmDialog();
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(screen->historyModel()->rowCount(), 1);
    // Checks that some toast is up, not its wording.
    EXPECT_TRUE(AppNotification::current());
}

TEST_F(SalesScreenFlowTest, ShareOpensTheReceiptActionsAndSharePdfHandsOverTheSale)
{
    const SaleOutcome sale = sell(soap, "Soap", 1);
    std::optional<QVariantMap> shared;
    QString subject;
    int opened = 0;
    // This is a reference to actions shared by all receipt sheets, so the replacements reach the
    // sheet opened later. The copy below keeps the real ones for putting back.
    ReceiptActionsSheet::PdfActions& actions = ReceiptActionsSheet::pdfActions();
    const ReceiptActionsSheet::PdfActions real = actions;
    // Stands in for the real sharing: it keeps the sale map and the subject, ignores the second
    // map and reports success, so no file or system dialog is involved.
    actions.share = [&](QVariantMap map, QVariantMap, QString s) -> QCoro::Task<bool> {
        shared = map;
        subject = s;
        co_return true;
    };
    actions.open = [&](QVariantMap, QVariantMap) -> QCoro::Task<void> {
        ++opened;
        co_return;
    };
    screen->shareSale(screen->historyModel()->index(0));
    // Polls for up to about a second and stops as soon as the sheet exists; the assertion below
    // deals with a sheet that did not come.
    for (int i = 0; i < 50 && !host->findChild<QWidget*>(QStringLiteral("receiptActionsSheet")); ++i)
        QTest::qWait(20);
    auto* sheet = host->findChild<ReceiptActionsSheet*>(QStringLiteral("receiptActionsSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->receiptText().isEmpty());
    QTest::qWait(50);
    // The pictures go under the directory named by the environment variable, which the test run
    // has to set: an unset one reads as empty and the path would start at the root.
    const QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/screenshots/sales");
    QDir().mkpath(folder);
    EXPECT_TRUE(host->grab().save(folder + QStringLiteral("/receipt_actions_420_en.png")));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("openPdfButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(host->findChild<QWidget*>(QStringLiteral("receiptActionsSheet"))); // stays open
    // The same sheet pointer serves for both buttons because opening the PDF leaves the sheet in
    // place.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sharePdfButton")), Qt::LeftButton);
    for (int i = 0; i < 50 && !shared; ++i)
        QTest::qWait(20);
    // Put back before the next assertion, which leaves the test on failure. The replacements refer
    // to this test's locals and must not be called once it has ended.
    actions = real;
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->value(QStringLiteral("invoiceNumber")).toString(), sale.invoiceNumber);
    EXPECT_EQ(subject, QStringLiteral("Receipt ") + sale.invoiceNumber);
}

// Saves the receipt sheet wide in both languages and narrow in Swahili; the narrow English picture
// comes from the share test above.
TEST_F(SalesScreenFlowTest, PicturesOfTheReceiptActions)
{
    sell(soap, "Soap", 1);
    const QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/screenshots/sales");
    QDir().mkpath(folder);
    struct Shot {
        int width;
        AppLanguage language;
        const char* name;
    };
    const Shot shots[] = {
        { 1280, AppLanguage::english, "receipt_actions_1280_en" },
        { 1280, AppLanguage::swahili, "receipt_actions_1280_sw" },
        { 420, AppLanguage::swahili, "receipt_actions_420_sw" },
    };
    // The loop replaces the page, and with it the model this tester watches, so the tester goes
    // first.
    tester.reset();
    for (const Shot& shot : shots) {
        // The page is built in the shot's language, as the program builds it.
        LocalizationService::languageNotifier().setValue(shot.language);
        host->resize(shot.width, 800);
        screen = new SalesScreen(*container, *router);
        screen->setHistoryShown(true);
        host->setPage(screen);
        // A new screen starts with an empty history and fills it as events run. Sharing row 0
        // needs that row, so this waits up to about half a second for it.
        for (int i = 0; i < 50 && screen->historyModel()->rowCount() == 0; ++i)
            QTest::qWait(10);
        settle();
        screen->shareSale(screen->historyModel()->index(0));
        for (int i = 0; i < 50 && !host->findChild<QWidget*>(QStringLiteral("receiptActionsSheet")); ++i)
            QTest::qWait(20);
        auto* sheet = host->findChild<ReceiptActionsSheet*>(QStringLiteral("receiptActionsSheet"));
        ASSERT_TRUE(sheet) << shot.name;
        QTest::qWait(50);
        EXPECT_TRUE(host->grab().save(folder + u'/' + QString::fromLatin1(shot.name) + QStringLiteral(".png")));
        OverlayEntry::closeOf(sheet);
        // The old sheet must be gone before the next shot, or the search by name could find it
        // instead of the new one.
        for (int i = 0; i < 50 && host->findChild<QWidget*>(QStringLiteral("receiptActionsSheet")); ++i)
            QTest::qWait(20);
    }
}

TEST_F(SalesScreenFlowTest, TheReceiptGoesBySmsAsPlainText)
{
    sell(soap, "Soap", 1);
    // A private messenger with a fake channel on it takes the link calls, so no SMS program is
    // started.
    engine::Messenger messenger;
    auto links = std::make_shared<LinksClient>(&messenger);
    QStringList launched;
    test::FakeChannel channel(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            // The canLaunch call is a question and is left out; other calls are kept by their url.
            // Both get true as the answer, so the sheet goes on from asking to launching.
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(true);
        });
    // Opens the sheet directly instead of through shareSale(), because this way the links client
    // can be handed in.
    ReceiptActionsSheet::open(host.get(), *container, screen->historyModel()->saleAt(0).toVariantMap(), links);
    for (int i = 0; i < 50 && !host->findChild<QWidget*>(QStringLiteral("receiptActionsSheet")); ++i)
        QTest::qWait(20);
    auto* sheet = host->findChild<ReceiptActionsSheet*>(QStringLiteral("receiptActionsSheet"));
    ASSERT_TRUE(sheet);
    // the shared text carries emphasis marks; the SMS body has none
    EXPECT_TRUE(sheet->receiptText().contains(QLatin1Char('*')));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("smsReceiptButton")), Qt::LeftButton);
    for (int i = 0; i < 50 && launched.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_EQ(launched.size(), 1);
    // Nothing stands between the colon and the question mark, so the message has no recipient
    // filled in.
    EXPECT_TRUE(launched[0].startsWith(QStringLiteral("sms:?body="))) << launched[0].toStdString();
    // Decodes the whole link, prefix included. The prefix holds neither an asterisk nor an
    // underscore, so the two checks below speak for the text alone.
    const QString body = QUrl::fromPercentEncoding(launched[0].toUtf8());
    EXPECT_TRUE(body.contains(QStringLiteral("Soap"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QLatin1Char('*')));
    EXPECT_FALSE(body.contains(QLatin1Char('_')));
}

// The point of sale: a narrow cart checked out through the sheet, and the wide catalogue
// beside the embedded sheet, each ending on the paper receipt and the sale in the history.
class SalesSellFlowTest : public SalesScreenFlowTest {
protected:
    // The base fixture leaves the history on show, so this switches to Sell. The item list is
    // asked for before pump(), which runs the events needed to fill the catalogue.
    void SetUp() override
    {
        SalesScreenFlowTest::SetUp();
        screen->setHistoryShown(false);
        container->read(inventoryItemListProvider);
        pump();
    }
    void TearDown() override
    {
        LocalizationService::resetForTesting();
        SalesScreenFlowTest::TearDown();
    }

    // Alternates settle() with 5 ms of event loop, so work that starts further work or short
    // timers gets its turn. Ten rounds take at least 50 ms; the tests use 20 after saving or
    // closing a sheet.
    void pump(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            settle();
            QTest::qWait(5);
        }
    }

    // Looks the product up by its key, so the tests do not depend on the catalogue's order. The
    // index is good until the model changes, so callers fetch it anew for each tap. An unknown id
    // fails the test and gives an invalid index.
    QModelIndex rowOf(const QString& id)
    {
        PosCatalogueModel* m = screen->catalogueModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r).data(ListRoles::key).toString() == id)
                return m->index(r);
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }

    void snapshot(const QString& name)
    {
        // Lets pending layout and painting finish before the window is grabbed.
        pump(2);
        QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/screenshots/sales");
        QDir().mkpath(folder);
        EXPECT_TRUE(host->grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

    // Searches the host and thus both the page and the overlays above it. It gives null when
    // nothing has that name and type, which the tests also use to show that a view has closed.
    template <class T> T* find(const QString& name) { return host->findChild<T*>(name); }
};

TEST_F(SalesSellFlowTest, ANarrowCartIsCheckedOutAndEmptiedOnlyAfterTheSale)
{
    // The fixture's tester covers the history model; this one adds the catalogue for the length of
    // the test.
    QAbstractItemModelTester catalogueTester(
        screen->catalogueModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(screen->catalogueModel()->rowCount(), 2);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("addSaleButton"))->isVisible());
    screen->tapProduct(rowOf(sugar));
    screen->tapProduct(rowOf(sugar));
    screen->tapProduct(rowOf(soap));
    pump();
    // Counts units, not products: two sugars and one soap make 3, while the ticket below has 2
    // lines.
    EXPECT_EQ(screen->logic().cartCount(), 3);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("addSaleButton"))->isVisible()); // the cart bar instead
    EXPECT_TRUE(find<QWidget>(QStringLiteral("posCartBar"))->isVisible());
    EXPECT_EQ(rowOf(sugar).data(PosCatalogueModel::cartQtyRole).toInt(), 2);
    snapshot(QStringLiteral("sell_narrow_cart_420_en"));

    // dismissed: the cart stays
    QTest::mouseClick(find<QPushButton>(QStringLiteral("checkoutButton")), Qt::LeftButton);
    pump();
    auto* sheet = find<NewSaleSheet>(QStringLiteral("newSaleSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->ticket().lines().size(), 2);
    // Closing without saving must leave the cart as it was, so the second checkout starts from the
    // same 3 units.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("closeSaleButton")), Qt::LeftButton);
    pump(20);
    EXPECT_EQ(screen->logic().cartCount(), 3);

    QTest::mouseClick(find<QPushButton>(QStringLiteral("checkoutButton")), Qt::LeftButton);
    pump();
    // Looked up again, since the first sheet was closed and this checkout opens its own.
    sheet = find<NewSaleSheet>(QStringLiteral("newSaleSheet"));
    ASSERT_TRUE(sheet);
    // Sets the cash account on the sheet itself, which spares the test the account picker.
    sheet->setPayAccount(SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") });
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveSaleButton")), Qt::LeftButton);
    pump(20);
    ASSERT_TRUE(find<SaleReceiptView>(QStringLiteral("saleReceiptView")));
    EXPECT_TRUE(screen->logic().cart().isEmpty());
    // Two sugars were sold, so the 3 left mean the fixture began with 5.
    EXPECT_EQ(stockOf(sugar), 3);
    snapshot(QStringLiteral("sell_narrow_receipt_420_en"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("receiptDoneButton")), Qt::LeftButton);
    pump(20);
    EXPECT_FALSE(find<SaleReceiptView>(QStringLiteral("saleReceiptView")));

    screen->setHistoryShown(true);
    pump();
    ASSERT_EQ(screen->historyModel()->rowCount(), 1);
    // The amount rests on the catalogue's prices; at the 500 a unit used by sell(), three units
    // would give 1500.
    EXPECT_EQ(screen->historyModel()->saleAt(0).value(QStringLiteral("amountPaid")).toDouble(), 3000);
}

TEST_F(SalesSellFlowTest, TheWideCatalogueFillsTheEmbeddedSheetWhichClearsItselfAfterASale)
{
    // Widening the host switches the same screen to the wide layout, with the sheet embedded
    // beside the catalogue.
    host->resize(1280, 800);
    pump();
    NewSaleSheet* sheet = screen->embeddedSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(screen->catalogueList()->mode(), ResponsiveCardList::Mode::tiles);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("addSaleButton"))->isVisible());
    screen->tapProduct(rowOf(soap));
    screen->tapProduct(rowOf(soap));
    screen->tapProduct(rowOf(sugar));
    // In the wide layout the taps go straight to the sheet's ticket, two soaps and one sugar, and
    // pass the cart by.
    EXPECT_EQ(sheet->ticket().itemCount(), 3);
    EXPECT_TRUE(screen->logic().cart().isEmpty()); // no cart in the wide view
    sheet->setPayAccount(SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") });
    snapshot(QStringLiteral("sell_wide_embedded_1280_en"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveSaleButton")), Qt::LeftButton);
    pump(20);
    ASSERT_TRUE(find<SaleReceiptView>(QStringLiteral("saleReceiptView")));
    EXPECT_TRUE(sheet->ticket().lines().first().isBlank()); // cleared while the receipt shows
    snapshot(QStringLiteral("sell_wide_receipt_1280_en"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("receiptDoneButton")), Qt::LeftButton);
    pump(20);
    // Two of the fixture's 10 soaps are sold. Together with the single invoice this shows that one
    // press of save recorded one sale.
    EXPECT_EQ(stockOf(soap), 8);
    EXPECT_EQ(count(QStringLiteral("invoices")), 1);

    // The language changes before the new screen is built, so its texts are made in Swahili. The
    // old host goes with its screen and sheet, and pointers to them are not used after this.
    // Container and database stay, so the earlier sale is still there.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    host.reset();
    host = std::make_unique<OverlayHost>();
    host->resize(1280, 800);
    screen = new SalesScreen(*container, *router);
    host->setPage(screen);
    host->show();
    pump();
    snapshot(QStringLiteral("sell_wide_embedded_1280_sw"));
    // Narrowing the same screen brings the cart back: the next tap fills the cart bar, not the
    // embedded sheet.
    host->resize(420, 800);
    pump();
    screen->tapProduct(rowOf(soap));
    pump();
    snapshot(QStringLiteral("sell_narrow_cart_420_sw"));
}

// Makes a sale at both widths in both languages and then measures the panel, since the recent
// product chips add content that could push it wider than its column.
TEST_F(SalesSellFlowTest, AfterASaleThePanelFitsItsColumnInBothLanguages)
{
    // The four rounds share one database and each sells one soap and one sugar. Sugar starts at 5,
    // so further widths or languages soon run into the stock.
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        for (const int width : { 1280, 1366 }) {
            const bool sw = language == AppLanguage::swahili;
            // Names the round in failure messages, for example "sw 1366", since the same checks
            // run in all four.
            SCOPED_TRACE((sw ? "sw " : "en ") + std::to_string(width));
            LocalizationService::languageNotifier().setValue(language);
            host.reset();
            host = std::make_unique<OverlayHost>();
            host->resize(width, 800);
            screen = new SalesScreen(*container, *router);
            host->setPage(screen);
            host->show();
            pump();
            NewSaleSheet* sheet = screen->embeddedSheet();
            ASSERT_TRUE(sheet && sheet->isVisible());
            // A sale puts its products among the recent chips of the next ticket.
            screen->tapProduct(rowOf(soap));
            screen->tapProduct(rowOf(sugar));
            sheet->setPayAccount(SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") });
            QTest::mouseClick(find<QPushButton>(QStringLiteral("saveSaleButton")), Qt::LeftButton);
            pump(20);
            if (auto* done = find<QPushButton>(QStringLiteral("receiptDoneButton")))
                QTest::mouseClick(done, Qt::LeftButton);
            pump(20);
            // Shows that the chips are there; without them the measurements below would pass on a
            // panel that lacks the content in question.
            ASSERT_TRUE(find<QPushButton>(QStringLiteral("recentProduct1Button")));
            const QWidget* column = sheet->parentWidget();
            ASSERT_TRUE(column);
            // Both sides are in the column's coordinates, because geometry() is relative to the
            // parent and rect() starts at 0.
            EXPECT_LE(sheet->geometry().right(), column->rect().right());
            for (const QWidget* child : sheet->findChildren<QWidget*>()) {
                // Hidden widgets may keep an old or default geometry. isVisibleTo() also leaves
                // out children of a hidden parent inside the sheet.
                if (!child->isVisibleTo(sheet))
                    continue;
                // A nested child's position is relative to its own parent, so it is mapped to the
                // sheet before the edges are compared.
                const QRect box(child->mapTo(sheet, QPoint(0, 0)), child->size());
                EXPECT_GE(box.left(), 0) << child->objectName().toStdString() << " " << child->metaObject()->className();
                // right() is the last pixel inside the box, so in a sheet 400 wide the greatest
                // value allowed is 399.
                EXPECT_LE(box.right(), sheet->width() - 1)
                    << child->objectName().toStdString() << " " << child->metaObject()->className() << " right "
                    << box.right() << " in " << sheet->width();
            }
            for (const char* name : { "payPaidButton", "payPartialButton", "payUnpaidButton" }) {
                const auto* pay = find<QPushButton>(QString::fromLatin1(name));
                ASSERT_TRUE(pay);
                // The text's own width plus 24 pixels must fit, so a longer Swahili label is not
                // cut off or pressed against the edges.
                EXPECT_GE(pay->width(), pay->fontMetrics().horizontalAdvance(pay->text()) + 24) << name;
            }
            snapshot(QStringLiteral("sell_after_sale_%1_%2").arg(width).arg(sw ? QStringLiteral("sw") : QStringLiteral("en")));
        }
    }
}

} // namespace
