/*
 * Draws a BarChartSpec as grouped or stacked bars. The constructor prepares an empty, transparent
 * chart, and setSpec either refills the existing bar sets, when the new spec has the same shape as
 * the stored one, or rebuilds the series and both axes. Both paths replace non-finite values with
 * zero, track the lowest and highest value, and derive the vertical range from them in the same
 * way.
 */
#include "shared/widgets/charts/bar_chart.h"

#include "core/services/motion_service.h"
#include "shared/theme/app_theme.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kivora {

BarChart::BarChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* c = new QChart;
    c->legend()->hide();
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(0, 4, 0, 0));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    setChart(c);
}

void BarChart::setSpec(const BarChartSpec& spec)
{
    QChart* c = chart();
    // The same shape is refilled in place: series removed while they animate take the chart down.
    const bool sameShape = !c->series().isEmpty() && spec.categories == spec_.categories
        && spec.sets.size() == spec_.sets.size() && spec.stacked == spec_.stacked;
    // The chart holds at most one series, added by the rebuild below, and both kinds made there
    // derive from QAbstractBarSeries, so the first entry can be cast without a check.
    if (sameShape) {
        auto* series = static_cast<QAbstractBarSeries*>(c->series().first());
        // Starting both at zero keeps the baseline inside the range even when the values are all
        // positive or all negative.
        double low = 0, high = 0;
        const QList<QBarSet*> sets = series->barSets();
        for (qsizetype i = 0; i < sets.size() && i < spec.sets.size(); ++i) {
            const BarChartSpec::Set& s = spec.sets.at(i);
            sets.at(i)->setColor(s.color);
            sets.at(i)->setBorderColor(s.color);
            for (qsizetype j = 0; j < s.values.size() && j < sets.at(i)->count(); ++j) {
                // A NaN or infinity would spoil the range computed from it, so it counts as zero.
                const double value = std::isfinite(s.values.at(j)) ? s.values.at(j) : 0.0;
                sets.at(i)->replace(int(j), value);
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        spec_ = spec;
        // Without a fixed top, a tenth is left free above the highest bar and below the lowest:
        // values from -50 to 200 give a range of -55 to 220.
        const double top = spec.top ? *spec.top : high * 1.1;
        if (auto* y = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical).value(0)))
            y->setRange(std::min(low * 1.1, 0.0), top > 0 ? top : 1.0);
        return;
    }
    // Stored only now, since the shape comparison above needs the previous spec.
    spec_ = spec;
    c->removeAllSeries();
    // removeAxis hands ownership back to the caller, so the axis has to be deleted here.
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis), delete axis;
    // The motion setting is read on each rebuild, before the new series is added.
    c->setAnimationOptions(
        MotionService::reducedMotionEnabled() ? QChart::NoAnimation : QChart::SeriesAnimations);
    c->setAnimationDuration(150);

    QAbstractBarSeries* series = spec.stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                              : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->setBarWidth(spec.barWidth);
    series->setLabelsVisible(false);
    double low = 0, high = 0;
    for (const BarChartSpec::Set& s : spec.sets) {
        auto* set = new QBarSet(s.name);
        set->setColor(s.color);
        set->setBorderColor(s.color);
        for (double v : s.values) {
            const double value = std::isfinite(v) ? v : 0.0;
            set->append(value);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        series->append(set);
    }
    // The chart takes ownership of the series; the series and an axis must both belong to the
    // chart before attachAxis can link them.
    c->addSeries(series);

    auto* x = new QBarCategoryAxis;
    x->append(spec.categories);
    x->setGridLineVisible(false);
    x->setLineVisible(false);
    QFont small(AppTheme::fontFamily);
    small.setPixelSize(10);
    x->setLabelsFont(small);
    x->setLabelsColor(QColor::fromRgba(AppColors::muted));
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto* y = new QValueAxis;
    y->setLabelsVisible(false);
    y->setLineVisible(false);
    y->setGridLineColor(QColor::fromRgba(AppColors::outline));
    // Five ticks include both ends of the range, so the grid lines split the plot into four equal
    // bands.
    y->setTickCount(5);
    // All zero: a plot of 0..1 with nothing on it.
    const double top = spec.top ? *spec.top : high * 1.1;
    y->setRange(std::min(low * 1.1, 0.0), top > 0 ? top : 1.0);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

} // namespace kivora
