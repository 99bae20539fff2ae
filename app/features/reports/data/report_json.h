#pragma once

#include "core/utils/ordered_json.h"
#include "features/reports/data/report_source_reader.h"
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/domain/vat_summary.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace kivora {

// The nine reports by their child path under "/reports".
enum class ReportKind { pnl, sales, expenses, vat, arAging, apAging, cashFlow, balanceSheet, inventoryValuation };

std::optional<ReportKind> reportKindFromPath(const QString& path);
QString reportKindPath(ReportKind kind);
QStringList reportKindPaths();
// Of the nine only the sales report reads the sale lines.
bool reportKindReadsLines(ReportKind kind);

// A record as ordered JSON: each field by its name in the record's order, amounts rounded to
// the cent, counts as integers, groups in the order they came.
OrderedMap reportJson(const PnlReport& r);
OrderedMap reportJson(const BalanceSheet& r);
OrderedMap reportJson(const CashFlowReport& r);
OrderedMap reportJson(const VatSummary& r);
OrderedMap reportJson(const SalesReport& r);
OrderedMap reportJson(const ExpenseReport& r);
OrderedMap reportJson(const AgingReport& r);
OrderedMap reportJson(const InventoryValuationReport& r);

// The kind's record over the sources (read with lines for the sales report), as the report
// providers compute it.
OrderedMap computeReportJson(
    ReportKind kind, const ReportSources& sources, const ReportDateRange& range, const QDateTime& now);

} // namespace kivora
