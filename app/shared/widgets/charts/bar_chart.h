#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivora {

// What a bar chart shows: one group per category, each set one bar per group. Stacked, each
// set holding a value in one group only, gives every bar a colour of its own.
struct BarChartSpec {
    struct Set {
        QString name;
        QColor color;
        QList<double> values; // one per category
    };
    QStringList categories;
    QList<Set> sets;
    bool stacked = false;
    // The top of the value axis; none scales to the bars.
    std::optional<double> top;
    double barWidth = 0.5; // share of a group's width
};

// A flat bar chart for cards: labels under the bars only, horizontal grid lines, no border, no
// legend; a change animates briefly unless motion is reduced. Bar tops are square: the chart
// module draws no rounded bars.
class BarChart : public QChartView {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);
    void setSpec(const BarChartSpec& spec);
    const BarChartSpec& spec() const { return spec_; }

private:
    BarChartSpec spec_;
};

} // namespace kivora
