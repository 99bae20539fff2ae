// The settings page from its construction to the first frame with the profile card filled (the
// profile already loaded), and the sync diagnostics page over an outbox of 10,000 failed and
// 10,000 conflicting entries with 150 due: opening to the first frame with its lists, and one
// scroll frame. Offscreen.

#include "core/database/app_database.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/settings/data/data_export_service.h"
#include "features/settings/data/sync_queue_lists.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/sync_diagnostics_screen.h"
#include "features/settings/presentation/widgets/sync_queue_rows.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace kivora;

// Times one whole life of the settings page at the width given as the argument: construction,
// layout, first frame, and also the teardown, because the host is a local of the loop body and is
// destroyed before the pass ends. The container and the router are built once, outside the loop,
// so each pass gets a new screen over state that is already warm.
void BM_SettingsFirstPaint(benchmark::State& state)
{
    ProviderContainer container({
        userProfileStreamProvider.overrideWithValue(RoleProfile(QVariantMap {
            { QStringLiteral("name"), QStringLiteral("Amina Juma") }, { QStringLiteral("phone"), QStringLiteral("+255712345678") } })),
        permissionServiceProvider.overrideWithValue(PermissionService::owner()),
    });
    // The screen needs a router to be constructed. One route is enough, because no pass navigates,
    // and it carries no guard or builder of its own.
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/settings"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/settings");
    Router router(std::move(routes), options);
    // Reading the profile and running the pending events before the loop keeps that work out of
    // the first pass, which would otherwise be slower than the others.
    container.read(userProfileStreamProvider);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        OverlayHost host;
        host.resize(int(state.range(0)), 800);
        auto* screen = new SettingsScreen(container, router);
        host.setPage(screen);
        host.show();
        // repaint() paints before it returns. update() would only ask for a paint later, and the
        // pass could end with no frame drawn.
        host.repaint();
    }
}

// Seeds a database file in a temporary folder and offers a container whose providers read from it.
// Each benchmark that needs one builds its own before its loop, so seeding is not part of the
// measured time.
class Outbox {
public:
    Outbox()
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        // One base time for all rows, so their ages differ by exact steps: entry i is i seconds
        // old, which puts the oldest failed entry 9,999 seconds back and the oldest pending one
        // 149 seconds back.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // All 20,150 inserts share one transaction. Committed one by one, each would pay for its
        // own write to disk and seeding would take far longer.
        bench::await(db_->transaction([now](Connection& c) {
            const QString sql = QStringLiteral(
                "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, status, attempts, "
                "created_at, updated_at, error_message, checksum, local_version) VALUES (?, ?, ?, 'update', '{}', ?, ?, ?, ?, ?, 'x', 1)");
            // A failed and a conflicting entry are written per turn with the same timestamp, so
            // the two kinds are interleaved in the table rather than stored as two blocks. The
            // prefixes f, c and p keep the operation ids of the three groups apart.
            for (int i = 0; i < 10'000; ++i) {
                c.execute(sql, { QStringLiteral("f%1").arg(i), QStringLiteral("invoice"), QStringLiteral("inv-%1").arg(i),
                                   QStringLiteral("failed"), 5, now - i * 1000, now - i * 1000,
                                   QStringLiteral("The server refused the change.") });
                c.execute(sql, { QStringLiteral("c%1").arg(i), QStringLiteral("customer"), QStringLiteral("cus-%1").arg(i),
                                   QStringLiteral("conflict"), 1, now - i * 1000, now - i * 1000, QString() });
            }
            // These are the entries still to be sent: no attempts made and no error message.
            for (int i = 0; i < 150; ++i) {
                c.execute(sql, { QStringLiteral("p%1").arg(i), QStringLiteral("expense"), QStringLiteral("exp-%1").arg(i),
                                   QStringLiteral("pending"), 0, now - i * 1000, now - i * 1000, QString() });
            }
            return 0;
        }));
        // The closure below copies this plain pointer. It stays valid for the container because
        // db_ is declared before container_ and is therefore destroyed after it.
        AppDatabase* database = db_.get();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
        });
    }
    ProviderContainer& container() { return *container_; }

private:
    // The order of these members matters. The database path is taken from dir_, so the folder must
    // exist first. Destruction runs the other way: the container lets go of the database, the
    // database closes its file, and then the folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
};

// The diagnostics lists count as loaded once no skeleton row is left in the model. The scan stops
// at the first skeleton, so it is short while loading and covers all rows only when the answer is
// yes. A model without rows also counts as loaded.
bool listsLoaded(const DiagnosticsModel* model)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->rowAt(r).kind == DiagnosticsRow::Kind::skeleton)
            return false;
    }
    return true;
}

// Measures opening against one outbox that is seeded once. Invalidating the provider between
// passes is what makes each opening comparable: otherwise later passes could find the lists
// already in the container.
void BM_SyncDiagnosticsOpen(benchmark::State& state)
{
    Outbox outbox;
    for (auto _ : state) {
        state.PauseTiming();
        // Each opening reads the lists again, as after a pull.
        outbox.container().invalidate(pendingQueueEntriesProvider);
        state.ResumeTiming();
        OverlayHost host;
        host.resize(1280, 800);
        auto* screen = new SyncDiagnosticsScreen(outbox.container());
        host.setPage(screen);
        host.show();
        // The lists arrive through the event loop, so it has to keep turning here. The 5 ms limit
        // returns control regularly so that the rows are checked again.
        while (!listsLoaded(screen->model()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // One more turn lets events posted while the rows were filled in, such as layout requests,
        // take effect before the frame is painted.
        QCoreApplication::processEvents();
        host.repaint();
    }
}

// Opening and loading happen once before the loop, so a pass holds only the move of the scroll bar
// and the painting of the rows it reveals.
void BM_SyncDiagnosticsScrollFrame(benchmark::State& state)
{
    Outbox outbox;
    OverlayHost host;
    host.resize(1280, 800);
    auto* screen = new SyncDiagnosticsScreen(outbox.container());
    host.setPage(screen);
    host.show();
    while (!listsLoaded(screen->model()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    for (auto _ : state) {
        // Moves a full page at a time, so each frame shows rows that were not in the one before.
        // With a page step of 700 and a maximum of 2,000 the positions are 0, 700, 1,400 and then
        // 0 again, since 2,100 is past the end.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        // The list paints on its viewport, so that is the widget to repaint for a frame at the new
        // position.
        screen->listView()->viewport()->repaint();
    }
}

// A shop of 100,000 sales with two lines each, 20,000 expenses and 2,000 customers, exported
// whole as JSON (0) and CSV (1): the time of one export, the longest wait of the interface's
// event loop meanwhile, and the process's peak memory.
class BigShop {
public:
    BigShop()
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        // Rows go in with parents before children, customers, then invoices, then their items, so
        // each id that is referred to is already in the table. A single transaction spares a
        // commit for each of more than 300,000 inserts.
        bench::await(db_->transaction([](Connection& c) {
            for (int i = 0; i < 2'000; ++i) {
                c.execute(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, balance, created_by, created_at, "
                                         "updated_at) VALUES (?, 'biz', ?, ?, ?, 'owner', 1, 1)"),
                    { QStringLiteral("c%1").arg(i), QStringLiteral("Customer %1").arg(i), QStringLiteral("0712%1").arg(i), i * 10.5 });
            }
            // Customers are reused in turn, which gives each of the 2,000 exactly 50 sales. Sale
            // 4321 belongs to customer c321 and has a total of 1000 + 321 = 1321; totals run from
            // 1000 to 1499.
            for (int i = 0; i < 100'000; ++i) {
                c.execute(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, date, "
                                         "due_date, subtotal, tax, total, created_by, created_at, updated_at) VALUES (?, 'biz', ?, ?, ?, "
                                         "'2026-03-01', '2026-03-01', ?, 0, ?, 'owner', ?, ?)"),
                    { QStringLiteral("i%1").arg(i), QStringLiteral("c%1").arg(i % 2000), QStringLiteral("Customer %1").arg(i % 2000),
                        QStringLiteral("INV-%1").arg(i), 1000.0 + i % 500, 1000.0 + i % 500, i, i });
                // The item id joins sale and line number, as in l7-0 and l7-1, so it is unique
                // over all 200,000 items.
                for (int l = 0; l < 2; ++l) {
                    c.execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, total) VALUES "
                                             "(?, ?, 'Sugar 1kg', 1, 500, 500)"),
                        { QStringLiteral("l%1-%2").arg(i).arg(l), QStringLiteral("i%1").arg(i) });
                }
            }
            for (int i = 0; i < 20'000; ++i) {
                c.execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, created_by, created_at, "
                                         "updated_at) VALUES (?, 'biz', 'rent', ?, '2026-03-02', 'owner', 1, 1)"),
                    { QStringLiteral("e%1").arg(i), 100.0 + i });
            }
            return 0;
        }));
    }
    AppDatabase& db() { return *db_; }
    // Gives only the path. The exports land inside the temporary folder and are removed with it.
    QString folder() const { return dir_.filePath(QStringLiteral("Downloads")); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

// Reads the largest resident size the process has reached from the Linux status file. A line such
// as "VmHWM: 123456 kB" is cut after its six-character label, trimmed and split at the space,
// giving 123456. The result is 0 when the file cannot be opened or has no such line. The mark does
// not fall again, so it covers everything since the process started, seeding included.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void BM_DataExport100k(benchmark::State& state)
{
    // Static, so the shop is seeded on the first call only and shared by the JSON and the CSV run.
    static BigShop shop;
    const DataExportService service(shop.db());
    DataExportService::Request request;
    // BigShop inserts rows for the first three types only; the other three are asked for so that
    // the export is a whole one.
    request.types = { QStringLiteral("invoices"), QStringLiteral("customers"), QStringLiteral("expenses"),
        QStringLiteral("inventory"), QStringLiteral("accounts"), QStringLiteral("settings") };
    request.format = state.range(0) == 0 ? QStringLiteral("json") : QStringLiteral("csv");
    request.folder = shop.folder();
    request.businessId = QStringLiteral("biz");
    request.rights = PermissionService::owner();
    qint64 longestStall = 0;
    for (auto _ : state) {
        request.now = QDateTime::currentDateTime();
        // A tick every millisecond: the longest gap between two is the interface's longest wait.
        QElapsedTimer since;
        since.start();
        QTimer tick;
        tick.setInterval(1);
        // restart() returns the milliseconds since the previous tick and begins the next gap.
        // Ticks at 1, 2 and 45 ms give gaps of 1, 1 and 43, and 43 is kept. The maximum carries
        // over all passes of a run.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, since.restart());
        });
        tick.start();
        // The ticks can only fire while this wait turns the event loop, so work that blocks the
        // interface thread shows up as a long gap.
        const auto result = bench::await(service.run(request));
        tick.stop();
        // Removing the export keeps the passes from piling up large files in the folder.
        QFile::remove(result.path);
    }
    state.counters["longest_ui_stall_ms"] = double(longestStall);
    state.counters["peak_memory_MB"] = double(peakKilobytes()) / 1024.0;
}

// The argument is the window width here, and the format in BM_DataExport100k. Fixed iteration
// counts replace the library's own search for a count, which would repeat these slow set-ups.
BENCHMARK(BM_SettingsFirstPaint)->Arg(1280)->Arg(420)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncDiagnosticsOpen)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncDiagnosticsScrollFrame)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataExport100k)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // before that. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Initialize takes the flags it knows out of argv. What remains is unknown, and the run ends
    // with 1 instead of ignoring a mistyped flag.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
