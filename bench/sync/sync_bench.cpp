// The sync engine's own cost beside the cloud's: 10,000 outbox entries pushed over loopback to
// the in-process stand-in against the same documents committed one by one without the engine
// (the two taking turns),
// and 10,000 changed documents pulled into the local database against the same queries alone.

#include "sync_seed.h"

#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "core/sync/remote_documents.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/finance/data/remote_cash_repository.h"
#include "features/inventory/data/remote_inventory_repository.h"
#include "features/invoice/data/remote_invoice_repository.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kivora::testing {
namespace {

constexpr int kItems = 10'000;

// The pull baseline runs first; the pull benchmark reports its ratio to the baseline's time.
double pullBaselineSeconds = 0;

// 100 into the till, the cash movement of each sale in the push benchmarks.
CashTransaction depositOf(const QString& id, const QString& uid)
{
    CashTransaction::Fields t;
    t.id = id;
    t.type = QStringLiteral("deposit");
    t.amount = 100;
    t.toAccountId = QStringLiteral("till");
    t.date = QStringLiteral("2026-12-01");
    t.createdBy = uid;
    return CashTransaction(t);
}

double secondsOf(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// A stand-in with one business and one device on it, for the life of a benchmark.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<Device> device;
    const QString business = QStringLiteral("biz-bench");

    Bench()
    {
        cloud::CloudServerOptions options;
        options.dataDir = dir.filePath(QStringLiteral("cloud"));
        server = std::make_unique<cloud::CloudServer>(options);
        server->start();
        device = std::make_unique<Device>(server->baseUrl(),
            dir.filePath(QStringLiteral("device.sqlite")), QStringLiteral("bench@example.com"));
        test::waitForTask(device->cloud().doc(QStringLiteral("businesses/") + business)
                              .set({ { QStringLiteral("ownerUid"), device->uid() } }));
    }
    ~Bench()
    {
        device.reset();
        server.reset();
    }
};

// The engine's side: one device with its engine on its own stand-in, the records the sales
// move already stored and in the cloud.
struct EnginePush {
    Bench bench;
    int written = 0;

    EnginePush()
    {
        Device& d = *bench.device;
        using namespace seed;
        saveItem(d, item(QStringLiteral("item"), QStringLiteral("Sugar"), 1e6), bench.business);
        saveCustomer(d, customer(QStringLiteral("cust"), QStringLiteral("Asha")), bench.business);
        saveAccount(d, account(QStringLiteral("till"), 0), bench.business);
        d.startEngine(bench.business);
    }

    // `sales` sales queued (four entries each), then one sync cycle; its seconds.
    double push(int sales)
    {
        Device& d = *bench.device;
        using namespace seed;
        d.write([&](OutboxWriteScope& s) {
            for (int i = 0; i < sales; ++i) {
                const QString n = QString::number(written++);
                const Invoice inv = invoice(QStringLiteral("inv-") + n, 100);
                d.db().invoiceDao().upsert(s.connection(),
                    InvoiceMapper::toCompanion(inv, bench.business, s.now(), 1, std::nullopt,
                        outbox::rowStatus::pendingCreate, s.now()));
                s.enqueue(e::invoice, inv.id(), op::create, jsonText(inv.toFirestore()), 1);
                d.db().inventoryDao().adjustQuantity(s.connection(), QStringLiteral("item"), -1);
                s.enqueue(e::inventoryItem, QStringLiteral("item"), op::quantityDelta,
                    outbox::quantityDeltaPayload(-1), 0);
                s.enqueue(e::customer, QStringLiteral("cust"), op::balanceDelta,
                    outbox::balanceDeltaPayload(100), 0);
                const CashTransaction tx = depositOf(QStringLiteral("tx-") + n, d.uid());
                d.db().cashFlowDao().upsertTransaction(s.connection(),
                    CashTransactionMapper::toCompanion(tx, bench.business, s.now(), std::nullopt,
                        outbox::rowStatus::pendingCreate, s.now()));
                s.enqueue(e::cashTransaction, tx.id(), op::create, jsonText(tx.toFirestore()), 1);
            }
        });
        QElapsedTimer t;
        t.start();
        d.sync();
        return secondsOf(t);
    }
};

// The baseline's side: the writes the engine's pushes make (through the same repositories),
// without the engine: no outbox, no local transactions, no commit-once markers. Its own
// stand-in, so that neither side's documents weigh on the other's commits; the item, customer
// and account its deltas move are copies of the engine's, since a commit's cost on the cloud
// grows with the fields of the documents it rewrites.
struct BaselinePush {
    Bench bench;
    CloudDocuments& cloud = bench.device->cloud();
    const RemoteInvoiceRepository invoices { cloud, bench.business };
    const RemoteInventoryRepository items { cloud, bench.business };
    const RemoteCustomerRepository customers { cloud, bench.business };
    const RemoteCashRepository cash { cloud, bench.business };
    int written = 0;
    bool seeded = true;

    explicit BaselinePush(EnginePush& engine)
    {
        const QString root = QStringLiteral("businesses/") + bench.business + QLatin1Char('/');
        for (const char* path : { "inventory_items/item", "customers/cust", "cash_accounts/till" }) {
            const QString name = root + QString::fromLatin1(path);
            const std::optional<QVariantMap> data
                = test::waitForTask(remote::fetchRaw(engine.bench.device->cloud().doc(name)));
            if (!data) {
                seeded = false;
                return;
            }
            test::waitForTask(cloud.doc(name).set(*data));
        }
    }

    // `sales` sales, each as four commits one after the other; the seconds.
    double push(int sales)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < sales; ++i) {
            const QString n = QString::number(written++);
            WriteBatch sale = cloud.batch();
            invoices.createInto(sale, seed::invoice(QStringLiteral("inv-") + n, 100));
            test::waitForTask(sale.commit());
            WriteBatch stock = cloud.batch();
            items.applyQuantityDeltaInto(stock, QStringLiteral("item"), -1);
            test::waitForTask(stock.commit());
            WriteBatch balance = cloud.batch();
            customers.applyBalanceDeltaInto(balance, QStringLiteral("cust"), 100);
            test::waitForTask(balance.commit());
            WriteBatch deposit = cloud.batch();
            cash.createTransactionInto(deposit, depositOf(QStringLiteral("tx-") + n, bench.device->uid()));
            test::waitForTask(deposit.commit());
        }
        return secondsOf(t);
    }
};

// 10,000 outbox entries pushed by the engine against the same commits without it. The machine's
// load moves a run's rate by half or more within a minute, so the two sides take turns in
// slices of 1,000 commits in one process (which goes first alternating), and the ratio is of
// their summed times: both see the same moments.
void BM_PushQueue10k(benchmark::State& state)
{
    constexpr int kSlices = 10;
    constexpr int kSalesPerSlice = kItems / 4 / kSlices;
    EnginePush engine;
    BaselinePush baseline(engine);
    double engineSeconds = 0;
    double baselineSeconds = 0;
    std::vector<double> ratios;
    if (!baseline.seeded) {
        state.SkipWithError("the engine's records did not reach its cloud");
        return;
    }
    for (auto _ : state) {
        double iteration = 0;
        for (int slice = 0; slice < kSlices; ++slice) {
            double e = 0;
            double b = 0;
            if (slice % 2 == 0) {
                b = baseline.push(kSalesPerSlice);
                e = engine.push(kSalesPerSlice);
            } else {
                e = engine.push(kSalesPerSlice);
                b = baseline.push(kSalesPerSlice);
            }
            iteration += e;
            engineSeconds += e;
            baselineSeconds += b;
            ratios.push_back(b / e);
        }
        state.SetIterationTime(iteration);
    }
    if (!queueRows(*engine.bench.device).empty()) {
        state.SkipWithError("the outbox did not drain");
    }
    std::sort(ratios.begin(), ratios.end());
    const double commits = double(state.iterations()) * kItems;
    state.SetItemsProcessed(int64_t(commits));
    state.counters["commits_per_s"] = commits / engineSeconds;
    state.counters["baseline_commits_per_s"] = commits / baselineSeconds;
    state.counters["x_baseline_rate"] = baselineSeconds / engineSeconds;
    state.counters["slice_x_min"] = ratios.front();
    state.counters["slice_x_max"] = ratios.back();
}

// The baseline alone, one run of 10,000 commits: the stand-in's own rate at the moment.
void BM_PushQueueBaseline(benchmark::State& state)
{
    EnginePush engine;
    BaselinePush baseline(engine);
    double seconds = 0;
    if (!baseline.seeded) {
        state.SkipWithError("the engine's records did not reach its cloud");
        return;
    }
    for (auto _ : state) {
        const double s = baseline.push(kItems / 4);
        seconds += s;
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["commits_per_s"] = double(state.iterations()) * kItems / seconds;
}

// 10,000 changed documents, a quarter in each of four kinds, in the bench's business.
void putChangedDocuments(Bench& bench, int round)
{
    using namespace seed;
    CloudDocuments& cloud = bench.device->cloud();
    const QString root = QStringLiteral("businesses/") + bench.business + QLatin1Char('/');
    for (int start = 0; start < kItems; start += 500) {
        WriteBatch batch = cloud.batch();
        for (int i = start; i < start + 500; ++i) {
            const QString id = QStringLiteral("%1-%2").arg(round).arg(i);
            QVariantMap doc;
            QString path;
            switch (i % 4) {
            case 0:
                doc = customer(QStringLiteral("c-") + id, QStringLiteral("Customer ") + id).toFirestore().toVariantMap();
                path = QStringLiteral("customers/c-") + id;
                break;
            case 1:
                doc = invoice(QStringLiteral("i-") + id, 100).toFirestore().toVariantMap();
                path = QStringLiteral("sales_invoices/i-") + id;
                break;
            case 2:
                doc = expense(QStringLiteral("x-") + id, 50).toFirestore().toVariantMap();
                path = QStringLiteral("expenses/x-") + id;
                break;
            default:
                doc = item(QStringLiteral("p-") + id, QStringLiteral("Item ") + id, 10).toFirestore().toVariantMap();
                path = QStringLiteral("inventory_items/p-") + id;
                break;
            }
            doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
            batch.set(cloud.doc(root + path), doc);
        }
        test::waitForTask(batch.commit());
    }
}

// A pull of 10,000 changed documents into the local database.
void BM_PullChanges(benchmark::State& state)
{
    Bench bench;
    Device& d = *bench.device;
    d.startEngine(bench.business);
    int round = 0;
    int pulled = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        putChangedDocuments(bench, round++);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        d.sync();
        seconds += secondsOf(t);
        pulled = d.engine().pulledCount();
    }
    if (pulled != kItems) {
        state.SkipWithError("the pull did not bring the 10,000 documents");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["docs_per_s"] = double(state.iterations()) * kItems / seconds;
    if (pullBaselineSeconds > 0)
        state.counters["x_baseline_time"] = seconds / double(state.iterations()) / pullBaselineSeconds;
}

// The same queries (each kind's documents changed since the mark), nothing written locally.
void BM_PullChangesBaseline(benchmark::State& state)
{
    Bench bench;
    CloudDocuments& cloud = bench.device->cloud();
    const QString root = QStringLiteral("businesses/") + bench.business + QLatin1Char('/');
    int round = 0;
    size_t read = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 since = microsToMillis(systemMicros()) - 1;
        putChangedDocuments(bench, round++);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        read = 0;
        for (const char* kind : { "customers", "sales_invoices", "expenses", "inventory_items" }) {
            const CloudQuery query = cloud.collection(root + QString::fromLatin1(kind))
                                         .whereGreaterThan(QStringLiteral("updatedAt"),
                                             CloudTimestamp::fromMillis(since).toVariant());
            read += test::waitForTask(query.get()).size();
        }
        seconds += secondsOf(t);
    }
    pullBaselineSeconds = seconds / double(state.iterations());
    if (read != size_t(kItems)) {
        state.SkipWithError("the queries did not return the 10,000 documents");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_PushQueueBaseline)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PushQueue10k)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PullChangesBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PullChanges)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace kivora::testing
