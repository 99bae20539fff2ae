/*
 * Shows the payables aging report and exports it as PDF or CSV. The constructor builds the widgets
 * once, listens to the report and date range providers and renders; later changes go through
 * scheduleRender(). render() copies the provider values into report_ and label_, and the export
 * actions read those copies, so an export matches what was last rendered.
 */
#include "features/reports/presentation/screens/ap_aging_screen.h"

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

ApAgingScreen::ApAgingScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("apAgingScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportPage(QStringLiteral("apAgingScreenPage"), tr2("AP Aging", "Umri wa Madeni"), new ReportDateRangeBar(container),
        &router, this);
    outer->addWidget(page);
    body_ = new AgingBody(AgingLogic::Side::payables);
    page->body()->addWidget(body_);
    QWidget* advice = reportNoteBox(tr2("Prioritize paying 60+ day buckets to maintain supplier relationships.",
                                        "Weka kipaumbele kulipa vikundi vya siku 60+ kudumisha uhusiano na wasambazaji."),
        QColor::fromRgba(AppColors::warningContainer), QColor::fromRgba(AppColors::warning),
        QColor::fromRgba(AppColors::onWarningContainer));
    advice->setObjectName(QStringLiteral("payablesAdviceBox"));
    page->body()->addWidget(advice);
    page->body()->addWidget(new ReportExportRow(
        [this] {
            // The task factory holds its own copies, so a render that replaces report_ meanwhile
            // does not alter the document.
            const AgingReport report = report_;
            const QString label = label_;
            exportReportPdf(this, [report, label] { return ReportExportService::shareApAgingPdf(report, label); });
        },
        [this] {
            copyReportCsv(this, ReportExportService::apAgingCsv(report_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
        }));
    // The values passed to the callbacks are ignored; render() reads both providers itself.
    container_.listen(apAgingProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    render();
}

// Joins several changes into one render: if the report and the range both change before the event
// loop runs again, the second call finds the flag set and returns. The timer is tied to this
// widget and does not fire once it is destroyed.
void ApAgingScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        renderQueued_ = false;
        render();
    });
}

void ApAgingScreen::render()
{
    report_ = container_.read(apAgingProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    body_->setReport(report_);
}

} // namespace kivora
