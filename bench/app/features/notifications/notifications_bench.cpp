// The notices: one reconcile run after a debt was paid, in a shop with 200 overdue debts, 100
// low-stock items and 100 overdue invoices (and at 2,000 debts); and the inbox opened over
// 2,000 stored notices, from its construction to its first painted frame.

#include "bench_tasks.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/notifications/data/notification_aggregator.h"
#include "features/notifications/presentation/screens/notifications_screen.h"
#include "features/notifications/presentation/widgets/notification_row_delegate.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace kivora::bench {
namespace {

const QString kBusiness = QStringLiteral("biz-bench");
// The clock is pinned so that results do not depend on the day of the run: the due dates of
// 2025-03-01 used below are 11 days past at this moment.
const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));

// Builds the full set of candidates. Only the number of debts varies; low-stock items and overdue
// invoices stay at 100 each, so a change of argument shows the cost of debts alone. Ids are
// derived from the index, so repeated calls describe the same entities.
AlertCandidates shop(int debts)
{
    AlertCandidates c;
    std::vector<Debt> overdue;
    for (int i = 0; i < debts; ++i) {
        Debt::Fields f;
        f.id = QStringLiteral("debt-%1").arg(i);
        f.partyName = QStringLiteral("Customer %1").arg(i);
        f.originalAmount = 5000 + i;
        f.dueDate = QStringLiteral("2025-03-01");
        overdue.emplace_back(f);
    }
    c.overdueDebts = std::move(overdue);
    std::vector<InventoryItem> low;
    for (int i = 0; i < 100; ++i) {
        InventoryItem::Fields f;
        f.id = QStringLiteral("item-%1").arg(i);
        f.name = QStringLiteral("Item %1").arg(i);
        // Stock runs 0, 1, 2 and round again, below the reorder point of 5 for each item.
        f.currentStock = i % 3;
        f.reorderPoint = 5;
        f.unit = QStringLiteral("pcs");
        low.emplace_back(f);
    }
    c.lowStockItems = std::move(low);
    std::vector<Invoice> invoices;
    for (int i = 0; i < 100; ++i) {
        Invoice::Fields f;
        f.id = QStringLiteral("inv-%1").arg(i);
        f.invoiceNumber = QStringLiteral("INV-%1").arg(i, 4, 10, QLatin1Char('0'));
        f.customerName = QStringLiteral("Customer %1").arg(i);
        f.dueDate = QStringLiteral("2025-03-01");
        f.total = 10000;
        invoices.emplace_back(f);
    }
    c.overdueInvoices = std::move(invoices);
    return c;
}

// A paid debt leaves the candidates; the run that follows updates and prunes the stored notices.
void BM_NotificationReconcileRun(benchmark::State& state)
{
    const int debts = int(state.range(0));
    // The folder is declared before the database, so it is destroyed after it: the file is closed
    // by the time the folder is removed.
    QTemporaryDir dir(benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    // The first callback does nothing, and the second supplies the pinned time in place of the
    // system clock.
    auto aggregator = std::make_shared<NotificationAggregator>(
        [](int, const QString&, const QString&, const QString&) {}, [] { return kNow; });
    const AlertCandidates all = shop(debts);
    // The copy lacks the last debt, debt-199 at argument 200. pop_back() needs a non-empty list,
    // so the argument must be at least 1.
    AlertCandidates paid = all;
    paid.overdueDebts->pop_back();
    // An untimed first run over the full set, so that the timed runs meet a log which already
    // holds its notices.
    await(aggregator->reconcile(db, kBusiness, all));
    bool toggle = false;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The two sets alternate, starting with the paid one. One run therefore sees the last debt
        // gone and the next sees it back, so each has a difference to work on instead of repeating
        // an unchanged set.
        await(aggregator->reconcile(db, kBusiness, toggle ? all : paid));
        // Manual time is given in seconds, hence the division of nanoseconds by 1e9. It is used
        // because the benchmark is registered with UseManualTime().
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        toggle = !toggle;
    }
}
BENCHMARK(BM_NotificationReconcileRun)
    ->Arg(200)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_NotificationsOpen(benchmark::State& state)
{
    QTemporaryDir dir(benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    // All rows go in through one transaction, before any timing. Notice i is i minutes older than
    // the pinned time, so n-0 is the newest and n-1999 lies 33 hours 19 minutes back; every one is
    // unread.
    await(db.transaction([](Connection& c) {
        for (int i = 0; i < 2000; ++i) {
            const qint64 at = kNow.toMSecsSinceEpoch() - qint64(i) * 60'000;
            c.execute(QStringLiteral("INSERT INTO notification_log (id, business_id, type, entity_id, "
                                     "title, body, is_read, created_at, updated_at) "
                                     "VALUES (?, ?, 'overdue_debt', ?, ?, ?, 0, ?, ?)"),
                { QStringLiteral("n-%1").arg(i), kBusiness, QStringLiteral("d-%1").arg(i),
                    QStringLiteral("Overdue debt %1").arg(i),
                    QStringLiteral("Customer %1 owes TZS 5,000").arg(i), at, at });
        }
        return true;
    }));
    // The database is passed as a plain pointer, so it has to outlive the container, which the
    // order of declaration ensures. The sync clock counts microseconds, hence milliseconds times
    // 1,000.
    ProviderContainer container({
        appDatabaseProvider.overrideWithValue(&db),
        syncClockProvider.overrideWithValue(MicrosClock([] { return kNow.toMSecsSinceEpoch() * 1000; })),
        currentBusinessIdProvider.overrideWith(
            [](Ref, StreamSink<QString> sink) { sink.add(kBusiness); }),
    });
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The host lives for one iteration. It is destroyed after the time has been recorded, so
        // teardown is not counted although nothing pauses a timer.
        OverlayHost host;
        auto* screen = new NotificationsScreen(container, [](const QString&) {});
        host.setPage(screen);
        host.resize(420, 800);
        host.show();
        // Rows arrive through the event loop, which is turned for up to 5 ms at a time until all
        // are in the model. The number must match the rows inserted above: with fewer, the loop
        // would not end.
        while (screen->model()->rowCount() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // grab() renders the host and its children into a pixmap before it returns, so the frame
        // is complete when the time is read.
        benchmark::DoNotOptimize(host.grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NotificationsOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace kivora::bench

int main(int argc, char** argv)
{
    // Must come before QApplication, which reads the variable when it is constructed; a value set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows, so anything left after the program name is a
    // mistake and ends the run with exit code 1 before a benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
