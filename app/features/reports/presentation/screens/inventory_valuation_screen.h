#pragma once

#include "features/reports/domain/inventory_valuation_report.h"

#include <QWidget>

class QLabel;

namespace kivora {

class ProviderContainer;
class ReportCard;
class ReportListView;
class ReportPage;
class RingChart;
class Router;

// What the active stock is worth today: the total, the value by category as a ring, the items
// ranked by value, and the exports labelled with today's date.
class InventoryValuationScreen : public QWidget {
    Q_OBJECT
public:
    InventoryValuationScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const InventoryValuationReport& report() const { return report_; }

private:
    void scheduleRender();
    void render();

    ProviderContainer& container_;
    InventoryValuationReport report_;
    QString label_;
    ReportPage* page_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* skus_ = nullptr;
    QLabel* units_ = nullptr;
    QWidget* note_ = nullptr;
    ReportCard* categoriesCard_ = nullptr;
    RingChart* ring_ = nullptr;
    ReportListView* legend_ = nullptr;
    ReportCard* itemsCard_ = nullptr;
    ReportListView* items_ = nullptr;
    QLabel* more_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
