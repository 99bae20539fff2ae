#pragma once

#include "features/reports/domain/sales_report.h"

#include <QWidget>

namespace kivora {

class BarChart;
class ProviderContainer;
class ReportCard;
class ReportListView;
class ReportPage;
class ReportStatCard;
class RingChart;
class Router;

// The sales of the selected period: revenue, count and average, the payment methods as a ring,
// six months of revenue, the ten best products and customers, and the exports.
class SalesReportScreen : public QWidget {
    Q_OBJECT
public:
    SalesReportScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const SalesReport& report() const { return report_; }

private:
    void scheduleRender();
    void render();

    ProviderContainer& container_;
    SalesReport report_;
    QString label_;
    ReportStatCard* revenue_ = nullptr;
    ReportStatCard* invoices_ = nullptr;
    ReportStatCard* average_ = nullptr;
    ReportCard* methodsCard_ = nullptr;
    RingChart* ring_ = nullptr;
    ReportListView* legend_ = nullptr;
    BarChart* trend_ = nullptr;
    ReportCard* productsCard_ = nullptr;
    ReportListView* products_ = nullptr;
    ReportCard* customersCard_ = nullptr;
    ReportListView* customers_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
