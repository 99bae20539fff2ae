/*
 * Runs the inventory screen, its sheets and the product form as real widgets over the fixture's
 * database, then checks both what is shown and what is stored. SetUp builds a provider container
 * whose overrides watch the state providers declared below, so a test changes rights, sales, team
 * or business type by setting one of them and the open screen follows. open() must run before the
 * helpers that read the screen or search the host. Saves and repaints arrive through the event
 * loop, so most checks wait for a condition before they compare. The form tests add a cash account
 * and follow each purchase through stock, cost, debt and balance.
 */
#include "app_look.h"
#include "inventory_fixture.h"

#include "core/data/memory_preferences_store.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/domain/models/bom_ingredient.h"
#include "features/inventory/domain/models/bom_overhead_cost.h"
#include "features/inventory/domain/models/selling_unit.h"
#include "features/inventory/presentation/barcode_view_sheet.h"
#include "features/inventory/presentation/screens/inventory_screen.h"
#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"
#include "features/inventory/presentation/widgets/filter_sort_sheet.h"
#include "features/inventory/presentation/widgets/product_detail_sheet.h"
#include "features/inventory/presentation/widgets/product_views.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/presentation/screens/sales_return_screen.h"
#include "features/invoice/presentation/widgets/select_sale_for_return_sheet.h"
#include "features/product/data/business_type_providers.h"
#include "features/team/data/team_providers.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

// Has to stand before the ZXing header. With it, the result's text() returns a UTF-8 std::string,
// which the barcode test hands to QString::fromStdString; without it, text() may return a wide
// string and that call would not compile.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// These state providers are the handles a test turns. SetUp overrides the app's own providers with
// functions that watch them, so set() on the container reaches a screen that is already open. The
// starting values are the fixture's shop, an owner's rights, no sales, an empty business type and
// no team.
const StateProvider<QString> testBusiness(QStringLiteral("inventoryUiBusiness"), [](Ref) { return QString::fromLatin1(kShop); });
const StateProvider<PermissionService> testRights(
    QStringLiteral("inventoryUiRights"), [](Ref) { return PermissionService::owner(); });
const StateProvider<std::vector<Invoice>> testInvoices(
    QStringLiteral("inventoryUiInvoices"), [](Ref) { return std::vector<Invoice> {}; });
const StateProvider<QString> testBusinessType(QStringLiteral("inventoryUiBusinessType"), [](Ref) { return QString(); });
const StateProvider<std::vector<TeamMember>> testTeam(
    QStringLiteral("inventoryUiTeam"), [](Ref) { return std::vector<TeamMember> {}; });

// Runs the event loop until done() holds or the time is up. The condition is tried first, so one
// that already holds returns without handling any event. A condition that is always false turns
// the call into a fixed pause, as in picture(), and the false it then returns is ignored.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 4000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Timers, queued signals and repaints move on only while events are handled here; a plain
        // sleep would leave the screen frozen and the condition would never come true. The 10 ms
        // cap lets the condition be tried again while events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Builds a cashier. Leave uid out for a member with no user id: an item given to such a member
// stores the member id instead, as the reassign test shows with "m-adam" next to "uid-zed".
TeamMember member(const QString& id, const QString& name, const QString& status, std::optional<QString> uid = {})
{
    TeamMember::Fields f;
    f.id = id;
    f.name = name;
    f.status = status;
    f.role = TeamRole::cashier;
    f.userId = std::move(uid);
    return TeamMember(f);
}

class InventoryScreenTest : public InventoryTest {
public:
    void SetUp() override
    {
        // The base comes first because the clock, the database and the repository used below
        // belong to it. The clock is then fixed, since expiry levels depend on the day: milk dated
        // 14 March is expiring and yoghurt dated 1 March has expired.
        InventoryTest::SetUp();
        // 2026-03-10 10:00 in Dar es Salaam.
        *time.micros = QDateTime(QDate(2026, 3, 10), QTime(10, 0)).toMSecsSinceEpoch() * 1000;
        test::useAppLook();
        // The store is a member of this fixture, so the shared pointer gets a deleter that does
        // nothing. With the default deleter, the last owner to let go would delete memory that was
        // never allocated on its own.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs, [](PreferencesStore*) {}));
        // A tour starting by itself would open over the screen while a test clicks. The rights
        // test switches this back before it opens the screen, because there the tour is what it
        // looks at.
        prefs.setBool(TourKeys::autoStartDisabled, true);
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        // Replaces what would reach outside the test: the sync service is a null pointer and the
        // cloud documents are default-built. The user and the tenant owner share one id, so the
        // session is the owner's own. The factories hold the database pointer and the clock by
        // value, because they can run after SetUp has returned and its locals are gone.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith(
                [database, clock](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database, clock); }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("owner-1")); }),
            tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("owner-1")); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusiness)); }),
            invoicesProvider.overrideWith(
                [](Ref ref, StreamSink<std::vector<Invoice>> sink) { sink.add(ref.watch(testInvoices)); }),
            currentBusinessTypeProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusinessType)); }),
            teamMembersProvider.overrideWith(
                [](Ref ref, StreamSink<std::vector<TeamMember>> sink) { sink.add(ref.watch(testTeam)); }),
        });
    }
    void TearDown() override
    {
        // The close timer is shared by the whole process, and the production test swaps in one
        // that refers to a local variable of its own. Putting a real single-shot timer back keeps
        // later tests from calling into that dead variable.
        ProductDetailSheet::closeTimer() = [](QObject* owner, int ms, std::function<void()> action) {
            QTimer::singleShot(ms, owner, std::move(action));
        };
        // The screen was built on a reference to the container, so the widgets go first and the
        // container after them. In the other order, the screen would outlive the providers it
        // listens to.
        host.reset();
        container.reset();
        // The language is global too. A picture test ends in Swahili, and the next test would then
        // fail on its English texts.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        InventoryTest::TearDown();
    }

    // Saves one item through the repository and returns its id. The keys read from extra are type,
    // price, cost, sku, expiry, reorder, assignee and category; the unit is always pcs. With no
    // extra, the item is a stock product sold at 1500 that cost 1000, with a reorder point of 0.
    QString seed(const QString& name, double stock, QVariantMap extra = {})
    {
        InventoryItem::Fields f;
        f.name = name;
        f.currentStock = stock;
        f.unit = QStringLiteral("pcs");
        f.productType = extra.value("type", "stock").toString();
        f.unitPrice = extra.value("price", 1500).toDouble();
        f.costPrice = extra.value("cost", 1000).toDouble();
        f.sku = extra.value("sku").toString();
        f.expiryDate = extra.value("expiry").toString();
        f.reorderPoint = extra.value("reorder", 0).toDouble();
        f.assignedToUserId = extra.value("assignee").toString();
        f.category = extra.value("category").toString();
        return await(repo->save(InventoryItem(f))).id;
    }
    // Eight items chosen to cover the levels on the fixture's date: Sugar is healthy, Rice is out,
    // Oil is low, Milk is expiring and Yoghurt has expired, followed by a service, a customer
    // return and a made good. Other tests count on eight rows, four alerts, Bread as the first
    // name and Milk as the cheapest, so a change here moves their figures.
    void seedShop()
    {
        seed("Sugar 1kg", 40, { { "sku", "SUG-1" }, { "category", "Groceries" } });
        seed("Rice 5kg", 0, { { "price", 14000 }, { "cost", 11000 } });
        seed("Cooking Oil", 3, { { "price", 6500 }, { "cost", 5200 } });
        seed("Fresh Milk", 20, { { "type", "perishable" }, { "expiry", "2026-03-14" }, { "price", 1200 } });
        seed("Yoghurt", 12, { { "type", "perishable" }, { "expiry", "2026-03-01" } });
        seed("Haircut", 0, { { "type", "service" }, { "price", 5000 }, { "cost", 0 } });
        seed("Returned Kettle", 1, { { "type", "customerReturn" }, { "price", 25000 } });
        seed("Bread", 15, { { "type", "manufactured" }, { "price", 2000 }, { "cost", 900 } });
    }

    // Builds a new host and screen, dropping those of an earlier call, and waits until rows or the
    // empty state appear. The result of that wait is not checked, so a test that needs a certain
    // number of rows waits for it itself.
    InventoryScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new InventoryScreen(*container);
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        waitUntil([this] { return model()->rowCount() > 0 || emptyShown(); });
        return *screen;
    }
    InventoryListModel* model() const { return screen->model(); }
    // Asks whether the empty state would show if the screen did, so the answer does not depend on
    // the host window being visible. A screen that has no such widget counts as not empty.
    bool emptyShown() const
    {
        auto* empty = screen->findChild<QWidget*>(QStringLiteral("inventoryEmptyState"));
        return empty && empty->isVisibleTo(screen);
    }
    // A label gives its own text, even when hidden. Any other widget gives the texts of its
    // visible, non-empty labels joined by a bar, such as "No matches found|Try a different search
    // or remove a filter." A null widget gives an empty string, so a failed find() shows up as a
    // mismatch and not as a crash.
    QString texts(QWidget* w) const
    {
        QStringList out;
        if (auto* self = qobject_cast<QLabel*>(w))
            return self->text();
        if (w)
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->isVisibleTo(w))
                    out << l->text();
        return out.join(QLatin1Char('|'));
    }
    // The names in the model's order, so comparing the list checks the filter and the sort
    // together.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            out << model()->index(i).data().toString();
        return out;
    }
    // Looks through the whole host by object name, so sheets laid over the page are found as well
    // as the page's own widgets. It gives null when nothing has that name or when the widget is of
    // another class, and it does not ask whether the widget is visible.
    template <class T = QWidget> T* find(const char* name) const { return host->findChild<T*>(QString::fromLatin1(name)); }
    // Waits for the widget to exist and be visible, then presses it and lets the result settle.
    // The search runs again on each try, so a widget built in the meantime is found. An ASSERT
    // inside a helper leaves only the helper: the test is marked as failed but carries on with its
    // next line.
    void click(const char* name)
    {
        QWidget* w = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (w = find(name)) && w->isVisible(); })) << name;
        // click() works wherever the button lies, even scrolled out of sight, and does nothing on
        // a disabled one. Rows and sections that are not buttons need a real mouse press and
        // release, which land in the middle of the widget.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    // Waits until the widget has left the tree, not just until it is hidden. A sheet that is still
    // closing would otherwise be found by name when the next one opens, and the click would land
    // on the old one.
    void waitGone(const char* name)
    {
        ASSERT_TRUE(waitUntil([&] { return !find(name); })) << name;
    }
    void picture(const QString& name)
    {
        // Nothing marks the end of an animation here, so the event loop simply runs for 450 ms
        // before the grab. The picture is written for people to look at; it is compared with
        // nothing, and a failed save does not fail the test.
        waitUntil([] { return false; }, 450);
        settle();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    QString toastText() const
    {
        return AppNotification::current() ? texts(AppNotification::current()) : QString();
    }
    // Opens a row's detail the way a keyboard user does.
    void openRow(const QString& name)
    {
        // The name must match exactly, including its case. An unknown one gives -1, and the
        // assertion stops the helper before an invalid index reaches the list.
        const int row = names().indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        ResponsiveCardList* list = screen->listView();
        list->setFocus();
        list->setCurrentIndex(model()->index(row));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return find("productDetailSheet"); }));
        settle();
    }
    // A name that is not in the list gives row -1, an invalid index and so an empty key. The
    // caller would then ask the repository for an item with no id.
    QString keyOf(const QString& name) const { return model()->index(names().indexOf(name)).data(ListRoles::key).toString(); }

    // Members are destroyed in reverse order, so even without TearDown the host would go before
    // the container, and the container before the preferences.
    MemoryPreferencesStore prefs;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Set by open() and not owned here. It must not be used before the first open(), nor after
    // host.reset() until the next one.
    InventoryScreen* screen = nullptr;
};

} // namespace

// Follows one open list while stock changes underneath it. Capitals sort before small letters in
// the name order, so "Zebra Soap" stands before "apple" and apple's row is number 2. Rice at 0 is
// the one alert at the start.
TEST_F(InventoryScreenTest, ListFollowsSalesAndRestocksInPlace)
{
    const QString rice = seed("Rice", 0, { { "price", 14000 } });
    seed("apple", 10);
    seed("Zebra Soap", 8, { { "reorder", 2 } });
    open();
    // Checks the model's signals against its contents from here to the end of the test. In Fatal
    // mode, a wrong insert, move or remove stops the program at the change that caused it.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(names(), QStringList({ "Rice", "Zebra Soap", "apple" }));
    EXPECT_EQ(screen->logic().header().alerts.value, "1");
    auto* filter = find<HeaderIconButton>("inventoryFilterButton");
    ASSERT_TRUE(filter);
    // Counts full resets. A reset makes a view drop its selection and current row, so the count
    // must still be 0 after a sale, a new sort order and a restock that moves a row to the top.
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);

    // A sale elsewhere: the row changes where it is; the header follows.
    await(repo->adjustQuantity(keyOf("apple"), -6));
    // 10 - 6 leaves 4, which is low even though apple was saved with a reorder point of 0. Its
    // level becomes 2, and with Rice still out of stock the alerts go from 1 to 2.
    ASSERT_TRUE(waitUntil([this] { return model()->rowAt(2).product->stock == 4; }));
    EXPECT_EQ(model()->rowAt(2).level, 2);
    EXPECT_EQ(screen->logic().header().alerts.value, "2");
    // The pill shows the figures of the delivery, not those it was first built with.
    // The pill shows the figures of this delivery, not those it was first built with.
    EXPECT_TRUE(texts(find("inventoryStatsPill")).endsWith("|2|Tahadhari")) << texts(find("inventoryStatsPill")).toStdString();

    // The highest stock first.
    screen->setFilter(SortOption::stockHigh, {}, 0, 0);
    EXPECT_EQ(names(), QStringList({ "Zebra Soap", "apple", "Rice" }));
    // Under the highest-first order the rows stand at 8, 4 and 0. Adding 50 to Rice must carry its
    // row from the last place to the first, with no new call to setFilter.
    await(repo->adjustQuantity(rice, 50));
    ASSERT_TRUE(waitUntil([this] { return names().first() == "Rice"; }));
    EXPECT_EQ(resets.count(), 0);

    // Out of stock shows a red dot; restocked with a filter on, amber.
    screen->setFilter(SortOption::nameAz, {}, 0, 0);
    // Apple goes from 4 to 24, Rice holds 50 and Zebra Soap 8 against a reorder point of 2, so
    // nothing is left to warn about. The dot depends on stock and on the number of active filters:
    // the name order alone adds none, while the type filter below brings the amber dot.
    await(repo->adjustQuantity(keyOf("apple"), 20));
    ASSERT_TRUE(waitUntil([this] { return screen->logic().header().alerts.value == "0"; }));
    EXPECT_EQ(screen->logic().dot(screen->filter().activeCount()), InventoryScreenLogic::Dot::none);
    await(repo->adjustQuantity(rice, -50));
    ASSERT_TRUE(waitUntil([this] { return screen->logic().dot(0) == InventoryScreenLogic::Dot::red; }));
    await(repo->adjustQuantity(rice, 50));
    screen->setFilter(SortOption::nameAz, { ProductType::stock }, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return screen->logic().dot(screen->filter().activeCount()) == InventoryScreenLogic::Dot::amber; }));
}

// Walks through search, the filter sheet and the chips over the eight seeded items. The sheet
// works on its own copy of the choices; the screen's filter changes when Apply is pressed or a
// chip is removed.
TEST_F(InventoryScreenTest, SearchFilterSheetAndChips)
{
    seedShop();
    open();
    ASSERT_EQ(model()->rowCount(), 8);
    // A copy taken before any search. The header counts the whole shop, so it must still equal
    // this copy when the search has left no rows.
    const InventoryScreenLogic::Header header = screen->logic().header();

    // Puts the focus on the list first, so that the check below proves the search field takes it
    // over when it opens.
    screen->listView()->setFocus();
    click("inventorySearchButton");
    auto* search = find<QLineEdit>("inventorySearchLineEdit");
    ASSERT_TRUE(search);
    // The opened field takes the typing, not the list.
    EXPECT_TRUE(waitUntil([search] { return QApplication::focusWidget() == search; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClicks(search, "SUG");
    EXPECT_EQ(names(), QStringList({ "Sugar 1kg" }));
    search->clear();
    QTest::keyClicks(search, "grocer"); // the category
    EXPECT_EQ(names(), QStringList({ "Sugar 1kg" }));
    // Typed after what is already there, so the query is now "grocerzz", which matches no name,
    // SKU or category.
    QTest::keyClicks(search, "zz");
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(texts(find("inventoryEmptyState")), "No matches found|Try a different search or remove a filter.");
    EXPECT_EQ(screen->logic().header(), header);
    picture("list_no_matches_en_420x800");
    // A second press closes the search and drops its text as well; otherwise the list would stay
    // empty with no field in sight to explain why.
    click("inventorySearchButton");
    EXPECT_EQ(model()->rowCount(), 8);

    // Chosen in the sheet, applied only on Apply.
    click("inventoryFilterButton");
    ASSERT_TRUE(find("filterSortSheet"));
    EXPECT_EQ(texts(find("alertsSumLabel")), "4"); // out 1, low 1, expiring 1, expired 1
    // A row in the alerts summary is a shortcut to the matching health chip: low stock selects
    // chip 2, the same number as the level of a low product.
    click("lowStockAlertRow");
    ASSERT_TRUE(waitUntil([this] { return find<SortChip>("healthChip2") && find<SortChip>("healthChip2")->isSelected(); }));
    click("typeChip1"); // perishable
    click("sortChip4"); // price, cheapest first
    picture("filter_sheet_en_420x800");
    click("filterApplyButton");
    waitGone("filterSortSheet");
    EXPECT_EQ(screen->filter().health, 2);
    EXPECT_TRUE(names().isEmpty()); // no perishable is low
    ASSERT_TRUE(find("typeFilterChip1"));
    // The type and the health filter must both hold, and the one low item, Cooking Oil, is not
    // perishable. Removing the type chip therefore brings it back, while the health filter stays
    // until its own chip is removed.
    click("typeFilterChip1RemoveButton");
    ASSERT_TRUE(waitUntil([this] { return screen->filter().types.empty(); }));
    EXPECT_EQ(names(), QStringList({ "Cooking Oil" }));
    click("healthFilterChipRemoveButton");
    ASSERT_TRUE(waitUntil([this] { return screen->filter().health == 0; }));
    EXPECT_FALSE(find("activeFilterRow")->isVisible());
    EXPECT_EQ(names().first(), "Fresh Milk"); // the sort stays: cheapest first

    // Reset then dismiss: nothing changes. Reset then Apply: back to the defaults.
    click("inventoryFilterButton");
    click("filterResetButton");
    // The key goes to the widget that has the focus, because the open sheet holds it. The host
    // stands in when nothing has the focus, since keyClick needs a widget to send to.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Escape);
    waitGone("filterSortSheet");
    EXPECT_EQ(screen->filter().sort, SortOption::priceLow);
    click("inventoryFilterButton");
    click("filterResetButton");
    click("filterApplyButton");
    waitGone("filterSortSheet");
    EXPECT_EQ(screen->filter().activeCount(), 0);
    EXPECT_EQ(names().first(), "Bread");
}

// Changes the rights under an open screen, from viewing to editing to owner, and checks that the
// controls follow each step.
TEST_F(InventoryScreenTest, RightsDecideTheControls)
{
    seed("Soap", 5);
    const PermissionService viewer = PermissionService::forMember({ AppPermission::viewInventory }, DataScope::all);
    const PermissionService editor
        = PermissionService::forMember({ AppPermission::viewInventory, AppPermission::editStock }, DataScope::all);
    // Lets the tour start by itself again. If it stayed disabled, the check that no tour was
    // recorded would pass whatever the screen did.
    prefs.setBool(TourKeys::autoStartDisabled, false);
    testRights.set(*container, viewer);
    open();
    EXPECT_FALSE(find("addProductButton")->isVisibleTo(screen));
    // One card serves through all three sets of rights: the pointer is fetched once, and its
    // callbacks are filled or emptied in place. An empty callback means the card does not offer
    // that action.
    auto* swipe = screen->listView()->findChild<ListSwipeCard*>();
    ASSERT_TRUE(swipe);
    EXPECT_FALSE(swipe->onEdit);
    EXPECT_FALSE(swipe->onDelete);
    // There is no event to wait for when something must not happen, so the test gives the tour 300
    // ms in which it could have started.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(prefs.getBool(TourKeys::inventory).value_or(false)); // no tour without its button
    testRights.set(*container, editor);
    settle();
    EXPECT_TRUE(swipe->onEdit);
    EXPECT_FALSE(swipe->onDelete);
    testRights.set(*container, PermissionService::owner());
    settle();
    EXPECT_TRUE(find("addProductButton")->isVisibleTo(screen));
    EXPECT_TRUE(swipe->onDelete);
}

// Covers the three ends of a delete: cancelled, refused and done. The first two must leave the
// stored row, the list and the sync queue as they were.
TEST_F(InventoryScreenTest, DeleteAsksThenSoftDeletesOrKeepsTheRow)
{
    const QString soap = seed("Soap", 5);
    seed("Salt", 5);
    open();
    // Seeding queued its own entries. With the queue emptied, whatever it holds later was written
    // by the delete.
    exec("DELETE FROM sync_queue");
    screen->deleteProduct(soap);
    ASSERT_TRUE(waitUntil([this] { return find("dialogCancelButton"); }));
    EXPECT_TRUE(texts(host.get()).contains("Delete \"Soap\"? This cannot be undone."));
    click("dialogCancelButton");
    waitGone("dialogCancelButton");
    EXPECT_EQ(row(soap).isDeleted, 0);
    EXPECT_TRUE(entries().empty());

    // Offline for two days: refused before anything is written.
    auto* policy = container->read(offlinePolicyProvider);
    await(policy->initialize());
    await(policy->markOffline());
    // Moves the clock that the policy reads, so 49 hours offline pass at once. The policy has to
    // be initialised and marked offline first, or there would be no moment to count from.
    time.advance(49 * kHourMicros);
    settle();
    screen->deleteProduct(soap);
    click("dialogConfirmButton");
    ASSERT_TRUE(waitUntil([this] { return toastText().contains("Failed to delete. Try again."); }));
    EXPECT_EQ(row(soap).isDeleted, 0);
    EXPECT_EQ(model()->rowCount(), 2);
    await(policy->markOnline());
    settle();

    // The dialog of the refused attempt must be gone first; otherwise the next click could find
    // its confirm button and not that of the new dialog.
    waitGone("dialogConfirmButton");
    screen->deleteProduct(soap);
    click("dialogConfirmButton");
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    // The delete is soft: the row stays in the table with its flag set, which is why it can still
    // be read here after it has left the list.
    EXPECT_EQ(row(soap).isDeleted, 1);
    const auto queued = entries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, "delete");
    EXPECT_TRUE(waitUntil([this] { return toastText().contains("Product deleted"); }));
}

TEST_F(InventoryScreenTest, DetailShowsFiguresAndSwapsToTheFormInPlace)
{
    seedShop();
    open();
    openRow("Cooking Oil");
    auto* sheet = find("productDetailSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(find("statusPill")->accessibleName(), "Low Stock");
    // Oil sells at 6500 and cost 5200. The profit is 1300, shown as 1.3K; the margin is 1300 /
    // 6500 = 20%, measured on the selling price; and the stock is valued at cost, 3 x 5200 =
    // 15,600.
    EXPECT_EQ(texts(find("profitLabel")), "TSh 1.3K");
    EXPECT_EQ(texts(find("marginLabel")), "20.0%");
    EXPECT_EQ(texts(find("onHandLabel")), "3 pcs");
    EXPECT_EQ(texts(find("stockValueLabel")), "TSh 15.6K");
    EXPECT_FALSE(find("viewBarcodeButton")); // no SKU
    picture("detail_stock_en_420x800");
    click("restockButton");
    ASSERT_TRUE(waitUntil([this] { return find("productFormSheet"); }));
    auto* form = find<ProductFormSheet>("productFormSheet");
    ASSERT_TRUE(form->args().restockFrom);
    EXPECT_EQ(form->args().restockFrom->value("name"), "Cooking Oil");
    EXPECT_TRUE(form->args().onDone);
    // Called by hand in place of a save. The detail passed this callback along with the item, and
    // calling it must close the detail as well.
    form->args().onDone();
    waitGone("productDetailSheet");

    // A service: no stock section, no restock; a made good: its bill and production.
    openRow("Haircut");
    EXPECT_FALSE(find("restockButton"));
    EXPECT_FALSE(find("onHandLabel"));
    picture("detail_service_en_420x800");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Escape);
    waitGone("productDetailSheet");
    openRow("Bread");
    EXPECT_TRUE(find("recordProductionButton"));
    EXPECT_TRUE(find("bomSummaryBox"));
    // The cost per unit is worked out from the bill of materials, which is empty for this seeded
    // item. Its saved cost price of 900 plays no part.
    EXPECT_EQ(texts(find("costPerUnitLabel")), "TSh 0");
    picture("detail_manufactured_en_420x800");
}

TEST_F(InventoryScreenTest, ReassignGivesTheServiceToAnotherMember)
{
    testTeam.set(*container, { member("m-zed", "Zed", "active", QStringLiteral("uid-zed")), member("m-adam", "adam", "active"),
                                member("m-pen", "Pendo", "pending") });
    // The item stores the user id, while the detail shows a name. The label below therefore proves
    // that "uid-zed" is looked up among the members' user ids, not just their member ids.
    const QString cut = seed("Haircut", 0, { { "type", "service" }, { "assignee", "uid-zed" } });
    open();
    openRow("Haircut");
    EXPECT_EQ(texts(find("assigneeNameLabel")), "Zed");
    exec("DELETE FROM sync_queue");

    // The same member again saves nothing; the uid is marked as that member.
    click("assignedToSection");
    ASSERT_TRUE(waitUntil([this] { return find("assigneePickerSheet"); }));
    auto* zedRow = find("assigneeRow0Button");
    ASSERT_TRUE(zedRow);
    EXPECT_TRUE(zedRow->findChild<QWidget*>("assigneeCheckMark"));
    picture("assignee_picker_en_420x800");
    click("assigneeRow1Button"); // adam
    // The write goes on after the click returns, so the repository is asked again until the new
    // value is there. The open detail then has to change its name without being reopened.
    ASSERT_TRUE(waitUntil([&] { return await(repo->getById(cut))->assignedToUserId() == "m-adam"; }));
    ASSERT_TRUE(waitUntil([this] { return texts(find("assigneeNameLabel")) == "adam"; }));
    EXPECT_EQ(entries().size(), 1u);
    waitGone("assigneePickerSheet");

    // A right taken away while the picker is open: refused where it is written.
    click("assignedToSection");
    ASSERT_TRUE(waitUntil([this] { return find("assigneePickerSheet"); }));
    // The picker was opened while it was allowed, so its rows can still be pressed. The right is
    // checked again at the moment of writing: adam keeps the service and the queue still holds the
    // one entry from before.
    testRights.set(*container, PermissionService::forMember({ AppPermission::viewInventory }, DataScope::all));
    settle();
    click("unassignedRowButton");
    ASSERT_TRUE(waitUntil([this] { return toastText().contains("You do not have permission for this."); }));
    EXPECT_EQ(await(repo->getById(cut))->assignedToUserId(), "m-adam");
    EXPECT_EQ(entries().size(), 1u);

    waitGone("assigneePickerSheet");
    testRights.set(*container, PermissionService::owner());
    settle();
    click("assignedToSection");
    click("unassignedRowButton");
    ASSERT_TRUE(waitUntil([&] { return await(repo->getById(cut))->assignedToUserId().isEmpty(); }));
    // With nobody assigned, the detail leaves the whole section out and shows no empty name.
    ASSERT_TRUE(waitUntil([this] { return !find("assignedToSection"); }));
}

TEST_F(InventoryScreenTest, ReturnPickerHandsTheSaleMapToTheReturnScreen)
{
    Invoice::Fields f;
    f.id = "inv-1";
    f.invoiceNumber = "INV-0001";
    f.customerName = "Asha";
    f.customerId = "c-asha";
    f.status = "paid";
    f.type = "invoice";
    f.total = 3000;
    f.createdAt = "2026-03-09T12:00:00";
    f.items = { InvoiceItem({ .id = "p-1", .name = "Soap", .quantity = 2, .unitPrice = 1500, .total = 3000 }) };
    // The same sale again as a quotation. Nothing but its id and type differ, so the picker's
    // single row shows that it filters on the type.
    Invoice::Fields quote = f;
    quote.id = "q-1";
    quote.type = "quotation";
    testInvoices.set(*container, { Invoice(f), Invoice(quote) });
    open();
    screen->openAdd();
    click("productReturnButton");
    ASSERT_TRUE(waitUntil([this] { return find("selectSaleForReturnSheet"); }));
    waitGone("addProductChoiceSheet");
    auto* picker = find<SelectSaleForReturnSheet>("selectSaleForReturnSheet");
    QAbstractItemModelTester tester(picker->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(picker->model()->rowCount(), 1);
    picture("return_picker_en_420x800");
    auto* list = find<QAbstractItemView>("saleListView");
    list->setFocus();
    list->setCurrentIndex(picker->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return find("salesReturnScreen"); }));
    // The return screen works from a map, not from the Invoice. These are the keys the picker must
    // fill; the invoice's items travel under "lineItems".
    const QVariantMap sale = find<SalesReturnScreen>("salesReturnScreen")->form().sale();
    EXPECT_EQ(sale.value("id"), "inv-1");
    EXPECT_EQ(sale.value("customerName"), "Asha");
    EXPECT_EQ(sale.value("customerId"), "c-asha");
    EXPECT_EQ(sale.value("lineItems").toList().size(), 1);
}

namespace {

// Reads the bars drawn by the view back with a real decoder.
std::optional<ZXing::Result> readBack(QWidget* view)
{
    // One byte per pixel, the layout named by Lum below. Each row of a QImage is padded to a
    // multiple of four bytes, so a picture 421 pixels wide uses 424 bytes a row. The row length is
    // passed along for that reason; without it, each row would be read further out of step.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // Reading is limited to Code 128, so a picture that happened to read as another kind of
    // barcode does not count as a success.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    const ZXing::Result r = ZXing::ReadBarcode(
        ZXing::ImageView(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum, int(image.bytesPerLine())),
        hints);
    if (!r.isValid())
        return std::nullopt;
    return r;
}

} // namespace

// Shows each SKU at a phone and a desktop width. A code that can be drawn must decode to exactly
// the same text, tab included; one that cannot must show no bars, so that no label carries a wrong
// or unreadable code.
TEST_F(InventoryScreenTest, BarcodeReadsBackAsTheSkuOrSaysItCannot)
{
    const QString twenty = QStringLiteral("ABCDEFGHIJ0123456789");
    struct Case {
        QString sku;
        bool drawn;
    };
    // Accented letters, 81 characters and bars too wide for the view are each refused. Each W
    // takes a symbol of 11 modules, so 80 of them with the start, check and stop symbols come to
    // 880 + 22 + 13 = 915 modules, against 20 symbols for the longest code that is drawn.
    const Case cases[] = { { "ABC-001", true }, { "0123456789", true }, { QStringLiteral("A\tB-1"), true },
        { twenty, true }, { QStringLiteral("café"), false }, { QStringLiteral("ñ"), false },
        { QString(81, QLatin1Char('7')), false }, { QString(80, QLatin1Char('W')), false } /* too wide */ };
    for (const int width : { 420, 1280 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sku.toStdString() + " at " + std::to_string(width));
            // A fresh host for each case removes the previous sheet, so find() cannot return the
            // view of the SKU before.
            host = std::make_unique<OverlayHost>();
            auto* page = new QWidget;
            host->setPage(page);
            host->resize(width, 800);
            host->show();
            BarcodeViewSheet::show(page, "Soap", c.sku, 15000);
            ASSERT_TRUE(waitUntil([this] { return find<BarcodeView>("barcodeView"); }));
            waitUntil([] { return false; }, 300);
            auto* view = find<BarcodeView>("barcodeView");
            EXPECT_EQ(view->showsBars(), c.drawn);
            if (c.drawn) {
                const auto read = readBack(view);
                ASSERT_TRUE(read);
                EXPECT_EQ(QString::fromStdString(read->text()), c.sku);
                // The standard identifier for plain Code 128. A code that opened with the GS1
                // function character would report "]C1", and a scanner could then treat the text
                // as GS1 data.
                EXPECT_EQ(read->symbologyIdentifier(), "]C0");
            }
            EXPECT_EQ(texts(find("barcodePriceLabel")), "TSh 15000");
            if (c.sku == "ABC-001") {
                picture(QStringLiteral("barcode_en_%1x800").arg(width));
                // The language is switched and the sheet built again for the second picture.
                // English comes back straight after, since the cases that follow share the same
                // setting.
                LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
                host->close();
                host = std::make_unique<OverlayHost>();
                page = new QWidget;
                host->setPage(page);
                host->resize(width, 800);
                host->show();
                BarcodeViewSheet::show(page, "Soap", c.sku, 15000);
                ASSERT_TRUE(waitUntil([this] { return find<BarcodeView>("barcodeView"); }));
                picture(QStringLiteral("barcode_sw_%1x800").arg(width));
                LocalizationService::languageNotifier().setValue(AppLanguage::english);
            }
            // Copying is offered for each SKU, drawn or not, so a code without bars can still be
            // used elsewhere.
            click("copyCodeButton");
            EXPECT_EQ(QGuiApplication::clipboard()->text(), c.sku);
        }
    }
}

// Compares the badge on a tile with the product's level. Levels 2 to 5, which are low, out,
// expiring and expired, carry a pill in the level's colour, while a healthy product, a service and
// a customer return carry none.
TEST_F(InventoryScreenTest, TilesBadgeOnlyTheProductsThatNeedLooking)
{
    seedShop();
    seed("Soap", 2, { { "reorder", 5 } });
    open({ 1280, 800 });
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 9; }));
    const struct {
        const char* name;
        std::optional<QRgb> pill; // the pill's colour, none when the tile has no badge
    } cases[] = {
        { "Sugar 1kg", {} }, // healthy: a pill in the row, none on the tile
        { "Soap", InventoryStatus::levelColor(2) },
        { "Rice 5kg", InventoryStatus::levelColor(3) },
        { "Fresh Milk", InventoryStatus::levelColor(4) },
        { "Yoghurt", InventoryStatus::levelColor(5) },
        { "Haircut", {} },
        { "Returned Kettle", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PosTile::Spec spec = PosTileDelegate::specOf(model()->index(names().indexOf(c.name)));
        ASSERT_EQ(bool(spec.badge), c.pill.has_value());
        if (!spec.badge)
            continue;
        // Painted over a dark picture: a white backing with the pill's dot on it.
        QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 20, 20));
        QPainter painter(&image);
        // A copy without its name, so that no lettering can fall on the pixels sampled below.
        PosTile::Spec alone = spec;
        alone.name.clear();
        PosTile::paintTile(painter, QRectF(0, 0, 160, 160), alone, {}, 0, 1, false);
        painter.end();
        EXPECT_EQ(image.pixelColor(30, 9), QColor(Qt::white));
        // This comes to the point (20, 20), inside the pill's dot. The sums follow the tile's
        // margins and paddings, so a change to the badge's layout has to be carried over here.
        const QColor dot = image.pixelColor(8 + 2 + 8 + 2, 8 + 2 + 10);
        const QColor want = QColor::fromRgba(*c.pill);
        // The three channel differences are added up, which leaves room for soft edges: a dot off
        // by 9 in each channel gives 27 and passes, one off by 10 in each gives 30 and fails.
        EXPECT_LT(std::abs(dot.red() - want.red()) + std::abs(dot.green() - want.green()) + std::abs(dot.blue() - want.blue()), 30);
    }
}

// Takes the pictures for two languages and two window sizes, four rounds in one test. The waits
// still fail the test if a sheet does not open or close.
TEST_F(InventoryScreenTest, Pictures)
{
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            const QString tag = QStringLiteral("%1_%2x%3").arg(QString::fromLatin1(suffix)).arg(size.width()).arg(size.height());
            open(size);
            picture("list_empty_" + tag);
            // The database outlives each host, so the shop is seeded in the first round and found
            // again in the next three. Seeding it each time would give 16 rows and break the wait
            // for 8.
            if (model()->rowCount() == 0)
                seedShop();
            ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 8; }));
            picture("list_" + tag);
            screen->openFilterSheet();
            ASSERT_TRUE(waitUntil([this] { return find("filterSortSheet"); }));
            picture("filter_sheet_" + tag);
            click("filterApplyButton");
            waitGone("filterSortSheet");
            for (const char* name : { "Fresh Milk", "Haircut", "Returned Kettle", "Bread", "Sugar 1kg" }) {
                openRow(QString::fromUtf8(name));
                // The first word of the name in small letters goes into the file name, so "Fresh
                // Milk" gives detail_fresh_en_420x800.
                picture(QStringLiteral("detail_%1_").arg(QString::fromUtf8(name).section(' ', 0, 0).toLower()) + tag);
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Escape);
                waitGone("productDetailSheet");
            }
            screen->openAdd();
            ASSERT_TRUE(waitUntil([this] { return find("addProductChoiceSheet"); }));
            picture("add_choice_" + tag);
            // Takes the choice sheet down together with the screen, so the next round starts with
            // nothing open.
            host.reset();
        }
    }
}

namespace {

// Adds one cash account to the screen's fixture. Each test starts with 100,000 in it, and the
// balances checked below are that sum less what was paid. The account's id also names its chip in
// the form, pm_cashChipButton.
class ProductFormTest : public InventoryScreenTest {
public:
    void SetUp() override
    {
        InventoryScreenTest::SetUp();
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
             "VALUES ('pm_cash', ?, 'Cash', 'Cash', 100000, 0, 0)",
            { QString(kShop) });
    }
    // Opens the form over the screen, opening the screen first when there is none. The size
    // matters only in that case. To see other rights or another business type from the start, a
    // test resets the host, sets them and calls this again. The result is null if the form did not
    // appear.
    ProductFormSheet* openForm(ProductFormArgs args = {}, QSize size = { 420, 800 })
    {
        if (!host)
            open(size);
        ProductFormSheet::open(screen, *container, std::move(args));
        waitUntil([this] { return find("productFormSheet"); });
        settle();
        return find<ProductFormSheet>("productFormSheet");
    }
    // Types key by key over the old text, so the field's own filters and change handlers run as
    // they do for a user. Setting the text in one go would skip the typing that some tests check,
    // such as the dropped comma in "1,500".
    void type(const char* name, const QString& text)
    {
        auto* e = find<QLineEdit>(name);
        ASSERT_TRUE(e) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    double scalar(const QString& sql)
    {
        return run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }
    double balance() { return scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"); }
    // Gives an empty id when no item has that name, so callers check for that before they read the
    // row.
    QString itemNamed(const QString& name)
    {
        const auto found = await(repo->local().getByName(name));
        return found ? found->id() : QString();
    }
};

} // namespace

// Ten units at 500 make a purchase of 5000, with 2000 paid now and 3000 owed. One press of save
// has to write the item, the debt and the payment.
TEST_F(ProductFormTest, NewPurchaseOnCreditPaysPartAndOwesTheRest)
{
    openForm();
    picture("form_new_en_420x800");
    type("productNameLineEdit", "Maize Flour");
    type("buyingPriceLineEdit", "500");
    type("sellingPriceLineEdit", "1,500"); // the comma is dropped, not the edit
    EXPECT_EQ(find<QLineEdit>("sellingPriceLineEdit")->text(), "1500");
    type("stockQuantityLineEdit", "10");
    click("purchaseOriginButton");
    click("onCreditButton");
    auto* supplier = find<CustomerPickerField>("supplierPickerField");
    ASSERT_TRUE(supplier);
    const PickerCustomer mill { "c-mill", "Mill Traders", "0712000111", {} };
    supplier->onChanged(mill); // as the picker answers
    EXPECT_EQ(supplier->customer(), mill); // and the field shows the pick
    type("amountPaidNowLineEdit", "2000");
    ASSERT_TRUE(waitUntil([this] { return find("pm_cashChipButton") && find("pm_cashChipButton")->isVisible(); }));
    click("pm_cashChipButton");
    EXPECT_EQ(texts(find("purchasePreviewLabel")), "Paid TSh 2K now · TSh 3K recorded as debt to supplier");
    picture("form_on_credit_en_420x800");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    const QString id = itemNamed("Maize Flour");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_DOUBLE_EQ(row(id).quantity, 10);
    EXPECT_DOUBLE_EQ(row(id).unitPrice, 1500);
    // The debt keeps the whole purchase of 5000 with the 2000 already marked as paid; it is not
    // stored as a debt of 3000. Cash falls by the paid part alone, from 100,000 to 98,000.
    EXPECT_DOUBLE_EQ(scalar("SELECT original_amount FROM debts WHERE party_name = 'Mill Traders'"), 5000);
    EXPECT_DOUBLE_EQ(scalar("SELECT paid_amount FROM debts"), 2000);
    EXPECT_DOUBLE_EQ(balance(), 98'000);
}

// The price fields show whole numbers while the stored cost may have decimals. Here 128.57 appears
// as 129, and saving without touching that field must keep 128.57; otherwise each edit of a name
// would shift the cost.
TEST_F(ProductFormTest, EditKeepsStoredFiguresAndTakesFractions)
{
    InventoryItem::Fields f;
    f.name = "Rice";
    f.unit = "kg";
    f.currentStock = 12.5;
    f.costPrice = 128.57;
    f.unitPrice = 2000;
    const QString id = await(repo->save(InventoryItem(f))).id;
    open();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    QVariantMap map = model()->rowAt(0).product->map;
    ProductFormArgs args;
    args.item = map;
    args.itemId = id;
    openForm(args);
    EXPECT_EQ(find<QLineEdit>("buyingPriceLineEdit")->text(), "129");
    EXPECT_EQ(find<QLineEdit>("stockQuantityLineEdit")->text(), "12.5");
    type("productNameLineEdit", "Rice Pishori");
    type("stockQuantityLineEdit", "12.6");
    EXPECT_EQ(find<QLineEdit>("stockQuantityLineEdit")->text(), "12.6");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_EQ(row(id).name, "Rice Pishori");
    EXPECT_DOUBLE_EQ(row(id).costPrice, 128.57); // not repriced to 129
    // 12.6 has no exact binary form, so the sum may differ in the last digits and is compared
    // within a tiny margin.
    EXPECT_NEAR(row(id).quantity, 12.6, 1e-9);
}

TEST_F(ProductFormTest, BadInputWritesNothingAndRightsHideTheMoney)
{
    openForm();
    // A price but no name, so the save has to be refused. The form must stay open, write nothing
    // and leave its button ready for another press.
    type("sellingPriceLineEdit", "1000");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !toastText().isEmpty(); }));
    EXPECT_TRUE(find("productFormSheet"));
    EXPECT_EQ(count("inventory_items"), 0);
    EXPECT_TRUE(find<QPushButton>("saveProductButton")->isEnabled());
    host.reset();

    // Neither money right: no stock-origin block at all.
    testRights.set(*container,
        PermissionService::forMember({ AppPermission::viewInventory, AppPermission::addStock }, DataScope::all));
    openForm();
    EXPECT_FALSE(find("purchaseOriginButton")->isVisibleTo(find("productFormSheet")));
    host.reset();
    testRights.set(*container,
        PermissionService::forMember({ AppPermission::viewInventory, AppPermission::addStock, AppPermission::manageDebt },
            DataScope::all));
    openForm();
    click("purchaseOriginButton");
    // This member may record debts but not pay from cash. The purchase can therefore be made on
    // credit, with a supplier to choose, while paying in full is not offered.
    EXPECT_FALSE(find("paidInFullButton")->isVisibleTo(find("productFormSheet")));
    EXPECT_TRUE(find("supplierPickerField")->isVisibleTo(find("productFormSheet")));
}

TEST_F(ProductFormTest, PicturesOfTheForm)
{
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            const QString tag = QStringLiteral("%1_%2x%3").arg(QString::fromLatin1(suffix)).arg(size.width()).arg(size.height());
            // The business type is set before the form opens, since it shapes what the form starts
            // with. It is cleared again below for the second form of the round.
            testBusinessType.set(*container, "pharmacy");
            openForm({}, size);
            picture("form_pharmacy_" + tag);
            click("typeChip2Button");
            picture("form_service_" + tag);
            host.reset();
            testBusinessType.set(*container, QString());
            openForm({}, size);
            click("purchaseOriginButton");
            picture("form_purchase_" + tag);
            click("categoryButton");
            ASSERT_TRUE(waitUntil([this] { return find("categoryPickerSheet"); }));
            picture("form_category_picker_" + tag);
            host.reset();
        }
    }
}

TEST_F(ProductFormTest, ProductionWarnsOfShortMaterialsAsksForAnAccountAndCloses)
{
    std::function<void()> closeLater;
    // Keeps the closing action instead of starting a timer. The success view then stays up for as
    // long as the test needs it, and the test closes it by calling the action; the delay asked for
    // is still checked.
    ProductDetailSheet::closeTimer() = [&closeLater](QObject*, int ms, std::function<void()> action) {
        EXPECT_EQ(ms, 2500);
        closeLater = std::move(action);
    };
    // Two accounts: none is chosen by itself.
    exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
         "VALUES ('pm_mpesa', ?, 'M-Pesa', 'Mobile', 5000, 0, 0)",
        { QString(kShop) });
    const QString flour = seed("Flour", 8, { { "unit", "kg" } });
    InventoryItem::Fields f;
    f.name = "Bread";
    f.productType = "manufactured";
    f.unit = "pcs";
    f.unitPrice = 2000;
    f.bomBatchYield = 20;
    // The same flour stands on two lines. Each needs 5 and would fit in the 8 on hand; together
    // they need 10. The warning appears only if needs are added up per material, not line by line.
    f.bomIngredients = { BomIngredient({ .name = "Flour", .matId = flour, .qty = 5, .unit = "kg" }),
        BomIngredient({ .name = "Flour", .matId = flour, .qty = 5, .unit = "kg" }) };
    f.bomOverheads = { BomOverheadCost({ .desc = "Gas", .amount = 500 }) };
    const QString bread = await(repo->save(InventoryItem(f))).id;
    open();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 2; }));
    openRow("Bread");
    click("recordProductionButton");
    ASSERT_TRUE(waitUntil([this] { return find("recordProductionConfirmSheet"); }));
    EXPECT_TRUE(find("productionShortWarningLabel")); // 5 + 5 on 8
    // Only the 500 for gas is paid at production. The flour was paid for when it was bought, so
    // its cost must not leave the account a second time.
    EXPECT_EQ(texts(find("productionCostLabel")), "TSh 500");
    picture("form_production_confirm_short_en_420x800");
    click("confirmProductionButton");
    EXPECT_EQ(texts(find("productionAccountErrorLabel")), "Select where this cost is paid from");
    EXPECT_DOUBLE_EQ(row(flour).quantity, 8);
    ASSERT_TRUE(waitUntil([this] { return find("pm_cashChipButton"); }));
    click("pm_cashChipButton");
    click("confirmProductionButton");
    ASSERT_TRUE(waitUntil([this] { return find("productionSuccessView"); })) << toastText().toStdString();
    // The shortage warns but does not block: 8 - 10 leaves -2. One batch yields 20, so Bread goes
    // from 0 to 20.
    EXPECT_DOUBLE_EQ(row(flour).quantity, -2);
    EXPECT_DOUBLE_EQ(row(bread).quantity, 20);
    EXPECT_DOUBLE_EQ(scalar("SELECT COUNT(*) FROM expenses WHERE category = 'supplies'"), 1);
    EXPECT_DOUBLE_EQ(balance(), 99'500);
    picture("form_production_success_en_420x800");
    ASSERT_TRUE(closeLater);
    closeLater();
    waitGone("productDetailSheet");
}

TEST_F(ProductFormTest, TypingANameOffersTheItemToRestockAndTheKeyboardPicksIt)
{
    const QString maize = seed("Maize Flour", 10, { { "cost", 1000 } });
    seed("Rice", 3);
    auto* form = openForm();
    auto* name = find<QLineEdit>("productNameLineEdit");
    name->setFocus();
    QTest::keyClicks(name, "maize");
    ASSERT_TRUE(waitUntil([this] { return find("existingMatchesBox") && find("existingMatchesBox")->isVisible(); }));
    EXPECT_FALSE(find("existingMatchesBoxRow1Button")->isVisible()); // Rice does not match
    // The suggestions never take the focus, so the arrow and Return keys still arrive at the name
    // field, which passes them on to the list.
    EXPECT_EQ(find("existingMatchesBoxRow0Button")->focusPolicy(), Qt::NoFocus);
    picture("form_new_suggestions_en_420x800");
    QTest::keyClick(name, Qt::Key_Down);
    QTest::keyClick(name, Qt::Key_Return);
    // Picking a match turns the same form into a restock of that item, with a quantity of 1 to
    // start from. Typing 6 replaces the 1, so the stock goes from 10 to 16 and no second Maize
    // Flour is created.
    ASSERT_TRUE(form->state().isRestock());
    EXPECT_EQ(texts(find("productFormTitleLabel")), "Restock: Maize Flour");
    EXPECT_EQ(find<QLineEdit>("stockQuantityLineEdit")->text(), "1");
    type("stockQuantityLineEdit", "6");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_DOUBLE_EQ(row(maize).quantity, 16);
}

// The names searched are kept between keystrokes; an item saved meanwhile is searched too.
TEST_F(ProductFormTest, AnItemSavedWhileTheFormIsOpenIsOfferedOnTheNextKeystroke)
{
    seed("Maize Flour", 10);
    openForm();
    auto* name = find<QLineEdit>("productNameLineEdit");
    name->setFocus();
    QTest::keyClicks(name, "mai");
    ASSERT_TRUE(waitUntil([this] { return find("existingMatchesBox") && find("existingMatchesBox")->isVisible(); }));
    EXPECT_FALSE(find("existingMatchesBoxRow1Button")->isVisible());
    seed("Maize Meal", 4);
    // Gives the news of the save time to reach the form before the next key. The query then reads
    // "maiz", which fits both items.
    QTest::qWait(50);
    QTest::keyClicks(name, "z");
    ASSERT_TRUE(waitUntil([this] { return find("existingMatchesBoxRow1Button")->isVisible(); }));
    // Which of the two comes first is left open; each has to appear exactly once.
    const QStringList shown { find<QPushButton>("existingMatchesBoxRow0Button")->text(),
        find<QPushButton>("existingMatchesBoxRow1Button")->text() };
    EXPECT_TRUE(shown.filter("Maize Meal").size() == 1 && shown.filter("Maize Flour").size() == 1) << shown.join(" / ").toStdString();
}

TEST_F(ProductFormTest, AMadeGoodIsSavedWithItsBillAndNoStock)
{
    const QString flour = seed("Wheat Flour", 50, { { "cost", 1200 } });
    openForm();
    click("typeChip4Button"); // Made
    type("productNameLineEdit", "Chapati");
    click("addIngredientButton");
    // Drawn from a stock item suggested under the ingredient's name.
    type("ingredient1NameLineEdit", " FLO");
    ASSERT_TRUE(waitUntil([this] { return find("ingredientMatchesBox") && find("ingredientMatchesBox")->isVisible(); }));
    // The text typed was " FLO": spaces at the ends and the case of letters do not matter, and the
    // match may lie inside the name.
    EXPECT_EQ(find<QPushButton>("ingredientMatchesBoxRow0Button")->text(), "Wheat Flour  ·  TSh 1.2K/pcs");
    EXPECT_FALSE(find("ingredientMatchesBoxRow1Button")->isVisible());
    // Taken with the mouse: the press moves focus off the name field before any release.
    QTest::mouseClick(find<QPushButton>("ingredientMatchesBoxRow0Button"), Qt::LeftButton);
    settle();
    EXPECT_EQ(find<QLineEdit>("ingredient1NameLineEdit")->text(), "Wheat Flour");
    EXPECT_EQ(find<QLineEdit>("ingredient1CostLineEdit")->text(), "1200");
    EXPECT_EQ(texts(find("ingredient1TotalLabel")), "= TSh 1.2K");
    ASSERT_TRUE(waitUntil([this] { return !find("ingredientMatchesBox")->isVisible(); }));
    // Renamed, it still draws on the flour.
    type("ingredient1NameLineEdit", "Flour");
    type("ingredient1QtyLineEdit", "2");
    type("ingredient1CostLineEdit", "1,500");
    EXPECT_EQ(find<QLineEdit>("ingredient1CostLineEdit")->text(), "1500");
    click("addOverheadButton");
    type("overhead1DescLineEdit", "Gas");
    type("overhead1AmountLineEdit", "500");
    type("batchYieldLineEdit", "10");
    // The finished good's unit and reorder point beside its yield are the form's own.
    auto* batchUnit = find<QComboBox>("batchUnitComboBox");
    ASSERT_TRUE(batchUnit);
    const int kg = batchUnit->findText("kg");
    batchUnit->setCurrentIndex(kg);
    // QComboBox sends activated for a choice made by a user, not for setCurrentIndex, so the
    // signal is sent by hand to make the form react.
    emit batchUnit->activated(kg);
    EXPECT_EQ(find<QComboBox>("unitComboBox")->currentText(), "kg");
    type("batchReorderLineEdit", "3");
    EXPECT_EQ(find<QLineEdit>("reorderPointLineEdit")->text(), "3");
    type("sellingPriceLineEdit", "400");
    // 2 x 1500 for flour plus 500 for gas is 3500, and divided by a yield of 10 that gives 350 a
    // unit. The same 350 is stored below as the item's cost price.
    EXPECT_EQ(texts(find("bomCostStripLabel")), "Total batch cost: TSh 3.5K  ÷  10 units  =  TSh 350 / unit");
    picture("form_manufactured_en_420x800");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return find("productAddedPanel"); })) << toastText().toStdString();
    picture("form_manufactured_added_en_420x800");
    const QString id = itemNamed("Chapati");
    ASSERT_FALSE(id.isEmpty());
    // Saving the recipe makes nothing yet. Stock comes from recording a production, so the 10 of
    // the yield must not appear as a quantity.
    EXPECT_DOUBLE_EQ(row(id).quantity, 0);
    EXPECT_DOUBLE_EQ(row(id).costPrice, 350);
    EXPECT_EQ(row(id).unit, "kg");
    EXPECT_DOUBLE_EQ(row(id).lowStockThreshold, 3);
    const auto stored = await(repo->getById(id));
    ASSERT_EQ(stored->bomIngredients().size(), 1);
    EXPECT_EQ(stored->bomIngredients()[0].name(), "Flour");
    // The ingredient stays tied to the stock item by its id although its name was changed.
    // Production draws on that id, so losing it would leave the flour untouched.
    EXPECT_EQ(stored->bomIngredients()[0].matId(), flour);
    EXPECT_TRUE(waitUntil([this] { return !find("productFormSheet"); }, 5000)); // after 2 s
}

// A selling unit has a cost price that this edit never touches. The form must carry 12,000 through
// the save while the price changes from 15,000 to 14,500 and a second unit is added.
TEST_F(ProductFormTest, SellingUnitsAreEditedAndTheirCostKept)
{
    InventoryItem::Fields f;
    f.name = "Soda";
    f.currentStock = 48;
    f.unitPrice = 700;
    f.sellingUnits = { SellingUnit({ .name = "Crate", .qty = 24, .price = 15000, .costPrice = 12000 }) };
    const QString id = await(repo->save(InventoryItem(f))).id;
    open();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    ProductFormArgs args;
    args.item = model()->rowAt(0).product->map;
    args.itemId = id;
    openForm(args);
    EXPECT_EQ(find<QLineEdit>("sellingUnit1QtyLineEdit")->text(), "24");
    type("sellingUnit1PriceLineEdit", "14500");
    click("addSellingUnitButton");
    type("sellingUnit2NameLineEdit", "Half crate");
    type("sellingUnit2QtyLineEdit", "12");
    type("sellingUnit2PriceLineEdit", "7500");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    const auto stored = await(repo->getById(id));
    ASSERT_EQ(stored->sellingUnits().size(), 2);
    EXPECT_DOUBLE_EQ(stored->sellingUnits()[0].price(), 14500);
    EXPECT_DOUBLE_EQ(stored->sellingUnits()[0].costPrice(), 12000);
    EXPECT_EQ(stored->sellingUnits()[1].qty(), 12);
}

TEST_F(ProductFormTest, AFailedPayableKeepsTheFormAndTheNextPressWritesOnce)
{
    openForm();
    type("productNameLineEdit", "Cement");
    type("buyingPriceLineEdit", "500");
    type("sellingPriceLineEdit", "700");
    type("stockQuantityLineEdit", "10");
    click("purchaseOriginButton");
    click("onCreditButton");
    auto* supplier = find<CustomerPickerField>("supplierPickerField");
    const PickerCustomer yard { "c-yard", "Yard Ltd", "0712000222", {} };
    supplier->setCustomer(yard);
    supplier->onChanged(yard);
    type("amountPaidNowLineEdit", "2000");
    ASSERT_TRUE(waitUntil([this] { return find("pm_cashChipButton") && find("pm_cashChipButton")->isVisible(); }));
    click("pm_cashChipButton");
    // Makes the database refuse the debt, one of several writes in the same save. ABORT undoes
    // just the failing statement, so the item and the cash movement are gone afterwards only if
    // the save rolls them back as one unit.
    exec("CREATE TRIGGER fail_payable BEFORE INSERT ON debts BEGIN SELECT RAISE(ABORT, 'refused'); END");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return toastText().contains("Could not save"); })) << toastText().toStdString();
    EXPECT_TRUE(find("productFormSheet"));
    EXPECT_EQ(count("inventory_items"), 0);
    EXPECT_DOUBLE_EQ(balance(), 100'000);
    EXPECT_EQ(find<QLineEdit>("productNameLineEdit")->text(), "Cement");

    // The form kept what was typed, so a second press is enough. One item, one debt and one cash
    // movement show that the failed attempt left nothing behind to be counted twice.
    exec("DROP TRIGGER fail_payable");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_EQ(count("inventory_items"), 1);
    EXPECT_EQ(count("debts"), 1);
    EXPECT_EQ(count("cash_transactions"), 1);
    EXPECT_DOUBLE_EQ(balance(), 98'000);
}

TEST_F(ProductFormTest, PurchasesMoveStockCostAndCashOnce)
{
    const QString tea = seed("Tea", 6, { { "cost", 100 }, { "price", 300 } });
    const QString soap = seed("Soap", 10, { { "cost", 500 }, { "price", 800 } });
    open();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 2; }));
    // Looks the row up by name at each call and copies its map. The Soap edit is therefore built
    // from the list as it stands after the Tea purchase.
    const auto mapOf = [this](const char* name) { return model()->rowAt(int(names().indexOf(name))).product->map; };
    const auto payInFull = [this] {
        // The origin button is pressed only when it shows, so this helper serves both the restock
        // and the edit form.
        if (find("purchaseOriginButton")->isVisible())
            click("purchaseOriginButton");
        click("paidInFullButton");
        ASSERT_TRUE(waitUntil([this] { return find("pm_cashChipButton") && find("pm_cashChipButton")->isVisible(); }));
        click("pm_cashChipButton");
    };

    // 6 on hand at 100, 4 bought at 150: the cost moves to the weighted average.
    ProductFormArgs restock;
    restock.restockFrom = mapOf("Tea");
    openForm(restock);
    type("stockQuantityLineEdit", "4");
    type("buyingPriceLineEdit", "150");
    payInFull();
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_DOUBLE_EQ(row(tea).quantity, 10);
    // (6 x 100 + 4 x 150) / 10 = 1200 / 10 = 120. The payment covers the four new units alone, 4 x
    // 150 = 600, which takes the account from 100,000 to 99,400.
    EXPECT_DOUBLE_EQ(row(tea).costPrice, 120);
    EXPECT_DOUBLE_EQ(balance(), 99'400);

    // An edit from 10 to 14 pays for the 4 added at the stored cost.
    ProductFormArgs edit;
    edit.item = mapOf("Soap");
    edit.itemId = soap;
    openForm(edit);
    type("stockQuantityLineEdit", "14");
    payInFull();
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_DOUBLE_EQ(row(soap).quantity, 14);
    // Only the increase is bought: 14 - 10 = 4 units at the stored 500 cost 2000, taken from
    // 99,400. Paying for all 14 would charge again for stock already on hand.
    EXPECT_DOUBLE_EQ(balance(), 97'400);
    EXPECT_EQ(count("cash_transactions"), 2);
    EXPECT_EQ(count("debts"), 0);
}

TEST_F(ProductFormTest, ServicesAndKitchenDishesBuyNothing)
{
    // A purchase chosen, then the type changed to a service: no stock is bought.
    openForm();
    type("productNameLineEdit", "Delivery");
    type("buyingPriceLineEdit", "1000");
    type("sellingPriceLineEdit", "3000");
    click("purchaseOriginButton");
    // The purchase was chosen while the item was still a stock product. Once it is a service, that
    // choice has to fall away, or the save would move cash or record a debt for goods that do not
    // exist.
    click("typeChip2Button");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    EXPECT_FALSE(itemNamed("Delivery").isEmpty());
    EXPECT_DOUBLE_EQ(balance(), 100'000);
    EXPECT_EQ(count("cash_transactions"), 0);
    EXPECT_EQ(count("debts"), 0);
    host.reset();

    // A restaurant's dish keeps no stock and asks for no reorder.
    testBusinessType.set(*container, QStringLiteral("restaurant"));
    openForm();
    type("productNameLineEdit", "Pilau");
    type("sellingPriceLineEdit", "5000");
    click("saveProductButton");
    ASSERT_TRUE(waitUntil([this] { return !find("productFormSheet"); })) << toastText().toStdString();
    const QString pilau = itemNamed("Pilau");
    ASSERT_FALSE(pilau.isEmpty());
    // No quantity or reorder point was typed. Both are stored as 0, so the dish is saved without
    // any opening stock, and no cash is spent on it.
    EXPECT_DOUBLE_EQ(row(pilau).quantity, 0);
    EXPECT_DOUBLE_EQ(row(pilau).lowStockThreshold, 0);
    EXPECT_DOUBLE_EQ(balance(), 100'000);
}
