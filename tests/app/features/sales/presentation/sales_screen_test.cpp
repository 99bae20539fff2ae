/*
 * Drives the sales history screen through real widgets and checks what its model, sheets and
 * dialogs show for made-up sales. Sales and rights come from two test state providers that
 * override the real ones in a fresh container, so a test sets a provider, lets the event loop run
 * and then reads the model or clicks by object name. The fixture owns the container, router and
 * overlay host; open() has to run before publish() is of use to a screen and before find() or
 * snapshot(), which work on the host. Time is fixed, and an item model tester watches the screen's
 * model during each test.
 */
#include "app_look.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/screens/sales_screen.h"
#include "features/sales/presentation/widgets/sale_card_delegate.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "shared/routing/page_payload.h"
#include "core/services/motion_service.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivora;
using namespace Qt::Literals::StringLiterals;

namespace {

// Due dates and sale dates in these tests are chosen against this moment, so results such as "one
// sale is overdue" do not depend on the day the tests run.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 30));

// The value is set and read through a container, and each test makes a new one, so a test starts
// with the list loading until it publishes sales.
const StateProvider<AsyncValue<QList<OrderedMap>>> testSales(u"salesScreenTestSales"_s,
    [](Ref) { return AsyncValue<QList<OrderedMap>>::loading(); });
// Full rights unless a test sets something else; the delete test replaces the value before it
// opens the screen.
const StateProvider<PermissionService> testRights(
    u"salesScreenTestRights"_s, [](Ref) { return PermissionService::owner(); });

// Builds one sale whose fields follow from n, so that expectations can be worked out by hand. For
// n = 5: id sale-5, number INV-2503-0005, Customer 5, dated five days before kNow, total 1000 * (5
// % 7 + 1) = 6000. Multiples of 3 have an empty customer name.
OrderedMap sale(int n, const QString& status, std::initializer_list<OrderedMap::Entry> extra = {})
{
    OrderedMap m { { u"id"_s, u"sale-"_s + QString::number(n) },
        { u"invoiceNumber"_s, u"INV-2503-"_s + QString::number(n).rightJustified(4, u'0') },
        { u"customerName"_s, n % 3 == 0 ? QString() : u"Customer "_s + QString::number(n) },
        { u"date"_s, kNow.addDays(-(n % 9)).toString(Qt::ISODateWithMs) },
        { u"status"_s, status }, { u"totalAmount"_s, 1000.0 * (n % 7 + 1) },
        { u"amountPaid"_s, 0 },
        { u"items"_s, QVariantList { QVariantMap { { u"name"_s, u"Sugar"_s } },
                          QVariantMap { { u"name"_s, u"Rice"_s } } } } };
    // Goes in after the defaults so that a test can replace one, such as amountPaid, as well as
    // add keys like dueDate.
    for (const auto& e : extra)
        m.insert(e.first, e.second);
    return m;
}

// One sale for each look a card can take in these tests. The position matters: row r holds sale r
// + 1 while nothing is filtered, and the tap and picture tests pick rows by that. Sale 1 is paid
// in full (2000 of 2000), sale 2 in part (1000 of 3000), and sale 3 fell due nine days before
// kNow.
QList<OrderedMap> everyChip()
{
    return {
        sale(1, u"paid"_s, { { u"amountPaid"_s, 2000 } }),
        sale(2, u"partial"_s, { { u"amountPaid"_s, 1000 } }),
        sale(3, u"unpaid"_s, { { u"dueDate"_s, u"2025-03-01"_s } }),
        sale(4, u"draft"_s),
        sale(5, u"cancelled"_s),
        sale(6, u"sent"_s, { { u"type"_s, u"quotation"_s } }),
        sale(7, u"pending"_s, { { u"hasReturn"_s, true }, { u"returnedAmount"_s, 500 } }),
    };
}

class SalesScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::useAppLook(); }

    void SetUp() override
    {
        // With motion reduced, sheets and dialogs need only the short waits used below before a
        // test looks for them or expects them gone. It is global state, hence the reset in
        // TearDown.
        MotionService::reducedMotionNotifier().setValue(true);
        // The overrides watch the test providers instead of returning a fixed value, so a later
        // set() on testSales or testRights reaches a screen that is already open.
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            salesInvoiceListProvider.overrideWith([](Ref ref) { return ref.watch(testSales); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
        });
        std::vector<Route> routes;
        // The router starts on this single route with nothing above it, which is why canPop() can
        // later show that a page was opened.
        routes.push_back(Route::page(u"/sales"_s, PageKind::primary, false, nullptr));
        Router::Options options;
        options.initialLocation = u"/sales"_s;
        router_ = std::make_unique<Router>(std::move(routes), options);
    }

    void TearDown() override
    {
        // The host goes first because it holds the screen, which was built on the router and the
        // container; those two must outlive it. The static services are reset last so that
        // language and motion do not leak into the next test.
        host_.reset();
        router_.reset();
        container_.reset();
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }

    // May be called again within one test, as the picture test does: the new host then takes the
    // place of the old one, and pointers to the earlier screen or its widgets must no longer be
    // used. The default size is the narrow layout.
    SalesScreen* open(QSize size = QSize(420, 800))
    {
        host_ = std::make_unique<OverlayHost>();
        host_->resize(size);
        auto* screen = new SalesScreen(*container_, *router_);
        screen->setClock([] { return kNow; });
        screen->setHistoryShown(true); // a seller opens in Sell mode
        host_->setPage(screen);
        host_->show();
        QCoreApplication::processEvents();
        // Checks the model on every change it signals and aborts the run at the first broken rule,
        // for instance rows inserted without the matching begin and end calls.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            screen->historyModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return screen;
    }

    // Running the event loop once is enough for a short list to reach the model. A list of
    // thousands is worked out aside, so that test sets the provider itself and polls.
    void publish(const QList<OrderedMap>& sales)
    {
        testSales.set(*container_, AsyncValue<QList<OrderedMap>>::data(sales));
        QCoreApplication::processEvents();
    }

    // Ids in row order, after filter and search, so a comparison checks both the selection and the
    // order.
    QStringList listedIds(SalesScreen* screen)
    {
        QStringList ids;
        for (int r = 0; r < screen->historyModel()->rowCount(); ++r)
            ids.append(screen->historyModel()->idAt(r));
        return ids;
    }

    // Searches everything below the host, so widgets in an open sheet or dialog are found as well
    // as those of the screen. Gives null when there is no match, which the tests also use to check
    // that a sheet has gone.
    template <class T> T* find(const QString& name) { return host_->findChild<T*>(name); }

    // KIVORA_TEST_BINARY_DIR has to be set, as the folder path is built directly on its value. A
    // picture that cannot be saved fails the test.
    void snapshot(const QString& name)
    {
        QCoreApplication::processEvents();
        QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR");
        folder += u"/screenshots/sales"_s;
        QDir().mkpath(folder);
        EXPECT_TRUE(host_->grab().save(folder + u'/' + name + u".png"_s));
    }

    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<OverlayHost> host_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SalesScreenTest, FiltersSearchAndHeaderFiguresOverEverySale)
{
    SalesScreen* screen = open();
    publish(everyChip());
    EXPECT_EQ(listedIds(screen).size(), 7);
    const SalesHeaderFigures f = screen->historyModel()->figures();
    // Only sale-3 counts: it is unpaid and its due date, 1 March, lies before 10 March. The other
    // open sales carry no due date.
    EXPECT_EQ(f.overdue, 1);

    struct Case {
        SalesFilter filter;
        QString search;
        QStringList ids;
    };
    // The filter "sent" takes in more than the status of that name: the partly paid sale-2, the
    // quotation sale-6 and the pending sale-7 match too, while the overdue sale-3 does not. Search
    // ignores case. The order counts, since the check after the loop needs the last case, which
    // finds nothing with the filter "all".
    const Case cases[] = {
        { SalesFilter::paid, {}, { u"sale-1"_s } },
        { SalesFilter::overdue, {}, { u"sale-3"_s } },
        { SalesFilter::sent, {}, { u"sale-2"_s, u"sale-6"_s, u"sale-7"_s } },
        { SalesFilter::all, u"0005"_s, { u"sale-5"_s } }, // part of the number
        { SalesFilter::all, u"customer 7"_s, { u"sale-7"_s } },
        { SalesFilter::all, u"sugar"_s, {} }, // products are not searched
    };
    for (const Case& c : cases) {
        screen->logic().setFilter(c.filter);
        screen->logic().setSearchText(c.search);
        screen->setClock([] { return kNow; });
        EXPECT_EQ(listedIds(screen), c.ids) << c.search.toStdString();
        // the figures stay those of every sale
        EXPECT_EQ(screen->historyModel()->figures(), f);
    }
    // nothing found with the filter "all": the first-sale message
    auto* stack = find<QStackedWidget>(u"salesHistoryStack"_s);
    ASSERT_TRUE(stack);
    // Page 1 of the stack is the empty state.
    EXPECT_EQ(stack->currentIndex(), 1);
    auto* title = stack->findChild<QLabel*>(u"emptyStateTitleLabel"_s);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), u"Your first sale is waiting!"_s);
}

// Row r first holds sale 200 - r, so row 40 is sale-160. The new sale moves it to row 41, and
// selection and scroll position have to move along with it rather than stay at their row numbers.
// Sale dates repeat every nine days here, so this also shows that rows follow the order of the
// published list and not the date.
TEST_F(SalesScreenTest, ANewSaleOnTopKeepsTheCurrentSaleAndTheScroll)
{
    SalesScreen* screen = open();
    QList<OrderedMap> sales;
    for (int n = 200; n >= 1; --n)
        sales.append(sale(n, u"paid"_s));
    publish(sales);
    ResponsiveCardList* list = screen->historyList();
    ASSERT_TRUE(list);
    list->setCurrentIndex(screen->historyModel()->index(40));
    list->verticalScrollBar()->setValue(SaleCardDelegate::cardHeight * 30);
    QCoreApplication::processEvents();
    // Remembers the sale under a point near the top left of the viewport by its id, because its
    // row number changes with the next list.
    const QString firstVisible = screen->historyModel()->idAt(list->indexAt(QPoint(10, 10)).row());

    sales.prepend(sale(201, u"paid"_s));
    // Index 5 is counted after the prepend, so this is sale-196. Its id stays the same and only
    // its content differs, which the chip check below must pick up.
    sales[5].insert(u"status"_s, u"partial"_s); // a kept row that changed
    publish(sales);
    EXPECT_EQ(screen->historyModel()->idAt(0), u"sale-201"_s);
    EXPECT_EQ(screen->historyModel()->idAt(list->currentIndex().row()), u"sale-160"_s);
    EXPECT_EQ(screen->historyModel()->idAt(list->indexAt(QPoint(10, 10)).row()), firstVisible);
    EXPECT_EQ(screen->historyModel()->index(5).data(SalesHistoryModel::cardRole).value<SaleCardText>().chip,
        SaleChip::partial);

    // a deleted sale leaves; the rest keep their rows
    sales.removeAt(10);
    // The sale taken out at index 10 is sale-191, above the current one, so sale-160 goes back
    // from row 41 to row 40 and must still be current.
    publish(sales);
    EXPECT_EQ(screen->historyModel()->rowCount(), 200);
    EXPECT_EQ(screen->historyModel()->idAt(list->currentIndex().row()), u"sale-160"_s);
}

// Publishes two lists of about 3000 sales back to back and expects only the second to come out.
// The result must equal an index built directly from that list, however the screen's own index
// came about.
TEST_F(SalesScreenTest, ALongHistoryIsWorkedOutAsideAndAnOvertakenListNeverShows)
{
    SalesScreen* screen = open();
    QList<OrderedMap> older;
    for (int n = 3000; n >= 1; --n)
        older.append(sale(n, n % 4 ? u"paid"_s : u"unpaid"_s));
    // Starts with 3000 sales and ends with 3001: one added in front, sale-1501 removed, sale-2991
    // cancelled and sale-3002 put in the middle. The differing counts let the wait below tell the
    // newer list from the older.
    QList<OrderedMap> newer = older;
    newer.prepend(sale(3001, u"partial"_s));
    newer.removeAt(1500); // a sale gone
    newer[10].insert(u"status"_s, u"cancelled"_s); // one changed
    newer.insert(2000, sale(3002, u"paid"_s)); // one pulled, made earlier

    // The owner and the list of pointers are declared before the subscription, so they outlive it;
    // its callback writes to the list by reference.
    QObject owner;
    QList<const OrderedMap*> delivered;
    const Subscription seen = container_->listen(salesHistoryProvider, &owner,
        [&delivered](const auto&, const AsyncValue<SalesHistoryList>& v) {
            if (v.valueOrNull())
                delivered.append(v.valueOrNull()->sales.constData());
        });
    testSales.set(*container_, AsyncValue<QList<OrderedMap>>::data(older));
    testSales.set(*container_, AsyncValue<QList<OrderedMap>>::data(newer)); // before the first is indexed
    SalesHistoryModel* model = screen->historyModel();
    // Gives the background work up to about five seconds (500 waits of 10 ms). Running out of time
    // ends the loop quietly, and the assertion after it reports the failure.
    for (int i = 0; i < 500 && model->saleCount() != newer.size(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(model->saleCount(), newer.size());
    // Compares buffer addresses, not contents: exactly one delivery, sharing its data with newer.
    // This must come before the newer[...] reads below, because the non-const operator[] detaches
    // a shared QList and could give newer another buffer.
    EXPECT_EQ(delivered, QList<const OrderedMap*> { newer.constData() });

    // the rows and figures of an index made afresh
    const SalesHistoryView fresh = SalesHistoryIndex(newer).view(SalesFilter::all, {}, kNow);
    // The rows of a view are positions in the list it was built from, so each is looked up in
    // newer to get an id. The row check asserts, so one shift does not report thousands of
    // mismatches.
    ASSERT_EQ(model->rowCount(), fresh.rows.size());
    for (qsizetype r = 0; r < fresh.rows.size(); ++r)
        ASSERT_EQ(model->idAt(int(r)), newer[fresh.rows[r]].value(u"id"_s).toString()) << r;
    EXPECT_EQ(model->figures(), fresh.figures);

    // a scrolled list keeps its first visible sale when the next long list comes in
    ResponsiveCardList* list = screen->historyList();
    list->verticalScrollBar()->setValue(SaleCardDelegate::cardHeight * 40);
    QCoreApplication::processEvents();
    const QString firstVisible = model->idAt(list->indexAt(QPoint(10, 10)).row());
    QList<OrderedMap> next = newer;
    next.prepend(sale(3003, u"paid"_s));
    testSales.set(*container_, AsyncValue<QList<OrderedMap>>::data(next));
    // The list now has 3002 sales, so the count again tells when it has arrived.
    for (int i = 0; i < 500 && model->saleCount() != next.size(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(model->idAt(0), u"sale-3003"_s);
    EXPECT_EQ(model->idAt(list->indexAt(QPoint(10, 10)).row()), firstVisible);

    // a query while a long list is being worked out shows that list at once, and the view
    // worked out for the query before never replaces it
    SalesHistoryModel alone;
    QAbstractItemModelTester tester(&alone, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // This model gets its list and a finished index directly, without a provider. The query
    // follows with no event loop in between, so a view still being worked out for the earlier
    // query would arrive late.
    alone.setHistory({ newer, std::make_shared<const SalesHistoryIndex>(newer) }, kNow);
    alone.setQuery(SalesFilter::paid, {}, kNow);
    const SalesHistoryView paid = SalesHistoryIndex(newer).view(SalesFilter::paid, {}, kNow);
    EXPECT_EQ(alone.rowCount(), paid.rows.size());
    // Leaves time for such a late view to arrive; the row count must be the same before and after.
    QTest::qWait(100);
    EXPECT_EQ(alone.rowCount(), paid.rows.size());
    EXPECT_EQ(alone.idAt(0), newer[paid.rows[0]].value(u"id"_s).toString());
}

// A choice in the sheet takes effect in two steps: the chip button changes only the sheet, and
// Apply hands it to the screen's logic. Escape drops the choice, so the earlier filter "paid"
// survives a click on Draft.
TEST_F(SalesScreenTest, FilterSheetAppliesOnlyWithApplyAndTheChipClearsIt)
{
    SalesScreen* screen = open();
    publish(everyChip());
    auto* filter = find<HeaderIconButton>(u"salesFilterButton"_s);
    ASSERT_TRUE(filter);
    QTest::mouseClick(filter, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* paid = find<QPushButton>(u"salesFilterPaidChipButton"_s);
    ASSERT_TRUE(paid);
    QTest::mouseClick(paid, Qt::LeftButton);
    EXPECT_EQ(screen->logic().filter(), SalesFilter::all); // only inside the sheet so far
    QTest::mouseClick(find<QPushButton>(u"salesFilterApplyButton"_s), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(screen->logic().filter(), SalesFilter::paid);
    EXPECT_EQ(listedIds(screen), QStringList { u"sale-1"_s });
    EXPECT_TRUE(filter->isActive());
    auto* chip = find<QWidget>(u"salesActiveFilterChip"_s);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible());

    // dismissed: nothing changes
    QTest::mouseClick(filter, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(find<QPushButton>(u"salesFilterDraftChipButton"_s), Qt::LeftButton);
    QTest::keyClick(host_->topOverlay(), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_EQ(screen->logic().filter(), SalesFilter::paid);

    QTest::mouseClick(find<QToolButton>(u"salesClearFilterButton"_s), Qt::LeftButton);
    EXPECT_EQ(screen->logic().filter(), SalesFilter::all);
    // The chip is hidden and not deleted when the filter is cleared, so the pointer found earlier
    // can still be used here.
    EXPECT_FALSE(chip->isVisible());
    EXPECT_EQ(listedIds(screen).size(), 7);
}

// The rights are replaced before open(), so the cards are built with them from the start. Without
// the delete right the swipe card has no delete callback at all, while editing remains.
TEST_F(SalesScreenTest, DeleteActionOnlyWithTheRight)
{
    testRights.set(*container_, PermissionService());
    SalesScreen* screen = open();
    publish(everyChip());
    auto* swipe = screen->historyList()->findChild<ListSwipeCard*>();
    ASSERT_TRUE(swipe);
    EXPECT_TRUE(bool(swipe->onEdit));
    EXPECT_FALSE(bool(swipe->onDelete));
}

TEST_F(SalesScreenTest, LoadErrorAndSearchField)
{
    SalesScreen* screen = open();
    // An error on top of a loading value that never had a list, so there are no earlier sales to
    // show in its place.
    testSales.set(*container_,
        AsyncValue<QList<OrderedMap>>::loading().withError(
            std::make_exception_ptr(std::runtime_error("offline"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(find<QWidget>(u"salesLoadErrorState"_s));

    publish(everyChip());
    QTest::mouseClick(find<HeaderIconButton>(u"salesSearchButton"_s), Qt::LeftButton);
    // Lets the search field open and take the focus before keys are sent to it.
    QTest::qWait(10);
    auto* field = find<HeaderSearchField>(u"salesSearchLineEdit"_s);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, u"customer 1"_s);
    // "customer 1" gives a single match because the list ends at sale 7; with a Customer 10 in it
    // the search would match that one too.
    EXPECT_EQ(listedIds(screen), QStringList { u"sale-1"_s });
    QTest::mouseClick(find<HeaderIconButton>(u"salesSearchButton"_s), Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(listedIds(screen).size(), 7);
}

// Each tap opens the sheet of one row and looks for the button that marks the sale paid. It is
// there for the partly paid and the pending sale, and missing for the paid one, the cancelled one
// and the quotation.
TEST_F(SalesScreenTest, ATapOpensTheInfoSheetAndAQuotationTakesNoPayment)
{
    SalesScreen* screen = open();
    publish(everyChip());
    struct Case {
        int row;
        bool markPaid;
    };
    // rows: paid, partial, overdue unpaid, draft, cancelled, quotation, pending
    for (const Case c : { Case { 0, false }, Case { 1, true }, Case { 4, false }, Case { 5, false },
             Case { 6, true } }) {
        ResponsiveCardList* list = screen->historyList();
        // Measured before scrolling and used only in the failure message. The click takes a new
        // rectangle after scrollTo(), since scrolling moves the card within the viewport.
        const QRect cell = list->visualRect(screen->historyModel()->index(c.row));
        list->scrollTo(screen->historyModel()->index(c.row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->historyModel()->index(c.row)).topLeft() + QPoint(30, 20));
        QCoreApplication::processEvents();
        auto* sheet = find<QWidget>(u"saleInfoSheet"_s);
        ASSERT_TRUE(sheet) << c.row << " " << cell.y();
        EXPECT_EQ(bool(sheet->findChild<QPushButton*>(u"saleMarkPaidButton"_s)), c.markPaid) << c.row;
        EXPECT_TRUE(sheet->findChild<QPushButton*>(u"viewFullDetailsButton"_s));
        QTest::keyClick(host_->topOverlay(), Qt::Key_Escape);
        QTest::qWait(30);
        // The sheet has to be gone before the next round, or find() could return the old one and
        // its button would be checked against the wrong row.
        EXPECT_FALSE(find<QWidget>(u"saleInfoSheet"_s));
    }
}

TEST_F(SalesScreenTest, ViewFullDetailsClosesTheSheetThenOpensTheSalesPage)
{
    SalesScreen* screen = open();
    publish(everyChip());
    ResponsiveCardList* list = screen->historyList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
        list->visualRect(screen->historyModel()->index(1)).topLeft() + QPoint(30, 20));
    QCoreApplication::processEvents();
    auto* details = find<QPushButton>(u"viewFullDetailsButton"_s);
    ASSERT_TRUE(details);
    QTest::mouseClick(details, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(find<QWidget>(u"saleInfoSheet"_s));
    EXPECT_TRUE(router_->canPop()); // a page over the history
}

// deleteSale() opens a dialog first and leaves the sale alone until the user answers; after
// Cancel, all seven sales are still listed and the dialog is gone.
TEST_F(SalesScreenTest, CancellingTheDeleteDialogKeepsTheSale)
{
    SalesScreen* screen = open();
    publish(everyChip());
    screen->deleteSale(u"sale-2"_s);
    QCoreApplication::processEvents();
    auto* cancel = find<QPushButton>(u"dialogCancelButton"_s);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::qWait(30);
    EXPECT_EQ(listedIds(screen).size(), 7);
    EXPECT_FALSE(find<QPushButton>(u"dialogCancelButton"_s));
}

// Goes through two languages and two window sizes and saves seven pictures for each pair, with
// names such as history_every_chip_1280_en. Most steps also assert that the sheet or dialog is
// really open, so a picture of the bare history cannot pass for one of them.
TEST_F(SalesScreenTest, Pictures)
{
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        // Set before open(), so the screen is built in this language.
        LocalizationService::languageNotifier().setValue(language);
        const QString lang = language == AppLanguage::english ? u"en"_s : u"sw"_s;
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString at = QString::number(size.width()) + u'_' + lang;
            SalesScreen* screen = open(size);
            publish(everyChip());
            snapshot(u"history_every_chip_"_s + at);

            // the sheets and the dialog over the history
            QTest::mouseClick(find<HeaderIconButton>(u"salesFilterButton"_s), Qt::LeftButton);
            QCoreApplication::processEvents();
            snapshot(u"filter_sheet_"_s + at);
            QTest::keyClick(host_->topOverlay(), Qt::Key_Escape);
            QTest::qWait(30);
            const struct {
                int row;
                const char* name;
            } sheets[] = { { 0, "info_sheet_paid_" }, { 1, "info_sheet_partial_" }, { 5, "info_sheet_quotation_" } };
            for (const auto& sheet : sheets) {
                ResponsiveCardList* list = screen->historyList();
                const QModelIndex index = screen->historyModel()->index(sheet.row);
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).topLeft() + QPoint(30, 20));
                QCoreApplication::processEvents();
                ASSERT_TRUE(find<QWidget>(u"saleInfoSheet"_s)) << sheet.name;
                snapshot(QString::fromLatin1(sheet.name) + at);
                // the window has room for the whole sheet: nothing is left below its buttons
                auto* body = find<QScrollArea>(u"saleInfoScrollArea"_s);
                ASSERT_TRUE(body);
                // A scroll range of 0 means that the whole content fits in the sheet.
                EXPECT_EQ(body->verticalScrollBar()->maximum(), 0) << sheet.name << " " << at.toStdString();
                QTest::keyClick(host_->topOverlay(), Qt::Key_Escape);
                QTest::qWait(30);
            }
            // The taps may have scrolled the list; the dialog picture is taken with the history
            // back at its top.
            screen->historyList()->scrollToTop();
            screen->deleteSale(u"sale-2"_s);
            QCoreApplication::processEvents();
            ASSERT_TRUE(find<QPushButton>(u"dialogCancelButton"_s));
            snapshot(u"delete_dialog_"_s + at);
            QTest::mouseClick(find<QPushButton>(u"dialogCancelButton"_s), Qt::LeftButton);
            QTest::qWait(30);

            // Comes last because it empties the list that the earlier pictures need. With the
            // clock a year back, at 10 March 2024, the due date of sale-3 (1 March 2025) still
            // lies ahead, so the filter finds nothing.
            screen->logic().setFilter(SalesFilter::overdue);
            screen->setClock([] { return kNow.addYears(-1); });
            snapshot(u"history_empty_overdue_"_s + at);
        }
    }
}

} // namespace
