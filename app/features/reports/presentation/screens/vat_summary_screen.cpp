/*
 * Presents the VAT of the selected period as a banner, an output section, an input section and a
 * net result, with PDF and CSV export. Provider changes are gathered by scheduleRender() into one
 * render() per event loop turn. Rather than updating labels in place, render() builds a complete
 * new content widget and passes it to replaceReportContent() together with the previous one. The
 * page frame and export buttons are made once in the constructor and stay outside that cycle.
 * Exports read the report and label stored by the last render.
 */
#include "features/reports/presentation/screens/vat_summary_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/balance_sheet_logic.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Filled with brace lists below, so the field order matters. A row that gives just label and value
// keeps emphasis false; the sections set it on their closing VAT amount.
struct VatRow {
    QString label;
    QString value;
    bool emphasis = false;
};

// Returns a card without a parent; the caller must put it in a layout, which then takes it over.
// The accent colours the icon and the title, and at 12% opacity the tile behind the icon.
ReportCard* vatSection(const QString& title, const QColor& accent, const QString& icon, const QList<VatRow>& rows)
{
    auto* card = new ReportCard;
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* tile = new QLabel(card);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::pixmap(icon, 18, accent));
    // The alpha survives only in the HexArgb form; the default colour name would make the tile
    // opaque and hide the icon, which has the same accent.
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(reportAlpha(accent, 0.12).name(QColor::HexArgb)));
    head->addWidget(tile);
    head->addWidget(makeTextLabel(title, 14, QFont::Bold, accent, card), 1);
    card->column()->addLayout(head);
    auto* line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
    card->column()->addWidget(line);
    // Rows appear in the order given. The unset optional leaves that part of the style to
    // ReportLine, and the emphasis flag is passed on unchanged.
    for (const VatRow& r : rows)
        card->column()->addWidget(new ReportLine(r.label, r.value,
            ReportLine::Style { r.emphasis, std::nullopt, QColor::fromRgba(AppColors::body), 14 }, card));
    return card;
}

} // namespace

VatSummaryScreen::VatSummaryScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("vatSummaryScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new ReportPage(QStringLiteral("vatSummaryPage"), tr2("VAT Summary", "Muhtasari wa VAT"),
        new ReportDateRangeBar(container), &router, this);
    outer->addWidget(page_);
    // Created once and not rebuilt on a render. The callbacks reach the report through this when
    // clicked, so they see the latest stored values without being reconnected.
    page_->body()->addWidget(new ReportExportRow([this] { exportPdf(); }, [this] { exportCsv(); }));
    container_.listen(vatSummaryProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // Runs after page_ is set, since render() hands its content to that page. It also means
    // report() returns real data as soon as the constructor is done.
    render();
}

void VatSummaryScreen::scheduleRender()
{
    // A render is already on its way and will read the newest provider values when it runs, so a
    // second request adds nothing.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so that a notification arriving while render() works starts a new cycle;
        // otherwise the screen could stay on old figures.
        renderQueued_ = false;
        render();
    });
}

void VatSummaryScreen::render()
{
    // Stored before anything is built, because the banner uses label_, the sections use report_
    // through v, and the exports need the same pair later.
    report_ = container_.read(vatSummaryProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    const VatSummary& v = report_;
    const QColor navy = QColor::fromRgba(AppColors::navy);

    // Collects the whole body without touching the page, so the old content stays until the new
    // one is complete. Cards made without a parent get this one when the column adds them.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* banner = new ReportCard(content, reportAlpha(navy, 0.15), reportAlpha(navy, 0.05));
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setSpacing(10);
    auto* badge = new QLabel(banner);
    badge->setPixmap(MaterialIcons::pixmap(QStringLiteral("verified"), 20, navy));
    bannerRow->addWidget(badge);
    // The period is written into the text itself, so a change of the date range alone also needs a
    // render.
    QLabel* bannerText = makeTextLabel(VatSummaryLogic::banner(label_), 13, QFont::Medium, navy, banner);
    bannerText->setObjectName(QStringLiteral("vatPeriodBannerLabel"));
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    banner->column()->addLayout(bannerRow);
    column->addWidget(banner);

    column->addWidget(vatSection(tr2("Output VAT (on Sales)", "VAT ya Uzalishaji (kwa Mauzo)"),
        QColor::fromRgba(AppColors::success), QStringLiteral("arrow_upward"),
        { { tr2("Taxable Sales Amount", "Kiasi cha Mauzo Yanayotozwa"), formatCurrency(v.taxableSales) },
            { tr2("Number of Taxable Invoices", "Idadi ya Ankara Zinazotosha"), QString::number(v.taxableInvoiceCount) },
            { tr2("VAT Collected (Output)", "VAT Iliyokusanywa (Output)"), formatCurrency(v.outputVat), true } }));
    column->addWidget(vatSection(tr2("Input VAT (on Purchases)", "VAT ya Mauzo ya Ndani (kwa Manunuzi)"),
        QColor::fromRgba(AppColors::warning), QStringLiteral("arrow_downward"),
        { { tr2("Taxable Purchases Amount", "Kiasi cha Manunuzi Yanayotozwa"), formatCurrency(v.taxablePurchases) },
            { tr2("Taxable Purchase Records", "Rekodi za Manunuzi Yanayotosha"), QString::number(v.taxableExpenseCount) },
            { tr2("VAT Paid (Input)", "VAT Iliyolipwa (Input)"), formatCurrency(v.inputVat), true } }));

    // Heading, amount, explanatory line and the payable flag all come from this one result, so
    // colour and wording can't disagree. A payable net is shown in the error colour, everything
    // else in the success colour.
    const VatSummaryLogic::Net n = VatSummaryLogic::net(v);
    const QColor tone = QColor::fromRgba(n.payable ? AppColors::error : AppColors::success);
    auto* netCard = new ReportCard(content);
    netCard->setColors(tone, reportAlpha(tone, 0.07), 1.5);
    netCard->setObjectName(QStringLiteral("netVatCard"));
    QLabel* heading = makeTextLabel(n.heading, 12, QFont::Bold, tone, netCard);
    heading->setObjectName(QStringLiteral("netVatHeadingLabel"));
    // The spacing is changed on a copy of the label's font and has to be set back to show.
    QFont hf = heading->font();
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(hf);
    QLabel* amount = makeTextLabel(n.amount, 26, QFont::Black, tone, netCard);
    amount->setObjectName(QStringLiteral("netVatAmountLabel"));
    QLabel* line = makeTextLabel(n.line, 12, QFont::Normal, reportAlpha(tone, 0.8), netCard);
    line->setWordWrap(true);
    for (QLabel* l : { heading, amount, line }) {
        l->setAlignment(Qt::AlignCenter);
        netCard->column()->addWidget(l);
    }
    column->addWidget(netCard);

    column->addWidget(reportNoteBox(
        tr2("Note: This report is based on your recorded transactions. Always verify with your accountant before TRA filing.",
            "Kumbuka: Ripoti hii inategemea miamala yako iliyorekodiwa. Thibitisha na mhasibu wako kabla ya kuwasilisha TRA."),
        QColor::fromRgba(AppColors::tertiaryContainer), reportAlpha(QColor::fromRgba(AppColors::tertiary), 0.3), navy, content));
    // Last step, once the new tree is complete. content_ is null on the first render, so the
    // helper has to cope with having no previous content.
    replaceReportContent(page_, content_, content);
}

void VatSummaryScreen::exportPdf()
{
    // Captured by value, so the PDF describes the report as it was at the click even if a render
    // replaces report_ before the export is done.
    const VatSummary summary = report_;
    const QString label = label_;
    exportReportPdf(this, [summary, label] { return ReportExportService::shareVatPdf(summary, label); });
}

void VatSummaryScreen::exportCsv()
{
    copyReportCsv(this, ReportExportService::vatCsv(report_, label_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
}

} // namespace kivora
