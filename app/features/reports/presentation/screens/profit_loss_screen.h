#pragma once

#include "features/reports/domain/pnl_report.h"

#include <QWidget>

namespace kivora {

class BarChart;
class ProviderContainer;
class ReportCard;
class ReportLine;
class ReportPage;
class ReportStatCard;
class Router;

// Profit and loss of the selected period: four figure tiles, the six-month chart, the revenue
// and expense breakdowns, the net profit banner and the exports.
class ProfitLossScreen : public QWidget {
    Q_OBJECT
public:
    ProfitLossScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const PnlReport& report() const { return report_; }

private:
    void scheduleRender();
    void render();
    void exportPdf();
    void exportCsv();

    ProviderContainer& container_;
    PnlReport report_;
    QString label_;
    ReportPage* page_ = nullptr;
    ReportStatCard* revenue_ = nullptr;
    ReportStatCard* expenses_ = nullptr;
    ReportStatCard* net_ = nullptr;
    ReportStatCard* margin_ = nullptr;
    BarChart* chart_ = nullptr;
    ReportLine* salesLine_ = nullptr;
    ReportLine* vatLine_ = nullptr;
    ReportLine* costLine_ = nullptr;
    ReportLine* grossLine_ = nullptr;
    ReportLine* invoicesLine_ = nullptr;
    ReportCard* expenseCard_ = nullptr;
    ReportCard* banner_ = nullptr;
    ReportLine* bannerLine_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
