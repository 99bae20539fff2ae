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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kivora;

void BM_SettingsFirstPaint(benchmark::State& state)
{
    ProviderContainer container({
        userProfileStreamProvider.overrideWithValue(RoleProfile(QVariantMap {
            { QStringLiteral("name"), QStringLiteral("Amina Juma") }, { QStringLiteral("phone"), QStringLiteral("+255712345678") } })),
        permissionServiceProvider.overrideWithValue(PermissionService::owner()),
    });
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/settings"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/settings");
    Router router(std::move(routes), options);
    container.read(userProfileStreamProvider);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        OverlayHost host;
        host.resize(int(state.range(0)), 800);
        auto* screen = new SettingsScreen(container, router);
        host.setPage(screen);
        host.show();
        host.repaint();
    }
}

class Outbox {
public:
    Outbox()
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        bench::await(db_->transaction([now](Connection& c) {
            const QString sql = QStringLiteral(
                "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, status, attempts, "
                "created_at, updated_at, error_message, checksum, local_version) VALUES (?, ?, ?, 'update', '{}', ?, ?, ?, ?, ?, 'x', 1)");
            for (int i = 0; i < 10'000; ++i) {
                c.execute(sql, { QStringLiteral("f%1").arg(i), QStringLiteral("invoice"), QStringLiteral("inv-%1").arg(i),
                                   QStringLiteral("failed"), 5, now - i * 1000, now - i * 1000,
                                   QStringLiteral("The server refused the change.") });
                c.execute(sql, { QStringLiteral("c%1").arg(i), QStringLiteral("customer"), QStringLiteral("cus-%1").arg(i),
                                   QStringLiteral("conflict"), 1, now - i * 1000, now - i * 1000, QString() });
            }
            for (int i = 0; i < 150; ++i) {
                c.execute(sql, { QStringLiteral("p%1").arg(i), QStringLiteral("expense"), QStringLiteral("exp-%1").arg(i),
                                   QStringLiteral("pending"), 0, now - i * 1000, now - i * 1000, QString() });
            }
            return 0;
        }));
        AppDatabase* database = db_.get();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
        });
    }
    ProviderContainer& container() { return *container_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
};

bool listsLoaded(const DiagnosticsModel* model)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->rowAt(r).kind == DiagnosticsRow::Kind::skeleton)
            return false;
    }
    return true;
}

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
        while (!listsLoaded(screen->model()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        host.repaint();
    }
}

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
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        screen->listView()->viewport()->repaint();
    }
}

BENCHMARK(BM_SettingsFirstPaint)->Arg(1280)->Arg(420)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncDiagnosticsOpen)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncDiagnosticsScrollFrame)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
