/*
 * Declares the cash flow screen, which keeps the report and period label of its latest render for
 * the exports.
 */
#pragma once

#include "features/reports/domain/cash_flow_report.h"

#include <QWidget>

namespace kivora {

class ProviderContainer;
class ReportPage;
class Router;

class CashFlowReportScreen : public QWidget {
    Q_OBJECT
public:
    CashFlowReportScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const CashFlowReport& report() const { return report_; }

private:
    void scheduleRender();
    void render();
    void exportPdf();
    void exportCsv();

    ProviderContainer& container_;
    CashFlowReport report_;
    QString label_;
    ReportPage* page_ = nullptr;
    QWidget* content_ = nullptr;
    // True while a render waits in the event loop, so further changes do not queue a second one.
    bool renderQueued_ = false;
    // Each card's own expanded flag, kept while the screen is shown.
    bool inflowsExpanded_ = false;
    bool outflowsExpanded_ = false;
};

} // namespace kivora
