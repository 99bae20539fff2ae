// The sync engine's own cost beside the cloud's: 10,000 outbox entries pushed over loopback to
// the in-process stand-in against the same documents committed one by one without the engine,
// and 10,000 changed documents pulled into the local database against the same queries alone.

#include "sync_seed.h"

#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/finance/data/remote_cash_repository.h"
#include "features/inventory/data/remote_inventory_repository.h"
#include "features/invoice/data/remote_invoice_repository.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace kivora::testing {
namespace {

constexpr int kItems = 10'000;

// The baselines run first; each engine benchmark reports its ratio to its baseline's seconds.
double pushBaselineSeconds = 0;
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

void BM_PushQueue10k(benchmark::State& state)
{
    Bench bench;
    Device& d = *bench.device;
    using namespace seed;
    saveItem(d, item(QStringLiteral("item"), QStringLiteral("Sugar"), 1e6), bench.business);
    saveCustomer(d, customer(QStringLiteral("cust"), QStringLiteral("Asha")), bench.business);
    saveAccount(d, account(QStringLiteral("till"), 0), bench.business);
    d.startEngine(bench.business);
    int round = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.write([&](OutboxWriteScope& s) {
            for (int i = 0; i < kItems / 4; ++i) {
                const QString n = QStringLiteral("%1-%2").arg(round).arg(i);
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
        ++round;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        d.sync();
        seconds += secondsOf(t);
    }
    if (!queueRows(d).empty()) {
        state.SkipWithError("the outbox did not drain");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["commits_per_s"] = double(state.iterations()) * kItems / seconds;
    if (pushBaselineSeconds > 0)
        state.counters["x_baseline_rate"] = pushBaselineSeconds / seconds;
}

void BM_PushQueueBaseline(benchmark::State& state)
{
    Bench bench;
    CloudDocuments& cloud = bench.device->cloud();
    const QString root = QStringLiteral("businesses/") + bench.business + QLatin1Char('/');
    test::waitForTask(cloud.doc(root + QStringLiteral("inventory_items/item"))
                          .set({ { QStringLiteral("currentStock"), 1e6 } }));
    test::waitForTask(cloud.doc(root + QStringLiteral("customers/cust"))
                          .set({ { QStringLiteral("balance"), 0.0 } }));
    test::waitForTask(cloud.doc(root + QStringLiteral("cash_accounts/till"))
                          .set({ { QStringLiteral("balance"), 0.0 } }));
    // The writes the engine's pushes make (through the same repositories), without the
    // engine: no outbox, no local transactions, no commit-once markers.
    const RemoteInvoiceRepository invoices(cloud, bench.business);
    const RemoteInventoryRepository items(cloud, bench.business);
    const RemoteCustomerRepository customers(cloud, bench.business);
    const RemoteCashRepository cash(cloud, bench.business);
    int round = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        for (int i = 0; i < kItems / 4; ++i) {
            const QString n = QStringLiteral("%1-%2").arg(round).arg(i);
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
        ++round;
    }
    pushBaselineSeconds = secondsOf(t) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["commits_per_s"] = double(state.iterations()) * kItems / secondsOf(t);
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

BENCHMARK(BM_PushQueueBaseline)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PushQueue10k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PullChangesBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PullChanges)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace kivora::testing
