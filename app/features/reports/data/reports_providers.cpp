/*
 * Turns the rows of the current business into finished reports. A stream provider reads the source
 * lists and reads them again after a write to a source table, a range notifier holds the chosen
 * dates, and a provider between them narrows the sales and expenses to that range. The
 * `...FromSources` functions are the plain part: they only choose which lists, whole or narrowed,
 * go to which computation. The report providers at the end join the two by watching the inputs and
 * taking the time from the sync clock.
 */
#include "features/reports/data/reports_providers.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"

#include <QThreadPool>

namespace kivora {

namespace {

// The clock counts microseconds, which are cut to milliseconds here. Without a clock, the time
// comes from reportNow().
QDateTime nowOfClock(const MicrosClock& clock)
{
    return clock ? QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())) : reportNow();
}

// Every table a report reads; a write to any of them reads the rows again.
const QStringList& sourceTables()
{
    static const QStringList tables { QStringLiteral("invoices"), QStringLiteral("invoice_items"),
        QStringLiteral("expenses"), QStringLiteral("inventory_items"),
        QStringLiteral("cash_accounts"), QStringLiteral("cash_transactions"), QStringLiteral("debts") };
    return tables;
}

// Freeing the lists of a hundred thousand sales takes milliseconds: the last holder hands them
// to a pool thread, so closing a report does not stall the screen.
ReportSourcesPtr sharedSources(ReportSources sources)
{
    return ReportSourcesPtr(new ReportSources(std::move(sources)), [](const ReportSources* s) {
        // Without a global pool the lists are freed on the current thread, so they are released
        // either way.
        if (QThreadPool* pool = QThreadPool::globalInstance()) {
            pool->start([s] { delete s; });
        } else {
            delete s;
        }
    });
}

// One empty set shared by all callers. It has to be static because loadedReportSources() returns a
// plain reference into it.
ReportSourcesPtr noSources()
{
    static const ReportSourcesPtr none = std::make_shared<const ReportSources>();
    return none;
}

// The reference does not keep the lists alive: use it within the current build and do not store
// it.
const ReportSources& sourcesOf(const Ref& ref, bool withLines)
{
    return loadedReportSources(ref.watch(reportSourcesProvider(withLines)));
}

} // namespace

// Reads the clock without watching it, so passing time rebuilds nothing; a report takes a new time
// when its other inputs change.
QDateTime reportNowOf(const Ref& ref)
{
    return nowOfClock(ref.read(syncClockProvider));
}

QDateTime reportNowIn(ProviderContainer& container)
{
    return nowOfClock(container.read(syncClockProvider));
}

ReportDateRange ReportRangeNotifier::build(Ref ref)
{
    return ReportDateRange::forPeriod(ReportPeriod::thisMonth, reportNowOf(ref));
}

// The period becomes fixed dates at this moment. A range of this month set on 30 June is still
// June the next day, until it is set again.
void ReportRangeNotifier::setPeriod(ReportPeriod period)
{
    setState(ReportDateRange::forPeriod(period, reportNowOf(ref())));
}

void ReportRangeNotifier::setCustomRange(const QDateTime& start, const QDateTime& end)
{
    setState(ReportDateRange(start, end, ReportPeriod::custom));
}

const NotifierProvider<ReportRangeNotifier> reportDateRangeProvider(
    QStringLiteral("reportDateRangeProvider"));

// The sources watch this day and not the range itself. If the trend starts on 1 January, ranges
// from 1 May and from 1 June both give 1 January and need the same rows, while one from 1 November
// before it moves the day back.
const Provider<QDate> reportSourcesFromProvider(
    QStringLiteral("reportSourcesFromProvider"),
    [](Ref ref) { return reportSourcesFrom(ref.watch(reportDateRangeProvider), reportNowOf(ref)); },
    Lifetime::autoDispose);

// While loading or after an error this gives empty lists, so reports come out computed over
// nothing. A caller that must tell this from a business without records has to look at the
// AsyncValue.
const ReportSources& loadedReportSources(const AsyncValue<ReportSourcesPtr>& value)
{
    const ReportSourcesPtr* sources = value.isData() ? value.valueOrNull() : nullptr;
    return sources && *sources ? **sources : *noSources();
}

// There is one stream for each `withLines`, so the costlier read of sale lines happens only when
// something watches the true one.
const Family<bool, StreamProvider<ReportSourcesPtr>> reportSourcesProvider(
    QStringLiteral("reportSourcesProvider"),
    [](const bool& withLines) {
        return StreamProvider<ReportSourcesPtr>::wrap(
            [withLines](Ref ref, StreamSink<ReportSourcesPtr> sink) {
                const QString businessId = watchCurrentBusinessId(ref);
                AppDatabase* database = ref.watch(appDatabaseProvider);
                const bool allowed = ref.watch(permissionServiceProvider).canViewFinancialReports();
                const QDate from = ref.watch(reportSourcesFromProvider);
                // This comes after all the watches, so that a change of business, database,
                // permission or first day runs the body again even when it stopped here. Without
                // permission no row is read.
                if (businessId.isEmpty() || !database || !allowed) {
                    sink.add(noSources());
                    return;
                }
                followWatch<ReportSourcesPtr>(
                    sink.ref(),
                    database->watch(sourceTables(),
                        [businessId, withLines, from](Connection& c) -> ReportSourcesPtr {
                            return sharedSources(readReportSources(c, businessId, withLines, from));
                        }),
                    [sink](const ReportSourcesPtr& sources) { sink.add(sources); },
                    [sink](std::exception_ptr error) { sink.addError(error); });
            });
    },
    Lifetime::autoDispose);

namespace {

// A range that holds every date of a list whose records all have one holds the list itself,
// shared without a pass over it, as the filter would give it.
template <class List, class Filter>
List inRange(const List& list, const std::optional<ReportDateSpan>& dates,
    const ReportDateRange& range, Filter filter)
{
    // An undated record or an empty list makes within() false, and the filter decides. For a range
    // of June, dates from 3 to 28 June return the list as it is; one sale of 31 May sends it
    // through the filter.
    return dates && dates->within(range) ? list : filter(list, range);
}

ReportSaleList salesInRange(const ReportSources& s, const ReportDateRange& range)
{
    return inRange(s.sales, s.saleDates, range, filterSalesInRange);
}

} // namespace

ReportRangeLists reportRangeListsOf(const ReportSources& s, const ReportDateRange& range)
{
    // Filled by position: sales first, then expenses.
    return { salesInRange(s, range),
        inRange(s.expenses, s.expenseDates, range, filterExpensesInRange) };
}

// The narrowed lists go before the whole ones, and the order of the arguments is all that tells
// them apart.
PnlReport pnlFromSources(const ReportSources& s, const ReportRangeLists& lists, const QDateTime& now)
{
    return computePnlReport(lists.sales, lists.expenses, s.sales, s.expenses, now);
}

// Takes no range. `earlierVat` stands in for the sales and expenses left out of the lists as too
// old, whose VAT would otherwise be missing from the balance.
BalanceSheet balanceSheetFromSources(const ReportSources& s)
{
    return computeBalanceSheet(s.accounts, s.sales, s.expenses, s.items, s.debts, s.earlierVat);
}

CashFlowReport cashFlowFromSources(
    const ReportSources& s, const ReportRangeLists& /*lists*/, const ReportDateRange& range)
{
    // The cash ledger is not narrowed beforehand, so the range itself is passed on.
    return computeCashFlowReport(s.cash, s.accounts, range);
}

VatSummary vatFromSources(const ReportRangeLists& lists)
{
    return computeVatSummary(lists.sales, lists.expenses);
}

// Narrows the sales itself because the shared range lists come from sources read without sale
// lines.
SalesReport salesFromSources(const ReportSources& s, const ReportDateRange& range, const QDateTime& now)
{
    return computeSalesReport(salesInRange(s, range), s.sales, now);
}

ExpenseReport expensesFromSources(const ReportSources& s, const ReportRangeLists& lists, const QDateTime& now)
{
    return computeExpenseReport(lists.expenses, s.expenses, now);
}

// Independent of the range: an unpaid sale from years ago is still in `s.sales`, since the read
// keeps sales that may owe money whatever their date.
ArAgingReport arAgingFromSources(const ReportSources& s, const QDateTime& now)
{
    return computeArAging(s.sales, {}, now, s.debts);
}

ApAgingReport apAgingFromSources(const ReportSources& s, const QDateTime& now)
{
    return computeApAging(s.debts, now);
}

InventoryValuationReport inventoryFromSources(const ReportSources& s)
{
    return computeInventoryValuation(s.items);
}

// Filters once for all the reports that use the narrowed lists, which share the result through the
// pointer. It is never null, so they dereference it unchecked.
const Provider<std::shared_ptr<const ReportRangeLists>> reportRangeListsProvider(
    QStringLiteral("reportRangeListsProvider"),
    [](Ref ref) {
        return std::make_shared<const ReportRangeLists>(
            reportRangeListsOf(sourcesOf(ref, false), ref.watch(reportDateRangeProvider)));
    },
    Lifetime::autoDispose);

const Provider<PnlReport> pnlReportProvider(
    QStringLiteral("pnlReportProvider"),
    [](Ref ref) {
        return pnlFromSources(sourcesOf(ref, false), *ref.watch(reportRangeListsProvider), reportNowOf(ref));
    },
    Lifetime::autoDispose);

const Provider<BalanceSheet> balanceSheetProvider(
    QStringLiteral("balanceSheetProvider"),
    [](Ref ref) { return balanceSheetFromSources(sourcesOf(ref, false)); }, Lifetime::autoDispose);

const Provider<CashFlowReport> cashFlowReportProvider(
    QStringLiteral("cashFlowReportProvider"),
    [](Ref ref) {
        return cashFlowFromSources(sourcesOf(ref, false), *ref.watch(reportRangeListsProvider),
            ref.watch(reportDateRangeProvider));
    },
    Lifetime::autoDispose);

const Provider<VatSummary> vatSummaryProvider(
    QStringLiteral("vatSummaryProvider"),
    [](Ref ref) { return vatFromSources(*ref.watch(reportRangeListsProvider)); }, Lifetime::autoDispose);

// The only report here that asks for the sources with sale lines, so it has a read of its own
// beside that of the others.
const Provider<SalesReport> salesReportProvider(
    QStringLiteral("salesReportProvider"),
    [](Ref ref) {
        return salesFromSources(sourcesOf(ref, true), ref.watch(reportDateRangeProvider), reportNowOf(ref));
    },
    Lifetime::autoDispose);

const Provider<ExpenseReport> expenseReportProvider(
    QStringLiteral("expenseReportProvider"),
    [](Ref ref) {
        return expensesFromSources(sourcesOf(ref, false), *ref.watch(reportRangeListsProvider), reportNowOf(ref));
    },
    Lifetime::autoDispose);

// The range is not watched here, yet choosing an earlier one can still rebuild this report through
// the first day of the sources.
const Provider<ArAgingReport> arAgingProvider(
    QStringLiteral("arAgingProvider"),
    [](Ref ref) { return arAgingFromSources(sourcesOf(ref, false), reportNowOf(ref)); }, Lifetime::autoDispose);

const Provider<ApAgingReport> apAgingProvider(
    QStringLiteral("apAgingProvider"),
    [](Ref ref) { return apAgingFromSources(sourcesOf(ref, false), reportNowOf(ref)); }, Lifetime::autoDispose);

const Provider<InventoryValuationReport> inventoryValuationProvider(
    QStringLiteral("inventoryValuationProvider"),
    [](Ref ref) { return inventoryFromSources(sourcesOf(ref, false)); }, Lifetime::autoDispose);

} // namespace kivora
