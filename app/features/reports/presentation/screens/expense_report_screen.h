#pragma once

#include "features/reports/domain/expense_report.h"

#include <QWidget>

namespace kivora {

class ProviderContainer;
class ReportCard;
class ReportListView;
class ReportStatCard;
class Router;
class TrendAreaChart;

// The expenses of the selected period: total and count, categories with their shares, six months
// as a line, payment methods, the eight vendors paid most, and the exports.
class ExpenseReportScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseReportScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const ExpenseReport& report() const { return report_; }

private:
    void scheduleRender();
    void render();

    ProviderContainer& container_;
    ExpenseReport report_;
    QString label_;
    ReportStatCard* total_ = nullptr;
    ReportStatCard* count_ = nullptr;
    ReportCard* categoriesCard_ = nullptr;
    ReportListView* categories_ = nullptr;
    TrendAreaChart* trend_ = nullptr;
    ReportCard* methodsCard_ = nullptr;
    ReportListView* methods_ = nullptr;
    ReportCard* vendorsCard_ = nullptr;
    ReportListView* vendors_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
