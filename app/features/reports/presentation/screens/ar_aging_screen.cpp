/*
 * Shows the receivables aging report and offers it as PDF or CSV. Provider changes do not touch
 * the widgets directly: they queue one render(), which refreshes report_ and label_ and passes the
 * report to the body. The export actions work from those two members, not from the providers.
 */
#include "features/reports/presentation/screens/ar_aging_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/widgets/aging_views.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

ArAgingScreen::ArAgingScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("arAgingScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportPage(QStringLiteral("arAgingScreenPage"), tr2("AR Aging", "Umri wa Madai"), new ReportDateRangeBar(container),
        &router, this);
    outer->addWidget(page);
    body_ = new AgingBody(AgingLogic::Side::receivables);
    page->body()->addWidget(body_);
    page->body()->addWidget(new ReportExportRow(
        [this] {
            // Copied before the export starts, so the document keeps the report and label of the
            // moment of the click.
            const AgingReport report = report_;
            const QString label = label_;
            exportReportPdf(this, [report, label] { return ReportExportService::shareArAgingPdf(report, label); });
        },
        [this] {
            copyReportCsv(this, ReportExportService::arAgingCsv(report_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
        }));
    container_.listen(arAgingProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // Fills the body for the first time; body_ must exist by now.
    render();
}

void ArAgingScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before render(), so a change reported during rendering can queue another pass.
        renderQueued_ = false;
        render();
    });
}

void ArAgingScreen::render()
{
    report_ = container_.read(arAgingProvider);
    // The label takes the interface language at the time of rendering and keeps it until the next
    // render.
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    body_->setReport(report_);
}

} // namespace kivora
