// Opening each report page over the 100,000-sale dataset, offscreen at 1280 x 800: from the push
// to the first painted frame that carries the data's figures. The rows are read as the report
// providers read them (on another thread, over the same reader and first day); the dataset file
// has the reports' tables only, so it is opened read-only instead of through the app's database.

#include "reports_dataset.h"

#include "fake_platform.h"
#include "links_plugin.h"
#include "wait_for_task.h"

#include "core/database/connection.h"
#include "core/platform/links_client.h"
#include "core/services/pdf_export_service.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "core/routing/router.h"
#include "core/state/provider_container.h"
#include "features/reports/data/report_json.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/screens/ap_aging_screen.h"
#include "features/reports/presentation/screens/ar_aging_screen.h"
#include "features/reports/presentation/screens/balance_sheet_screen.h"
#include "features/reports/presentation/screens/cash_flow_report_screen.h"
#include "features/reports/presentation/screens/expense_report_screen.h"
#include "features/reports/presentation/screens/inventory_valuation_screen.h"
#include "features/reports/presentation/screens/profit_loss_screen.h"
#include "features/reports/presentation/screens/reports_hub_screen.h"
#include "features/reports/presentation/screens/sales_report_screen.h"
#include "features/reports/presentation/screens/vat_summary_screen.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace kivora::bench {
namespace {

// The file is written once and then reused by later runs, so a change to DatasetSize or to the
// generator shows up only after the old file is deleted.
QString datasetPath()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/out");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/reports-100k.sqlite");
    if (!QFile::exists(path))
        writeDataset(path, DatasetSize {}, QDateTime::currentDateTime());
    return path;
}

using Build = std::function<QWidget*(ProviderContainer&, Router&)>;
// Hides the screen's type behind one signature, so that pages() can hold different screens in a
// single list. S needs a constructor taking the container and the router.
template <class S> Build screen()
{
    return [](ProviderContainer& c, Router& r) -> QWidget* { return new S(c, r); };
}

struct Page {
    ReportKind kind;
    Build build;
};

// The list is static because main() registers callbacks that keep references to its elements. They
// must stay in place until the benchmarks have run.
const std::vector<Page>& pages()
{
    static const std::vector<Page> all {
        { ReportKind::pnl, screen<ProfitLossScreen>() },
        { ReportKind::balanceSheet, screen<BalanceSheetScreen>() },
        { ReportKind::cashFlow, screen<CashFlowReportScreen>() },
        { ReportKind::vat, screen<VatSummaryScreen>() },
        { ReportKind::sales, screen<SalesReportScreen>() },
        { ReportKind::expenses, screen<ExpenseReportScreen>() },
        { ReportKind::inventoryValuation, screen<InventoryValuationScreen>() },
        { ReportKind::arAging, screen<ArAgingScreen>() },
        { ReportKind::apAging, screen<ApAgingScreen>() },
    };
    return all;
}

// The sources as the real provider delivers them: read on another thread, handed over on the
// UI thread, for the first day the selected range needs.
Override readOnlySources(const QString& path)
{
    return reportSourcesProvider.overrideWith([path](const bool& withLines) {
        return StreamProvider<ReportSourcesPtr>::wrap([path, withLines](Ref ref, StreamSink<ReportSourcesPtr> sink) {
            // The first day is read here, on the UI thread, and copied into the worker, which
            // therefore touches no provider.
            const QDate from = ref.watch(reportSourcesFromProvider);
            // The watcher is a child of the ref's scope and also the context of its own
            // connection, so the callback cannot run once the scope has deleted it. The signal is
            // connected before setFuture() so that a read that finishes quickly is not missed.
            auto* watcher = new QFutureWatcher<ReportSourcesPtr>(ref.scope());
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, sink] {
                // The read may end after the listener has gone, so the result is dropped if the
                // sink is no longer active.
                if (sink.isActive())
                    sink.add(watcher->result());
            });
            watcher->setFuture(QtConcurrent::run([path, withLines, from] {
                // The connection is opened, used and closed inside the worker and never crosses
                // threads. Only the finished, const sources do, through a shared pointer that
                // saves copying the rows.
                Connection c(path, Connection::OpenMode::readOnly);
                return std::make_shared<const ReportSources>(
                    readReportSources(c, QStringLiteral("biz"), withLines, from));
            }));
        });
    });
}

// Each iteration builds its own container, router and view with the clock paused, then times the
// push, the wait for the sources and the painting.
void BM_OpenReportScreen100k(benchmark::State& state, const Page& page)
{
    const QString path = datasetPath();
    const bool lines = reportKindReadsLines(page.kind);
    double readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the router and the view so that it is destroyed after them, since the
        // page is built with a reference to it.
        ProviderContainer container({ readOnlySources(path) });
        std::vector<Route> children;
        ProviderContainer* c = &container;
        const Build build = page.build;
        children.push_back(Route::page(reportKindPath(page.kind), PageKind::detail, false,
            pageBuilder([c, build](const RouterState&, Router& r) -> QWidget* { return build(*c, r); })));
        std::vector<Route> routes;
        routes.push_back(Route::page(QStringLiteral("/reports"), PageKind::primary, false,
            pageBuilder([](const RouterState&, Router&) -> QWidget* { return new QWidget; }), std::move(children)));
        Router::Options options;
        options.initialLocation = QStringLiteral("/reports");
        Router router(std::move(routes), options);
        RouterView view(router);
        view.setReduceMotion([] { return true; });
        view.resize(1280, 800);
        view.show();
        // Lets the empty start page settle before timing begins, so its pending events are not
        // charged to the report.
        QCoreApplication::processEvents();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        router.push(QStringLiteral("/reports/") + reportKindPath(page.kind));
        // exists() is asked first, so read() runs only once something has created the provider.
        // WaitForMoreEvents sleeps until an event arrives instead of spinning and taking processor
        // time from the reading thread.
        while (!container.exists(reportSourcesProvider(lines))
            || !container.read(reportSourcesProvider(lines)).isData())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Nanoseconds to milliseconds: 3,000,000 becomes 3. The figure covers the push and
        // building the page as well as the read itself.
        readMs += clock.nsecsElapsed() / 1e6;
        // The page draws the figures at its next turn of the loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // repaint() paints at once, where update() would only queue a paint for a later turn of
        // the loop.
        view.repaint();
        benchmark::DoNotOptimize(view.currentPage());

        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    // The sum is divided by the iterations; as registered there is one per run, so the counter is
    // that run's own time.
    state.counters["source_read_ms"] = readMs / double(state.iterations());
}

// The UI thread's longest pause while a 2,000-item valuation is built, written and handed to the
// (recorded) opener, measured as the largest gap between 5 ms ticks.
void BM_ExportPdfUiStall(benchmark::State& state)
{
    // Points the XDG cache directory at a temporary folder, which is removed along with its
    // contents when the function returns.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    engine::Messenger messenger;
    int opened = 0;
    // The handler only counts the request and reports success, so no real viewer is started during
    // the run.
    plugins::LinksPlugin plugin(messenger.handle(), [&opened](const QUrl&) {
        ++opened;
        return true;
    });
    PdfExportService::setLinksClient(std::make_shared<LinksClient>(&messenger));
    InventoryValuationReport report;
    // Values derive from the index alone, so each run exports the same report. Item 45 has stock 1
    // + 45 % 40 = 6 and price 1045, giving a total of 6270 in category 9.
    for (int i = 0; i < 2000; ++i) {
        InventoryValuationItem item;
        item.name = QStringLiteral("Item %1").arg(i);
        item.sku = QStringLiteral("SKU-%1").arg(i);
        item.category = QStringLiteral("Category %1").arg(i % 12);
        item.stock = 1 + i % 40;
        item.unit = QStringLiteral("pcs");
        item.unitPrice = 1000 + i;
        item.totalValue = item.stock * item.unitPrice;
        report.items.append(item);
    }
    report.itemCount = 2000;
    double worstGap = 0, buildMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticks;
        ticks.setInterval(5);
        // Ticks arrive only while the UI thread's event loop runs, so blocking work shows up as
        // one late tick. An idle loop gives gaps of about 5 ms; a 40 ms block gives one of at
        // least 40. The lambda refers to gap and sinceTick, which outlive the timer because they
        // are declared before it.
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticks.start();
        test::waitForTask(ReportExportService::shareInventoryPdf(report, QStringLiteral("19/12/2026")));
        ticks.stop();
        // Overwritten each time, so build_ms reports the last iteration, while worstGap keeps the
        // largest gap of them all.
        buildMs = clock.nsecsElapsed() / 1e6;
        worstGap = std::max(worstGap, gap);
    }
    // The client points at the local messenger, so it is taken out of the service before the
    // messenger is destroyed.
    PdfExportService::setLinksClient(nullptr);
    state.counters["max_ui_gap_ms"] = worstGap;
    state.counters["build_ms"] = buildMs;
    state.counters["opened"] = opened;
}
BENCHMARK(BM_ExportPdfUiStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace kivora::bench

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the default must be set
    // before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const kivora::bench::Page& page : kivora::bench::pages()) {
        // One iteration repeated nine times gives nine separate openings, of which only aggregates
        // such as the mean and median are printed.
        benchmark::RegisterBenchmark(
            (QStringLiteral("BM_OpenReportScreen100k/") + kivora::reportKindPath(page.kind)).toStdString().c_str(),
            [&page](benchmark::State& s) { kivora::bench::BM_OpenReportScreen100k(s, page); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows, and QApplication its own before that, so
    // whatever is left is a mistyped option and ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
