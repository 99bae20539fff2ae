#include "reports_screen_fixture.h"

#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/screens/profit_loss_screen.h"
#include "features/reports/presentation/screens/reports_hub_screen.h"
#include "shared/widgets/kit/date_range_picker_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

template <class S> ReportsScreenTest::Build screen()
{
    return [](ProviderContainer& c, Router& r) -> QWidget* { return new S(c, r); };
}

class ReportScreensTest : public ReportsScreenTest {
protected:
    void SetUp() override
    {
        ReportsScreenTest::SetUp();
        hubBuilder = screen<ReportsHubScreen>();
    }
    void openHub(QSize size = { 420, 800 })
    {
        open({ { QStringLiteral("pnl"), screen<ProfitLossScreen>() } }, QStringLiteral("/reports"), size);
    }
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

TEST_F(ReportScreensTest, ProfitAndLossShowsTheMonthAndAChipChangesIt)
{
    seedShop();
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 370,000"));
    EXPECT_EQ(stat("expensesStatCard"), QStringLiteral("TZS 185,000"));
    EXPECT_EQ(stat("netProfitStatCard"), QStringLiteral("TZS 185,000"));
    EXPECT_EQ(stat("profitMarginStatCard"), QStringLiteral("50.0%"));

    click(QStringLiteral("lastMonthPeriodButton"));
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 80,000"));
    EXPECT_EQ(stat("netProfitStatCard"), QStringLiteral("TZS 38,000"));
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
    addSale(QStringLiteral("mar3"), QStringLiteral("2026-03-12T10:00:00"), QStringLiteral("completed"), 30000);
    settle();
    settle();
    EXPECT_EQ(stat("revenueStatCard"), QStringLiteral("TZS 400,000"));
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
    EXPECT_EQ(picked.start(), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    EXPECT_EQ(picked.end(), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    EXPECT_TRUE(visible(QStringLiteral("customPeriodButton"))->property("selected").toBool());
    // The custom chip keeps this month's dates.
    EXPECT_EQ(qobject_cast<QPushButton*>(visible(QStringLiteral("customPeriodButton")))->text(),
        QStringLiteral("1/3/2026 \u2013 15/3/2026"));

    click(QStringLiteral("customPeriodButton"));
    ASSERT_TRUE(visible(QStringLiteral("dateRangePickerDialog")));
    click(QStringLiteral("rangeCancelButton"));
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

    openerWorks = false;
    click(QStringLiteral("pdfExportButton"));
    waitFor([this] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("Could not generate PDF. Please try again."));

    // Leaving before the export ends: no toast.
    AppNotification::current()->deleteLater();
    settle();
    QTest::mouseClick(visible(QStringLiteral("pdfExportButton")), Qt::LeftButton);
    QTest::mouseClick(visible(QStringLiteral("backButton")), Qt::LeftButton);
    waitFor([this] { return opened.size() >= 3; });
    settle();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(ReportScreensTest, TheCsvIsCopiedThenConfirmedInTheLanguage)
{
    seedShop();
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    openHub();
    click(QStringLiteral("pnlReportCardButton"));
    click(QStringLiteral("csvExportButton"));
    waitFor([this] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("CSV imenakiliwa kwenye ubao wa kunakili"));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Profit & Loss \u2014 Mwezi huu,\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nTotal Revenue,370000.00\n")));
}

TEST_F(ReportScreensTest, Pictures)
{
    seedShop();
    // A loss last month: the expenses of February beyond its sales.
    addExpense(QStringLiteral("e4"), QStringLiteral("2026-02-20"), QStringLiteral("Stock"), 90000);
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString tail = lang + u'_' + QString::number(size.width());
            reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::thisMonth);
            openHub(size);
            picture(QStringLiteral("hub_") + tail);
            click(QStringLiteral("pnlReportCardButton"));
            picture(QStringLiteral("pnl_") + tail);
            click(QStringLiteral("lastMonthPeriodButton"));
            picture(QStringLiteral("pnl_loss_") + tail);
            host.reset();
            router.reset();
        }
    }
}

} // namespace
