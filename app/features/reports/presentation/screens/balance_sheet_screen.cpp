/*
 * Shows the balance sheet as an equation banner, cards for assets, liabilities and equity, and a
 * note when the totals do not agree. The page and its export row are built once; everything that
 * depends on figures is built anew by render() and swapped in as one widget. Changes in the two
 * providers reach render() through a queued call, so several in a row cost one rebuild. The
 * exports use report_ and label_ as the last render left them.
 */
#include "features/reports/presentation/screens/balance_sheet_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/screens/balance_sheet_logic.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

QColor navy()
{
    return QColor::fromRgba(AppColors::navy);
}

// A line one pixel high; the colour comes from the style sheet as a background.
QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
    return line;
}

// One term of the equation: a small caption over the amount, white on navy.
QWidget* equationTerm(const QString& label, const QString& value, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* caption = makeTextLabel(label, 11, QFont::Normal, reportAlpha(Qt::white, 0.6), w);
    caption->setAlignment(Qt::AlignCenter);
    QLabel* amount = makeTextLabel(value, 14, QFont::Bold, Qt::white, w);
    amount->setAlignment(Qt::AlignCenter);
    // Allows a long amount to continue on a second line instead of forcing the banner wider.
    amount->setWordWrap(true);
    column->addWidget(caption);
    column->addWidget(amount);
    return w;
}

QLabel* operatorLabel(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 22, QFont::Light, reportAlpha(Qt::white, 0.7), parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Both parts are finished display text; the caller formats the amounts.
struct Row {
    QString label;
    QString value;
};

// A titled group of rows with its grey subtotal.
void addGroup(QVBoxLayout* column, const QString& title, const QList<Row>& rows, const QString& subtotal,
    QWidget* parent)
{
    QLabel* heading = makeTextLabel(title, 12, QFont::DemiBold, QColor::fromRgba(AppColors::muted), parent);
    // font() gives read-only access, so the spacing is set on a copy that is then handed back to
    // the label.
    QFont f = heading->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    heading->setFont(f);
    column->addWidget(heading);
    for (const Row& r : rows)
        column->addWidget(new ReportLine(r.label, r.value, ReportLine::Style { false, std::nullopt,
                                                               QColor::fromRgba(AppColors::body), 14 }, parent));
    const QColor grey = QColor::fromRgba(AppColors::muted);
    // The two leading spaces are part of the text, in both languages.
    column->addWidget(new ReportLine(QStringLiteral("  Subtotal"), subtotal, ReportLine::Style { false, grey, grey, 12 }, parent));
}

// Does no arithmetic: the rows, the subtotal and the total are shown as passed, so a row added
// here has to be counted in the record's own totals as well. The card starts without a parent and
// gets one when the caller adds it to a layout.
ReportCard* section(const QString& title, const QColor& accent, const QString& group, const QList<Row>& rows,
    const QString& subtotal, const QString& totalLabel, const QString& total)
{
    auto* card = new ReportCard(nullptr, reportAlpha(accent, 0.2));
    card->column()->addWidget(reportAccentHeader(title, accent, card));
    addGroup(card->column(), group, rows, subtotal, card);
    card->column()->addWidget(divider(card));
    card->column()->addWidget(new ReportLine(totalLabel, total, true, card));
    return card;
}

} // namespace

BalanceSheetScreen::BalanceSheetScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("balanceSheetScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Must come before render(), which sets the page's trailing text and content. No range bar is
    // passed, since the sheet is shown as of a day and not for a period.
    page_ = new ReportPage(QStringLiteral("balanceSheetPage"), tr2("Balance Sheet", "Karatasi ya Mizania"),
        nullptr, &router, this);
    outer->addWidget(page_);
    page_->body()->addWidget(new ReportExportRow([this] { exportPdf(); }, [this] { exportCsv(); }));
    container_.listen(balanceSheetProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // render() uses the range just for label_, the period text given to the PDF.
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    render();
}

// The flag lets one timer stand for many calls, and the zero delay runs it after the current work
// is done, when both providers have had the chance to change. The widget is the timer's context,
// so nothing runs after it is destroyed.
void BalanceSheetScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so that a change arriving while render() runs is not lost but queues
        // another render.
        renderQueued_ = false;
        render();
    });
}

void BalanceSheetScreen::render()
{
    report_ = container_.read(balanceSheetProvider);
    label_ = ReportViewLogic::periodLabel(container_.read(reportDateRangeProvider), LocalizationService::isSwahili());
    // The day comes from the container's clock and not from the selected range. It is read here,
    // so the text stays the same until the next render.
    page_->setTrailingText(BalanceSheetLogic::asOf(reportNowIn(container_).date()));
    const BalanceSheet& s = report_;

    // The new column is filled completely before it is handed to the page at the end, so the page
    // does not show a half-built one.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* equation = new ReportCard(nullptr, navy(), navy());
    equation->setObjectName(QStringLiteral("equationBanner"));
    auto* terms = new QHBoxLayout;
    terms->setSpacing(6);
    // The three terms have stretch 1 and the operators none, so spare width is shared equally
    // among the amounts while "=" and "+" stay narrow.
    terms->addWidget(equationTerm(tr2("Assets", "Rasilimali"), formatCurrency(s.totalAssets), equation), 1);
    terms->addWidget(operatorLabel(QStringLiteral("="), equation));
    terms->addWidget(equationTerm(tr2("Liabilities", "Madeni"), formatCurrency(s.totalLiabilities), equation), 1);
    terms->addWidget(operatorLabel(QStringLiteral("+"), equation));
    terms->addWidget(equationTerm(tr2("Equity", "Hisa"), formatCurrency(s.ownersEquity), equation), 1);
    equation->column()->addLayout(terms);
    column->addWidget(equation);

    // Assets 1000, liabilities 300 and equity 650 leave 50 unexplained, so the note appears; a
    // difference under one shilling does not bring it up.
    if (!BalanceSheetLogic::balances(s)) {
        QWidget* note = reportNoteBox(tr2("Note: Some transactions may not be recorded. Totals are approximate.",
                                          "Kumbuka: Baadhi ya miamala huenda haikurekodiwa. Jumla ni takriban."),
            QColor::fromRgba(AppColors::warningContainer), QColor::fromRgba(AppColors::primary), navy(), content);
        note->setObjectName(QStringLiteral("unbalancedNoteBox"));
        column->addWidget(note);
    }

    // The subtotal and the total are separate fields of the record, currentAssets and totalAssets;
    // neither is added up from the three rows.
    column->addWidget(section(tr2("ASSETS", "RASILIMALI"), QColor::fromRgba(AppColors::success),
        tr2("Current Assets", "Rasilimali za Sasa"),
        { { tr2("Cash & Bank Accounts", "Pesa & Akaunti za Benki"), formatCurrency(s.cashAndEquivalents) },
            { tr2("Accounts Receivable", "Madai ya Wateja"), formatCurrency(s.accountsReceivable) },
            { tr2("Inventory (at cost)", "Hisa (kwa gharama)"), formatCurrency(s.inventoryValue) } },
        formatCurrency(s.currentAssets), tr2("TOTAL ASSETS", "JUMLA YA RASILIMALI"), formatCurrency(s.totalAssets)));
    // Liabilities follow the same pattern, with currentLiabilities as the subtotal and
    // totalLiabilities as the total.
    column->addWidget(section(tr2("LIABILITIES", "MADENI"), QColor::fromRgba(AppColors::error),
        tr2("Current Liabilities", "Madeni ya Sasa"),
        { { tr2("Accounts Payable (pending expenses)", "Madeni ya Wasambazaji (gharama zinazosimama)"),
              formatCurrency(s.accountsPayable) },
            { tr2("VAT Payable", "VAT ya Kulipwa"), formatCurrency(s.vatPayable) } },
        formatCurrency(s.currentLiabilities), tr2("TOTAL LIABILITIES", "JUMLA YA MADENI"),
        formatCurrency(s.totalLiabilities)));

    auto* equity = new ReportCard(nullptr, reportAlpha(navy(), 0.2));
    equity->setObjectName(QStringLiteral("equityCard"));
    equity->column()->addWidget(reportAccentHeader(tr2("OWNER'S EQUITY", "HISA YA MMILIKI"), navy(), equity));
    // The amount is the record's own equity, and its tone follows the sign of that figure.
    auto* total = new ReportLine(tr2("Total Owner's Equity", "Jumla ya Hisa ya Mmiliki"), formatCurrency(s.ownersEquity),
        ReportLine::Style { true, reportToneColor(BalanceSheetLogic::equityTone(s)), navy(), 14 }, equity);
    total->setObjectName(QStringLiteral("totalEquityLine"));
    equity->column()->addWidget(total);
    equity->column()->addWidget(divider(equity));
    // Worked out from the two totals and not copied from the equity, so it serves as a
    // cross-check: with assets 1000, liabilities 300 and equity 650 this line shows 700 under 650.
    equity->column()->addWidget(new ReportLine(tr2("Assets \u2212 Liabilities", "Rasilimali \u2212 Madeni"),
        formatCurrency(BalanceSheetLogic::assetsLessLiabilities(s)), false, equity));
    column->addWidget(equity);

    // Hands over the previous content together with the new one, so the page itself and its export
    // row stay in place across renders.
    replaceReportContent(page_, content_, content);
}

void BalanceSheetScreen::exportPdf()
{
    // Local copies go into the task factory, so a render during the export does not change the
    // sheet or label being written.
    const BalanceSheet sheet = report_;
    const QString label = label_;
    exportReportPdf(this, [sheet, label] { return ReportExportService::shareBalanceSheetPdf(sheet, label); });
}

void BalanceSheetScreen::exportCsv()
{
    // The text is built at once from report_, so no copy is needed. It takes no label: the
    // selected period does not appear in this CSV.
    copyReportCsv(this, ReportExportService::balanceSheetCsv(report_), tr2("CSV copied to clipboard", "CSV imenakiliwa"));
}

} // namespace kivora
