/*
 * Declares a report screen widget that keeps its BalanceSheet by value and hands it out read-only
 * by reference. The container is held by reference too, so it must outlive the screen.
 */
#pragma once

#include "features/reports/domain/balance_sheet.h"

#include <QWidget>

namespace kivora {

class ProviderContainer;
class ReportPage;
class Router;

class BalanceSheetScreen : public QWidget {
    Q_OBJECT
public:
    BalanceSheetScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const BalanceSheet& report() const { return report_; }

private:
    void scheduleRender();
    void render();
    void exportPdf();
    void exportCsv();

    ProviderContainer& container_;
    BalanceSheet report_;
    QString label_;
    ReportPage* page_ = nullptr;
    QWidget* content_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
