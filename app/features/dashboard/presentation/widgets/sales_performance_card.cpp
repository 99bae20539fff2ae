/*
 * Builds the dashboard's sales card: two amounts, a seven-day bar chart, a peak-day line and a
 * category ring with its legend. Data enters through setValues, which stores it and calls render;
 * render pushes text, bars and sections into the child widgets. Selection runs the other way: a
 * chart signals the index that was touched, selectDay or selectCategory stores it, and render runs
 * again. The charts keep their series alive between renders where they can and write only values
 * that differ, so a repeated render does not restart animations. Day indexes run from 0 to 6
 * throughout, and category indexes follow the order of the list given.
 */
#include "features/dashboard/presentation/widgets/sales_performance_card.h"

#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "features/dashboard/presentation/widgets/dashboard_cards.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Indexed by a category's position modulo 4, in the ring and in the legend alike, so a section and
// its legend dot share a colour. A fifth section would take the first colour again.
const QRgb categoryPalette[4] = { 0xFF0D1B3E, 0xFF1A6E8A, 0xFFFFC107, 0xFF059669 };

// The common base of both charts, stripped of legend, backgrounds and margins. The zero margins
// matter to the ring, whose sizes are worked out as shares of the full 126 side. The caller hands
// the chart to setChart, which takes ownership. Reduced motion is read once here, so a chart
// already made keeps the animation setting it started with.
QChart* bareChart()
{
    auto* c = new QChart;
    c->legend()->hide();
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(0, 0, 0, 0));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setAnimationOptions(MotionService::reducedMotionEnabled() ? QChart::NoAnimation : QChart::SeriesAnimations);
    c->setAnimationDuration(150);
    c->setAnimationEasingCurve(QEasingCurve::Linear);
    return c;
}

// Replaces whatever alpha the colour had with the given one, from 0 to 1.
QColor tinted(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

// A full light-grey ring with "0%" in its centre, while no category has revenue.
class EmptyCategoryRing : public QWidget {
public:
    // Has the same fixed size as CategoryRingChart, so the row keeps its measure when render swaps
    // one for the other.
    explicit EmptyCategoryRing(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("emptyCategoryRing"));
        setFixedSize(126, 126);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 14));
        // The pen is centred on the ellipse's edge: 126 less 14 on each side leaves a diameter of
        // 98, radius 49, and the 14 wide stroke covers radii 42 to 56. The ring therefore stays 7
        // inside the widget and is not clipped.
        p.drawEllipse(QRectF(rect()).adjusted(14, 14, -14, -14));
        QFont f(AppTheme::fontFamily);
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(AppColors::muted));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("0%"));
    }
};

// One category of the legend: dot, name and share; a tap picks it.
class LegendRow : public QWidget {
public:
    LegendRow(const QString& name, int percent, QColor color, bool selected, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        auto* dot = new QLabel(this);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
        row->addWidget(dot);
        QLabel* label = makeTextLabel(name, 13, selected ? QFont::Bold : QFont::Normal, QColor::fromRgba(AppColors::navy), this);
        label->setMinimumWidth(20);
        // With its width hint ignored, a long name cannot widen the row or push the percentage
        // out; the label takes what is left, and resizeEvent shortens the text to fit.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        // Built from the full name, so text() gives the same answer however narrow the row is.
        text_ = name + QStringLiteral(" ") + QString::number(percent) + u'%';
        row->addWidget(makeTextLabel(QString::number(percent) + u'%', 13, QFont::Bold,
            selected ? color : QColor::fromRgba(AppColors::muted), this));
        name_ = name;
        nameLabel_ = label;
    }
    QString text() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // Starts from name_ and not from the label's own text, which may already be cut; otherwise
        // a row that grows again could not get its letters back.
        nameLabel_->setText(nameLabel_->fontMetrics().elidedText(name_, Qt::ElideRight, nameLabel_->width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
    QString text_;
    QString name_;
    QLabel* nameLabel_ = nullptr;
};

// Returns a tinted box with a small label above a bold value, both empty. The two labels are
// handed back through the pointer arguments, which must not be null, and the caller fills them in.
// The box owns both labels.
QWidget* metricBox(const QString& objectName, QRgb color, QLabel** label, QLabel** value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background off the labels inside, so each box needs a
    // name of its own. HexArgb is needed to carry the alpha into the style sheet; the plain colour
    // name would drop it.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                           .arg(objectName, tinted(color, 0.07).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(2);
    *label = makeTextLabel(QString(), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), box);
    *value = makeTextLabel(QString(), 16, QFont::Bold, QColor::fromRgba(color), box);
    col->addWidget(*label);
    col->addWidget(*value);
    return box;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return makeTextLabel(text, 13, QFont::Bold, QColor::fromRgba(AppColors::navy), parent);
}

} // namespace

// Draws each day as one stacked column made of four bar sets. Three sets stand for the tones a day
// can have, and the day's value goes into just one of them while the other two hold zero. The
// fourth, white, fills the column up to the top of the axis, so even a day without sales has
// something to hover or press.
DailySalesChart::DailySalesChart(QWidget* parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("salesChartView"));
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setMouseTracking(true);
    QChart* c = bareChart();
    setChart(c);
    series_ = new QStackedBarSeries;
    // Only a starting width; resizeEvent works out the real one from the plot's width.
    series_->setBarWidth(0.42);
    const auto makeSet = [this](const char* name, QColor color) {
        auto* set = new QBarSet(QString::fromLatin1(name));
        set->setColor(color);
        set->setBorderColor(color);
        // The seven zeros reserve the slots that setDays later overwrites with replace, which
        // needs an existing entry at that index.
        for (int i = 0; i < 7; ++i)
            set->append(0);
        series_->append(set);
        return set;
    };
    selected_ = makeSet("selected", QColor::fromRgba(AppColors::primary));
    peak_ = makeSet("peak", QColor::fromRgba(AppColors::success));
    plain_ = makeSet("plain", QColor::fromRgba(AppColors::tertiary));
    // Appended last, so it is stacked above the coloured part.
    rest_ = makeSet("rest", Qt::white);
    c->addSeries(series_);
    auto* x = new QBarCategoryAxis;
    for (int i = 0; i < 7; ++i)
        x->append(QString::number(i));
    // The axis is hidden but still needed: it places the columns at 0 to 6, the positions showTip
    // maps from. The visible day titles are labels of the card.
    x->setVisible(false);
    c->addAxis(x, Qt::AlignBottom);
    series_->attachAxis(x);
    y_ = new QValueAxis;
    y_->setLabelsVisible(false);
    y_->setLineVisible(false);
    y_->setGridLineColor(QColor::fromRgba(AppColors::outline));
    y_->setTickCount(4);
    y_->setRange(0, 1);
    c->addAxis(y_, Qt::AlignLeft);
    series_->attachAxis(y_);
    // A touch or hover on any part of a day's column picks that day; elsewhere nothing changes.
    connect(series_, &QStackedBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        // Leaving a column hides only the tooltip; the day stays selected.
        if (status)
            touch(index);
        else
            tooltip_->hide();
    });
    connect(series_, &QStackedBarSeries::pressed, this, [this](int index, QBarSet*) { touch(index); });

    // A child of the view and not an item of the scene, so it is placed in widget coordinates.
    tooltip_ = new QLabel(this);
    tooltip_->setObjectName(QStringLiteral("barTooltipLabel"));
    tooltip_->setTextFormat(Qt::PlainText);
    tooltip_->setAlignment(Qt::AlignCenter);
    tooltip_->setMaximumWidth(120);
    tooltip_->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; border-radius: 8px; padding: 4px 8px;"
                                           " font-family: '%2'; font-size: 11px;")
                                .arg(AppColors::css(AppColors::navy), AppTheme::fontFamily));
    tooltip_->hide();
}

// Takes the amounts, the selected day and the names for the tooltip. A list shorter than seven is
// read as zero for the missing days. The values and names are kept because showTip reads them
// later, when a column is touched.
void DailySalesChart::setDays(const QList<double>& values, int selectedDay, const QStringList& longNames)
{
    values_ = values;
    longNames_ = longNames;
    top_ = DashboardScreenLogic::chartTop(values);
    tones_.clear();
    for (int i = 0; i < 7; ++i) {
        // A negative day is drawn as an empty column, though the tooltip still gives its real
        // amount.
        const double v = std::max(0.0, values.value(i));
        const BarTone tone = DashboardScreenLogic::barTone(i, selectedDay, values);
        tones_ << tone;
        // A value set again starts the bar's animation again.
        const auto set = [i](QBarSet* bars, double value) {
            if (bars->at(i) != value)
                bars->replace(i, value);
        };
        set(selected_, tone == BarTone::selected ? v : 0);
        set(peak_, tone == BarTone::peak ? v : 0);
        set(plain_, tone == BarTone::plain ? v : 0);
        set(rest_, std::max(0.0, top_ - v));
    }
    if (y_->max() != top_ || y_->min() != 0)
        y_->setRange(0, top_);
}

void DailySalesChart::resizeEvent(QResizeEvent* event)
{
    // The base class fits the chart to the view, so it has to run before the plot area is
    // measured.
    QChartView::resizeEvent(event);
    // Bars 18 wide whatever the card's width.
    const double group = std::max(1.0, chart()->plotArea().width() / 7.0);
    series_->setBarWidth(std::clamp(18.0 / group, 0.05, 0.8));
}

// The single way in for hover and press. The tooltip is shown on each touch, also for the day
// already selected, for which the card's selectDay does nothing further.
void DailySalesChart::touch(int index)
{
    if (index < 0 || index > 6)
        return;
    showTip(index);
    emit daySelected(index);
}

void DailySalesChart::showTip(int index)
{
    tooltip_->setText(longNames_.value(index) + u'\n' + Dashboard::compactAmount(values_.value(index)));
    tooltip_->adjustSize();
    // The column's index is its x value on the category axis, so this point is the middle of the
    // top of the day's coloured part, or the baseline for a negative day. It goes from chart to
    // scene to view, because the tooltip lives in the view.
    const QPointF at = chart()->mapToPosition(QPointF(index, std::max(0.0, values_.value(index))), series_);
    const QPoint pos = mapFromScene(chart()->mapToScene(at));
    int x = pos.x() - tooltip_->width() / 2;
    // Keeps the tooltip inside the view at the first and last days. In a view 300 wide, a tooltip
    // of 80 over a bar at 290 would start at 250 and is moved to 220. The inner maximum keeps the
    // upper bound from falling below the lower one when the tooltip is wider than the view.
    x = std::clamp(x, 0, std::max(0, width() - tooltip_->width()));
    // Sits 6 above the bar, or at the view's top edge when a tall bar leaves no room.
    int y = std::max(0, pos.y() - tooltip_->height() - 6);
    tooltip_->move(x, y);
    tooltip_->show();
    tooltip_->raise();
}

CategoryRingChart::CategoryRingChart(QWidget* parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("categoryRingChart"));
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setFixedSize(126, 126);
    setChart(bareChart());
}

// Gives 1 while a section is highlighted, as the highlight is a series with a single slice, and 0
// otherwise.
int CategoryRingChart::selectedSpanCount() const
{
    return chosen_ ? int(chosen_->count()) : 0;
}

// Draws the ring as one series with a slice for each category, and the selection as a second,
// thicker series laid over the chosen slice. A selected index outside the list, such as -1, means
// no highlight.
void CategoryRingChart::setCategories(const std::vector<std::pair<QString, double>>& categories, int selected)
{
    if (base_ && categories == categories_ && selected == selected_)
        return;
    // Negative amounts count as zero here and in the slices below, so the angles of the highlight
    // agree with those of the ring.
    double total = 0;
    for (const auto& [name, value] : categories)
        total += std::max(0.0, value);
    double start = 0, span = 0, before = 0;
    for (size_t i = 0; i < categories.size(); ++i) {
        const double value = std::max(0.0, categories[i].second);
        if (int(i) == selected) {
            // The highlight must cover exactly the chosen slice, so its angles come from the
            // amounts before it and its own. For 50, 30 and 20 with index 1 selected, it starts at
            // 50 / 100 * 360 = 180 and spans 108, ending at 288. Without revenue both stay 0 and
            // no highlight is drawn.
            start = total > 0 ? before / total * 360.0 : 0;
            span = total > 0 ? value / total * 360.0 : 0;
        }
        before += value;
    }
    categories_ = categories;
    selected_ = selected;
    // As many sections, and a chosen one as before: the series stay and take the new values,
    // which costs a fraction of making them again.
    if (base_ && base_->count() == qsizetype(categories.size()) && (span > 0) == (chosen_ != nullptr)) {
        // Colours depend on position alone, so with the same number of slices only labels and
        // values can need a change.
        const QList<QPieSlice*> slices = base_->slices();
        for (size_t i = 0; i < categories.size(); ++i) {
            QPieSlice* slice = slices[qsizetype(i)];
            if (slice->label() != categories[i].first)
                slice->setLabel(categories[i].first);
            const double value = std::max(0.0, categories[i].second);
            if (slice->value() != value)
                slice->setValue(value);
        }
        if (chosen_) {
            // The lone slice fills its whole series whatever its value, so moving the two angles
            // is enough to move the highlight.
            chosen_->setPieStartAngle(start);
            chosen_->setPieEndAngle(start + span);
            QPieSlice* slice = chosen_->slices().first();
            slice->setLabel(categories[size_t(selected)].first);
            slice->setColor(QColor::fromRgba(categoryPalette[selected % 4]));
        }
        return;
    }
    QChart* c = chart();
    // Removing the series also deletes them, so both pointers must be cleared before anything
    // reads them again. With no categories the chart is left empty and base_ stays null.
    c->removeAllSeries();
    base_ = chosen_ = nullptr;
    if (categories.empty())
        return;
    // Sizes are shares of the plot's side (126): hole radius 34, sections 18 thick, the chosen 23.
    constexpr double side = 126;
    base_ = new QPieSeries;
    // Qt takes both sizes as shares of the side. The hole is 68 / 126, about 0.54; the ring is 104
    // / 126, about 0.83; the highlight below uses the same hole but 114 / 126, about 0.90, so it
    // stands out 5 beyond the ring.
    base_->setHoleSize(68 / side);
    base_->setPieSize(2 * (34 + 18) / side);
    for (size_t i = 0; i < categories.size(); ++i) {
        auto* slice = base_->append(categories[i].first, std::max(0.0, categories[i].second));
        slice->setColor(QColor::fromRgba(categoryPalette[i % 4]));
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(3);
        slice->setLabelVisible(false);
    }
    c->addSeries(base_);
    // Slices are appended in category order, so a slice's position is the category's index. Only
    // base_ is connected: the highlight covers the section that is already selected and reports
    // nothing.
    connect(base_, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        if (state && base_)
            emit categorySelected(int(base_->slices().indexOf(slice)));
    });
    connect(base_, &QPieSeries::pressed, this, [this](QPieSlice* slice) {
        if (base_)
            emit categorySelected(int(base_->slices().indexOf(slice)));
    });
    // A chosen category without revenue has no width on the ring, so it gets no highlight series.
    // The reuse test above relies on this: chosen_ exists exactly when the span is above zero.
    if (span > 0) {
        chosen_ = new QPieSeries;
        chosen_->setHoleSize(68 / side);
        chosen_->setPieSize(2 * (34 + 23) / side);
        chosen_->setPieStartAngle(start);
        chosen_->setPieEndAngle(start + span);
        auto* slice = chosen_->append(categories[size_t(selected)].first, 1);
        slice->setColor(QColor::fromRgba(categoryPalette[selected % 4]));
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(3);
        slice->setLabelVisible(false);
        c->addSeries(chosen_);
    }
}

// Creates each widget once and leaves the changing texts empty for render to fill. The closing
// call to render gives the card a complete look before any data arrives, and needs all the widgets
// and the seven day titles to exist by then.
SalesPerformanceCard::SalesPerformanceCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesPerformanceCard"));
    auto* frame = new DashboardCardFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Sales Performance"), QStringLiteral("Utendaji wa Mauzo")),
        16, QFont::Bold, QColor::fromRgba(AppColors::navy), frame));
    titles->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Last 7 days"), QStringLiteral("Siku 7 zilizopita")),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), frame));
    head->addLayout(titles, 1);
    badge_ = new ChangeBadge(frame);
    head->addWidget(badge_, 0, Qt::AlignTop);
    col->addLayout(head);

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(10);
    // This caption is set once, so its label is not kept; the caption of the second box names the
    // selected day and is kept in dayLabel_ for render.
    QLabel* weekLabel = nullptr;
    metrics->addWidget(metricBox(QStringLiteral("weekSalesMetric"), AppColors::navy, &weekLabel, &weekValue_, frame), 1);
    weekLabel->setText(LocalizationService::tr(QStringLiteral("7-day sales"), QStringLiteral("Mauzo ya siku 7")));
    metrics->addWidget(metricBox(QStringLiteral("selectedDayMetric"), AppColors::tertiary, &dayLabel_, &dayValue_, frame), 1);
    col->addLayout(metrics);

    col->addWidget(sectionTitle(LocalizationService::tr(QStringLiteral("Daily sales"), QStringLiteral("Mauzo ya kila siku")), frame));
    chart_ = new DailySalesChart(frame);
    chart_->setFixedHeight(162);
    col->addWidget(chart_);
    // The day titles under the bars, the chosen one in bold navy.
    auto* titlesRow = new QHBoxLayout;
    // No spacing and equal stretch split the row into seven equal columns, one for each bar.
    titlesRow->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        QLabel* t = makeTextLabel(QString(), 11, QFont::Normal, QColor::fromRgba(AppColors::muted), frame);
        t->setAlignment(Qt::AlignCenter);
        t->setFixedHeight(22);
        dayTitles_ << t;
        titlesRow->addWidget(t, 1);
    }
    col->addLayout(titlesRow);
    connect(chart_, &DailySalesChart::daySelected, this, &SalesPerformanceCard::selectDay);

    auto* peakStrip = new QWidget(frame);
    peakStrip->setObjectName(QStringLiteral("peakDayStrip"));
    peakStrip->setAttribute(Qt::WA_StyledBackground);
    peakStrip->setStyleSheet(QStringLiteral("#peakDayStrip { background: %1; border-radius: 10px; }")
                                 .arg(tinted(AppColors::success, 0.08).name(QColor::HexArgb)));
    auto* peakRow = new QHBoxLayout(peakStrip);
    peakRow->setContentsMargins(12, 8, 12, 8);
    peakRow->setSpacing(8);
    auto* peakIcon = new QLabel(peakStrip);
    peakIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("show_chart"), 18, QColor::fromRgba(AppColors::success)));
    peakRow->addWidget(peakIcon, 0, Qt::AlignTop);
    peak_ = makeTextLabel(QString(), 12, QFont::Medium, QColor::fromRgba(AppColors::body), peakStrip);
    peak_->setObjectName(QStringLiteral("peakDayLabel"));
    peak_->setWordWrap(true);
    peakRow->addWidget(peak_, 1);
    col->addWidget(peakStrip);

    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
    col->addWidget(divider);
    col->addWidget(sectionTitle(LocalizationService::tr(QStringLiteral("Sales by category"), QStringLiteral("Mauzo kwa kategoria")), frame));
    col->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Tap a segment to inspect it"), QStringLiteral("Gusa sehemu kuona maelezo")),
        11, QFont::Normal, QColor::fromRgba(AppColors::muted), frame));
    auto* ringRow = new QHBoxLayout;
    ringRow->setSpacing(16);
    // Four widgets share this row, of which render shows two at a time: ring and legend when there
    // are categories, the empty ring and the notice when there are none.
    ring_ = new CategoryRingChart(frame);
    emptyRing_ = new EmptyCategoryRing(frame);
    ringRow->addWidget(ring_);
    ringRow->addWidget(emptyRing_);
    legend_ = new QWidget(frame);
    legendRows_ = new QVBoxLayout(legend_);
    legendRows_->setContentsMargins(0, 0, 0, 0);
    legendRows_->setSpacing(6);
    ringRow->addWidget(legend_, 1, Qt::AlignVCenter);
    noCategories_ = makeTextLabel(LocalizationService::tr(QStringLiteral("No category data yet"), QStringLiteral("Hakuna data ya kategoria bado")),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), frame);
    ringRow->addWidget(noCategories_, 1, Qt::AlignVCenter);
    col->addLayout(ringRow);
    connect(ring_, &CategoryRingChart::categorySelected, this, &SalesPerformanceCard::selectCategory);
    contribution_ = makeTextLabel(QString(), 12, QFont::Medium, QColor::fromRgba(AppColors::body), frame);
    contribution_->setObjectName(QStringLiteral("categoryContributionLabel"));
    contribution_->setWordWrap(true);
    col->addWidget(contribution_);
    // The day labels are worked out from this date, so it is set before the first render;
    // setValues replaces it.
    today_ = QDate::currentDate();
    render();
}

// Stores the figures and renders, unless nothing on show would change.
void SalesPerformanceCard::setValues(const QMap<int, double>& daily, const std::vector<std::pair<QString, double>>& categories,
    double weekRevenue, double weekChangePercent, bool weekHasBase, const QDate& today)
{
    // Keeps the first four categories in the order given, so the caller decides which ones those
    // are. The comparison below uses this cut list, and a change in a fifth category alone does
    // not cause a render.
    std::vector<std::pair<QString, double>> shown(categories.begin(), categories.begin() + qsizetype(std::min<size_t>(categories.size(), 4)));
    // rendered_ is false until the first call, which therefore renders even if its figures equal
    // the defaults. The language is compared as well, because the same figures need new texts
    // after a switch.
    if (rendered_ && daily == daily_ && shown == categories_ && weekRevenue == weekRevenue_
        && weekChangePercent == weekChange_ && weekHasBase == weekHasBase_ && today == today_
        && renderedSwahili_ == LocalizationService::isSwahili())
        return;
    rendered_ = true;
    daily_ = daily;
    categories_ = std::move(shown);
    weekRevenue_ = weekRevenue;
    weekChange_ = weekChangePercent;
    weekHasBase_ = weekHasBase;
    today_ = today;
    render();
}

void SalesPerformanceCard::selectDay(int index)
{
    // Hovering reports the same day again and again, so a repeat must not render. The tooltip is
    // the chart's own matter and still appears.
    if (index < 0 || index > 6 || index == selectedDay_)
        return;
    selectedDay_ = index;
    render();
}

// Reached from the ring and from the legend rows. There is no upper check here: render resolves
// the stored index against the number of categories on show.
void SalesPerformanceCard::selectCategory(int index)
{
    if (index < 0 || index == selectedCategory_)
        return;
    selectedCategory_ = index;
    render();
}

QString SalesPerformanceCard::peakLine() const
{
    return peak_->text();
}

QString SalesPerformanceCard::contributionLine() const
{
    // isHidden tells whether the label itself was hidden, so the answer is right even before the
    // card's window has been shown, when isVisible would be false.
    return contribution_->isHidden() ? QString() : contribution_->text();
}

bool SalesPerformanceCard::showsChange() const
{
    return !badge_->isHidden();
}

QString SalesPerformanceCard::changeText() const
{
    return badge_->text();
}

QString SalesPerformanceCard::dayMetricLabel() const
{
    return dayLabel_->text();
}

QString SalesPerformanceCard::dayMetricValue() const
{
    return dayValue_->text();
}

QStringList SalesPerformanceCard::legendTexts() const
{
    QStringList out;
    // Direct children only, which leaves out the labels inside the rows. LegendRow has no Q_OBJECT
    // macro, so it takes dynamic_cast to recognise it.
    for (QWidget* w : legend_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* row = dynamic_cast<LegendRow*>(w))
            out << row->text();
    return out;
}

// Brings every changing part of the card in line with the stored figures and the two selections.
// It can be called at any time after construction.
void SalesPerformanceCard::render()
{
    const bool sw = LocalizationService::isSwahili();
    // Remembers the language these texts were written in, for the comparison in setValues.
    renderedSwahili_ = sw;
    const QList<double> values = DashboardScreenLogic::dailyValues(daily_);
    badge_->setChange(weekChange_);
    // A change from nothing says nothing: no "0.0%" against a week without revenue.
    badge_->setHidden(!weekHasBase_);
    weekValue_->setText(Dashboard::compactAmount(weekRevenue_));
    dayLabel_->setText(DashboardScreenLogic::dayLabel(today_, selectedDay_, true, sw));
    dayValue_->setText(Dashboard::compactAmount(values.value(selectedDay_)));
    QStringList longNames;
    for (int i = 0; i < 7; ++i) {
        longNames << DashboardScreenLogic::dayLabel(today_, i, true, sw);
        QLabel* t = dayTitles_[i];
        t->setText(DashboardScreenLogic::dayLabel(today_, i, false, sw));
        const QString style = i == selectedDay_ ? QStringLiteral("color: %1; font-weight: bold;").arg(AppColors::css(AppColors::navy))
                                                : QStringLiteral("color: %1;").arg(AppColors::css(AppColors::muted));
        // A style sheet set again restyles the label all the same.
        if (t->styleSheet() != style)
            t->setStyleSheet(style);
    }
    chart_->setDays(values, selectedDay_, longNames);
    peak_->setText(DashboardScreenLogic::peakLine(today_, values, sw));

    const int shown = int(categories_.size());
    // Holds no value when there is nothing to select; the ring then gets -1, no legend row is
    // bold, and the contribution line is hidden.
    const auto selected = DashboardScreenLogic::selectedCategory(selectedCategory_, shown);
    ring_->setVisible(shown > 0);
    legend_->setVisible(shown > 0);
    emptyRing_->setVisible(shown == 0);
    noCategories_->setVisible(shown == 0);
    ring_->setCategories(categories_, selected.value_or(-1));
    while (QLayoutItem* item = legendRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The shares are taken from the sum of the categories on show, not from weekRevenue_, so
    // categories cut off by setValues do not count towards the percentages.
    double total = 0;
    for (const auto& [name, value] : categories_)
        total += value;
    for (int i = 0; i < shown; ++i) {
        const auto& [name, value] = categories_[size_t(i)];
        // The tap handler captures the index by value, since the loop variable is gone by the time
        // of a tap. It goes through selectCategory, so legend and ring lead to the same result.
        legendRows_->addWidget(new LegendRow(name, DashboardScreenLogic::sharePercent(value, total),
            QColor::fromRgba(categoryPalette[i % 4]), selected && *selected == i, [this, i] { selectCategory(i); }, legend_));
    }
    contribution_->setVisible(selected.has_value());
    if (selected)
        contribution_->setText(DashboardScreenLogic::contributionLine(
            categories_[size_t(*selected)].first, categories_[size_t(*selected)].second, sw));
}

} // namespace kivora
