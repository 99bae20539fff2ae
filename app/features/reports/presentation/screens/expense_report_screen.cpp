/*
 * Shows the expenses of a period in widgets that are made once and then refilled. The constructor
 * lays out tiles, list cards, chart and export row from top to bottom and keeps pointers to what
 * changes; render reads the providers and sets new values on them, hiding list cards with nothing
 * to list. Provider changes reach render through scheduleRender, which merges them. The exports
 * use the report and label stored by the latest render.
 */
#include "features/reports/presentation/screens/expense_report_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/report_lists_logic.h"
#include "features/reports/presentation/widgets/report_list_view.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/charts/ring_chart.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

ExpenseReportScreen::ExpenseReportScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("expenseReportScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportPage(QStringLiteral("expenseReportPage"), tr2("Expense Report", "Ripoti ya Gharama"),
        new ReportDateRangeBar(container), &router, this);
    outer->addWidget(page);
    QVBoxLayout* body = page->body();
    const QColor navy = QColor::fromRgba(AppColors::navy);
    const QColor red = QColor::fromRgba(AppColors::error);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    total_ = new ReportStatCard(tr2("Total Expenses", "Jumla ya Gharama"), QStringLiteral("trending_down"));
    total_->setObjectName(QStringLiteral("totalExpensesStatCard"));
    count_ = new ReportStatCard(tr2("Transactions", "Miamala"), QStringLiteral("receipt_long"));
    count_->setObjectName(QStringLiteral("transactionsStatCard"));
    tiles->addWidget(total_, 1);
    tiles->addWidget(count_, 1);
    body->addLayout(tiles);

    // Makes a titled card, adds it to the page and hands it out through the reference, so the list
    // made next can use it as parent. The order of calls is the order on the page.
    auto card = [body](const QString& title, ReportCard*& out) {
        out = new ReportCard;
        out->column()->addWidget(new ReportSectionTitle(title));
        body->addWidget(out);
        return out;
    };
    card(tr2("By Category", "Kwa Kategoria"), categoriesCard_);
    categories_ = new ReportListView(ReportListDelegate::Kind::swatch, navy, reportPalette(ExpenseReportLogic::palette), categoriesCard_);
    categories_->setObjectName(QStringLiteral("expenseCategoriesListView"));
    categoriesCard_->column()->addWidget(categories_);

    // A local is enough, as render does not hide the trend card.
    ReportCard* trendCard = nullptr;
    card(tr2("6-Month Trend", "Mwenendo wa Miezi 6"), trendCard);
    trend_ = new TrendAreaChart(trendCard);
    trend_->setObjectName(QStringLiteral("expenseTrendChartView"));
    trend_->setFixedHeight(162);
    trendCard->column()->addWidget(trend_);

    card(tr2("By Payment Method", "Kwa Njia ya Malipo"), methodsCard_);
    methods_ = new ReportListView(ReportListDelegate::Kind::plain, navy, {}, methodsCard_);
    methods_->setObjectName(QStringLiteral("expenseMethodsListView"));
    methodsCard_->column()->addWidget(methods_);

    card(tr2("Top Vendors", "Wauzaji Wakuu"), vendorsCard_);
    vendors_ = new ReportListView(ReportListDelegate::Kind::vendor, red, {}, vendorsCard_);
    vendors_->setObjectName(QStringLiteral("topVendorsListView"));
    vendorsCard_->column()->addWidget(vendors_);

    body->addWidget(new ReportExportRow(
        [this] {
            // Copied so that the PDF lambda does not depend on members a later render overwrites.
            const ExpenseReport report = report_;
            const QString label = label_;
            exportReportPdf(this, [report, label] { return ReportExportService::shareExpensePdf(report, label); });
        },
        [this] {
            copyReportCsv(this, ReportExportService::expenseCsv(report_, label_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
        }));

    // The range is watched as well as the report because label_ is made from it.
    container_.listen(expenseReportProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // The widgets above start without values and must exist by now, since render uses their
    // pointers unchecked.
    render();
}

void ExpenseReportScreen::scheduleRender()
{
    // One waiting pass is enough: it reads the providers when it runs, not when it was asked for.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so that a change arriving during render is not lost.
        renderQueued_ = false;
        render();
    });
}

void ExpenseReportScreen::render()
{
    report_ = container_.read(expenseReportProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    const ExpenseReport& r = report_;
    total_->setValue(formatCurrency(r.totalExpenses), QColor::fromRgba(AppColors::error));
    count_->setValue(QString::number(r.expenseCount));
    categories_->setRows(ExpenseReportLogic::categoryList(r));
    // With no categories the whole card goes, title included, so no heading stands over an empty
    // list.
    categoriesCard_->setVisible(!r.byCategory.isEmpty());
    // Month labels and totals must stay in step, so both are taken from monthlyTrend.
    trend_->setPoints(ReportListsLogic::months(r.monthlyTrend), ReportListsLogic::totals(r.monthlyTrend),
        QColor::fromRgba(AppColors::error));
    methods_->setRows(ExpenseReportLogic::methodRows(r));
    methodsCard_->setVisible(!r.byPaymentMethod.isEmpty());
    // Kept in a variable because visibility follows the finished vendor rows, not a list in the
    // report as with the two cards above.
    const QList<ReportListRow> vendors = ExpenseReportLogic::vendorList(r);
    vendors_->setRows(vendors);
    vendorsCard_->setVisible(!vendors.isEmpty());
}

} // namespace kivora
