/*
 * Drives the report screens as a user would, by clicking cards, period chips and export buttons,
 * and compares the labels with figures worked out from a small seeded shop. Most of the tests call
 * seedShop() and then openHub(), which puts the hub at /reports with four report pages below it.
 * The period lives in reportDateRangeProvider and not in a page, so a chip pressed on one page
 * also decides what the next one shows. The last test puts a made-up balance sheet in place of the
 * hub.
 */
#include "reports_screen_fixture.h"

#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/screens/balance_sheet_screen.h"
#include "features/reports/presentation/screens/cash_flow_report_screen.h"
#include "features/reports/presentation/screens/profit_loss_screen.h"
#include "features/reports/presentation/screens/vat_summary_screen.h"
#include "features/reports/presentation/screens/reports_hub_screen.h"
#include "shared/widgets/kit/date_range_picker_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <limits>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Wraps the constructor of S as a Build, so a route can make a fresh screen whenever it needs one;
// the widget is returned without a parent.
template <class S> ReportsScreenTest::Build screen()
{
    return [](ProviderContainer& c, Router& r) -> QWidget* { return new S(c, r); };
}

class ReportScreensTest : public ReportsScreenTest {
protected:
    void SetUp() override
    {
        ReportsScreenTest::SetUp();
        // open() copies hubBuilder, so it has to be set before any test calls openHub().
        hubBuilder = screen<ReportsHubScreen>();
    }
    void openHub(QSize size = { 420, 800 })
    {
        // Only these four reports have a route here, although the hub shows nine cards, so tests
        // can follow just these four.
        open({ { QStringLiteral("pnl"), screen<ProfitLossScreen>() },
                 { QStringLiteral("balance-sheet"), screen<BalanceSheetScreen>() },
                 { QStringLiteral("cash-flow"), screen<CashFlowReportScreen>() },
                 { QStringLiteral("vat"), screen<VatSummaryScreen>() } },
            QStringLiteral("/reports"), size);
    }
    // The VAT given is the part already inside the total: 250,000 x 18 / 118 = 38,135.59, and
    // 80,000 gives 12,203.39. The sale mar2 carries none. March has 185,000 of expenses and
    // February 42,000; the sums expected in the tests below all come from these rows.
    void seedShop()
    {
        addSale(QStringLiteral("feb1"), QStringLiteral("2026-02-10T10:00:00"), QStringLiteral("paid"), 80000, 12203.39);
        addSale(QStringLiteral("mar1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 250000, 38135.59);
        addSale(QStringLiteral("mar2"), QStringLiteral("2026-03-09T10:00:00"), QStringLiteral("partial"), 120000);
        addExpense(QStringLiteral("e1"), QStringLiteral("2026-03-03"), QStringLiteral("Rent"), 150000);
        addExpense(QStringLiteral("e2"), QStringLiteral("2026-03-04"), QStringLiteral("Transport"), 35000);
        addExpense(QStringLiteral("e3"), QStringLiteral("2026-02-14"), QStringLiteral("Utilities"), 42000);
        settle();
    }
    // A card that is absent, hidden or of another type gives an empty string, so the comparison in
    // the test fails instead of the test crashing.
    QString stat(const char* name) const
    {
        auto* card = qobject_cast<ReportStatCard*>(visible(QString::fromLatin1(name)));
        return card ? card->value() : QString();
    }
};

TEST_F(ReportScreensTest, TheHubListsNineCardsAndOpensProfitAndLossAboveItself)
{
    openHub();
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->objectName(), QStringLiteral("reportsHubScreen"));
    // find() accepts hidden widgets too, so this asks only that each card exists.
    for (const char* name : { "pnlReportCardButton", "balanceSheetReportCardButton", "cashFlowReportCardButton",
             "salesReportCardButton", "expensesReportCardButton", "vatReportCardButton",
             "arAgingReportCardButton", "apAgingReportCardButton", "inventoryValuationReportCardButton" })
        EXPECT_TRUE(find(QString::fromLatin1(name))) << name;
    click(QStringLiteral("pnlReportCardButton"));
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->objectName(), QStringLiteral("profitLossScreen"));
    EXPECT_EQ(router->state().matchedLocation, QStringLiteral("/reports/pnl"));
    click(QStringLiteral("backButton"));
    EXPECT_EQ(page()->objectName(), QStringLiteral("reportsHubScreen"));
}

TEST_F(ReportScreensTest, EachBuiltCardOpensItsReportAndBackReturnsToTheHub)
{
    struct Case {
        const char* card;
        const char* screen;
        const char* location;
    };
    const Case cases[] = {
        { "pnlReportCardButton", "profitLossScreen", "/reports/pnl" },
        { "balanceSheetReportCardButton", "balanceSheetScreen", "/reports/balance-sheet" },
        { "cashFlowReportCardButton", "cashFlowReportScreen", "/reports/cash-flow" },
        { "vatReportCardButton", "vatSummaryScreen", "/reports/vat" },
    };
    openHub();
    // All the cases run on one router, so each must come back to the hub before the next card can
    // be clicked.
    for (const Case& c : cases) {
        click(QString::fromLatin1(c.card));
        ASSERT_TRUE(page());
        EXPECT_EQ(page()->objectName(), QString::fromLatin1(c.screen));
        EXPECT_EQ(router->state().matchedLocation, QString::fromLatin1(c.location));
        click(QStringLiteral("backButton"));
        EXPECT_EQ(page()->objectName(), QStringLiteral("reportsHubScreen"));
    }
}

TEST_F(ReportScreensTest, AChipOnOneReportChangesEveryOpenReport)
{
    seedShop();
    openHub();
    click(QStringLiteral("vatReportCardButton"));
    auto vatText = [this](const char* name) {
        auto* l = qobject_cast<QLabel*>(visible(QString::fromLatin1(name)));
        return l ? l->text() : QString();
    };
    // Only mar1 brings VAT in March: 38,135.59, shown without decimals. Last month it is the
    // 12,203.39 of feb1.
    EXPECT_EQ(vatText("netVatAmountLabel"), QStringLiteral("TZS 38,136"));
    EXPECT_EQ(vatText("vatPeriodBannerLabel"), QStringLiteral("TRA-compliant VAT report for period: This Month"));
    click(QStringLiteral("lastMonthPeriodButton"));
    EXPECT_EQ(vatText("netVatAmountLabel"), QStringLiteral("TZS 12,203"));
    EXPECT_EQ(vatText("vatPeriodBannerLabel"), QStringLiteral("TRA-compliant VAT report for period: Last Month"));
    click(QStringLiteral("backButton"));
    // This page is first opened after the chip was pressed on the VAT page, so it can know of last
    // month only through the shared period. Cash counts the sale with its VAT: 80,000 - 42,000 =
    // 38,000.
    click(QStringLiteral("cashFlowReportCardButton"));
    auto* net = qobject_cast<QLabel*>(visible(QStringLiteral("netCashFlowLabel")));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->text(), QStringLiteral("+TZS 38,000"));
}

TEST_F(ReportScreensTest, BalanceSheetIsTodaysPositionWhateverThePeriod)
{
    seedShop();
    openHub();
    click(QStringLiteral("balanceSheetReportCardButton"));
    // In numbers: 120,000 - (12,203.39 + 38,135.59) = 69,661.02, shown as 69,661.
    auto* equity = qobject_cast<ReportLine*>(visible(QStringLiteral("totalEquityLine")));
    ASSERT_TRUE(equity);
    // Still owed on the partial sale, less the VAT collected and owed to the tax office
    // (12,203 + 38,136); no account holds money.
    EXPECT_EQ(equity->value(), QStringLiteral("TZS 69,661"));
    EXPECT_FALSE(visible(QStringLiteral("unbalancedNoteBox")));
    // The hub underneath has a chip of the same name, so this must ask for a visible one; find()
    // would also return the hidden chip.
    EXPECT_FALSE(visible(QStringLiteral("thisMonthPeriodButton")));
    EXPECT_EQ(qobject_cast<QLabel*>(visible(QStringLiteral("reportTrailingLabel")))->text(), QStringLiteral("As of 15/3/2026"));
    // This page has no chips, so the period is changed through the provider. The equity must stay
    // the same.
    reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::thisYear);
    settle();
    EXPECT_EQ(qobject_cast<ReportLine*>(visible(QStringLiteral("totalEquityLine")))->value(), QStringLiteral("TZS 69,661"));
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !opened.isEmpty(); });
    ASSERT_EQ(opened.size(), 1);
    // The file name follows the period even though the figures do not.
    EXPECT_EQ(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("balance_sheet_This_Year.pdf"));
}

TEST_F(ReportScreensTest, CashFlowCardsKeepTheirFlagsAcrossAPeriodChangeAndCutAtTwenty)
{
    // The day is 1 + i % 14 padded to two digits, so sale 0 falls on 2026-03-01, sale 13 on the
    // 14th and sale 14 on the 1st again. All 25 stay within this month, before its 15th, the day
    // the tests take as today.
    for (int i = 0; i < 25; ++i)
        addSale(QStringLiteral("s%1").arg(i), QStringLiteral("2026-03-%1T09:00:00").arg(1 + i % 14, 2, 10, QLatin1Char('0')),
            QStringLiteral("paid"), 1000 + i);
    addExpense(QStringLiteral("rent"), QStringLiteral("2026-02-03"), QStringLiteral("Rent"), 50000, {}, QStringLiteral("Landlord"));
    settle();
    openHub();
    click(QStringLiteral("cashFlowReportCardButton"));
    // Counts afresh at each call, since opening a card or changing the period changes which lines
    // are visible.
    auto lines = [this] {
        int n = 0;
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("cashLine")))
            n += w->isVisible() ? 1 : 0;
        return n;
    };
    // Both cards start closed.
    EXPECT_EQ(lines(), 0);
    click(QStringLiteral("inflowsCardButton"));
    EXPECT_EQ(lines(), 20);
    auto* more = qobject_cast<QLabel*>(visible(QStringLiteral("moreTransactionsLabel")));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("+ 5 more transactions"));
    // Opened while March has no outflows, so it adds no line yet; its line appears only with the
    // change to February.
    click(QStringLiteral("outflowsCardButton"));
    click(QStringLiteral("lastMonthPeriodButton"));
    // The outflows card stays open on last month's rent; the inflows card is open on nothing.
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(visible(QStringLiteral("verdictLabel")))->text(),
        QStringLiteral("Negative \u2014 cash deficit"));
    // February had one outflow of 50,000 and no sale. Back in March the inflows card is still open
    // and cut at 20 again, while the outflows card is open on nothing.
    click(QStringLiteral("thisMonthPeriodButton"));
    EXPECT_EQ(lines(), 20);
    picture(QStringLiteral("cash_flow_25_inflows_en_420"));
}

TEST_F(ReportScreensTest, ProfitAndLossShowsTheMonthAndAChipChangesIt)
{
    seedShop();
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    // Without VAT, the partial sale in full: 250,000 - 38,136 + 120,000.
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 331,864"));
    // Rent and transport: 150,000 + 35,000. The profit is 331,864.41 - 185,000 = 146,864.41, and
    // the margin 146,864.41 / 331,864.41 = 0.4425, shown as 44.3%.
    EXPECT_EQ(stat("expensesStatCard"), QStringLiteral("TZS 185,000"));
    EXPECT_EQ(stat("netProfitStatCard"), QStringLiteral("TZS 146,864"));
    EXPECT_EQ(stat("profitMarginStatCard"), QStringLiteral("44.3%"));

    click(QStringLiteral("lastMonthPeriodButton"));
    // February without its VAT: 80,000 - 12,203.39 = 67,796.61. Taking off 42,000 for utilities
    // leaves 25,796.61. Each figure is rounded only when shown.
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 67,797"));
    EXPECT_EQ(stat("netProfitStatCard"), QStringLiteral("TZS 25,797"));
    EXPECT_TRUE(qobject_cast<QPushButton*>(visible(QStringLiteral("lastMonthPeriodButton")))->property("selected").toBool());

    // The hub's chips follow the one period.
    click(QStringLiteral("backButton"));
    EXPECT_TRUE(visible(QStringLiteral("lastMonthPeriodButton"))->property("selected").toBool());
    EXPECT_FALSE(visible(QStringLiteral("thisMonthPeriodButton"))->property("selected").toBool());
}

TEST_F(ReportScreensTest, ASaleWhileTheReportIsShownUpdatesIt)
{
    seedShop();
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    // The page is neither left nor reopened, so the new figure has to come from the data change
    // alone. A completed sale counts like a paid one, and without VAT it adds its full 30,000 to
    // 331,864.41.
    addSale(QStringLiteral("mar3"), QStringLiteral("2026-03-12T10:00:00"), QStringLiteral("completed"), 30000);
    settle();
    settle();
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 361,864"));
}

TEST_F(ReportScreensTest, ACustomRangeIsPickedOrDismissed)
{
    seedShop();
    openHub();
    click(QStringLiteral("customPeriodButton"));
    QWidget* dialog = visible(QStringLiteral("dateRangePickerDialog"));
    ASSERT_TRUE(dialog);
    // A later first tap is put in order by the second.
    DateRangePickerDialog::tapDay(dialog, QDate(2026, 2, 1));
    DateRangePickerDialog::tapDay(dialog, QDate(2026, 2, 28));
    picture(QStringLiteral("range_picker_en_420"));
    click(QStringLiteral("rangeConfirmButton"));
    const ReportDateRange picked = c().read(reportDateRangeProvider);
    EXPECT_EQ(picked.period(), ReportPeriod::custom);
    // Both ends are held as midnight at the start of their day, the last day included.
    EXPECT_EQ(picked.start(), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    EXPECT_EQ(picked.end(), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    EXPECT_TRUE(visible(QStringLiteral("customPeriodButton"))->property("selected").toBool());
    // The custom chip keeps this month's dates.
    EXPECT_EQ(qobject_cast<QPushButton*>(visible(QStringLiteral("customPeriodButton")))->text(),
        QStringLiteral("1/3/2026 \u2013 15/3/2026"));

    // The second visit is cancelled, and the range picked before must survive it unchanged.
    click(QStringLiteral("customPeriodButton"));
    ASSERT_TRUE(visible(QStringLiteral("dateRangePickerDialog")));
    QTest::qWait(300); // let it finish opening
    click(QStringLiteral("rangeCancelButton"));
    // The dialog may stay visible for a while after the click, so its going is polled for and then
    // checked.
    waitFor([this] { return !visible(QStringLiteral("dateRangePickerDialog")); });
    EXPECT_FALSE(visible(QStringLiteral("dateRangePickerDialog")));
    EXPECT_EQ(c().read(reportDateRangeProvider), picked);
}

TEST_F(ReportScreensTest, ThePdfOpensAndAFailureShowsItsToastOnlyWhileShown)
{
    seedShop();
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !opened.isEmpty(); });
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("profit_loss_This_Month.pdf"));

    // The opener still records the URL before it reports failure, so this export brings `opened`
    // to two and the one further down to three.
    openerWorks = false;
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !toastText().isEmpty(); });
    // Made all the same: the toast says where, and offers Save as and Print.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("PDF saved to "))) << toastText().toStdString();
    EXPECT_TRUE(toastText().endsWith(QStringLiteral("/profit_loss_This_Month.pdf")));

    // Leaving before the export ends: no toast.
    AppNotification::current()->deleteLater();
    // deleteLater() takes effect only once events are processed. Until then toastText() could
    // still read the old toast, and the last check would not be about the new export.
    settle();
    // The mouse is used directly because click() settles after each press, which could let the
    // export finish before the back button is reached.
    QTest::mouseClick(visible(QStringLiteral("pdfExportButton")), Qt::LeftButton);
    QTest::mouseClick(visible(QStringLiteral("backButton")), Qt::LeftButton);
    // The third URL shows that the export did run to its end after the page was left; only then
    // does a missing toast mean anything.
    waitFor([this] { return opened.size() >= 3; });
    settle();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(ReportScreensTest, TheCsvIsCopiedThenConfirmedInTheLanguage)
{
    seedShop();
    // Set before the hub is opened, so the pages are built in Swahili from the start. TearDown()
    // puts English back.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    click(QStringLiteral("csvExportButton"));
    waitFor([this] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("CSV imenakiliwa kwenye ubao wa kunakili"));
    // The toast is waited for first, as the text is copied before the confirmation shows. The
    // report title and the row names stay English while the period is translated, and the revenue
    // of 331,864.41 is written as a whole amount with two zero decimals.
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Profit & Loss \u2014 Mwezi huu,\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nTotal Revenue,331864.00\n")));
}

TEST_F(ReportScreensTest, Pictures)
{
    seedShop();
    // A loss last month: the expenses of February beyond its sales.
    addExpense(QStringLiteral("e4"), QStringLiteral("2026-02-20"), QStringLiteral("Stock"), 90000);
    // Two languages by two widths give four rounds of seven pictures, with names such as
    // pnl_loss_sw_420. February now loses money: 67,796.61 - (42,000 + 90,000) = -64,203.39.
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString tail = lang + u'_' + QString::number(size.width());
            // The period outlives the router, so without this the next round would start on the
            // custom range picked at the end of the last one.
            reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::thisMonth);
            openHub(size);
            picture(QStringLiteral("hub_") + tail);
            click(QStringLiteral("pnlReportCardButton"));
            picture(QStringLiteral("pnl_") + tail);
            // The period stays on last month from here on, so the cash flow and the first VAT
            // picture show February as well.
            click(QStringLiteral("lastMonthPeriodButton"));
            picture(QStringLiteral("pnl_loss_") + tail);
            click(QStringLiteral("backButton"));
            click(QStringLiteral("balanceSheetReportCardButton"));
            picture(QStringLiteral("balance_sheet_") + tail);
            click(QStringLiteral("backButton"));
            click(QStringLiteral("cashFlowReportCardButton"));
            click(QStringLiteral("outflowsCardButton"));
            picture(QStringLiteral("cash_flow_") + tail);
            click(QStringLiteral("backButton"));
            click(QStringLiteral("vatReportCardButton"));
            picture(QStringLiteral("vat_") + tail);
            click(QStringLiteral("customPeriodButton"));
            if (QWidget* dialog = visible(QStringLiteral("dateRangePickerDialog"))) {
                DateRangePickerDialog::tapDay(dialog, QDate(2026, 2, 14));
                // The range takes in the sale of 2 March and leaves out the one of 10 February.
                DateRangePickerDialog::tapDay(dialog, QDate(2026, 3, 3));
                click(QStringLiteral("rangeConfirmButton"));
            }
            picture(QStringLiteral("vat_custom_range_") + tail);
            // The next openHub() replaces the router, so the old view has to be gone by then, host
            // first as in TearDown().
            host.reset();
            router.reset();
        }
    }
}

// A total that is not finite cannot balance: the note shows.
class UnbalancedSheetTest : public ReportsScreenTest {
};

TEST_F(UnbalancedSheetTest, ShowsTheNote)
{
    BalanceSheet sheet;
    sheet.cashAndEquivalents = std::numeric_limits<double>::infinity();
    // Assets and equity are both infinite, so they compare as equal, yet infinity less infinity is
    // not a number. A sheet like this must still be reported as unbalanced.
    sheet.totalAssets = sheet.currentAssets = sheet.cashAndEquivalents;
    sheet.ownersEquity = sheet.totalAssets;
    hubBuilder = [sheet](ProviderContainer& container, Router& r) -> QWidget* {
        Q_UNUSED(container);
        // The screen reads from a container of its own, in which the provider is fixed to this
        // sheet. The container has to exist before the screen that takes it by reference; made a
        // child of the screen, it is deleted with it, after the screen's own destructor has run.
        auto* inner = new ProviderContainer(
            std::vector<Override> { balanceSheetProvider.overrideWithValue(sheet) });
        auto* screen = new BalanceSheetScreen(*inner, r);
        inner->setParent(screen);
        return screen;
    };
    // There are no child pages: the balance sheet itself stands at the hub's path.
    open({}, QStringLiteral("/reports"));
    EXPECT_TRUE(visible(QStringLiteral("unbalancedNoteBox")));
    picture(QStringLiteral("balance_sheet_unbalanced_en_420"));
}

} // namespace
