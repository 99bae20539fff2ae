/*
 * Shows the cash flow statement: balance tiles, a net banner, a four-bar chart and two foldable
 * cards for inflows and outflows. The constructor builds the frame, with its date bar and export
 * buttons, and render builds the rest anew from the providers. Provider changes go through
 * scheduleRender, which merges several into one pass, while a tap on a card header flips that
 * card's flag and renders directly. render also stores the report and period label it used, and
 * both exports work from those stored values, so they match what is on screen.
 */
#include "features/reports/presentation/screens/cash_flow_report_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/cash_flow_report_logic.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/charts/bar_chart.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The tappable header of an activity card.
class ActivityHeader : public QWidget {
public:
    ActivityHeader(const QString& name, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A press that is dragged off the header and released outside its rectangle counts as
        // cancelled.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            QTimer::singleShot(0, this, onTap_); // the card is rebuilt: not from inside its own event
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Enter on either key block and Space act like a tap; other keys go to the base class,
        // which lets them travel on to the parent.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            QTimer::singleShot(0, this, onTap_);
        else
            QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> onTap_;
};

// Builds either side's card; the inflows flag picks the colour, names, icon, total and rows. The
// expanded state is passed in and not kept here, so a tap shows its effect through a new render
// that builds the card again.
ReportCard* activityCard(const CashFlowReport& r, bool inflows, bool expanded, std::function<void()> toggle)
{
    const QColor accent = QColor::fromRgba(inflows ? AppColors::success : AppColors::error);
    auto* card = new ReportCard(nullptr, reportAlpha(accent, 0.25));
    card->setObjectName(inflows ? QStringLiteral("inflowsCard") : QStringLiteral("outflowsCard"));
    auto* header = new ActivityHeader(inflows ? QStringLiteral("inflowsCardButton") : QStringLiteral("outflowsCardButton"),
        std::move(toggle), card);
    // Set before the title label is made, because that label reads its text back from here.
    header->setAccessibleName(inflows ? tr2("Operating Inflows", "Mapato ya Uendeshaji")
                                      : tr2("Operating Outflows", "Matumizi ya Uendeshaji"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* tile = new QLabel(header);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::pixmap(inflows ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), 20, accent));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(reportAlpha(accent, 0.1).name(QColor::HexArgb)));
    row->addWidget(tile);
    row->addWidget(makeTextLabel(header->accessibleName(), 14, QFont::Bold, accent, header), 1);
    // The report's own total, not a sum of the rows below, which stop at twenty.
    row->addWidget(makeTextLabel(formatCurrency(inflows ? r.totalInflows : r.totalOutflows), 14, QFont::ExtraBold, accent, header));
    auto* chevron = new QLabel(header);
    chevron->setPixmap(MaterialIcons::pixmap(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
        QColor::fromRgba(AppColors::muted)));
    row->addWidget(chevron);
    card->column()->addWidget(header);

    const QList<CashFlowReportLogic::Row> rows = CashFlowReportLogic::rows(r, inflows);
    // A side without lines opens to nothing, not even the divider; the chevron follows the flag
    // alone.
    if (expanded && !rows.isEmpty()) {
        auto* line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
        card->column()->addWidget(line);
        for (const CashFlowReportLogic::Row& item : rows) {
            auto* entry = new ReportLine(item.label, item.amount,
                ReportLine::Style { false, accent, QColor::fromRgba(AppColors::body), 13 }, card);
            entry->setObjectName(QStringLiteral("cashLine"));
            // The label belongs to ReportLine and is found by object name; a missing one is
            // skipped.
            if (auto* label = entry->findChild<QLabel*>(QStringLiteral("lineLabel")))
                label->setWordWrap(false);
            card->column()->addWidget(entry);
        }
        const QString more = CashFlowReportLogic::overflow(r, inflows);
        if (!more.isEmpty()) {
            QLabel* moreLabel = makeTextLabel(more, 11, QFont::Normal, QColor::fromRgba(AppColors::muted), card);
            moreLabel->setObjectName(QStringLiteral("moreTransactionsLabel"));
            card->column()->addWidget(moreLabel);
        }
    }
    return card;
}

} // namespace

CashFlowReportScreen::CashFlowReportScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("cashFlowReportScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new ReportPage(QStringLiteral("cashFlowReportPage"),
        tr2("Cash Flow Statement", "Taarifa ya Mtiririko wa Fedha"), new ReportDateRangeBar(container), &router, this);
    outer->addWidget(page_);
    // Placed straight in the page body, outside the content that render replaces. The callbacks
    // read the stored report when pressed, not now.
    page_->body()->addWidget(new ReportExportRow([this] { exportPdf(); }, [this] { exportCsv(); }));
    // The period label depends on the date range itself, so both providers are watched; a new
    // range may trigger both, and scheduleRender makes that one pass.
    container_.listen(cashFlowReportProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    render();
}

void CashFlowReportScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    // Fires once control is back in the event loop; with this as context, the call is dropped if
    // the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a change reported during render can queue another pass.
        renderQueued_ = false;
        render();
    });
}

void CashFlowReportScreen::render()
{
    // Refreshed together, since the exports later pair this report with this label.
    report_ = container_.read(cashFlowReportProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    const CashFlowReport& r = report_;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    auto* opening = new ReportStatCard(tr2("Opening Balance", "Salio la Mwanzo"), QStringLiteral("account_balance_wallet"), content);
    opening->setObjectName(QStringLiteral("openingBalanceStatCard"));
    opening->setValue(formatCurrency(r.openingBalance));
    auto* closing = new ReportStatCard(tr2("Closing Balance", "Salio la Mwisho"), QStringLiteral("wallet"), content);
    closing->setObjectName(QStringLiteral("closingBalanceStatCard"));
    closing->setValue(formatCurrency(r.closingBalance), reportSignColor(r.closingBalance));
    tiles->addWidget(opening, 1);
    tiles->addWidget(closing, 1);
    column->addLayout(tiles);

    // The same sign test picks the banner's colour, the verdict and the plus sign. A net of 0 is a
    // surplus and gets the positive tone.
    const QColor tone = reportToneColor(CashFlowReportLogic::isSurplus(r) ? ReportTone::positive : ReportTone::negative);
    auto* banner = new ReportCard(content, tone, reportAlpha(tone, 0.08));
    banner->setObjectName(QStringLiteral("netCashFlowBanner"));
    auto* bannerRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTextLabel(tr2("Net Cash Flow", "Mtiririko Halisi wa Fedha"), 14, QFont::Bold, tone, banner));
    QLabel* verdict = makeTextLabel(CashFlowReportLogic::verdict(r), 12, QFont::Normal, tone, banner);
    verdict->setObjectName(QStringLiteral("verdictLabel"));
    texts->addWidget(verdict);
    bannerRow->addLayout(texts, 1);
    QLabel* net = makeTextLabel(CashFlowReportLogic::netText(r), 20, QFont::Black, tone, banner);
    net->setObjectName(QStringLiteral("netCashFlowLabel"));
    bannerRow->addWidget(net);
    banner->column()->addLayout(bannerRow);
    column->addWidget(banner);

    auto* overview = new ReportCard(content);
    overview->setObjectName(QStringLiteral("cashOverviewCard"));
    overview->column()->addWidget(new ReportSectionTitle(tr2("Cash Flow Overview", "Muhtasari wa Mtiririko wa Fedha"), overview));
    auto* chart = new BarChart(overview);
    chart->setObjectName(QStringLiteral("cashOverviewChartView"));
    chart->setFixedHeight(182);
    const QList<double> values = CashFlowReportLogic::bars(r);
    // Matched by position with bars() and barLabels(), so a change of order there must be made
    // here too.
    const QColor colours[] = { QColor::fromRgba(AppColors::navy), QColor::fromRgba(AppColors::success),
        reportAlpha(QColor::fromRgba(AppColors::error), 0.8), reportSignColor(r.closingBalance) };
    BarChartSpec spec;
    spec.categories = CashFlowReportLogic::barLabels();
    spec.stacked = true;
    spec.barWidth = 0.35;
    // Every bar becomes its own set so that it can have its own colour: outflows of 650 at index 2
    // give { 0, 0, 650, 0 }. Stacking puts the four sets in one place per category, where the
    // zeros take no height.
    for (int i = 0; i < 4; ++i) {
        QList<double> only(4, 0.0);
        only[i] = values.at(i);
        spec.sets.append({ spec.categories.at(i), colours[i], only });
    }
    spec.top = CashFlowReportLogic::axisTop(r);
    chart->setSpec(spec);
    overview->column()->addWidget(chart);
    column->addWidget(overview);

    // The callbacks pass through a zero timer, so they check that the screen still exists before
    // touching it.
    QPointer<CashFlowReportScreen> self(this);
    column->addWidget(activityCard(r, true, inflowsExpanded_, [self] {
        if (self) {
            self->inflowsExpanded_ = !self->inflowsExpanded_;
            self->render();
        }
    }));
    column->addWidget(activityCard(r, false, outflowsExpanded_, [self] {
        if (self) {
            self->outflowsExpanded_ = !self->outflowsExpanded_;
            self->render();
        }
    }));
    replaceReportContent(page_, content_, content);
}

void CashFlowReportScreen::exportPdf()
{
    // Local copies captured by value: the PDF is built from this report and label even if a render
    // replaces the members before the lambda runs.
    const CashFlowReport report = report_;
    const QString label = label_;
    exportReportPdf(this, [report, label] { return ReportExportService::shareCashFlowPdf(report, label); });
}

void CashFlowReportScreen::exportCsv()
{
    copyReportCsv(this, ReportExportService::cashFlowCsv(report_, label_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
}

} // namespace kivora
