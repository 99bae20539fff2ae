/*
 * Declares the VAT report screen, which keeps the last rendered summary and its period label so
 * that display, exports and report() share one state.
 */
#pragma once

#include "features/reports/domain/vat_summary.h"

#include <QWidget>

namespace kivora {

class ProviderContainer;
class ReportPage;
class Router;

class VatSummaryScreen : public QWidget {
    Q_OBJECT
public:
    VatSummaryScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const VatSummary& report() const { return report_; }

private:
    void scheduleRender();
    void render();
    void exportPdf();
    void exportCsv();

    ProviderContainer& container_;
    VatSummary report_;
    QString label_;
    ReportPage* page_ = nullptr;
    // Null until the first render, which the constructor runs.
    QWidget* content_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
