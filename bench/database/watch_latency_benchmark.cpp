/*
 * Measures how soon a watched query delivers its new result after a write commits. The table is
 * filled and the watch started first, then writes go in one at a time, each waiting for its
 * delivery. The write callback stamps the commit, the listener stamps the arrival, and the
 * differences end up in the counters.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace kivora;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 50000;
constexpr int kBusinesses = 100;
constexpr int kWrites = 200;

// A watch over a 50,000-row customers table; each write commits one customer of the watched
// business and the time runs from its commit (on the worker) to the delivery of the new list
// on this thread. Arg 0: the business's list ordered by name (500 rows), as the customer
// screen watches it; arg 1: a count over the whole table.
void BM_WatchLatency(benchmark::State& state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("kivora_db.sqlite")));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bench::await(db.transaction([&](Connection& c) {
        for (int i = 0; i < kRows; ++i) {
            // Customers are dealt out in turn, so b0 gets rows 0, 100, 200 and so on, 500 in all.
            c.insert(db.customersTable(),
                bench::customerRow(i, QStringLiteral("b%1").arg(i % kBusinesses), now));
        }
    }));

    const bool wholeTable = state.range(0) == 1;
    // Atomic because it is written on the worker and read on this thread.
    std::atomic<qint64> committedAt { 0 };
    qint64 delivered = 0;
    Clock::time_point deliveredAt;
    auto query = [&db, wholeTable](Connection& c) -> qint64 {
        if (wholeTable) {
            return c.scalar(QStringLiteral("SELECT count(*) FROM customers WHERE is_deleted = 0"))
                .toInt();
        }
        const auto rows = c.select(db.customersTable(),
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY name ASC"),
            { QStringLiteral("b0") });
        return static_cast<qint64>(rows.size());
    };
    auto stream = db.watch({ QStringLiteral("customers") }, query);
    stream.listen([&](const qint64&) {
        ++delivered;
        deliveredAt = Clock::now();
    });
    // The watch's first result must arrive before any write, or it would be taken for the answer
    // to the first one.
    while (delivered == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    std::vector<double> latencies;
    // Continues after the filled rows, so new ids don't clash with stored ones.
    int next = kRows;
    for (auto _ : state) {
        for (int w = 0; w < kWrites; ++w) {
            // Read before the write, since the delivery may arrive while the write is still being
            // awaited; read later, the loop below could wait for one that has already come.
            const qint64 before = delivered;
            auto row = bench::customerRow(next++, QStringLiteral("b0"), now);
            bench::await(db.run([&db, row, &committedAt](Connection& c) {
                c.transaction([&](Connection& tx) { tx.insert(db.customersTable(), row); });
                // Stamped after the inner transaction returns, so the commit itself isn't counted.
                committedAt = Clock::now().time_since_epoch().count();
            }));
            // The arrival time is taken in the listener, so this wait doesn't add to it.
            while (delivered == before) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            const auto commit = Clock::time_point(Clock::duration(committedAt.load()));
            const double ms
                = std::chrono::duration<double, std::milli>(deliveredAt - commit).count();
            latencies.push_back(ms);
        }
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = bench::median(latencies);
    // With 200 latencies this is index 190, which leaves nine larger values.
    state.counters["p95_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() * 95 / 100];
    state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
}

} // namespace

// One iteration makes all 200 writes, so the delay per write is in the counters, not in the
// reported time.
BENCHMARK(BM_WatchLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
