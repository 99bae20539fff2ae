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
    spec_ = spec;
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis), delete axis;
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
    y->setTickCount(5);
    // All zero: a plot of 0..1 with nothing on it.
    const double top = spec.top ? *spec.top : high * 1.1;
    y->setRange(std::min(low * 1.1, 0.0), top > 0 ? top : 1.0);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

} // namespace kivora
