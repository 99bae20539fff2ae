// Switching account with 200 changes still in the outbox, against the in-process stand-in: from
// the tap on Switch Account (the awaited sync of what is waiting), through the confirmation, to
// phone entry. Prints the time, the part from the confirmation on, and the entries left (0
// expected: none of them may stay behind for the next account). Offscreen.

#include "sync_seed.h"
#include "memory_secret_store.h"
#include "secure_storage_plugin.h"

#include "core/platform/secure_storage_client.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "shared/routing/placeholder_page.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kivora::testing {
namespace {

// The number of deposits queued in each pass, and also the count the page must show before the
// switch begins.
constexpr int kEntries = 200;
const QString kEmail = QStringLiteral("switch@example.com");

// Turns the event loop until the condition holds or the time is up. It does not report which of
// the two happened, so a caller that depends on the outcome has to check it afterwards.
void spin(const std::function<bool()>& done, int timeoutMs = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts the outbox rows in the three statuses named in the query. The benchmark takes this count
// after the switch has finished.
qint64 entriesLeft(Device& d)
{
    return d.run([](Connection& c) -> qint64 {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'processing', 'conflict')"))
            .toInt();
    });
}

// Runs the account switch end to end: a local server, a device with its sync engine, and the
// settings screen on top of both. Each pass queues new deposits, taps the switch, confirms and
// waits for phone entry. The server, device and container live through all passes; the router,
// host and screen are made anew, because a pass ends on another route.
void BM_SwitchAccountFlush(benchmark::State& state)
{
    QTemporaryDir dir;
    cloud::CloudServerOptions options;
    options.dataDir = dir.filePath(QStringLiteral("cloud"));
    cloud::CloudServer server(options);
    // The server has to be running before the device is made, since the device takes its address.
    server.start();
    Device d(server.baseUrl(), dir.filePath(QStringLiteral("device.sqlite")), kEmail);
    const QString business = QStringLiteral("biz-switch");
    // The business document names this user as its owner, and is waited for so that it is in the
    // cloud before the engine starts.
    test::waitForTask(d.cloud().doc(QStringLiteral("businesses/") + business).set({ { QStringLiteral("ownerUid"), d.uid() } }));
    // Serves the secure storage calls that the client below sends over the same messenger. Secrets
    // stay in memory, so the machine's own key store is not touched.
    plugins::SecureStoragePlugin storage(d.clients().messenger().handle(), std::make_unique<test::MemorySecretStore>());
    // The account the deposits go to, in the cloud before the first round.
    seed::saveAccount(d, seed::account(QStringLiteral("till"), 0), business);
    d.startEngine(business);
    // The outbox must be empty at this point, or the first pass would also send the account and be
    // measured with more than its 200 entries. An error set before the loop makes the loop run no
    // passes.
    if (!queueRows(d).empty())
        state.SkipWithError("the account did not reach the cloud");

    // The overrides hand over plain pointers into the device, which is declared earlier and so
    // outlives the container.
    ProviderContainer container({
        cloudAuthProvider.overrideWithValue(&d.clients().auth()),
        cloudDocumentsProvider.overrideWithValue(d.cloud()),
        secureStorageProvider.overrideWithValue(SecureStorageClient(&d.clients().messenger())),
        appDatabaseProvider.overrideWithValue(&d.db()),
        preferencesStoreProvider.overrideWithValue(&d.preferences()),
        syncServiceProvider.overrideWithValue(d.enginePointer()),
        userProfileStreamProvider.overrideWithValue(RoleProfile(QVariantMap { { QStringLiteral("name"), QStringLiteral("Amina Juma") } })),
        permissionServiceProvider.overrideWithValue(PermissionService::owner()),
    });

    std::vector<double> confirmToPhone;
    qint64 left = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous pass ended signed out, so the user signs in again, outside the measured
        // time.
        if (!d.clients().auth().currentUser())
            d.clients().signIn(kEmail);
        // Each deposit is written as a local row marked as a pending create, together with its
        // outbox entry, in the same write scope. That is the state a user's own unsent changes
        // would be in.
        d.write([&](OutboxWriteScope& s) {
            for (int i = 0; i < kEntries; ++i) {
                CashTransaction::Fields t;
                // The round number keeps ids apart between passes: tx-0-5 and tx-1-5 are two
                // deposits. Repeated ids would turn later passes into changes to rows that already
                // exist.
                t.id = QStringLiteral("tx-%1-%2").arg(round).arg(i);
                t.type = QStringLiteral("deposit");
                t.amount = 100;
                t.toAccountId = QStringLiteral("till");
                t.date = QStringLiteral("2026-12-01");
                t.createdBy = d.uid();
                const CashTransaction tx(t);
                d.db().cashFlowDao().upsertTransaction(s.connection(),
                    CashTransactionMapper::toCompanion(
                        tx, business, s.now(), std::nullopt, outbox::rowStatus::pendingCreate, s.now()));
                s.enqueue(outbox::entity::cashTransaction, tx.id(), outbox::op::create, jsonText(tx.toFirestore()), 1);
            }
        });
        // The closure above reads round by reference, so it goes up only after the write.
        ++round;
        std::vector<Route> routes;
        routes.push_back(Route::page(QStringLiteral("/settings"), PageKind::primary, false, nullptr));
        routes.push_back(Route::page(QStringLiteral("/phone"), PageKind::auth, false, nullptr));
        Router::Options routerOptions;
        routerOptions.initialLocation = QStringLiteral("/settings");
        // Declared before the host, so it is destroyed after the screen that refers to it.
        Router router(std::move(routes), routerOptions);
        OverlayHost host;
        host.resize(420, 800);
        SettingsScreen::Hooks hooks;
        // Pages built through this hook are placeholders, so their real content adds nothing to
        // the time.
        hooks.buildPage = [](const QString& page, Router&) -> QWidget* { return new PlaceholderPage(page); };
        auto* screen = new SettingsScreen(container, router, hooks);
        host.setPage(screen);
        host.show();
        // The page sees what waits before the tap, as a user would.
        spin([&] { return container.read(pendingSyncCountProvider).valueOr(0) >= kEntries; });
        QElapsedTimer confirmed;
        state.ResumeTiming();

        screen->switchAccount();
        QPushButton* confirm = nullptr;
        // The dialog does not exist at the tap, so its button is looked up again on every turn,
        // and it must also be visible before it counts as something a user could press.
        spin([&] {
            confirm = host.findChild<QPushButton*>(QStringLiteral("dialogConfirmButton"));
            return confirm != nullptr && confirm->isVisible();
        });
        // Started only now, so this clock leaves out the sync that ran before the dialog appeared.
        confirmed.start();
        if (confirm)
            confirm->click();
        // Both conditions are needed: the route alone could change while the user is still signed
        // in, and the next pass relies on the sign-out being complete.
        spin([&] { return router.location() == QStringLiteral("/phone") && !d.clients().auth().currentUser(); });

        state.PauseTiming();
        confirmToPhone.push_back(double(confirmed.nsecsElapsed()) / 1e6);
        // Keeps the worst pass, so entries left behind once are not hidden by later passes that
        // left none.
        left = std::max(left, entriesLeft(d));
        if (router.location() != QStringLiteral("/phone"))
            state.SkipWithError("phone entry was not reached");
        state.ResumeTiming();
    }
    std::sort(confirmToPhone.begin(), confirmToPhone.end());
    // The middle of the sorted times. With five passes it is index 2: for 9, 10, 11, 12 and 30 ms
    // it gives 11, and the slow pass does not shift it. With no passes the counter is 0.
    state.counters["confirm_to_phone_ms"] = confirmToPhone.empty() ? 0 : confirmToPhone[confirmToPhone.size() / 2];
    state.counters["entries_left"] = double(left);
}

BENCHMARK(BM_SwitchAccountFlush)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora::testing

int main(int argc, char** argv)
{
    // Set ahead of QApplication, which reads it in its constructor, and only when the caller has
    // not picked a platform.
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
