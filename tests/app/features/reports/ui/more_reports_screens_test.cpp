/*
 * Drives the report screens the way a user would: rows go into the shop's database, the hub is
 * opened, a card is clicked, and the checks read what the visible widgets show. The fixture class
 * adds helpers for seeding rows and for finding cards, labels and lists by object name. Data is
 * normally seeded before the hub opens; tests that change a row later let the screen settle before
 * they look again. Exports are checked by their toast or by the name of the opened file, and some
 * tests also save pictures.
 */
#include "reports_screen_fixture.h"

#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/screens/ap_aging_screen.h"
#include "features/reports/presentation/screens/ar_aging_screen.h"
#include "features/reports/presentation/screens/expense_report_screen.h"
#include "features/reports/presentation/screens/inventory_valuation_screen.h"
#include "features/reports/presentation/screens/reports_hub_screen.h"
#include "features/reports/presentation/screens/sales_report_screen.h"
#include "features/reports/presentation/widgets/aging_views.h"
#include "features/reports/presentation/widgets/report_list_view.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Gives a builder for any screen whose constructor takes the container and the router. Nothing is
// created until the builder runs, and each run makes a new widget without a parent, so whoever
// runs it must take ownership.
template <class S> ReportsScreenTest::Build screen()
{
    return [](ProviderContainer& c, Router& r) -> QWidget* { return new S(c, r); };
}

class MoreReportsTest : public ReportsScreenTest {
protected:
    // The hub is set here because openHub lists only the report screens behind it.
    void SetUp() override
    {
        ReportsScreenTest::SetUp();
        hubBuilder = screen<ReportsHubScreen>();
    }
    void openHub(QSize size = { 420, 800 })
    {
        // Each key is paired with the screen to build for it. A report missing from this list has
        // no screen for its card to open in these tests.
        open({ { QStringLiteral("sales"), screen<SalesReportScreen>() },
                 { QStringLiteral("expenses"), screen<ExpenseReportScreen>() },
                 { QStringLiteral("inventory-valuation"), screen<InventoryValuationScreen>() },
                 { QStringLiteral("ar-aging"), screen<ArAgingScreen>() },
                 { QStringLiteral("ap-aging"), screen<ApAgingScreen>() } },
            QStringLiteral("/reports"), size);
    }
    // Counts back from a fixed day, which has to agree with the date the screens take as today, or
    // ages such as "45 days" would shift. day(2) is 2026-03-13 and day(45) is 2026-01-29. The text
    // has no time, so sales append one.
    QString day(int back) const
    {
        return QDate(2026, 3, 15).addDays(-back).toString(Qt::ISODate);
    }
    void addItem(const QString& id, const QString& name, const QString& category, double stock, double price, double cost)
    {
        // The bound values follow the question marks, not the column list: the unit is written
        // into the statement between category and quantity. Every item is active, and a cost of 0
        // stands for an item without a cost price.
        exec(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, sku, category, unit, quantity, unit_price, "
                            "cost_price, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'pcs', ?, ?, ?, 1, 1, 1)"),
            { id, QString::fromLatin1(kShop), name, QStringLiteral("SKU-") + id, category, stock, price, cost });
    }
    void addPayable(const QString& id, const QString& party, double amount, const QString& due, const QString& ref)
    {
        // Nothing is paid and the status is pending, so the whole amount is open. The age of a
        // payable comes from its due date.
        exec(QStringLiteral("INSERT INTO debts (id, business_id, party_name, type, original_amount, paid_amount, due_date, "
                            "status, invoice_ref, created_at, updated_at) VALUES (?, ?, ?, 'payable', ?, 0, ?, 'pending', ?, 1, 1)"),
            { id, QString::fromLatin1(kShop), party, amount, due, ref });
    }
    // The tests check sums of these rows, so a changed amount or day means changing them too. This
    // month's sales are 60,000 + 40,000, receivables 40,000 + 25,000 + 9,000, expenses 50,000 +
    // 12,000 and payables 80,000 + 30,000. No receivable is between 61 and 90 days old, which
    // leaves that bucket empty.
    void seedShop()
    {
        addSale(QStringLiteral("s1"), day(2) + QStringLiteral("T10:00:00"), QStringLiteral("paid"), 60000, 0, QStringLiteral("Asha"));
        addSale(QStringLiteral("s2"), day(5) + QStringLiteral("T10:00:00"), QStringLiteral("partial"), 40000, 0, QStringLiteral("Juma"));
        addSale(QStringLiteral("s3"), day(45) + QStringLiteral("T10:00:00"), QStringLiteral("unpaid"), 25000, 0, QStringLiteral("Neema"));
        addSale(QStringLiteral("s4"), day(120) + QStringLiteral("T10:00:00"), QStringLiteral("unpaid"), 9000, 0, QStringLiteral("Baraka"));
        addExpense(QStringLiteral("e1"), day(3), QStringLiteral("Rent"), 50000, {}, QStringLiteral("Landlord"));
        addExpense(QStringLiteral("e2"), day(4), QStringLiteral("Transport"), 12000, {}, QString());
        addPayable(QStringLiteral("d1"), QStringLiteral("Bakhresa Supplies"), 80000, day(10), QStringLiteral("PO-11"));
        addPayable(QStringLiteral("d2"), QStringLiteral("Azam Wholesale"), 30000, day(70), QStringLiteral("PO-7"));
        addItem(QStringLiteral("i1"), QStringLiteral("Rice 5kg"), QStringLiteral("Food"), 10, 15000, 12000);
        addItem(QStringLiteral("i2"), QStringLiteral("Soap"), QStringLiteral("Home"), 40, 1500, 1000);
        settle();
    }
    // Gives empty text when the card is not visible or is of another type, so a missing card fails
    // the comparison instead of crashing the test.
    QString stat(const char* name) const
    {
        auto* card = qobject_cast<ReportStatCard*>(visible(QString::fromLatin1(name)));
        return card ? card->value() : QString();
    }
    QString label(const char* name) const
    {
        auto* l = qobject_cast<QLabel*>(visible(QString::fromLatin1(name)));
        return l ? l->text() : QString();
    }
    // Null when no such list is visible, so callers assert before using it. The list belongs to
    // its screen and is gone once that closes.
    ReportListView* list(const char* name) const
    {
        return qobject_cast<ReportListView*>(visible(QString::fromLatin1(name)));
    }
    // Each open aging bucket has its own list under the same object name, so the rows are added up
    // over all of them. Hidden lists are found as well and must count 0.
    int visibleRows(const char* name) const
    {
        int n = 0;
        for (ReportListView* v : host->findChildren<ReportListView*>(QString::fromLatin1(name)))
            n += v->isVisible() ? v->rows()->rowCount() : 0;
        return n;
    }
};

TEST_F(MoreReportsTest, EachCardOpensItsReportAndBackReturnsToTheHub)
{
    struct Case {
        const char* card;
        const char* screen;
    };
    const Case cases[] = { { "salesReportCardButton", "salesReportScreen" }, { "expensesReportCardButton", "expenseReportScreen" },
        { "inventoryValuationReportCardButton", "inventoryValuationScreen" }, { "arAgingReportCardButton", "arAgingScreen" },
        { "apAgingReportCardButton", "apAgingScreen" } };
    openHub();
    // One hub serves all the cards, so this also shows that going back leaves it usable for the
    // next one.
    for (const Case& c : cases) {
        click(QString::fromLatin1(c.card));
        ASSERT_TRUE(page());
        EXPECT_EQ(page()->objectName(), QString::fromLatin1(c.screen));
        click(QStringLiteral("backButton"));
        EXPECT_EQ(page()->objectName(), QStringLiteral("reportsHubScreen"));
    }
}

TEST_F(MoreReportsTest, SalesShowTheMonthsRevenueRankingsAndItsOwnToast)
{
    seedShop();
    // The language is set before the hub opens, so the screens are built in it. The amounts read
    // the same in Swahili; the toast does not.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    openHub();
    click(QStringLiteral("salesReportCardButton"));
    // The partial sale counts in full, 60,000 + 40,000, while the sales from 45 and 120 days ago
    // lie outside this month.
    EXPECT_EQ(stat("totalRevenueStatCard"), QStringLiteral("TZS 100,000"));
    EXPECT_EQ(stat("invoicesStatCard"), QStringLiteral("2"));
    EXPECT_EQ(stat("averageInvoiceStatCard"), QStringLiteral("TZS 50,000"));
    ReportListView* customers = list("topCustomersListView");
    ASSERT_TRUE(customers);
    // The tester watches the model from here on and aborts if it announces a change wrongly, so it
    // has to exist before the next sale is added.
    QAbstractItemModelTester tester(customers->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(customers->rows()->rowCount(), 2);
    EXPECT_EQ(customers->rows()->row(0).title, QStringLiteral("Asha"));
    // A later sale updates the ranking in place.
    addSale(QStringLiteral("s5"), day(1) + QStringLiteral("T10:00:00"), QStringLiteral("paid"), 90000, 0, QStringLiteral("Juma"));
    settle();
    settle();
    // Juma now has 40,000 + 90,000 = 130,000 against Asha's 60,000. The check goes through the
    // pointer taken earlier, so the screen must update this list and not replace it.
    EXPECT_EQ(customers->rows()->row(0).title, QStringLiteral("Juma"));
    click(QStringLiteral("csvExportButton"));
    // The toast may come after the click returns, so its text is read only once there is some.
    waitFor([this] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("CSV imenakiliwa kwenye ubao wa kunakili"));
}

TEST_F(MoreReportsTest, ExpensesLeaveVendorlessSpendingOutOfTheVendorsOnly)
{
    seedShop();
    openHub();
    click(QStringLiteral("expensesReportCardButton"));
    // Spending without a vendor still counts in the total, the transactions and the categories;
    // only the vendor list leaves it out.
    EXPECT_EQ(stat("totalExpensesStatCard"), QStringLiteral("TZS 62,000"));
    EXPECT_EQ(stat("transactionsStatCard"), QStringLiteral("2"));
    EXPECT_EQ(visibleRows("expenseCategoriesListView"), 2);
    EXPECT_EQ(visibleRows("topVendorsListView"), 1);
    // No expense falls in February, so the category list goes away, but the trend chart stays
    // because it does not depend on the chosen period alone. Exporting still works with nothing in
    // the period.
    click(QStringLiteral("lastMonthPeriodButton"));
    EXPECT_EQ(stat("totalExpensesStatCard"), QStringLiteral("TZS 0"));
    EXPECT_FALSE(visible(QStringLiteral("expenseCategoriesListView")));
    EXPECT_TRUE(visible(QStringLiteral("expenseTrendChartView")));
    click(QStringLiteral("csvExportButton"));
    waitFor([this] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("CSV copied to clipboard"));
}

TEST_F(MoreReportsTest, ReceivablesKeepABucketOpenAcrossAPeriodChangeAndForgetItOnReopening)
{
    seedShop();
    openHub();
    click(QStringLiteral("arAgingReportCardButton"));
    EXPECT_EQ(label("totalOutstandingLabel"), QStringLiteral("TZS 74,000"));
    EXPECT_FALSE(visible(QStringLiteral("bucket61To90Button"))); // empty bucket: no card
    // Buckets start closed, so no rows show although three of them hold sales.
    EXPECT_EQ(visibleRows("agingRowsListView"), 0);
    click(QStringLiteral("bucket31To60Button"));
    EXPECT_EQ(visibleRows("agingRowsListView"), 1);
    ReportListView* rows = list("agingRowsListView");
    ASSERT_TRUE(rows);
    QAbstractItemModelTester tester(rows->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows->rows()->row(0).title, QStringLiteral("Neema"));
    EXPECT_EQ(rows->rows()->row(0).subtitle, QStringLiteral("#INV-"));
    EXPECT_EQ(rows->rows()->row(0).valueNote, QStringLiteral("45 days"));

    click(QStringLiteral("thisYearPeriodButton"));
    // The total does not follow the period: the 9,000 from November 2025 is outside this year and
    // is still owed. The period shows only in the name of the exported file.
    EXPECT_EQ(label("totalOutstandingLabel"), QStringLiteral("TZS 74,000"));
    EXPECT_EQ(visibleRows("agingRowsListView"), 1);
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !opened.isEmpty(); });
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("ar_aging_This_Year.pdf"));

    click(QStringLiteral("backButton"));
    click(QStringLiteral("arAgingReportCardButton"));
    // The open bucket is remembered by the screen itself, so leaving and coming back starts with
    // all of them closed.
    EXPECT_EQ(visibleRows("agingRowsListView"), 0);
}

TEST_F(MoreReportsTest, PayablesListOpenPayableDebtsByTheirParty)
{
    seedShop();
    openHub();
    click(QStringLiteral("apAgingReportCardButton"));
    EXPECT_EQ(label("totalOutstandingLabel"), QStringLiteral("TZS 110,000"));
    EXPECT_TRUE(visible(QStringLiteral("payablesAdviceBox")));
    click(QStringLiteral("bucket0To30Button"));
    click(QStringLiteral("bucket61To90Button"));
    // One debt is 10 days past due and the other 70, so each of the two open buckets shows one
    // row.
    EXPECT_EQ(visibleRows("agingRowsListView"), 2);
    // Paying the debt empties its bucket: the card goes, its open state stays for its place.
    exec(QStringLiteral("UPDATE debts SET paid_amount = 30000, status = 'paid' WHERE id = 'd2'"));
    settle();
    settle();
    EXPECT_FALSE(visible(QStringLiteral("bucket61To90Button")));
    auto* ap = qobject_cast<ApAgingScreen*>(page());
    ASSERT_TRUE(ap);
    // The index is the bucket's fixed place, counted from 0 with empty buckets included. Numbering
    // only the visible cards would hand the open state to another bucket once one empties.
    EXPECT_TRUE(ap->body()->isExpanded(2));
    picture(QStringLiteral("ap_aging_expanded_en_420"));
}

TEST_F(MoreReportsTest, StockShowsFiftyItemsThenTheRestAndTheNoteOnlyForSellingPrices)
{
    // The stock equals the number, so values run from 0 to 52 * 600 = 31,200 and the order is
    // known. Names are padded to two digits, as in "Item 05", but ids are not, as in "i5".
    for (int i = 0; i < 53; ++i)
        addItem(QStringLiteral("i%1").arg(i), QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("Cat %1").arg(i % 8), i, 1000, 600);
    settle();
    openHub();
    click(QStringLiteral("inventoryValuationReportCardButton"));
    EXPECT_EQ(label("reportTrailingLabel"), QStringLiteral("As of 15/3/2026"));
    // The count covers all 53 items, while the list stops at 50 and the label tells how many are
    // left.
    EXPECT_EQ(label("skuCountLabel"), QStringLiteral("53"));
    EXPECT_EQ(visibleRows("inventoryItemsListView"), 50);
    EXPECT_EQ(label("moreItemsLabel"), QStringLiteral("+ 3 more items"));
    ReportListView* items = list("inventoryItemsListView");
    ASSERT_TRUE(items);
    QAbstractItemModelTester tester(items->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The item with the highest value comes first, not the first one added.
    EXPECT_EQ(items->rows()->row(0).title, QStringLiteral("Item 52"));
    // Every item has a cost price: the note about selling prices would not be true.
    EXPECT_FALSE(visible(QStringLiteral("sellingPriceNoteBox")));
    // A cost of 0 is treated as no cost price, so a single such item is enough to bring up the
    // note.
    exec(QStringLiteral("UPDATE inventory_items SET cost_price = 0 WHERE id = 'i5'"));
    settle();
    settle();
    EXPECT_TRUE(visible(QStringLiteral("sellingPriceNoteBox")));
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !opened.isEmpty(); });
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("inventory_valuation_15_3_2026.pdf"));
    picture(QStringLiteral("inventory_53_items_en_420"));
}

TEST_F(MoreReportsTest, Pictures)
{
    // The empty shop has to come first, because the seeded rows stay for the rest of the test. Two
    // states of data, two languages, two sizes and five reports make 40 pictures.
    for (const bool empty : { true, false }) {
        if (!empty)
            seedShop();
        for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
            LocalizationService::languageNotifier().setValue(language);
            const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
            for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
                // Keeps the file names apart, for example "sales_empty_sw_420" and "sales_sw_420".
                const QString tail = (empty ? QStringLiteral("empty_") : QString()) + lang + u'_' + QString::number(size.width());
                openHub(size);
                for (const auto& [card, name] : { std::pair { "salesReportCardButton", "sales_" },
                         std::pair { "expensesReportCardButton", "expenses_" },
                         std::pair { "inventoryValuationReportCardButton", "inventory_" },
                         std::pair { "arAgingReportCardButton", "ar_aging_" }, std::pair { "apAgingReportCardButton", "ap_aging_" } }) {
                    click(QString::fromLatin1(card));
                    // Opens these buckets so that their rows are in the picture. The check skips
                    // reports without buckets and buckets without a card.
                    for (const char* bucket : { "bucket0To30Button", "bucket31To60Button", "bucketOver90Button" })
                        if (visible(QString::fromLatin1(bucket)))
                            click(QString::fromLatin1(bucket));
                    picture(QString::fromLatin1(name) + tail);
                    click(QStringLiteral("backButton"));
                }
                // The screens hold on to the router they were built with, so the host and its
                // widgets go first. The next round then opens a new hub in its own size and
                // language.
                host.reset();
                router.reset();
            }
        }
    }
}

} // namespace
