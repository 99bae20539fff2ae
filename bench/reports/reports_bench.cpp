#include "reports_dataset.h"
#include "reports_loader.h"

#include "core/database/connection.h"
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <sys/resource.h>

namespace kivora::bench {
namespace {

QString outDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/out");
    QDir().mkpath(dir);
    return dir;
}

QString databasePath()
{
    return outDir() + QStringLiteral("/reports-100k.sqlite");
}
QString journalPath()
{
    return outDir() + QStringLiteral("/reports-100k.journal");
}

// The dataset's one business.
const QString kBusiness = QStringLiteral("biz");

ReportSources readSources(bool withSaleLines, const QDate& from = {})
{
    Connection db(databasePath());
    return readReportSources(db, kBusiness, withSaleLines, from);
}

double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Written once per run, before any timing.
struct Fixture {
    QDateTime now = QDateTime::currentDateTime();
    ReportDateRange year = ReportDateRange::forPeriod(ReportPeriod::thisYear, now);
    ReportSources inputs;
    ReportSaleList yearSales;
    ReportExpenseList yearExpenses;

    Fixture()
    {
        writeDataset(databasePath(), DatasetSize {}, now);
        writeJournal(databasePath(), journalPath());
        inputs = readSources(true);
        yearSales = filterSalesInRange(inputs.sales, year);
        yearExpenses = filterExpensesInRange(inputs.expenses, year);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Rows to the four reports of this year, with nothing kept between iterations.
void BM_ReportsFromDatabase100k(benchmark::State& state)
{
    const Fixture& f = fixture();
    const double rssBefore = peakRssMb();
    for (auto _ : state) {
        const ReportSources inputs = readSources(false, reportSourcesFrom(f.year, f.now));
        const ReportSaleList sales = filterSalesInRange(inputs.sales, f.year);
        const ReportExpenseList expenses = filterExpensesInRange(inputs.expenses, f.year);
        benchmark::DoNotOptimize(
            computePnlReport(sales, expenses, inputs.sales, inputs.expenses, f.now).netProfit);
        benchmark::DoNotOptimize(
            computeBalanceSheet(inputs.accounts, inputs.sales, inputs.items, inputs.debts)
                .ownersEquity);
        benchmark::DoNotOptimize(computeCashFlowReport(
            sales, expenses, inputs.sales, inputs.expenses, inputs.accounts, f.year)
                                     .closingBalance);
        benchmark::DoNotOptimize(computeVatSummary(sales, expenses).netVat);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["rss_before_MB"] = rssBefore;
}
// Compared with the command-line tool below by the median of single runs, wall-clock time.
BENCHMARK(BM_ReportsFromDatabase100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The same from the sale maps the sale list holds: rows to invoice records to maps, then the
// report records read from the maps.
void BM_ReportsFromSaleMaps100k(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        const SaleMapList maps = loadSaleMaps(databasePath());
        const ReportSaleList all = reportSalesFromMaps(maps);
        const ReportSaleList sales = filterSalesInRange(all, f.year);
        benchmark::DoNotOptimize(
            computePnlReport(sales, f.yearExpenses, all, f.inputs.expenses, f.now).netProfit);
        benchmark::DoNotOptimize(
            computeBalanceSheet(f.inputs.accounts, all, f.inputs.items, f.inputs.debts)
                .ownersEquity);
        benchmark::DoNotOptimize(computeCashFlowReport(
            sales, f.yearExpenses, all, f.inputs.expenses, f.inputs.accounts, f.year)
                                     .closingBalance);
        benchmark::DoNotOptimize(computeVatSummary(sales, f.yearExpenses).netVat);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_ReportsFromSaleMaps100k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadReportInputs100k(benchmark::State& state)
{
    fixture();
    const Fixture& f = fixture();
    const QDate from = state.range(1) != 0 ? reportSourcesFrom(f.year, f.now) : QDate();
    for (auto _ : state) {
        benchmark::DoNotOptimize(readSources(state.range(0) != 0, from).sales.size());
    }
}
BENCHMARK(BM_ReadReportInputs100k)
    ->ArgNames({ "lines", "thisYear" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Unit(benchmark::kMillisecond);

void BM_FilterThisYear(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(filterSalesInRange(f.inputs.sales, f.year).size());
        benchmark::DoNotOptimize(filterExpensesInRange(f.inputs.expenses, f.year).size());
    }
}
BENCHMARK(BM_FilterThisYear)->Unit(benchmark::kMillisecond);

void BM_ProfitAndLoss(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computePnlReport(f.yearSales, f.yearExpenses, f.inputs.sales, f.inputs.expenses, f.now)
                .netProfit);
    }
}
BENCHMARK(BM_ProfitAndLoss)->Unit(benchmark::kMillisecond);

void BM_BalanceSheet(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computeBalanceSheet(f.inputs.accounts, f.inputs.sales, f.inputs.items, f.inputs.debts)
                .ownersEquity);
    }
}
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond);

void BM_CashFlow(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeCashFlowReport(f.yearSales, f.yearExpenses, f.inputs.sales,
            f.inputs.expenses, f.inputs.accounts, f.year)
                                     .closingBalance);
    }
}
BENCHMARK(BM_CashFlow)->Unit(benchmark::kMillisecond);

void BM_PayablesAging(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeApAging(f.inputs.debts, f.now).totalOutstanding);
    }
}
BENCHMARK(BM_PayablesAging)->Unit(benchmark::kMillisecond);

void BM_VatSummary(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeVatSummary(f.yearSales, f.yearExpenses).netVat);
    }
}
BENCHMARK(BM_VatSummary)->Unit(benchmark::kMillisecond);

void BM_SalesReport(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computeSalesReport(f.yearSales, f.inputs.sales, f.now).totalRevenue);
    }
}
BENCHMARK(BM_SalesReport)->Unit(benchmark::kMillisecond);

void BM_ExpenseReport(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computeExpenseReport(f.yearExpenses, f.inputs.expenses, f.now).totalExpenses);
    }
}
BENCHMARK(BM_ExpenseReport)->Unit(benchmark::kMillisecond);

void BM_ReceivablesAging(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeArAging(f.inputs.sales, {}, f.now).totalOutstanding);
    }
}
BENCHMARK(BM_ReceivablesAging)->Unit(benchmark::kMillisecond);

void BM_InventoryValuation(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeInventoryValuation(f.inputs.items).totalValue);
    }
}
BENCHMARK(BM_InventoryValuation)->Unit(benchmark::kMicrosecond);

// The established command-line accounting tool's balance report on the same transactions.
void BM_LedgerBalance(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        QProcess ledger;
        ledger.start(QStringLiteral("ledger"),
            { QStringLiteral("-f"), journalPath(), QStringLiteral("balance") });
        if (!ledger.waitForFinished(120'000) || ledger.exitCode() != 0) {
            state.SkipWithError("ledger did not run");
            break;
        }
        benchmark::DoNotOptimize(ledger.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_LedgerBalance)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
} // namespace kivora::bench
