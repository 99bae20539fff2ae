// From a business switch to the first list of the new business's invoices, as the sales list
// watches them, beside a fresh watch of the same list.
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "memory_secret_store.h"
#include "secure_storage_plugin.h"
#include "wait_for_task.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/platform/secure_storage_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/domain/business_entries.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace kivora {
namespace {

// Together 50,000 rows in one table, so a business's list is picked out from among four times as
// many rows of others.
constexpr int kBusinesses = 5;
constexpr int kInvoicesEach = 10'000;

QString businessId(int i)
{
    return QStringLiteral("biz-%1").arg(i);
}

// The sales list's source: the current business's invoices.
const StreamProvider<std::vector<InvoicesTableData>> currentInvoicesProvider(
    QStringLiteral("currentInvoicesProvider"),
    [](Ref ref, StreamSink<std::vector<InvoicesTableData>> sink) {
        // Both values are watched, not just read: the list follows a switch because a new business
        // id runs this body again.
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const AsyncValue<QString> id = ref.watch(currentBusinessIdProvider);
        // While the id is loading, failed or empty, nothing is sent to the sink, not even an empty
        // list.
        if (!id.isData() || id.value()->isEmpty())
            return;
        pipeWatch(db->invoiceDao().watchAll(*id.value()), sink);
    });

class NoConnection : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        // Reports wifi whatever network the machine has, so the answer does not vary between runs.
        co_return QStringList { QStringLiteral("wifi") };
    }
};

// A cloud server, a signed-in client and a filled database for one benchmark run. Members are
// destroyed in reverse order, so the temporary directory, declared first, outlives the server and
// database that use it, and the container comes after everything its overrides point to.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<test::CloudClientSet> clients;
    std::unique_ptr<plugins::SecureStoragePlugin> storage;
    std::unique_ptr<AppDatabase> db;
    MemoryPreferencesStore prefs;
    std::unique_ptr<ProviderContainer> container;
    QString uid;

    World()
    {
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        server->start();
        clients = std::make_unique<test::CloudClientSet>(server->baseUrl());
        uid = clients->signIn(QStringLiteral("bench@example.com"));
        storage = std::make_unique<plugins::SecureStoragePlugin>(
            clients->messenger().handle(), std::make_unique<test::MemorySecretStore>());
        // Each write is awaited, so every business exists with this user as owner before one is
        // selected.
        for (int b = 0; b < kBusinesses; ++b) {
            test::waitForTask(clients->documents()
                                  .doc(QStringLiteral("businesses/") + businessId(b))
                                  .set({ { QStringLiteral("ownerUid"), uid } }));
        }
        // Business 0 is the starting selection, which is why the switch loop begins with 1.
        test::waitForTask(clients->documents()
                              .doc(QStringLiteral("users/") + uid)
                              .set(BusinessEntries::selectionFields(businessId(0)), true));
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("kivora_db.sqlite")));
        // The recursion yields i from 0 to 49,999, and i % 5 deals the rows out in turn: row 7
        // becomes inv-7 of biz-2, and each business ends up with 10,000.
        const QString seed = QStringLiteral(
            "INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, "
            "date, due_date, subtotal, tax, total, created_at, updated_at) "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "SELECT 'inv-' || i, 'biz-' || (i % %2), 'c-1', 'Amina', 'INV-' || i, '2026-01-01', "
            "'2026-01-31', 1000.0, 0.0, 1000.0, i, i FROM n")
                                 .arg(kBusinesses * kInvoicesEach - 1)
                                 .arg(kBusinesses);
        test::waitForTask(db->run([seed](Connection& c) { c.execute(seed); }));
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            cloudAuthProvider.overrideWithValue(&clients->auth()),
            cloudDocumentsProvider.overrideWithValue(clients->documents()),
            secureStorageProvider.overrideWithValue(SecureStorageClient(&clients->messenger())),
            appDatabaseProvider.overrideWithValue(db.get()),
            preferencesStoreProvider.overrideWithValue(&prefs),
            connectivitySourceProvider.overrideWithValue(
                std::shared_ptr<ConnectivitySource>(std::make_shared<NoConnection>())),
        });
    }
    ~World()
    {
        // The container goes first because its providers use the database. The wait's condition is
        // never true, so it runs to its limit and lets the event loop finish pending work before
        // the database closes.
        container.reset();
        test::spinUntil([] { return false; }, 100);
        db->close();
    }
};

// Measures a switch by its visible effect: the listener notes which business the latest list
// belongs to, and the time is taken when that becomes the target. The switch's own task is awaited
// only afterwards and reported as a separate counter.
void BM_BusinessSwitch(benchmark::State& state)
{
    World world;
    ProviderContainer& c = *world.container;
    auto delivered = std::make_shared<QString>();
    const Subscription list = c.listen(currentInvoicesProvider, nullptr,
        [delivered](const auto&, const AsyncValue<std::vector<InvoicesTableData>>& v) {
            // The query is per business, so the first row speaks for the whole list; an empty list
            // names no business and is ignored.
            if (v.isData() && !v.value()->empty())
                *delivered = v.value()->front().businessId;
        },
        true);
    // The engine the shell keeps alive follows every switch.
    const Subscription engine = c.listen(syncServiceProvider, nullptr, [](const auto&, const auto&) {});
    // The first list has to be in before timing starts, or the first switch would also pay for the
    // initial load.
    test::spinUntil([delivered] { return *delivered == businessId(0); }, 30000);
    BusinessSwitchService* service = c.read(businessSwitchServiceProvider);
    std::vector<double> writes;
    int next = 1;
    for (auto _ : state) {
        const QString target = businessId(next);
        const QString shown = c.read(currentBusinessIdProvider).valueOr(QString());
        QElapsedTimer clock;
        clock.start();
        auto change = service->switchTo(target, shown, std::nullopt);
        // Targets run 1, 2, 3, 4, 0, 1 and so on, so each differs from the business shown before
        // and an old value cannot end the wait early.
        test::spinUntil([delivered, target] { return *delivered == target; }, 30000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (test::waitForTask(std::move(change)) != BusinessChange::done)
            state.SkipWithError("the switch failed");
        // The clock is not restarted, so this spans the whole switch from its start, the list's
        // arrival included.
        writes.push_back(clock.nsecsElapsed() / 1e6);
        next = (next + 1) % kBusinesses;
    }
    std::sort(writes.begin(), writes.end());
    if (!writes.empty()) {
        // With 20 samples this is index 10, the upper of the two middle values.
        state.counters["write_ms"] = writes[writes.size() / 2];
        std::printf("BM_BusinessSwitch write_ms (user document, not counted): median %.1f\n",
            writes[writes.size() / 2]);
    }
}
BENCHMARK(BM_BusinessSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)
    ->Repetitions(3)->ReportAggregatesOnly(true);

// The baseline for the switch: it watches the DAO directly, with no provider, selection change or
// sync engine involved.
void BM_BusinessFirstPageCold(benchmark::State& state)
{
    World world;
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto done = std::make_shared<bool>(false);
        WatchStream<std::vector<InvoicesTableData>> stream
            = world.db->invoiceDao().watchAll(businessId(next));
        // The first delivery ends the wait, whatever it holds; the flag is shared so that the
        // callback does not depend on this pass's stack.
        stream.listen([done](const std::vector<InvoicesTableData>&) { *done = true; });
        test::spinUntil([done] { return *done; }, 30000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // Comes after the time is recorded, so the cancel is not counted, and before the next
        // pass, so watches do not pile up.
        stream.cancel();
        next = (next + 1) % kBusinesses;
    }
}
BENCHMARK(BM_BusinessFirstPageCold)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
} // namespace kivora
