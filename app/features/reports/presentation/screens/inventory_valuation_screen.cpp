/*
 * Shows what the stock is worth now: a gradient summary, a ring chart with legend for the
 * categories, the ranked items and the exports. The widgets are made once in the constructor;
 * render reads the valuation and refills them, showing or hiding the note, the cards and the
 * leftover line as the data asks. It has no date bar and takes its label from the current day.
 * Changes to the valuation come in through scheduleRender, and the exports use the report stored
 * by the latest render.
 */
#include "features/reports/presentation/screens/inventory_valuation_screen.h"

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
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The navy-to-teal summary card.
class GradientCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The gradient is made from the current rectangle at each paint, so it runs corner to
        // corner at any size. Without NoPen the default pen would draw an outline round the card.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor::fromRgba(AppColors::navy));
        g.setColorAt(1, QColor::fromRgba(AppColors::tertiary));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 16, 16);
    }
};

// White text for the gradient card; alpha runs from 0 to 1, and values below 1 dim the captions
// against the figures.
QLabel* white(const QString& text, int size, int weight, double alpha, QWidget* parent)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return makeTextLabel(text, size, weight, c, parent);
}

} // namespace

InventoryValuationScreen::InventoryValuationScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("inventoryValuationScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // nullptr stands where a period report passes its date bar; render fills the trailing text
    // instead.
    page_ = new ReportPage(QStringLiteral("inventoryValuationPage"), tr2("Inventory Valuation", "Tathmini ya Hisa"),
        nullptr, &router, this);
    outer->addWidget(page_);
    QVBoxLayout* body = page_->body();
    const QColor navy = QColor::fromRgba(AppColors::navy);

    auto* summary = new GradientCard;
    summary->setObjectName(QStringLiteral("valuationSummaryCard"));
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(18, 16, 18, 16);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(white(tr2("Total Inventory Value", "Jumla ya Thamani ya Hisa"), 12, QFont::Medium, 0.8, summary));
    total_ = white({}, 22, QFont::ExtraBold, 1, summary);
    total_->setObjectName(QStringLiteral("totalValueLabel"));
    left->addWidget(total_);
    left->addWidget(white(tr2("Weighted average cost method", "Njia ya wastani uliopimwa wa gharama"), 11, QFont::Normal, 0.7, summary));
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    skus_ = white({}, 20, QFont::Bold, 1, summary);
    skus_->setObjectName(QStringLiteral("skuCountLabel"));
    units_ = white({}, 20, QFont::Bold, 1, summary);
    units_->setObjectName(QStringLiteral("totalUnitsLabel"));
    // Puts each figure above its caption in one column: SKUs first, then units. The pairs hold
    // copies of the pointers, so value is the same label as the member.
    for (auto [value, caption] : { std::pair { skus_, tr2("SKUs", "Bidhaa") },
             std::pair { units_, tr2("total units", "vitengo vyote") } }) {
        value->setAlignment(Qt::AlignRight);
        right->addWidget(value);
        QLabel* under = white(caption, 11, QFont::Normal, 0.7, summary);
        under->setAlignment(Qt::AlignRight);
        right->addWidget(under);
        right->addSpacing(4);
    }
    row->addLayout(right);
    body->addWidget(summary);

    // Shown when some item has no cost price: a selling price is no cost, so it counts 0.
    note_ = reportNoteBox(tr2("Items without a cost price are valued at 0. Record purchase prices in inventory for an accurate valuation.",
                              "Bidhaa zisizo na bei ya gharama zinathaminiwa 0. Rekodi bei za ununuzi kwenye hisa kwa tathmini sahihi."),
        QColor::fromRgba(AppColors::tertiaryContainer), reportAlpha(QColor::fromRgba(AppColors::tertiary), 0.3), navy);
    note_->setObjectName(QStringLiteral("sellingPriceNoteBox"));
    body->addWidget(note_);

    categoriesCard_ = new ReportCard;
    categoriesCard_->setObjectName(QStringLiteral("valueByCategoryCard"));
    categoriesCard_->column()->addWidget(new ReportSectionTitle(tr2("Value by Category", "Thamani kwa Kategoria")));
    auto* ringRow = new QHBoxLayout;
    ringRow->setSpacing(14);
    ring_ = new RingChart(categoriesCard_);
    ring_->setObjectName(QStringLiteral("categoryRingChartView"));
    ring_->setFixedSize(130, 130);
    ringRow->addWidget(ring_, 0, Qt::AlignTop);
    // Given the same palette that render uses for the ring, so a colorIndex means one colour in
    // both.
    legend_ = new ReportListView(ReportListDelegate::Kind::swatch, navy, reportPalette(InventoryValuationLogic::palette), categoriesCard_);
    legend_->setObjectName(QStringLiteral("categoryLegendListView"));
    legend_->delegate()->setLegend(true);
    ringRow->addWidget(legend_, 1, Qt::AlignTop);
    categoriesCard_->column()->addLayout(ringRow);
    body->addWidget(categoriesCard_);

    itemsCard_ = new ReportCard;
    itemsCard_->setObjectName(QStringLiteral("stockItemsCard"));
    itemsCard_->column()->addWidget(new ReportSectionTitle(tr2("Stock Items \u2014 Ranked by Value", "Bidhaa \u2014 Zilizoainishwa kwa Thamani")));
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(8, 0, 8, 0);
    const QColor grey = QColor::fromRgba(AppColors::muted);
    QLabel* item = makeTextLabel(tr2("Item", "Bidhaa"), 11, QFont::Bold, grey, itemsCard_);
    QLabel* stock = makeTextLabel(tr2("Stock", "Hisa"), 11, QFont::Bold, grey, itemsCard_);
    QLabel* value = makeTextLabel(tr2("Value", "Thamani"), 11, QFont::Bold, grey, itemsCard_);
    stock->setAlignment(Qt::AlignRight);
    value->setAlignment(Qt::AlignRight);
    // Stretch 3:2:2 gives the item name three sevenths of the row: of 350 pixels about 150, with
    // 100 each for stock and value, spacing aside.
    heading->addWidget(item, 3);
    heading->addWidget(stock, 2);
    heading->addWidget(value, 2);
    itemsCard_->column()->addLayout(heading);
    auto* rule = new QFrame(itemsCard_);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
    itemsCard_->column()->addWidget(rule);
    items_ = new ReportListView(ReportListDelegate::Kind::items, navy, {}, itemsCard_);
    items_->setObjectName(QStringLiteral("inventoryItemsListView"));
    itemsCard_->column()->addWidget(items_);
    more_ = makeTextLabel({}, 12, QFont::Normal, grey, itemsCard_);
    more_->setObjectName(QStringLiteral("moreItemsLabel"));
    more_->setAlignment(Qt::AlignCenter);
    itemsCard_->column()->addWidget(more_);
    body->addWidget(itemsCard_);

    body->addWidget(new ReportExportRow(
        [this] {
            // The copies keep the PDF tied to the figures on screen at the press, whenever the
            // lambda runs.
            const InventoryValuationReport report = report_;
            const QString label = label_;
            exportReportPdf(this, [report, label] { return ReportExportService::shareInventoryPdf(report, label); });
        },
        [this] {
            // The CSV is built from the report alone; the date label is not passed.
            copyReportCsv(this, ReportExportService::inventoryCsv(report_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
        }));

    // A new day does not cause a render by itself, so the label shows the day of the latest
    // render.
    container_.listen(inventoryValuationProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // Comes last, because render uses the widget pointers set above without checking them.
    render();
}

void InventoryValuationScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared ahead of render so that a change during it can ask for another.
        renderQueued_ = false;
        render();
    });
}

void InventoryValuationScreen::render()
{
    report_ = container_.read(inventoryValuationProvider);
    const InventoryValuationReport& r = report_;
    // Not bound to the period: labelled with today's date in both languages.
    label_ = ReportViewLogic::dayText(reportNowIn(container_).date());
    // Uses label_ as just set above, the same text the PDF gets.
    page_->setTrailingText(tr2("As of ", "Hadi ") + label_);
    total_->setText(formatCurrency(r.totalValue));
    skus_->setText(QString::number(r.itemCount));
    units_->setText(InventoryValuationLogic::unitsText(r.totalUnits));
    note_->setVisible(InventoryValuationLogic::showsSellingPriceNote(r));

    const QList<ReportSlice> slices = InventoryValuationLogic::categorySlices(r);
    const QList<QColor> palette = reportPalette(InventoryValuationLogic::palette);
    QList<RingChart::Slice> ring;
    QList<ReportListRow> legend;
    // One loop fills ring and legend, which keeps their order and colours equal. For a slice with
    // colorIndex 2, both are given the third palette colour.
    for (const ReportSlice& s : slices) {
        // at() does not wrap round, so colorIndex must lie within the palette.
        ring.append({ s.sliceLabel, s.value, palette.at(s.colorIndex) });
        ReportListRow row;
        row.title = s.label;
        // The legend shows the slice's note as text, while the ring gets the number.
        row.value = s.note;
        row.colorIndex = s.colorIndex;
        legend.append(row);
    }
    ring_->setSlices(ring);
    legend_->setRows(legend);
    // Ring and legend share this card, so both vanish when there are no categories.
    categoriesCard_->setVisible(!r.valueByCategory.isEmpty());

    items_->setRows(InventoryValuationLogic::itemRows(r));
    const QString more = InventoryValuationLogic::moreItems(r);
    more_->setText(more);
    // When there is no text the label is hidden, which also frees its space in the layout.
    more_->setVisible(!more.isEmpty());
    // Hiding the card takes the heading row, rule and leftover label with it when there are no
    // items.
    itemsCard_->setVisible(!r.items.isEmpty());
}

} // namespace kivora
