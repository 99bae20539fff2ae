#pragma once

#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"

#include <QChartView>
#include <QDate>
#include <QList>
#include <QWidget>

#include <utility>
#include <vector>

class QBarSet;
class QLabel;
class QPieSeries;
class QStackedBarSeries;
class QValueAxis;
class QVBoxLayout;

namespace kivora {

class ChangeBadge;

// The seven days as stacked bars: the chosen day amber, the strongest green, the others teal,
// each topped by a white remainder to the chart's top so that a touch anywhere in a day's
// column picks it. Bar tops are square: the chart module draws no rounded bars.
class DailySalesChart : public QChartView {
    Q_OBJECT
public:
    explicit DailySalesChart(QWidget* parent = nullptr);
    void setDays(const QList<double>& values, int selectedDay, const QStringList& longNames);
    QList<BarTone> tones() const { return tones_; }
    double top() const { return top_; }
    // Picks a day as a press or hover on its column does; outside 0..6 nothing changes.
    void touch(int index);
    QLabel* tooltip() const { return tooltip_; }

signals:
    void daySelected(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTip(int index);

    QStackedBarSeries* series_ = nullptr;
    QBarSet* selected_ = nullptr;
    QBarSet* peak_ = nullptr;
    QBarSet* plain_ = nullptr;
    QBarSet* rest_ = nullptr;
    QValueAxis* y_ = nullptr;
    QLabel* tooltip_ = nullptr;
    QList<double> values_;
    QStringList longNames_;
    QList<BarTone> tones_;
    double top_ = 1;
};

// Revenue by category as a ring: one radius per pie series, so the chosen section is a second,
// wider series over its own span; the gaps are white borders.
class CategoryRingChart : public QChartView {
    Q_OBJECT
public:
    explicit CategoryRingChart(QWidget* parent = nullptr);
    void setCategories(const std::vector<std::pair<QString, double>>& categories, int selected);
    int selectedSpanCount() const;

signals:
    void categorySelected(int index);

private:
    QPieSeries* base_ = nullptr;
    QPieSeries* chosen_ = nullptr;
    std::vector<std::pair<QString, double>> categories_;
    int selected_ = -1;
};

// The last seven days: the week's revenue and its change (none over seven days without
// revenue), the daily bars with a chosen day, the
// strongest day's line and the category ring with its legend. It keeps which day and which
// category are chosen across new figures.
class SalesPerformanceCard : public QWidget {
    Q_OBJECT
public:
    explicit SalesPerformanceCard(QWidget* parent = nullptr);
    void setValues(const QMap<int, double>& daily, const std::vector<std::pair<QString, double>>& categories,
        double weekRevenue, double weekChangePercent, bool weekHasBase, const QDate& today);
    int selectedDay() const { return selectedDay_; }
    int storedCategory() const { return selectedCategory_; }
    void selectDay(int index);
    void selectCategory(int index);
    DailySalesChart* chart() const { return chart_; }
    QString peakLine() const;
    QString contributionLine() const;
    QString dayMetricLabel() const;
    QString dayMetricValue() const;
    QStringList legendTexts() const;
    bool showsChange() const;
    QString changeText() const;

private:
    void render();

    bool rendered_ = false;
    bool renderedSwahili_ = false;
    QMap<int, double> daily_;
    std::vector<std::pair<QString, double>> categories_;
    double weekRevenue_ = 0;
    double weekChange_ = 0;
    bool weekHasBase_ = false;
    QDate today_;
    int selectedDay_ = 6;
    int selectedCategory_ = 0;

    ChangeBadge* badge_ = nullptr;
    QLabel* weekValue_ = nullptr;
    QLabel* dayLabel_ = nullptr;
    QLabel* dayValue_ = nullptr;
    DailySalesChart* chart_ = nullptr;
    QList<QLabel*> dayTitles_;
    QLabel* peak_ = nullptr;
    CategoryRingChart* ring_ = nullptr;
    QWidget* emptyRing_ = nullptr;
    QWidget* legend_ = nullptr;
    QVBoxLayout* legendRows_ = nullptr;
    QLabel* noCategories_ = nullptr;
    QLabel* contribution_ = nullptr;
};

} // namespace kivora
