#pragma once

#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/domain/vat_summary.h"
#include "features/reports/presentation/export/report_pdf_document.h"

#include <QCoro/QCoroTask>

#include <QString>

namespace kivora {

// The reports as spreadsheet text for the clipboard and as A4 PDF documents opened in the
// system viewer. Document texts are English whatever the interface language; only the period
// label the caller passes follows it.
class ReportExportService {
public:
    ReportExportService() = delete;

    static QString pnlCsv(const PnlReport& report, const QString& label);
    static QString balanceSheetCsv(const BalanceSheet& sheet);
    static QString cashFlowCsv(const CashFlowReport& report, const QString& label);
    static QString vatCsv(const VatSummary& summary, const QString& label);
    static QString salesCsv(const SalesReport& report, const QString& label);
    static QString expenseCsv(const ExpenseReport& report, const QString& label);
    static QString arAgingCsv(const ArAgingReport& report);
    static QString apAgingCsv(const ApAgingReport& report);
    static QString inventoryCsv(const InventoryValuationReport& report);

    // The documents the PDF routines render.
    static ReportPdfDocument pnlPdf(const PnlReport& report, const QString& label);
    static ReportPdfDocument balanceSheetPdf(const BalanceSheet& sheet, const QString& label);
    static ReportPdfDocument cashFlowPdf(const CashFlowReport& report, const QString& label);
    static ReportPdfDocument vatPdf(const VatSummary& summary, const QString& label);
    static ReportPdfDocument salesPdf(const SalesReport& report, const QString& label);
    static ReportPdfDocument expensePdf(const ExpenseReport& report, const QString& label);
    static ReportPdfDocument arAgingPdf(const ArAgingReport& report, const QString& label);
    static ReportPdfDocument apAgingPdf(const ApAgingReport& report, const QString& label);
    static ReportPdfDocument inventoryPdf(
        const InventoryValuationReport& report, const QString& label);

    // Render, write and open; a failure of any step reaches the caller.
    static QCoro::Task<void> sharePnlPdf(PnlReport report, QString label);
    static QCoro::Task<void> shareBalanceSheetPdf(BalanceSheet sheet, QString label);
    static QCoro::Task<void> shareCashFlowPdf(CashFlowReport report, QString label);
    static QCoro::Task<void> shareVatPdf(VatSummary summary, QString label);
    static QCoro::Task<void> shareSalesPdf(SalesReport report, QString label);
    static QCoro::Task<void> shareExpensePdf(ExpenseReport report, QString label);
    static QCoro::Task<void> shareArAgingPdf(ArAgingReport report, QString label);
    static QCoro::Task<void> shareApAgingPdf(ApAgingReport report, QString label);
    static QCoro::Task<void> shareInventoryPdf(InventoryValuationReport report, QString label);

    // Renders off the UI thread where the platform renders fonts on other threads, then hands
    // the bytes to the PDF opener under `fileName`.
    static QCoro::Task<void> openDocument(ReportPdfDocument document, QString fileName);

    static QCoro::Task<void> copyToClipboard(QString text);

    // The prefix, the label with every run of characters other than A-Z a-z 0-9 _ - made one
    // "_" and trimmed of "_", and ".pdf".
    static QString fileName(const QString& prefix, const QString& label);
    // "TZS " and the whole shillings with "," groups, the sign after the code.
    static QString money(double amount);
};

} // namespace kivora
