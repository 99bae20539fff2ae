#pragma once

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <QColor>
#include <QList>
#include <QString>

namespace kivora {

// A ring (a pie with an empty centre) with white bold labels inside the slices. The chart module
// has one radius per series, so every slice has the same thickness.
class RingChart : public QChartView {
    Q_OBJECT
public:
    struct Slice {
        QString label; // shown on the slice
        double value = 0;
        QColor color;
    };
    explicit RingChart(QWidget* parent = nullptr);
    void setSlices(const QList<Slice>& slices);
    int sliceCount() const;
};

// A line of six (or any number of) points over a tinted area, labels under the points only.
class TrendAreaChart : public QChartView {
    Q_OBJECT
public:
    explicit TrendAreaChart(QWidget* parent = nullptr);
    void setPoints(const QStringList& labels, const QList<double>& values, const QColor& line);

private:
    QLineSeries* upper_ = nullptr;
    QLineSeries* lower_ = nullptr;
    QLineSeries* stroke_ = nullptr;
    QAreaSeries* area_ = nullptr;
    QCategoryAxis* x_ = nullptr;
    QValueAxis* y_ = nullptr;
};

} // namespace kivora
