/*
 * Provides two flat charts that share one base setup: a ring of labelled slices and a trend line
 * over a tinted area. The ring gets a new pie series for each set of slices, while the trend chart
 * builds its series and axes once in the constructor and setPoints only replaces their contents.
 * Both read the motion setting again on each update.
 */
#include "shared/widgets/charts/ring_chart.h"

#include "core/services/motion_service.h"
#include "shared/theme/app_theme.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

QChart* flatChart()
{
    auto* c = new QChart;
    c->legend()->hide();
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(0, 0, 0, 0));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setAnimationDuration(150);
    return c;
}

// Called at every update rather than once in flatChart, so a changed motion setting takes effect
// with the next data.
void setMotion(QChart* c)
{
    c->setAnimationOptions(MotionService::reducedMotionEnabled() ? QChart::NoAnimation : QChart::SeriesAnimations);
}

} // namespace

RingChart::RingChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setChart(flatChart());
}

void RingChart::setSlices(const QList<Slice>& slices)
{
    QChart* c = chart();
    c->removeAllSeries();
    setMotion(c);
    auto* series = new QPieSeries;
    series->setHoleSize(0.5);
    series->setPieSize(1.0);
    QFont font(AppTheme::fontFamily);
    font.setPixelSize(10);
    font.setBold(true);
    for (const Slice& s : slices) {
        // Written as a negation so that NaN is skipped along with zero and negative values.
        if (!(s.value > 0))
            continue;
        // Slices share the circle in proportion to their values: 30 and 10 take 75% and 25%.
        QPieSlice* slice = series->append(s.label, s.value);
        slice->setColor(s.color);
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(1);
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(Qt::white);
        slice->setLabelFont(font);
    }
    // Added even when no slice qualified; sliceCount then reads 0 from the empty series.
    c->addSeries(series);
}

int RingChart::sliceCount() const
{
    const auto all = chart()->series();
    // setSlices adds nothing but a QPieSeries to this chart, which is what makes the cast valid.
    return all.isEmpty() ? 0 : static_cast<QPieSeries*>(all.first())->count();
}

TrendAreaChart::TrendAreaChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent;"));
    QChart* c = flatChart();
    setChart(c);
    // Made once and refilled: series deleted while they animate take the chart down.
    upper_ = new QLineSeries(this);
    lower_ = new QLineSeries(this);
    stroke_ = new QLineSeries;
    // The two lines only bound the area and are not added to the chart themselves, so they are
    // parented to this widget; area_ and stroke_ pass to the chart through addSeries.
    area_ = new QAreaSeries(upper_, lower_);
    // The area has no outline, because stroke_ draws the visible line along its upper edge; it is
    // added second to lie on top of the tint.
    area_->setPen(Qt::NoPen);
    c->addSeries(area_);
    c->addSeries(stroke_);
    x_ = new QCategoryAxis;
    x_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x_->setGridLineVisible(false);
    x_->setLineVisible(false);
    QFont small(AppTheme::fontFamily);
    small.setPixelSize(10);
    x_->setLabelsFont(small);
    x_->setLabelsColor(QColor::fromRgba(AppColors::muted));
    c->addAxis(x_, Qt::AlignBottom);
    y_ = new QValueAxis;
    y_->setLabelsVisible(false);
    y_->setLineVisible(false);
    y_->setGridLineColor(QColor::fromRgba(AppColors::outline));
    y_->setTickCount(5);
    c->addAxis(y_, Qt::AlignLeft);
    // Both series need the same two axes, or the line and its area would be scaled differently and
    // drift apart. This has to follow addSeries and addAxis.
    for (QAbstractSeries* s : { static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(stroke_) }) {
        s->attachAxis(x_);
        s->attachAxis(y_);
    }
}

void TrendAreaChart::setPoints(const QStringList& labels, const QList<double>& values, const QColor& line)
{
    setMotion(chart());
    QList<QPointF> top, bottom;
    double high = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double v = std::isfinite(values.at(i)) ? values.at(i) : 0.0;
        // A point's x is its index, the same position its label gets below; the lower edge stays
        // at zero.
        top.append({ double(i), v });
        bottom.append({ double(i), 0 });
        high = std::max(high, v);
    }
    upper_->replace(top);
    lower_->replace(bottom);
    stroke_->replace(top);
    QColor tint = line;
    tint.setAlphaF(0.12);
    area_->setBrush(tint);
    QPen pen(line);
    pen.setWidthF(2.5);
    stroke_->setPen(pen);
    // categoriesLabels returns a copy of the list, so removing entries inside the loop does not
    // disturb it.
    for (const QString& old : x_->categoriesLabels())
        x_->remove(old);
    // QCategoryAxis identifies a category by its label, so the labels have to be unique.
    for (qsizetype i = 0; i < labels.size(); ++i)
        x_->append(labels.at(i), double(i));
    // The margin of 0.3 keeps the outer points and their labels off the edges: six labels give
    // -0.3 to 5.3, none gives -0.3 to 0.3.
    x_->setRange(-0.3, std::max<double>(0, labels.size() - 1) + 0.3);
    // Leaves 15% free above the highest point, so 200 gives a top of 230; with no value above zero
    // the range is 0 to 1, which avoids an empty one.
    y_->setRange(0, high > 0 ? high * 1.15 : 1.0);
}

} // namespace kivora
