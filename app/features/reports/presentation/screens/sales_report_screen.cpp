/*
 * Shows the sales report for the selected period and lets the user export it. The constructor
 * builds the widgets once, subscribes to the report and date range providers, and renders straight
 * away. Later notifications go through scheduleRender(), which queues a single render() for the
 * next turn of the event loop. render() stores the report and its period label together, then
 * pushes values into the existing widgets; the exports read that same stored pair, so they match
 * what was last rendered.
 */
#include "features/reports/presentation/screens/sales_report_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/report_lists_logic.h"
#include "features/reports/presentation/widgets/report_list_view.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/charts/bar_chart.h"
#include "shared/widgets/charts/ring_chart.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

SalesReportScreen::SalesReportScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("salesReportScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportPage(QStringLiteral("salesReportPage"), tr2("Sales Report", "Ripoti ya Mauzo"),
        new ReportDateRangeBar(container), &router, this);
    outer->addWidget(page);
    QVBoxLayout* body = page->body();
    const QColor navy = QColor::fromRgba(AppColors::navy);

    // Two tiles share a row with equal stretch; the average gets a full row of its own below.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    revenue_ = new ReportStatCard(tr2("Total Revenue", "Jumla ya Mapato"), QStringLiteral("trending_up"));
    revenue_->setObjectName(QStringLiteral("totalRevenueStatCard"));
    invoices_ = new ReportStatCard(tr2("Invoices", "Ankara"), QStringLiteral("receipt_long"));
    invoices_->setObjectName(QStringLiteral("invoicesStatCard"));
    tiles->addWidget(revenue_, 1);
    tiles->addWidget(invoices_, 1);
    body->addLayout(tiles);
    average_ = new ReportStatCard(tr2("Average Invoice Value", "Wastani wa Thamani ya Ankara"), QStringLiteral("bar_chart"));
    average_->setObjectName(QStringLiteral("averageInvoiceStatCard"));
    body->addWidget(average_);

    methodsCard_ = new ReportCard;
    methodsCard_->setObjectName(QStringLiteral("paymentMethodCard"));
    methodsCard_->column()->addWidget(new ReportSectionTitle(tr2("By Payment Method", "Kwa Njia ya Malipo")));
    auto* methodsRow = new QHBoxLayout;
    methodsRow->setSpacing(14);
    ring_ = new RingChart(methodsCard_);
    ring_->setObjectName(QStringLiteral("paymentRingChartView"));
    ring_->setFixedSize(120, 120);
    methodsRow->addWidget(ring_, 0, Qt::AlignTop);
    // The legend gets the same palette that render() uses for the ring, so one colorIndex gives
    // the same colour in both. Changing one side alone would break the match between swatch and
    // slice.
    legend_ = new ReportListView(ReportListDelegate::Kind::swatch, navy, reportPalette(SalesReportLogic::palette), methodsCard_);
    legend_->setObjectName(QStringLiteral("paymentLegendListView"));
    legend_->delegate()->setLegend(true);
    methodsRow->addWidget(legend_, 1, Qt::AlignTop);
    methodsCard_->column()->addLayout(methodsRow);
    body->addWidget(methodsCard_);

    // Kept in a local because, unlike the payment, product and customer cards, this one is never
    // hidden.
    auto* trendCard = new ReportCard;
    trendCard->setObjectName(QStringLiteral("salesTrendCard"));
    trendCard->column()->addWidget(new ReportSectionTitle(tr2("Revenue Trend (6 months)", "Mwenendo wa Mapato (miezi 6)")));
    trend_ = new BarChart(trendCard);
    trend_->setObjectName(QStringLiteral("salesTrendChartView"));
    trend_->setFixedHeight(172);
    trendCard->column()->addWidget(trend_);
    body->addWidget(trendCard);

    // Card and list come in as references to pointers, so the helper fills the member fields that
    // render() later uses. Both calls must therefore run before the first render.
    auto ranked = [body](const QString& title, const QString& name, ReportCard*& card, ReportListView*& list) {
        card = new ReportCard;
        card->column()->addWidget(new ReportSectionTitle(title));
        list = new ReportListView(ReportListDelegate::Kind::ranked, QColor::fromRgba(AppColors::tertiary), {}, card);
        list->setObjectName(name);
        card->column()->addWidget(list);
        body->addWidget(card);
    };
    ranked(tr2("Top Products", "Bidhaa Bora"), QStringLiteral("topProductsListView"), productsCard_, products_);
    ranked(tr2("Top Customers", "Wateja Bora"), QStringLiteral("topCustomersListView"), customersCard_, customers_);

    body->addWidget(new ReportExportRow(
        [this] {
            // The callback gets its own copies, so a render that replaces report_ or label_ while
            // the export is under way can't alter what it writes.
            const SalesReport report = report_;
            const QString label = label_;
            exportReportPdf(this, [report, label] { return ReportExportService::shareSalesPdf(report, label); });
        },
        [this] {
            // The CSV text is built in full before the call, so no copy of the report is needed
            // here.
            copyReportCsv(this, ReportExportService::salesCsv(report_, label_),
                tr2("CSV copied to clipboard", "CSV imenakiliwa kwenye ubao wa kunakili"));
        }));

    // Both sources are watched because the figures come from one and the period label from the
    // other. Either may change alone.
    container_.listen(salesReportProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // Must come last: render() uses the widgets created above without null checks. It also calls
    // setVisible(true) on cards, and a widget that had no parent yet would open as a window of its
    // own.
    render();
}

// Merges bursts of notifications. If the range and the report both change in the same turn, the
// first call sets the flag and starts the timer, the second returns at once, and the page is
// rendered once with both new values.
void SalesReportScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    // With this as context object, the pending call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a change announced during render() can queue another pass
        // instead of being lost.
        renderQueued_ = false;
        render();
    });
}

void SalesReportScreen::render()
{
    // Report and label are replaced in the same step. Until a queued render runs, an export still
    // uses the old pair, never new figures under an old period.
    report_ = container_.read(salesReportProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    const SalesReport& r = report_;
    revenue_->setValue(formatCurrency(r.totalRevenue), QColor::fromRgba(AppColors::success));
    invoices_->setValue(QString::number(r.invoiceCount));
    average_->setValue(formatCurrency(r.averageInvoiceValue));

    const QList<ReportSlice> slices = SalesReportLogic::paymentSlices(r);
    const QList<QColor> palette = reportPalette(SalesReportLogic::palette);
    QList<RingChart::Slice> ring;
    QList<ReportListRow> legend;
    for (const ReportSlice& s : slices) {
        // Ring and legend are filled from the same slice in the same order. The colorIndex must
        // lie within the palette, since at() does not wrap or clamp.
        ring.append({ s.sliceLabel, s.value, palette.at(s.colorIndex) });
        ReportListRow row;
        row.title = s.label;
        row.value = s.note;
        row.colorIndex = s.colorIndex;
        legend.append(row);
    }
    ring_->setSlices(ring);
    legend_->setRows(legend);
    // A period without payment slices hides the whole card, title included, rather than leaving an
    // empty ring.
    methodsCard_->setVisible(!slices.isEmpty());

    BarChartSpec spec;
    // Categories and totals both come from monthlyTrend, so the entry at each position refers to
    // the same month.
    spec.categories = ReportListsLogic::months(r.monthlyTrend);
    spec.sets = { { tr2("Revenue", "Mapato"), QColor::fromRgba(AppColors::tertiary), ReportListsLogic::totals(r.monthlyTrend) } };
    spec.barWidth = 0.35;
    trend_->setSpec(spec);

    // Both rankings are given the total shown in the first tile, so they work from the same
    // revenue figure. An empty ranking hides its card.
    const QList<ReportListRow> products = SalesReportLogic::ranking(r.byProduct, r.totalRevenue);
    products_->setRows(products);
    productsCard_->setVisible(!products.isEmpty());
    const QList<ReportListRow> customers = SalesReportLogic::customerRanking(r.byCustomer, r.totalRevenue);
    customers_->setRows(customers);
    customersCard_->setVisible(!customers.isEmpty());
}

} // namespace kivora
