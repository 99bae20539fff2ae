/*
 * Builds the profit and loss page once, then refills it whenever the report or the date range
 * changes. The constructor lays out the widgets, listens to the two providers and calls render()
 * directly; later changes go through scheduleRender(), which folds several notices into one
 * render(). render() reads both providers into report_ and label_, formats the report with
 * ProfitLossLogic::view and pushes the results into the widgets. The exports work from report_ and
 * label_, so they match what was last drawn.
 */
#include "features/reports/presentation/screens/profit_loss_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/profit_loss_logic.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/charts/bar_chart.h"
#include "shared/widgets/kit/kit_elements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The swatch is a label without text, used as a small coloured square. The colour is written with
// its alpha (HexArgb), otherwise a translucent colour would show here as opaque and differ from
// its bars.
QWidget* legend(const QColor& color, const QString& label, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QLabel(w);
    swatch->setFixedSize(10, 10);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(color.name(QColor::HexArgb)));
    row->addWidget(swatch);
    row->addWidget(makeTextLabel(label, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), w));
    return w;
}

// Replaces the alpha instead of multiplying it, and works on a copy, so the caller's colour is
// unchanged.
QColor pale(const QColor& c, double alpha)
{
    QColor out = c;
    out.setAlphaF(alpha);
    return out;
}

} // namespace

ProfitLossScreen::ProfitLossScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("profitLossScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new ReportPage(QStringLiteral("profitLossPage"), tr2("Profit & Loss", "Faida na Hasara"),
        new ReportDateRangeBar(container), &router, this);
    outer->addWidget(page_);
    QVBoxLayout* body = page_->body();
    const QColor green = QColor::fromRgba(AppColors::success);
    const QColor red = QColor::fromRgba(AppColors::error);

    // Equal stretch factors let the two tiles of a row share its width evenly.
    auto tiles = [body](ReportStatCard* a, ReportStatCard* b) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        body->addLayout(row);
    };
    revenue_ = new ReportStatCard(tr2("Revenue", "Mapato"), QStringLiteral("trending_up"));
    revenue_->setObjectName(QStringLiteral("revenueStatCard"));
    expenses_ = new ReportStatCard(tr2("Expenses", "Gharama"), QStringLiteral("trending_down"));
    expenses_->setObjectName(QStringLiteral("expensesStatCard"));
    tiles(revenue_, expenses_);
    net_ = new ReportStatCard(tr2("Net Profit", "Faida Halisi"), QStringLiteral("account_balance_wallet"));
    net_->setObjectName(QStringLiteral("netProfitStatCard"));
    margin_ = new ReportStatCard(tr2("Profit Margin", "Asilimia ya Faida"), QStringLiteral("percent"));
    margin_->setObjectName(QStringLiteral("profitMarginStatCard"));
    tiles(net_, margin_);

    auto* trend = new ReportCard;
    trend->setObjectName(QStringLiteral("trendCard"));
    trend->column()->addWidget(new ReportSectionTitle(tr2("6-Month Trend", "Mwenendo wa Miezi 6")));
    auto* legends = new QHBoxLayout;
    legends->setSpacing(14);
    // These two colours repeat the ones render() gives the bar sets, including the 0.75 alpha of
    // the expenses. Change them in both places or the legend stops matching the chart.
    legends->addWidget(legend(green, tr2("Revenue", "Mapato"), trend));
    legends->addWidget(legend(pale(red, 0.75), tr2("Expenses", "Gharama"), trend));
    legends->addStretch(1);
    trend->column()->addLayout(legends);
    trend->column()->addSpacing(4);
    chart_ = new BarChart(trend);
    chart_->setObjectName(QStringLiteral("trendChartView"));
    chart_->setFixedHeight(182); // 160 of bars and 22 of month names
    trend->column()->addWidget(chart_);
    body->addWidget(trend);

    auto* revenueCard = new ReportCard;
    revenueCard->setObjectName(QStringLiteral("revenueBreakdownCard"));
    revenueCard->column()->addWidget(new ReportSectionTitle(tr2("Revenue Breakdown", "Muundo wa Mapato")));
    // The lines start with an empty value; render() fills them in, so a line added here needs a
    // setValue() there.
    salesLine_ = new ReportLine(tr2("Total Sales Revenue", "Mapato ya Mauzo"), {});
    vatLine_ = new ReportLine(tr2("VAT Collected", "VAT Iliyokusanywa"), {});
    costLine_ = new ReportLine(tr2("Cost of Goods Sold", "Gharama ya Bidhaa Zilizouzwa"), {});
    costLine_->setObjectName(QStringLiteral("costOfGoodsLine"));
    grossLine_ = new ReportLine(tr2("Gross Profit", "Faida Ghafi"), {}, true);
    grossLine_->setObjectName(QStringLiteral("grossProfitLine"));
    invoicesLine_ = new ReportLine(tr2("Invoices Paid", "Ankara Zilizolipwa"), {});
    revenueCard->column()->addWidget(salesLine_);
    revenueCard->column()->addWidget(vatLine_);
    revenueCard->column()->addWidget(costLine_);
    revenueCard->column()->addWidget(grossLine_);
    revenueCard->column()->addWidget(invoicesLine_);
    body->addWidget(revenueCard);

    // The title has to stay the single fixed item in this card: render() cuts the card back to one
    // item before adding the expense rows, so anything placed after the title here would be lost.
    expenseCard_ = new ReportCard;
    expenseCard_->setObjectName(QStringLiteral("expenseBreakdownCard"));
    expenseCard_->column()->addWidget(new ReportSectionTitle(tr2("Expense Breakdown", "Muundo wa Gharama")));
    body->addWidget(expenseCard_);

    banner_ = new ReportCard;
    banner_->setObjectName(QStringLiteral("netProfitBanner"));
    QVBoxLayout* bannerRow = banner_->column();
    bannerLine_ = new ReportLine(tr2("NET PROFIT", "FAIDA HALISI"), {}, ReportLine::Style { true, std::nullopt, QColor(0x37, 0x41, 0x51), 16 });
    bannerRow->addWidget(bannerLine_);
    body->addWidget(banner_);

    body->addWidget(new ReportExportRow([this] { exportPdf(); }, [this] { exportCsv(); }));

    // Both sources matter: the first supplies the figures, the second the period label. Neither
    // callback uses the values it is handed, because render() reads the providers afresh.
    container_.listen(pnlReportProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // Drawn directly rather than queued, so report() and the widgets are filled when the
    // constructor returns.
    render();
}

void ProfitLossScreen::scheduleRender()
{
    // A write moves the range and the report together: draw once for both.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    // A zero timer fires once control is back in the event loop, after the current run of notices.
    // Passing this as the context object drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so a change that arrives during render() can queue another pass
        // instead of being swallowed.
        renderQueued_ = false;
        render();
    });
}

void ProfitLossScreen::render()
{
    // Kept as members because report() and both exports use them after this method returns.
    report_ = container_.read(pnlReportProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    const ProfitLossLogic::View v = ProfitLossLogic::view(report_);
    const QColor green = QColor::fromRgba(AppColors::success);
    const QColor red = QColor::fromRgba(AppColors::error);
    revenue_->setValue(v.revenue, green);
    expenses_->setValue(v.expenses, red);
    net_->setValue(v.netProfit, reportToneColor(v.netTone));
    margin_->setValue(v.margin, reportToneColor(v.marginTone));

    BarChartSpec spec;
    spec.categories = v.months;
    // Each set's values line up by index with the month names in spec.categories. The set names
    // are looked up again on each render, unlike the titles fixed in the constructor.
    spec.sets = { { tr2("Revenue", "Mapato"), green, v.revenueBars },
        { tr2("Expenses", "Gharama"), pale(red, 0.75), v.expenseBars } };
    spec.barWidth = 0.45;
    chart_->setSpec(spec);
    // The parent is the trend card the chart was built in, so the title and legend disappear along
    // with the bars when the trend has no months.
    chart_->parentWidget()->setVisible(!v.months.isEmpty());

    salesLine_->setValue(v.revenue);
    vatLine_->setValue(v.vatCollected);
    costLine_->setValue(v.costOfGoods);
    grossLine_->setValue(v.grossProfit);
    invoicesLine_->setValue(v.invoiceCount);

    // Removes the rows of the previous render and keeps the title. Without it, each change of
    // period would add another list and another total below the old ones.
    expenseCard_->truncate(1);
    for (const ProfitLossLogic::Line& line : v.expenseLines)
        expenseCard_->column()->addWidget(new ReportLine(line.label, line.value));
    auto* total = new ReportLine(tr2("Total Expenses", "Jumla ya Gharama"), v.totalExpenses, true);
    // The total row is new on each render, so its object name must be set again and no pointer to
    // it should be held across renders.
    total->setObjectName(QStringLiteral("totalExpensesLine"));
    expenseCard_->column()->addWidget(total);

    // The banner takes one tone for its border, its faint 8% fill, its value and its caption, so
    // all of them turn with the sign of the net profit.
    const QColor tone = reportToneColor(v.netTone);
    banner_->setColors(tone, pale(tone, 0.08), 1.5);
    bannerLine_->setValue(v.netProfit, tone);
    // Relies on the line holding a caption label named "lineLabel"; renaming that label in
    // ReportLine means changing this lookup too.
    bannerLine_->findChild<QLabel*>(QStringLiteral("lineLabel"))->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
}

void ProfitLossScreen::exportPdf()
{
    // The closure gets its own copies, so a render() that replaces report_ and label_ before it
    // runs can't change what is exported.
    const PnlReport report = report_;
    const QString label = label_;
    exportReportPdf(this, [report, label] { return ReportExportService::sharePnlPdf(report, label); });
}

void ProfitLossScreen::exportCsv()
{
    // The text is built here from the current members, so unlike the PDF it needs no copies to
    // carry along.
    copyReportCsv(this, ReportExportService::pnlCsv(report_, label_),
        tr2("CSV copied to clipboard", "CSV imenakiliwa kwenye ubao wa kunakili"));
}

} // namespace kivora
