/*
 * Drives the new sale sheet with simulated typing and clicks over a test database, then checks the
 * ticket in memory, the result handed back and the rows written. NewSaleSheetTest builds a
 * provider container around the fixture's database and clock and shows an overlay host; openSheet
 * starts the sheet as a coroutine that fills result and closed once the sheet ends. Widgets are
 * looked up by object name, and pump has to run after input so that queued events, provider
 * updates and writes land before a check. Receipts are tested both as a view presented on the host
 * and as plain values from PaperReceipt, which need no window.
 */
#include "sale_fixture.h"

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
#include "features/sales/presentation/widgets/sale_receipt_logic.h"
#include "features/sales/presentation/widgets/sale_receipt_view.h"
#include "features/sales/presentation/widgets/ticket_lines_view.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/scanner/scanner_screens.h"
#include "shared/widgets/tour/page_tour.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Feeds both the current user id and the tenant owner id in SetUp, so the seller counts as the
// owner of the shop.
const StateProvider<std::optional<QString>> sheetUid(u"saleSheetUid"_s,
    [](Ref) { return std::optional<QString>(u"uid-1"_s); });
// Starts with owner rights. A test narrows them with set() on its container, and since SetUp
// builds a new container, the change does not reach the next test.
const StateProvider<PermissionService> sheetRights(
    u"saleSheetRights"_s, [](Ref) { return PermissionService::owner(); });

// The sheet over the shop's database, with the real sales, stock and customer providers.
class NewSaleSheetTest : public SaleTest {
protected:
    // The order matters: the base fixture has to create the database and repository before milk
    // can be saved, and milk has to be saved before the container loads the item list.
    void SetUp() override
    {
        test::useAppLook();
        // Without motion the sheets open and close at once, so the short waits in pump are enough
        // and the pictures show a finished layout. ThePaperScalesInAndOutUnlessMotionIsReduced
        // turns motion back on for itself.
        MotionService::reducedMotionNotifier().setValue(true);
        // A tour that started by itself would lie over the sheet in the middle of a test.
        PageTour::disableAutoStart();
        SaleTest::SetUp();
        milk = await(repo->save(item("Milk", 2, "MLK-1"))).id;
        // The container gets a plain pointer to the fixture's database and does not own it, which
        // is why TearDown drops the container before the base fixture.
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        // Local data is real, while the cloud side is switched off: no sync service, empty cloud
        // documents and no remote context repository. The member stream emits nothing, and rights
        // come from sheetRights instead.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                // The offline limit is measured on the test's clock, so time.advance can move a
                // sale past it without real waiting.
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([](Ref ref) { return ref.watch(sheetUid); }),
            tenantOwnerUidProvider.overrideWith([](Ref ref) { return ref.watch(sheetUid); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(sheetRights); }),
            currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
            userProfileStreamProvider.overrideWith([](Ref, StreamSink<RoleProfile> sink) {
                // The profile and the business id provider name the same shop, so everything that
                // looks up the business by either way meets the fixture's rows.
                sink.add(QVariantMap { { u"businessId"_s, QString::fromLatin1(kShop) } });
            }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
        });
        host = std::make_unique<OverlayHost>();
        host->resize(420, 800);
        host->setPage(new QWidget);
        // isVisible() is true only when the ancestors are shown too, so the visibility checks
        // depend on this call.
        host->show();
        // The lists the sheet reads at use are loaded.
        container->read(inventoryItemListProvider);
        container->read(salesInvoiceListProvider);
        // productMap falls back to an empty list while the items are still loading, so a test that
        // asked for a product before this would fail to find it.
        settle();
    }

    // Takes things down from the user inwards: the widgets hold the container, and the container
    // holds the database pointer. The motion and language settings are global, so they are reset
    // for the tests that follow.
    void TearDown() override
    {
        host.reset();
        container.reset();
        SaleTest::TearDown();
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }

    // Searches the whole widget tree under the current host and returns the first match, or null
    // when there is none. Widgets of a host that was replaced are out of reach.
    template <class T> T* find(const QString& name) { return host->findChild<T*>(name); }

    // Opens the sheet as the sales screen does and keeps its result.
    NewSaleSheet* openSheet(QList<PosCartLine> lines = {})
    {
        // A test may open the sheet more than once, so an earlier outcome is cleared before it
        // could pass for the new one.
        result.reset();
        closed = false;
        // The coroutine stays suspended until the sheet closes, long after this lambda object is
        // gone. That is why it captures nothing and takes everything as parameters, which are
        // copied into the coroutine's frame. The two output pointers lead to fixture members,
        // which outlive the call.
        [](OverlayHost* h, ProviderContainer* c, std::optional<QVariantMap>* out, bool* done,
            QList<PosCartLine> l) -> QCoro::Task<> {
            *out = co_await NewSaleSheet::open(h, *c, l);
            *done = true;
        }(host.get(), container.get(), &result, &closed, lines);
        // The sheet has to be built before it can be looked up; the caller gets null if it did not
        // open.
        pump();
        return find<NewSaleSheet>(u"newSaleSheet"_s);
    }

    // One settled step can queue the next, such as a write followed by a stream update and then a
    // rebuild, so settling is repeated with real time in between. The default takes at least 50
    // ms, and pump(20), used after saving, at least 100 ms.
    void pump(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            settle();
            QTest::qWait(5);
        }
    }

    void click(const QString& name)
    {
        auto* b = find<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        // A disabled button would ignore the click and the test would fail later with a less clear
        // message. ASSERT leaves only this helper, so the calling test still carries on after a
        // failure here.
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pump();
    }

    QVariantMap productMap(const QString& id)
    {
        for (const QVariantMap& p : container->read(inventoryItemListProvider).valueOr({}))
            if (p.value(u"id"_s).toString() == id)
                return p;
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // an empty map is returned.
        ADD_FAILURE() << "no product " << id.toStdString();
        return {};
    }

    // Saves a picture of one widget, or of the whole host when none is given. It checks only that
    // the file was written; the picture is not compared with anything.
    void snapshot(const QString& name, QWidget* what = nullptr)
    {
        pump(2);
        QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + u"/screenshots/sales"_s;
        QDir().mkpath(folder);
        EXPECT_TRUE((what ? what : host.get())->grab().save(folder + u'/' + name + u".png"_s));
    }

    qint64 invoices() { return count(u"invoices"_s); }

    QString milk;
    // Declared before host, so that member destruction, which runs in reverse, also removes the
    // widgets before the container.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Stays empty until the coroutine in openSheet resumes. closed tells a sheet that ended
    // without a value from one that is still open.
    std::optional<QVariantMap> result;
    bool closed = false;
};

TEST_F(NewSaleSheetTest, ASaleOfTwoLinesTypedAndPickedIsRecordedAndClosesWithItsReceipt)
{
    NewSaleSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    auto* name = find<QLineEdit>(u"ticketLine1NameLineEdit"_s);
    ASSERT_TRUE(name);
    QTest::keyClicks(name, u"soa"_s);
    pump();
    EXPECT_EQ(name->text(), u"Soa"_s); // words start with a capital
    QWidget* suggestion = find<QWidget>(u"ticketSuggestion1Row"_s);
    ASSERT_TRUE(suggestion && suggestion->isVisible());
    QTest::mouseClick(suggestion, Qt::LeftButton);
    pump();
    // Picking the suggestion binds the line to the stock product. The typed text alone would leave
    // a free-text line that moves no stock.
    ASSERT_TRUE(sheet->ticket().lines().first().product);
    // Picking gave a quantity of 1, and plus makes it 2.
    click(u"ticketLine1CartPlusButton"_s);

    click(u"addItemButton"_s);
    auto* second = find<QLineEdit>(u"ticketLine2NameLineEdit"_s);
    ASSERT_TRUE(second);
    QTest::keyClicks(second, u"Delivery"_s);
    pump();
    QTest::keyClicks(find<QLineEdit>(u"ticketLine2PriceLineEdit"_s), u"1,5x00"_s); // only digits stay
    pump();
    EXPECT_EQ(sheet->ticket().lines().at(1).priceText, u"1500"_s);
    // Two soaps at 1000 and one delivery at 1500: 2 × 1000 + 1500 = 3500.
    EXPECT_EQ(sheet->ticket().grandTotal(), 3500);
    snapshot(u"new_sale_sheet_two_lines_420_en"_s);

    // the shop's one account is chosen by the chips themselves
    ASSERT_TRUE(sheet->ticket().payAccount());
    EXPECT_EQ(sheet->ticket().payAccount()->id, u"pm_cash"_s);
    click(u"saveSaleButton"_s);
    // Saving writes to the database and then closes the sheet, so this takes more rounds than a
    // plain click.
    pump(20);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(u"amount"_s).toDouble(), 3500);
    EXPECT_EQ(result->value(u"status"_s).toString(), u"paid"_s);
    EXPECT_EQ(invoices(), 1);
    EXPECT_EQ(stockOf(soap), 8); // the free-text line moves no stock
    // The account opens at 10000, and the whole 3500 is paid into it.
    EXPECT_EQ(scalar(u"SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"_s), 13500);
}

TEST_F(NewSaleSheetTest, AFailedWriteKeepsTheTicketAndSavingAgainRecordsOneSale)
{
    NewSaleSheet* sheet = openSheet({ PosCartLine { productMap(soap), 2 } });
    sheet->setPayAccount(SaleAccount { u"pm_cash"_s, u"Cash"_s });
    OfflinePolicyNotifier* offline = container->read(offlinePolicyProvider);
    await(offline->markOffline());
    // The clock the offline policy reads now stands 48 hours after going offline, which is long
    // enough for the sale to be refused.
    time.advance(48 * kHourMicros);
    click(u"saveSaleButton"_s);
    pump();
    // A refused sale must leave the sheet open with its lines and write no invoice, or the seller
    // would have to type it again.
    EXPECT_FALSE(closed);
    EXPECT_EQ(sheet->bannerText(SaleField::general), u"Failed to save. Try again."_s);
    EXPECT_EQ(sheet->ticket().lines().first().qty, 2);
    EXPECT_EQ(invoices(), 0);

    await(offline->markOnline());
    // Clicking again without touching the ticket shows that the failed attempt left the sheet able
    // to save.
    click(u"saveSaleButton"_s);
    pump(20);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(find<NewSaleSheet>(u"newSaleSheet"_s)); // closed with the sale
    EXPECT_EQ(invoices(), 1);
    // The stock goes from 10 to 8 once; a leftover from the first attempt would have taken it to
    // 6.
    EXPECT_EQ(stockOf(soap), 8);
}

TEST_F(NewSaleSheetTest, PartAndCreditSalesNeedACustomerAndTheirAmount)
{
    NewSaleSheet* sheet = openSheet({ PosCartLine { productMap(soap), 2 } });
    // A part payment leaves a debt, and a debt needs someone to owe it, so the save button stays
    // disabled and its text names the missing step.
    click(u"payPartialButton"_s);
    auto* save = find<QPushButton>(u"saveSaleButton"_s);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), u"Select a customer first"_s);
    EXPECT_TRUE(find<QWidget>(u"dueDateButton"_s)->isVisible());
    snapshot(u"new_sale_sheet_partial_needs_customer_420_en"_s);

    // Found by a phone fragment and chosen from the suggestions.
    QTest::keyClicks(find<QLineEdit>(u"customerSearchLineEdit"_s), u"07120"_s);
    pump();
    EXPECT_TRUE(find<QWidget>(u"addNewCustomerButton"_s)->isVisible());
    snapshot(u"new_sale_sheet_customer_suggestions_420_en"_s);
    click(u"customerSuggestion1Button"_s);
    ASSERT_TRUE(sheet->ticket().customer());
    EXPECT_DOUBLE_EQ(sheet->ticket().customer()->balance.toDouble(), 500); // the stored customer's copy
    EXPECT_EQ(find<QLineEdit>(u"customerSearchLineEdit"_s)->text(), u"Asha"_s);
    EXPECT_FALSE(find<QWidget>(u"customerSuggestionCard"_s)->isVisible());
    EXPECT_EQ(save->text(), u"Save Sale"_s);
    // With a customer chosen the button is enabled even though no amount is typed. The amount is
    // checked on pressing, and the message appears at the payment section.
    click(u"saveSaleButton"_s);
    EXPECT_EQ(sheet->bannerText(SaleField::payment), u"Enter amount paid."_s);
    EXPECT_EQ(invoices(), 0);

    sheet->setPayAccount(SaleAccount { u"pm_cash"_s, u"Cash"_s });
    QTest::keyClicks(find<QLineEdit>(u"amountPaidLineEdit"_s), u"500"_s);
    pump();
    click(u"saveSaleButton"_s);
    pump(20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(u"status"_s).toString(), u"partial"_s);
    // The ticket is 2 × 1000 = 2000 with 500 paid, so 1500 is owed. It is added to the 500 the
    // customer already owed, and the debt row holds the same 1500.
    EXPECT_EQ(scalar(u"SELECT balance FROM customers WHERE id = 'c-1'"_s), 500 + 1500);
    EXPECT_EQ(scalar(u"SELECT original_amount - paid_amount FROM debts WHERE party_id = 'c-1'"_s), 1500);
    // Only the 500 received goes into the account: 10000 + 500.
    EXPECT_EQ(scalar(u"SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"_s), 10500);
}

TEST_F(NewSaleSheetTest, ATypedNameNobodyHasIsTheWalkInNameAndCanBecomeANewCustomer)
{
    NewSaleSheet* sheet = openSheet({ PosCartLine { productMap(soap), 1 } });
    // Here the customer section is opened first. In the part payment test the same search field is
    // used without this click.
    click(u"customerPanelButton"_s);
    auto* search = find<QLineEdit>(u"customerSearchLineEdit"_s);
    QTest::keyClicks(search, u"Mama Neema"_s);
    pump();
    // With no match the suggestion button does not exist at all, so the lookup itself is the
    // check, and isVisible() would be called on null.
    EXPECT_FALSE(find<QWidget>(u"customerSuggestion1Button"_s));
    EXPECT_TRUE(find<QWidget>(u"addNewCustomerButton"_s)->isVisible());
    snapshot(u"new_sale_sheet_walk_in_name_420_en"_s);

    // "Add new customer" starts from the typed name; cancelling keeps it as typed.
    click(u"addNewCustomerButton"_s);
    auto* name = find<QLineEdit>(u"customerNameLineEdit"_s);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), u"Mama Neema"_s);
    // Cancelling must neither bind a customer nor lose the typed name, because the name is still
    // used for the walk-in sale below.
    click(u"cancelCustomerButton"_s);
    pump();
    EXPECT_FALSE(sheet->ticket().customer());
    EXPECT_EQ(search->text(), u"Mama Neema"_s);

    sheet->setPayAccount(SaleAccount { u"pm_cash"_s, u"Cash"_s });
    click(u"saveSaleButton"_s);
    pump(20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(u"customerName"_s).toString(), u"Mama Neema"_s);
    // A walk-in sale keeps the name but links to no customer. COALESCE accepts both a null and an
    // empty id as no link.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM invoices WHERE customer_name = 'Mama Neema' AND COALESCE(customer_id, '') = ''"_s), 1);
    EXPECT_EQ(scalar(u"SELECT balance FROM customers WHERE id = 'c-1'"_s), 500); // nobody else charged
}

TEST_F(NewSaleSheetTest, EmbeddedSheetHandsOverEachReceiptAndKeepsTheAccountForTheNext)
{
    QList<QVariantMap> receipts;
    // An embedded sheet is built directly as the page, not through openSheet, so result and closed
    // play no part here. Receipts arrive through the callback, and the sheet stays up for the next
    // sale.
    auto* sheet = new NewSaleSheet(*container, true, {}, [&receipts](QVariantMap r) { receipts.append(r); });
    host->setPage(sheet);
    pump();
    EXPECT_TRUE(find<QPushButton>(u"clearSaleButton"_s));
    sheet->addProduct(productMap(milk));
    sheet->addProduct(productMap(milk));
    // The first two calls raise the same line to the stock of 2; the third is refused with a
    // banner and leaves the quantity as it was, so the sale below takes the stock to exactly 0.
    sheet->addProduct(productMap(milk)); // two in stock
    EXPECT_EQ(sheet->bannerText(SaleField::items), u"Only 2 of Milk in stock."_s);
    sheet->setPayAccount(SaleAccount { u"pm_cash"_s, u"Cash"_s });
    snapshot(u"new_sale_sheet_embedded_420_en"_s);
    click(u"saveSaleButton"_s);
    pump(20);
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(stockOf(milk), 0);
    // After a sale the ticket starts over with one blank line, but the chosen account stays. The
    // second sale relies on that and sets none.
    ASSERT_EQ(sheet->ticket().lines().size(), 1);
    EXPECT_TRUE(sheet->ticket().lines().first().isBlank());
    EXPECT_EQ(sheet->ticket().payAccount()->id, u"pm_cash"_s);

    // the next sale is a new one, not a repeat of the first
    sheet->addProduct(productMap(soap));
    click(u"saveSaleButton"_s);
    pump(20);
    EXPECT_EQ(receipts.size(), 2);
    EXPECT_EQ(invoices(), 2);
    // A second invoice row with its own number shows that the sheet did not send the first sale
    // again.
    EXPECT_NE(receipts.at(0).value(u"invoiceNumber"_s), receipts.at(1).value(u"invoiceNumber"_s));
}

TEST_F(NewSaleSheetTest, LineWidgetsStayWithTheirLinesWhileTypingAndRemoving)
{
    NewSaleSheet* sheet = openSheet({ PosCartLine { productMap(soap), 1 }, PosCartLine { productMap(sugar), 1 } });
    TicketLinesView* view = sheet->linesView();
    TicketLineRow* first = view->rows().at(0);
    TicketLineRow* second = view->rows().at(1);
    // The click on the compact row opens its editor, where the quantity field is.
    QTest::mouseClick(find<QWidget>(u"ticketLine1CartRow"_s), Qt::LeftButton);
    pump();
    QLineEdit* qty = find<QLineEdit>(u"ticketLine1QtyLineEdit"_s);
    ASSERT_TRUE(qty && qty->isVisible());
    qty->setFocus();
    // Selecting first makes the typed digits replace the old quantity of 1 rather than being added
    // to it.
    qty->selectAll();
    QTest::keyClicks(qty, u"50"_s);
    pump();
    // The typed 50 is cut to the 10 in stock while the field is being edited, and the cursor ends
    // after the two digits.
    EXPECT_EQ(qty->text(), u"10"_s); // the stock
    EXPECT_EQ(qty->cursorPosition(), 2);
    // The same row object must still be there. A row rebuilt on each key would lose the focus and
    // the cursor in the middle of typing.
    EXPECT_EQ(view->rows().at(0), first);
    EXPECT_TRUE(qty->hasFocus());
    snapshot(u"new_sale_sheet_editor_420_en"_s);

    click(u"ticketLine1RemoveButton"_s);
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows().first(), second);
    EXPECT_EQ(second->nameEdit()->text(), u"Sugar"_s);
    EXPECT_EQ(second->nameEdit()->objectName(), u"ticketLine1NameLineEdit"_s);
}

TEST_F(NewSaleSheetTest, QuickAddNeedsTheRightAndBindsTheNewProduct)
{
    // This member may sell but has no right to add items, so the offer to put an unknown name into
    // the inventory must stay hidden.
    sheetRights.set(*container, PermissionService::forMember({ AppPermission::createSale }, DataScope::all));
    NewSaleSheet* sheet = openSheet();
    QTest::keyClicks(find<QLineEdit>(u"ticketLine1NameLineEdit"_s), u"chapati"_s);
    pump();
    EXPECT_FALSE(find<QPushButton>(u"ticketLine1AddToInventoryButton"_s)->isVisible());
    sheet->close();
    // The old sheet goes with its host, so the lookups below cannot find its widgets under the
    // same names.
    host.reset();
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    host->setPage(new QWidget);
    host->show();

    sheetRights.set(*container, PermissionService::owner());
    sheet = openSheet();
    QTest::keyClicks(find<QLineEdit>(u"ticketLine1NameLineEdit"_s), u"chapati"_s);
    pump();
    auto* offer = find<QPushButton>(u"ticketLine1AddToInventoryButton"_s);
    ASSERT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->text(), u"Add \"Chapati\" to inventory"_s);
    click(u"ticketLine1AddToInventoryButton"_s);
    auto* quick = find<AddProductSheet>(u"addProductSheet"_s);
    ASSERT_TRUE(quick);
    // The price is still empty, so nothing is saved and the message explains why.
    click(u"addProductSaveButton"_s);
    EXPECT_EQ(quick->message(), u"Enter a valid price"_s);
    // The field lets both points through, and saving then rejects the text because it is not one
    // number.
    QTest::keyClicks(find<QLineEdit>(u"productPriceLineEdit"_s), u"1.2.3"_s);
    click(u"addProductSaveButton"_s);
    EXPECT_EQ(quick->message(), u"Enter a valid price"_s);
    // keyClicks adds to the text already there, so the rejected price is cleared first.
    find<QLineEdit>(u"productPriceLineEdit"_s)->clear();
    QTest::keyClicks(find<QLineEdit>(u"productPriceLineEdit"_s), u"600"_s);
    find<QLineEdit>(u"productStockLineEdit"_s)->clear();
    snapshot(u"add_product_sheet_420_en"_s);
    click(u"addProductSaveButton"_s);
    pump(10);
    const TicketLine& line = sheet->ticket().lines().first();
    ASSERT_TRUE(line.product);
    // The type is checked because a QVariant holding 1.0 would also compare equal to 1.
    EXPECT_EQ(line.product->value(u"currentStock"_s).metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(line.product->value(u"category"_s), u"General"_s);
    EXPECT_EQ(line.priceText, u"600"_s);
    EXPECT_EQ(scalar(u"SELECT quantity FROM inventory_items WHERE name = 'Chapati'"_s), 1); // empty stock: 1
    // The new product is queued for sync once, under the same id the ticket line now carries.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM sync_queue WHERE entity_id = '"_s + line.productId() + u"'"_s), 1);
}

TEST_F(NewSaleSheetTest, AWedgeScannerTypesCodesIntoTheScannerAndTheyBecomeLines)
{
    NewSaleSheet* sheet = openSheet();
    click(u"scanItemsButton"_s);
    auto* input = find<QLineEdit>(u"barcodeLineEdit"_s);
    ASSERT_TRUE(input);
    for (int i = 0; i < 3; ++i) {
        // The stored code is MLK-1, so this also shows that the match ignores case. Return marks
        // the end of a code.
        QTest::keyClicks(input, u"mlk-1"_s);
        QTest::keyClick(input, Qt::Key_Return);
        pump();
        // The same code within the repeat window counts as one scan. Waiting a little longer than
        // the window makes each pass a scan of its own.
        QTest::qWait(PosScannerScreen::repeatWindowMs + 20);
    }
    click(u"scannerDoneButton"_s);
    pump();
    ASSERT_EQ(sheet->ticket().lines().size(), 1);
    EXPECT_EQ(sheet->ticket().lines().first().name, u"Milk"_s);
    EXPECT_EQ(sheet->ticket().lines().first().qty, 2); // three scans, two in stock
}

TEST_F(NewSaleSheetTest, PaperReceiptsInBothLanguages)
{
    // The amounts agree with each other: 2 × 1500 + 2.5 × 2000 = 8000, less the discount of 1500,
    // leaves 6500.
    const QVariantMap paid { { u"invoiceNumber"_s, u"INV-2026-0042"_s }, { u"customerName"_s, u"Asha"_s },
        { u"items"_s, QVariantList { QVariantMap { { u"name"_s, u"Soap"_s }, { u"qty"_s, 2 }, { u"unitPrice"_s, 1500 }, { u"total"_s, 3000 } },
                          QVariantMap { { u"name"_s, u"Rice"_s }, { u"qty"_s, 2.5 }, { u"unitPrice"_s, 2000 }, { u"total"_s, 0 } } } },
        { u"subtotal"_s, 8000 }, { u"discountAmount"_s, 1500 }, { u"vatAmount"_s, 0 }, { u"amount"_s, 6500 },
        { u"amountPaid"_s, 6500 }, { u"status"_s, u"paid"_s },
        { u"createdAt"_s, QDateTime(QDate(2025, 3, 5), QTime(14, 7)) } };
    // The two variants change only what was paid: 4000 of 6500, and nothing. The credit one also
    // drops the customer, to picture a receipt without a name.
    QVariantMap partial = paid;
    partial.insert(u"amountPaid"_s, 4000);
    partial.insert(u"status"_s, u"partial"_s);
    QVariantMap credit = paid;
    credit.insert(u"amountPaid"_s, 0);
    credit.insert(u"status"_s, u"unpaid"_s);
    credit.remove(u"customerName"_s);
    for (const bool swahili : { false, true }) {
        LocalizationService::languageNotifier().setValue(swahili ? AppLanguage::swahili : AppLanguage::english);
        for (const auto& [name, map] : { std::pair { u"paid"_s, paid }, std::pair { u"partial"_s, partial },
                 std::pair { u"credit"_s, credit } }) {
            [](OverlayHost* h, QVariantMap m) -> QCoro::Task<> {
                co_await SaleReceiptView::present(h, m, {});
            }(host.get(), map);
            pump();
            auto* view = find<SaleReceiptView>(u"saleReceiptView"_s);
            ASSERT_TRUE(view);
            snapshot(u"paper_receipt_"_s + name + (swahili ? u"_sw"_s : u"_en"_s));
            // The view is closed before the next round, since a lookup by name would otherwise
            // find the earlier receipt.
            click(u"receiptDoneButton"_s);
            pump();
        }
    }
}

TEST_F(NewSaleSheetTest, ThePaperScalesInAndOutUnlessMotionIsReduced)
{
    MotionService::reducedMotionNotifier().setValue(false);
    // Hides the fixture member of the same name; this one belongs to the receipt and not to a sale
    // sheet.
    bool closed = false;
    [](OverlayHost* h, bool* done) -> QCoro::Task<> {
        co_await SaleReceiptView::present(h, QVariantMap { { u"amount"_s, 1000 } }, {});
        *done = true;
    }(host.get(), &closed);
    // Two bare event passes are used because pump waits in real time, and the opening animation
    // has to be caught while it still runs.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* view = find<SaleReceiptView>(u"saleReceiptView"_s);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isAnimating());
    QTest::qWait(400);
    EXPECT_FALSE(view->isAnimating());
    auto* done = find<QPushButton>(u"receiptDoneButton"_s);
    ASSERT_TRUE(done && done->isVisible());
    QTest::mouseClick(done, Qt::LeftButton);
    // The receipt stays up while it scales out, and the coroutine ends only after that, so closed
    // is checked after the wait.
    EXPECT_TRUE(view->isAnimating());
    QTest::qWait(400);
    pump();
    EXPECT_TRUE(closed);
}

TEST_F(NewSaleSheetTest, PicturesOfTheSheetAsBottomSheetAndSidePanelInBothLanguages)
{
    for (const bool swahili : { false, true }) {
        LocalizationService::languageNotifier().setValue(swahili ? AppLanguage::swahili : AppLanguage::english);
        for (const int width : { 420, 1280 }) {
            // The new host is built before the old one is destroyed with its widgets. Each width
            // and language starts on an empty host.
            host = std::make_unique<OverlayHost>();
            host->resize(width, 800);
            host->setPage(new QWidget);
            host->show();
            const QString tag = u"_"_s + QString::number(width) + (swahili ? u"_sw"_s : u"_en"_s);
            NewSaleSheet* sheet = openSheet({ PosCartLine { productMap(soap), 2 } });
            ASSERT_TRUE(sheet);
            click(u"addItemButton"_s);
            QTest::keyClicks(find<QLineEdit>(u"ticketLine2NameLineEdit"_s), u"s"_s);
            pump();
            snapshot(u"new_sale_sheet_suggestions"_s + tag);
            // The typed letter is cleared and the line removed, so the next pictures show only the
            // soap line.
            sheet->linesView()->rows().last()->nameEdit()->clear();
            click(u"ticketLine2RemoveButton"_s);
            click(u"payPartialButton"_s);
            snapshot(u"new_sale_sheet_partial"_s + tag);
            click(u"adjustmentsButton"_s);
            QTest::keyClicks(find<QLineEdit>(u"discountLineEdit"_s), u"500"_s);
            pump();
            snapshot(u"new_sale_sheet_adjustments"_s + tag);
            click(u"adjustmentsDoneButton"_s);
            EXPECT_EQ(sheet->ticket().discount(), 500);
            // Closing lets the coroutine behind openSheet finish before the next round replaces
            // the host.
            click(u"closeSaleButton"_s);
            pump();
        }
    }
}

// Uses PaperReceipt alone, without a host or database. No language is set, so the labels come out
// in the default English.
TEST(PaperReceiptTest, ValuesFromTheReceiptMap)
{
    const QDateTime now(QDate(2025, 3, 5), QTime(14, 7));
    // The map has no customer, date or items, so each falls back: a walk-in customer, the time
    // passed in, and one general item line.
    const PaperReceipt credit = PaperReceipt::of(
        { { u"amount"_s, 50000 }, { u"amountPaid"_s, 0 }, { u"status"_s, u"unpaid"_s } }, now);
    EXPECT_EQ(credit.stamp, u"CREDIT"_s);
    EXPECT_EQ(credit.customer, u"Walk-in customer"_s);
    EXPECT_EQ(credit.date, u"05/03/2025  14:07"_s);
    ASSERT_EQ(credit.totals.size(), 3);
    EXPECT_EQ(credit.totals.at(1).value, u"TSh 0"_s);
    EXPECT_EQ(credit.totals.at(2).label, u"Balance due"_s);
    EXPECT_EQ(credit.totals.at(2).value, u"TSh 50,000"_s);
    EXPECT_TRUE(credit.totals.at(2).warning);
    ASSERT_EQ(credit.items.size(), 1);
    EXPECT_EQ(credit.items.first().name, u"Sale item"_s);

    const PaperReceipt part = PaperReceipt::of(
        { { u"amount"_s, 6500 }, { u"amountPaid"_s, 4000 }, { u"status"_s, u"partial"_s } }, now);
    EXPECT_EQ(part.stamp, u"PART PAID"_s);
    EXPECT_EQ(part.totals.last().label, u"Balance due"_s);
    // 6500 − 4000 = 2500 is still owed.
    EXPECT_EQ(part.totals.last().value, u"TSh 2,500"_s);

    // more paid than the total: no balance; a discount is negative; quantity 2.5 shows as 2.5
    const PaperReceipt over = PaperReceipt::of({ { u"amount"_s, 1000 }, { u"amountPaid"_s, 1200 },
                                                   { u"discountAmount"_s, 1500 }, { u"subtotal"_s, 2500 },
                                                   { u"items"_s, QVariantList { QVariantMap { { u"name"_s, u"Rice"_s }, { u"qty"_s, 2.5 }, { u"unitPrice"_s, 1000 } } } } },
        now);
    EXPECT_EQ(over.stamp, u"PAID"_s); // no status counts as paid
    // 1000 − 1200 is below zero, so the balance row is left out and the paid row becomes the last
    // one.
    EXPECT_EQ(over.totals.last().label, u"Paid"_s);
    EXPECT_EQ(over.totals.at(1).value, u"-TSh 1,500"_s);
    EXPECT_EQ(over.items.first().detail, u"2.5 × TSh 1,000"_s);
    EXPECT_EQ(over.items.first().amount, u"TSh 2,500"_s); // no stored total: price × quantity
}

TEST(PaperReceiptTest, TornEdgeIsASawToothAlongTheBottom)
{
    const QPainterPath path = SaleReceiptView::tornEdgePath(QSizeF(24, 100));
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(QPointF(path.elementAt(i).x, path.elementAt(i).y));
    // The outline runs down the right side to 93 and back to the left in steps of 6, switching
    // between 93 and the full height of 100. That gives two teeth, each 12 wide and 7 high.
    const QList<QPointF> expected { { 0, 0 }, { 24, 0 }, { 24, 93 }, { 18, 100 }, { 12, 93 }, { 6, 100 },
        { 0, 93 }, { 0, 0 } };
    // Only as many points as expected are compared; elements after the return to the start are not
    // checked.
    EXPECT_EQ(points.mid(0, expected.size()), expected);
}

} // namespace
