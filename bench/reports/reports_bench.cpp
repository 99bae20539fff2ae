/*
 * Times the application's reports over a generated dataset and sets them beside the ledger
 * command's balance on the same transactions. A shared fixture writes the dataset, the journal and
 * an application database once; the benchmarks then measure reading, filtering and computing,
 * separately and together, up to the whole provider path. The program also starts itself as a
 * child in two modes, one that measures a command's peak memory and one that runs the provider
 * path once. Medians and memory figures collected during the run are turned into ratios at the
 * end, so printRatios has to come after all benchmarks.
 */
#include "reports_dataset.h"
#include "reports_loader.h"

#include "core/database/app_database.h"
#include "core/database/connection.h"
#include "core/database/sqlite_environment.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/reports/data/reports_providers.h"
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

#include "wait_for_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace kivora::bench {
namespace {

// Sits beside the executable, so the files land in the same place whatever the working directory.
// Creating the directory on every call is harmless, as mkpath accepts one that exists. It needs
// the QCoreApplication made in main.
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

// The dataset in the application's own database file, as the app opens it.
QString appDatabasePath()
{
    return outDir() + QStringLiteral("/reports-100k-app.sqlite");
}

// The dataset's one business.
const QString kBusiness = QStringLiteral("biz");

// Opens a connection of its own on each call, so the benchmarks that use it time the opening as
// well as the queries. Leaving out the last argument passes a null date.
ReportSources readSources(bool withSaleLines, const QDate& from = {})
{
    Connection db(databasePath());
    return readReportSources(db, kBusiness, withSaleLines, from);
}

// Linux gives ru_maxrss in kilobytes. It is the highest value since the process started and never
// falls, so it includes whatever ran earlier in the same process.
double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Written once per run, before any timing.
struct Fixture {
    // Members are initialised in the order they are declared, so now has to stay above year, which
    // is computed from it. The same moment serves the dataset and the reports, which keeps their
    // dates in step.
    QDateTime now = QDateTime::currentDateTime();
    ReportDateRange year = ReportDateRange::forPeriod(ReportPeriod::thisYear, now);
    ReportSources inputs;
    ReportSaleList yearSales;
    ReportExpenseList yearExpenses;

    // The steps depend on each other: the journal and the application database are both made from
    // the dataset file, and the inputs are read from it last.
    Fixture()
    {
        // SQLite set up as the app sets it up, before the dataset's own connections start it.
        ensureSqliteEnvironment();
        writeDataset(databasePath(), DatasetSize {}, now);
        writeJournal(databasePath(), journalPath());
        writeAppDatabase();
        inputs = readSources(true);
        // Filtered once here so that the benchmarks of single reports time only the computation.
        yearSales = filterSalesInRange(inputs.sales, year);
        yearExpenses = filterExpensesInRange(inputs.expenses, year);
    }

    // A fresh file with the app's schema, its report tables filled from the dataset's.
    static void writeAppDatabase()
    {
        // The -wal and -shm files belong to the database they were written with, so they are
        // removed together with it. Removing a file that does not exist just returns false.
        const QString path = appDatabasePath();
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
        {
            // An empty job makes the application open its database and set up its tables. The
            // scope closes it again before the plain connection starts to fill the file.
            AppDatabase app(path);
            test::waitForTask(app.run([](Connection&) {}));
        }
        Connection c(path);
        // The message is copied before sqlite3_free releases SQLite's buffer, since the exception
        // outlives it.
        auto exec = [&c](const QString& sql) {
            char* error = nullptr;
            if (sqlite3_exec(c.handle(), sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                const std::string message = error ? error : "sqlite error";
                sqlite3_free(error);
                throw std::runtime_error(message);
            }
        };
        exec(QStringLiteral("ATTACH DATABASE '%1' AS ds").arg(databasePath()));
        exec(QStringLiteral("BEGIN"));
        // Invoices go before invoice_items, whose rows refer to them.
        for (const char* table : { "invoices", "invoice_items", "expenses", "inventory_items",
                 "cash_accounts", "cash_transactions", "debts" }) {
            // Naming the dataset's columns makes the copy independent of column order and lets
            // columns that only the application's table has take their defaults. For cash_accounts
            // the list is id,business_id,name,type,balance,created_at,updated_at,is_deleted. Each
            // dataset column must therefore exist in the application's table, or the insert fails.
            QStringList columns;
            c.query(QStringLiteral("SELECT name FROM pragma_table_info('%1', 'ds')").arg(QLatin1String(table)), {},
                [&columns](const Row& row) { columns << row.statement().text(0); });
            const QString list = columns.join(QLatin1Char(','));
            exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM ds.%1").arg(QLatin1String(table), list));
        }
        // The commit has to come before the detach, because SQLite will not detach a database that
        // a transaction is still using.
        exec(QStringLiteral("COMMIT"));
        exec(QStringLiteral("DETACH DATABASE ds"));
    }
};

// Built on the first call and kept until the program ends. Benchmarks call it ahead of their timed
// loop, so whichever runs first pays for the build outside its measurement.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Rows to the four reports of this year, with nothing kept between iterations.
void BM_ReportsFromDatabase100k(benchmark::State& state)
{
    const Fixture& f = fixture();
    // Taken after the fixture is built, so the two counters show how far the loop pushed the
    // process's peak above what the set-up had already reached.
    const double rssBefore = peakRssMb();
    for (auto _ : state) {
        const ReportSources inputs = readSources(false, reportSourcesFrom(f.year, f.now));
        const ReportSaleList sales = filterSalesInRange(inputs.sales, f.year);
        const ReportExpenseList expenses = filterExpensesInRange(inputs.expenses, f.year);
        // Handing one result of each report to DoNotOptimize stops the compiler from dropping the
        // computation as unused. Profit and loss takes the year's lists and the lists they were
        // filtered from.
        benchmark::DoNotOptimize(
            computePnlReport(sales, expenses, inputs.sales, inputs.expenses, f.now).netProfit);
        benchmark::DoNotOptimize(
            computeBalanceSheet(inputs.accounts, inputs.sales, inputs.expenses, inputs.items,
                inputs.debts, inputs.earlierVat)
                .ownersEquity);
        benchmark::DoNotOptimize(
            computeCashFlowReport(inputs.cash, inputs.accounts, f.year).closingBalance);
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
        // Only the sales are read and converted inside the loop. Expenses, cash, accounts, items
        // and debts come ready from the fixture, so this measures less reading than the benchmark
        // above.
        const SaleMapList maps = loadSaleMaps(databasePath());
        const ReportSaleList all = reportSalesFromMaps(maps);
        const ReportSaleList sales = filterSalesInRange(all, f.year);
        benchmark::DoNotOptimize(
            computePnlReport(sales, f.yearExpenses, all, f.inputs.expenses, f.now).netProfit);
        benchmark::DoNotOptimize(
            computeBalanceSheet(
                f.inputs.accounts, all, f.inputs.expenses, f.inputs.items, f.inputs.debts)
                .ownersEquity);
        benchmark::DoNotOptimize(
            computeCashFlowReport(f.inputs.cash, f.inputs.accounts, f.year).closingBalance);
        benchmark::DoNotOptimize(computeVatSummary(sales, f.yearExpenses).netVat);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_ReportsFromSaleMaps100k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadReportInputs100k(benchmark::State& state)
{
    fixture();
    const Fixture& f = fixture();
    // The first argument turns sale lines on, the second limits the read to what this year's
    // reports need. A null date stands for the unlimited read, as in the fixture.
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

// Filters the full sale and expense lists, the step whose results the fixture stores for the
// reports below.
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

// Works on the complete lists and not on the year's, unlike profit and loss.
void BM_BalanceSheet(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computeBalanceSheet(f.inputs.accounts, f.inputs.sales, f.inputs.expenses, f.inputs.items,
                f.inputs.debts, f.inputs.earlierVat)
                .ownersEquity);
    }
}
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond);

// Gets all cash movements together with the range, so any selection by date happens inside the
// timed call.
void BM_CashFlow(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            computeCashFlowReport(f.inputs.cash, f.inputs.accounts, f.year).closingBalance);
    }
}
BENCHMARK(BM_CashFlow)->Unit(benchmark::kMillisecond);

// One in five of the generated debts is a receivable, so the list passed in is a mix of both
// kinds.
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

// The second argument is left empty, which makes the sales the only rows this ageing is given.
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
    // Called only for its side effect: the journal file must exist before ledger is started.
    fixture();
    for (auto _ : state) {
        QProcess ledger;
        ledger.start(QStringLiteral("ledger"),
            { QStringLiteral("-f"), journalPath(), QStringLiteral("balance") });
        // Two minutes are allowed. The wait also returns false when the command could not be
        // started, for example because it is not installed. After SkipWithError the loop has to be
        // left by hand, hence the break.
        if (!ledger.waitForFinished(120'000) || ledger.exitCode() != 0) {
            state.SkipWithError("ledger did not run");
            break;
        }
        benchmark::DoNotOptimize(ledger.readAllStandardOutput().size());
    }
}
// Wall-clock time is needed because the work happens in a child process, whose processor time is
// not counted as this program's.
BENCHMARK(BM_LedgerBalance)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The app's report providers on a fresh container and database: from the first read of the rows
// to the four values of profit and loss, balance sheet, cash flow and VAT on this thread.
struct ProvidersRun {
    double netProfit = 0;
    double ownersEquity = 0;
    double closingBalance = 0;
    double netVat = 0;
};

ProvidersRun reportsThroughProviders(const QString& path, bool allRows)
{
    AppDatabase database(path);
    // The container works with this pointer. It is declared after the database and so destroyed
    // before it.
    AppDatabase* db = &database;
    // Qt counts milliseconds and the provider expects microseconds, hence the factor of 1000.
    const MicrosClock clock = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
    ProviderContainer container(std::vector<Override> {
        appDatabaseProvider.overrideWithValue(db),
        syncClockProvider.overrideWithValue(clock),
        currentBusinessIdProvider.overrideWith(
            [](Ref, StreamSink<QString> sink) { sink.add(kBusiness); }),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        cloudAuthProvider.overrideWithValue(nullptr),
        userProfileStreamProvider.overrideWithValue(std::nullopt),
        tenantOwnerUidProvider.overrideWithValue(std::nullopt),
    });
    // The range is set before anything listens, so the reports start out with the right one. The
    // dataset reaches back three years from the present, so a start in 2000 takes in all of its
    // rows.
    if (allRows)
        reportDateRangeProvider.notifier(container).setCustomRange(
            QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime::currentDateTime());
    else
        reportDateRangeProvider.notifier(container).setPeriod(ReportPeriod::thisYear);
    QObject owner;
    const auto ignore = [](const auto&, const auto&) {};
    // Declared after the container and the owner, so the subscriptions are destroyed before either
    // of them.
    const Subscription a = container.listen(pnlReportProvider, &owner, ignore, true);
    const Subscription b = container.listen(balanceSheetProvider, &owner, ignore, true);
    const Subscription c = container.listen(cashFlowReportProvider, &owner, ignore, true);
    const Subscription d = container.listen(vatSummaryProvider, &owner, ignore, true);
    // Each pass handles pending events and checks the row source again. An error ends the wait
    // with an exception, as otherwise the loop would never see data.
    while (!container.read(reportSourcesProvider(false)).isData()) {
        if (container.read(reportSourcesProvider(false)).hasError())
            throw std::runtime_error("the report rows could not be read");
        // Sleeps until the rows are handed over: a spinning loop would take a core from the read.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return { container.read(pnlReportProvider).netProfit,
        container.read(balanceSheetProvider).ownersEquity,
        container.read(cashFlowReportProvider).closingBalance, container.read(vatSummaryProvider).netVat };
}

void BM_ReportsThroughProviders100k(benchmark::State& state, bool allRows)
{
    // Makes sure the application database has been written. Every iteration then opens it anew
    // with a new container, so nothing computed is carried over.
    fixture();
    for (auto _ : state) {
        const ProvidersRun run = reportsThroughProviders(appDatabasePath(), allRows);
        benchmark::DoNotOptimize(run.netProfit);
        benchmark::DoNotOptimize(run.netVat);
    }
}
// The capture name becomes part of the benchmark's name, giving
// BM_ReportsThroughProviders100k/range:year. printRatios looks the medians up by exactly that
// text, so a rename has to be made in both places.
BENCHMARK_CAPTURE(BM_ReportsThroughProviders100k, range:year, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReportsThroughProviders100k, range:all, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The peak resident memory of a command, in MB, as wait4 reports it for that child alone.
// Linux carries a process's peak across exec, so the command is started by a small launcher
// (this program in its --peak-of mode) rather than forked from this large one. Negative when it
// did not run to a clean exit.
double childPeakMb(const QStringList& command)
{
    QProcess launcher;
    // The arguments after --peak-of are the command itself, which the launcher passes on
    // unchanged.
    launcher.start(QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--peak-of") } + command);
    if (!launcher.waitForFinished(300'000) || launcher.exitStatus() != QProcess::NormalExit
        || launcher.exitCode() != 0)
        return -1;
    bool ok = false;
    // The launcher prints one number in kilobytes and a line break, which trimmed removes. An
    // output of 51200 gives 50 MB, and text that is not a number gives -1.
    const double kb = launcher.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? kb / 1024.0 : -1;
}

// The launcher: runs argv as a child with its output discarded and prints the child's peak in KB.
int peakOf(char** argv)
{
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    // In the child, standard output goes to /dev/null so that the launcher's own output holds
    // nothing but the figure. execvp returns only on failure; _exit then leaves without running
    // the parent's exit handlers, and the code 127 makes the launcher report failure.
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // Accepts only a child that ended by itself with code 0. A crash, a signal or a failed exec
    // gives no figure.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

struct MemoryFigures {
    double ledgerMb = 0;
    double yearMb = 0;
    double allMb = 0;
};
// Filled by BM_PeakMemoryPerProcess and read by printRatios after the run. Zero means not
// measured, -1 means the child failed.
MemoryFigures g_memory;

// Each child once: the command-line tool's balance, and this program doing the providers path
// once for this year and for every row.
void BM_PeakMemoryPerProcess(benchmark::State& state)
{
    // The children open the journal and the application database but do not create them, so both
    // must be written first. The probe is told the database path as an argument.
    fixture();
    const QString self = QCoreApplication::applicationFilePath();
    const QString probe = QStringLiteral("--providers-probe");
    for (auto _ : state) {
        g_memory.ledgerMb = childPeakMb({ QStringLiteral("ledger"), QStringLiteral("-f"), journalPath(),
            QStringLiteral("balance") });
        g_memory.yearMb = childPeakMb({ self, probe, appDatabasePath(), QStringLiteral("year") });
        g_memory.allMb = childPeakMb({ self, probe, appDatabasePath(), QStringLiteral("all") });
    }
    // Catches the -1 of a failed child. One failure drops all three counters, though the figures
    // that did succeed stay in g_memory for the ratios.
    if (g_memory.ledgerMb <= 0 || g_memory.yearMb <= 0 || g_memory.allMb <= 0) {
        state.SkipWithError("a child process did not run");
        return;
    }
    state.counters["ledger_MB"] = g_memory.ledgerMb;
    state.counters["providers_year_MB"] = g_memory.yearMb;
    state.counters["providers_all_MB"] = g_memory.allMb;
}
BENCHMARK(BM_PeakMemoryPerProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The console's lines, keeping each median to set the providers path beside the tool.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Medians exist only for benchmarks with repetitions. The value is in the benchmark's
            // own unit, which is milliseconds for all those compared here. The key joins function
            // name and arguments without the suffixes for iterations or repetitions.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name + run.run_name.args] = run.GetAdjustedRealTime();
        }
        // The base class still prints the usual console lines.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void printRatios(const MedianReporter& reporter)
{
    // Gives 0 for a benchmark that was filtered out or failed, which the callers treat as nothing
    // to print.
    const auto median = [&reporter](const std::string& name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? 0.0 : it->second;
    };
    // Every time ratio is divided by this value, so without a ledger median there is nothing to
    // compare and the function ends.
    const double ledger = median("BM_LedgerBalance");
    if (ledger <= 0)
        return;
    std::printf("\nAgainst ledger's balance (median %.1f ms, peak %.1f MB):\n", ledger, g_memory.ledgerMb);
    // A provider time of 6 ms against 200 ms for ledger prints the ratio 0.030, within the target
    // of 0.05. Time and memory are checked separately, so one can be printed without the other.
    for (const char* range : { "year", "all" }) {
        const double ms = median(std::string("BM_ReportsThroughProviders100k/range:") + range);
        const double mb = std::string(range) == "year" ? g_memory.yearMb : g_memory.allMb;
        if (ms > 0)
            std::printf("  range:%-4s time %.1f ms, ratio %.3f (target <= 0.05)\n", range, ms, ms / ledger);
        if (mb > 0 && g_memory.ledgerMb > 0)
            std::printf("  range:%-4s peak memory %.1f MB, ratio %.3f (target <= 0.3)\n", range, mb,
                mb / g_memory.ledgerMb);
    }
}

} // namespace
} // namespace kivora::bench

int main(int argc, char** argv)
{
    // Handled before any Qt object is created, so the launcher stays small when it forks. argv
    // ends with a null pointer, as execvp requires, so argv + 2 is already a complete command.
    if (argc > 2 && std::string(argv[1]) == "--peak-of")
        return kivora::bench::peakOf(argv + 2);
    QCoreApplication app(argc, argv);
    // A child of BM_PeakMemoryPerProcess: the providers path once, nothing else.
    if (argc == 4 && std::string(argv[1]) == "--providers-probe") {
        // The exception becomes exit code 1, which the launcher passes on as a failure and
        // childPeakMb turns into -1.
        try {
            const auto run = kivora::bench::reportsThroughProviders(
                QString::fromLocal8Bit(argv[2]), std::string(argv[3]) == "all");
            std::printf("%.2f %.2f %.2f %.2f\n", run.netProfit, run.ownersEquity, run.closingBalance, run.netVat);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // Takes the options it knows out of argv. What remains is unknown, and the next check ends the
    // program on it.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kivora::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kivora::bench::printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
