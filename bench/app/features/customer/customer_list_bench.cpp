// The customer list of a member who sees 5,000 of the business's 50,000 customers: one write,
// from its start to the new list on the UI thread.

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/domain/customer_mapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <ctime>
#include <random>

namespace kivora::bench {
namespace {

// Seeds a temporary database, keeps a listener open on the customer list provider, then times
// balance changes one after the other. Each write goes through the repository, and the listener's
// count of delivered lists tells the loop when the new list has arrived. The database must be
// filled before the listener starts, and the first list must be in before timing begins, or that
// first load would be taken for the answer to a write.
const QString kBusiness = QStringLiteral("biz-bench");
constexpr int kCustomers = 50'000;
const QString kMember = QStringLiteral("uid-member");

// Reads the CPU time of whichever thread calls it, so it must run on the thread being measured.
// Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2,500.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_CustomerListFilter(benchmark::State& state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    std::mt19937 rng(2025);
    QCoro::waitFor(db.transaction([&db, &rng](Connection& c) {
        for (int i = 0; i < kCustomers; ++i) {
            Customer::Fields f;
            // Padding to six digits turns 40 into cust-000040; the timed loop builds its ids with
            // the same format and would miss the rows if the two differed.
            f.id = QStringLiteral("cust-%1").arg(i, 6, 10, QLatin1Char('0'));
            f.name = QStringLiteral("Customer %1").arg(int(rng() % 1'000'000), 6, 10, QLatin1Char('0'));
            f.phone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
            f.tags = { QStringLiteral("retail") };
            // One in ten belongs to the member.
            f.createdByUserId = i % 10 == 0 ? kMember : QStringLiteral("uid-%1").arg(i % 7);
            db.customerDao().upsert(c,
                CustomerMapper::toCompanion(
                    Customer(f), kBusiness, 1, 1, 1, QStringLiteral("synced"), 1));
        }
        return true;
    }));

    ProviderContainer container({
        appDatabaseProvider.overrideWithValue(&db),
        syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
        cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
        currentUserIdProvider.overrideWithValue(std::optional<QString>(kMember)),
        tenantOwnerUidProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
        permissionServiceProvider.overrideWithValue(
            PermissionService::forMember({ AppPermission::viewCustomers }, DataScope::all)),
        currentBusinessIdProvider.overrideWith(
            [](Ref, StreamSink<QString> sink) { sink.add(kBusiness); }),
    });
    QObject owner;
    int lists = 0;
    size_t shown = 0;
    auto sub = container.listen(customerListProvider, &owner,
        [&lists, &shown](const auto&, const AsyncValue<std::vector<Customer>>& next) {
            // Loading and error states are passed over, so the count moves only when a list has
            // been delivered.
            if (next.isData()) {
                ++lists;
                shown = next.value()->size();
            }
        });
    QElapsedTimer wait;
    wait.start();
    while (lists == 0 && wait.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    const auto repo = container.read(customerRepositoryProvider);
    int i = 0;
    qint64 writeNs = 0;
    // The database thread's own time (the write and the re-read), which waits on a loaded
    // machine do not lengthen.
    const auto workerCpuMs = [&db] { return QCoro::waitFor(db.run([](Connection&) { return threadCpuMs(); })); };
    const double workerBefore = workerCpuMs();
    for (auto _ : state) {
        // Taken before the write, because waiting for the write runs the event loop and the new
        // list may arrive during that wait.
        const int before = lists;
        // Steps of ten stay on the member's own customers: the fourth pass changes cust-000030.
        const QString id = QStringLiteral("cust-%1").arg((i++ * 10) % kCustomers, 6, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(repo->adjustBalance(id, 100));
        const qint64 written = timer.nsecsElapsed();
        // The limit counts from the start of the write, so a list that never comes ends the pass
        // after about 10 s instead of hanging.
        while (lists == before && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        writeNs += written;
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs() - workerBefore) / double(state.iterations());
    state.counters["shown"] = double(shown);
    state.counters["write_ms"] = double(writeNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_CustomerListFilter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace kivora::bench
