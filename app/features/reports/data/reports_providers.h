#pragma once

#include "core/state/providers.h"
#include "features/reports/data/report_source_reader.h"
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/domain/vat_summary.h"

#include <QDate>
#include <QDateTime>

#include <memory>

namespace kivora {

// The one selected report period of the run. "Now" is the sync clock's, read when a period is
// set; a custom range is stored as given.
class ReportRangeNotifier : public Notifier<ReportDateRange> {
public:
    ReportDateRange build(Ref ref) override;
    void setPeriod(ReportPeriod period);
    void setCustomRange(const QDateTime& start, const QDateTime& end);
};

extern const NotifierProvider<ReportRangeNotifier> reportDateRangeProvider;

// The local time of the sync clock.
QDateTime reportNowOf(const Ref& ref);
QDateTime reportNowIn(ProviderContainer& container);

// The first day the source rows are read from for the selected range; a range change that
// keeps it only recomputes the reports, one that moves it reads the rows again.
extern const Provider<QDate> reportSourcesFromProvider;

// A read of the business's rows, shared by every report that watches it.
using ReportSourcesPtr = std::shared_ptr<const ReportSources>;

// The rows the reports start from, re-read after every write to their tables, with or without
// the sale lines. Empty without a business or database, and without the right to see the
// financial reports. Lives only while a report watches it.
extern const Family<bool, StreamProvider<ReportSourcesPtr>> reportSourcesProvider;

// The loaded sources, or empty ones while loading or failed.
const ReportSources& loadedReportSources(const AsyncValue<ReportSourcesPtr>& value);

// The sales and expenses of the selected range.
struct ReportRangeLists {
    ReportSaleList sales;
    ReportExpenseList expenses;
};
extern const Provider<std::shared_ptr<const ReportRangeLists>> reportRangeListsProvider;

// What each report provider computes from its sources; the database tool computes the same.
ReportRangeLists reportRangeListsOf(const ReportSources& sources, const ReportDateRange& range);
PnlReport pnlFromSources(const ReportSources& s, const ReportRangeLists& lists, const QDateTime& now);
BalanceSheet balanceSheetFromSources(const ReportSources& s);
CashFlowReport cashFlowFromSources(
    const ReportSources& s, const ReportRangeLists& lists, const ReportDateRange& range);
VatSummary vatFromSources(const ReportRangeLists& lists);
// `s` read with the sale lines.
SalesReport salesFromSources(const ReportSources& s, const ReportDateRange& range, const QDateTime& now);
ExpenseReport expensesFromSources(const ReportSources& s, const ReportRangeLists& lists, const QDateTime& now);
ArAgingReport arAgingFromSources(const ReportSources& s, const QDateTime& now);
ApAgingReport apAgingFromSources(const ReportSources& s, const QDateTime& now);
InventoryValuationReport inventoryFromSources(const ReportSources& s);

extern const Provider<PnlReport> pnlReportProvider;
extern const Provider<BalanceSheet> balanceSheetProvider;
extern const Provider<CashFlowReport> cashFlowReportProvider;
extern const Provider<VatSummary> vatSummaryProvider;
extern const Provider<SalesReport> salesReportProvider;
extern const Provider<ExpenseReport> expenseReportProvider;
extern const Provider<ArAgingReport> arAgingProvider;
extern const Provider<ApAgingReport> apAgingProvider;
extern const Provider<InventoryValuationReport> inventoryValuationProvider;

} // namespace kivora
