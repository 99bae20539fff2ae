// The home page over three years of a shop's records (100,000 sales, 20,000 expenses, 200
// items) and 5,000 customers, offscreen at 1280×800 with its real providers over the app's
// database: a 3-line sale recorded as the till records it, from its commit to the painted
// frame of figures that count it; and the minute's recompute to its painted frame. Meanwhile
// the longest gap between 5 ms ticks of the interface's loop, and the process's peak memory.

#include "reports_dataset.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/dashboard/data/dashboard_profile_cache.h"
#include "features/dashboard/data/dashboard_providers.h"
#include "features/dashboard/data/dashboard_sources.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/sales/data/sale_recorder.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using namespace kivora;

// The SQL in seed() spells 'biz' and 'owner-uid' out as literals, so a change to either constant
// has to be made there too, or the customers and the copied rows would no longer match the scope
// that the page and the sale use.
const QString kBusiness = QStringLiteral("biz");
const QString kOwner = QStringLiteral("owner-uid");
constexpr int kCustomers = 5'000;

// Writes the dataset on the first run and reuses it afterwards. Just the file's presence is
// checked, so after a change to the generator or its sizes the file in out/ has to be deleted for
// the change to show. Its records are dated from the moment it was written.
QString datasetPath()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/out");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/reports-100k.sqlite");
    if (!QFile::exists(path))
        bench::writeDataset(path, bench::DatasetSize {}, QDateTime::currentDateTime());
    return path;
}

// Reads the kernel's high-water mark of resident memory, which covers the process's whole life:
// seeding and earlier benchmarks are in it, and it does not fall between runs. Gives 0 where /proc
// cannot be opened or has no such line.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is in kB after a label of six characters: "VmHWM:   524288 kB" is cut to
        // "524288 kB", its first word is 524288, and the result is 512 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The minute's tick, given by hand.
struct Ticker {
    // Empty until the tick provider in Shop is first built; a tick before that does nothing.
    std::optional<StreamSink<int>> sink;
    // The provider itself sends 0 first, so the ticks given by hand go on with 1, 2, 3 and each
    // value differs from the one before it.
    int count = 0;
    void tick()
    {
        if (sink)
            sink->add(++count);
    }
};
// One instance for the process, because the provider's override stores the sink here and the tick
// benchmark, which has no other way to that provider, fires it from here.
Ticker& ticker()
{
    static Ticker t;
    return t;
}

// The longest gap between two 5 ms ticks of the loop while it runs.
class StallMeter {
public:
    // The timeout is delivered by the loop itself, so whatever blocks the loop delays it: a
    // handler that runs for 40 ms shows up as a gap of at least 40 ms. An idle loop still reads
    // about 5 ms, the timer's own interval, so that is the floor and not 0.
    StallMeter()
    {
        timer_.setInterval(5);
        // A coarse timer may be shifted to fire together with others, which would add gaps that
        // the interface did not cause.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.nsecsElapsed() / 1e6);
            since_.restart();
        });
    }
    // Clears the last result, so each start and stop pair measures its own stretch. The clock
    // starts with the timer, so a block before the first tick is counted as well.
    void start()
    {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    // paintWhen() paints without returning to the loop, and the benchmarks call this right after
    // it, so the time of that paint is seen in this last open gap and not by a tick.
    double stop()
    {
        // The gap still open counts too.
        longest_ = std::max(longest_, since_.nsecsElapsed() / 1e6);
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

// The shop's database with the dataset's rows copied in, and the home page shown over it.
class Shop {
public:
    // The order matters: the rows are in place before the container exists, so the providers'
    // first read finds them, and the preferences are set up before the screen that may ask for
    // them. Returns once the first figures have been painted, or after two minutes without them.
    Shop()
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        seed();
        policy_ = std::make_unique<OfflinePolicyNotifier>(*db_);
        // The coroutine reads `this` through the lambda object, a temporary that lives to the end
        // of this full expression. That is long enough because await() returns after the task has
        // finished; storing the task and awaiting it later would leave it reading a dead lambda.
        bench::await([this]() -> QCoro::Task<int> {
            co_await policy_->initialize();
            co_return 0;
        }());
        prefs_ = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs_);
        DashboardProfileCache(*prefs_).markRewardSeen();
        // The overrides take the plain pointer and db_ keeps the ownership, so the database has to
        // outlive the container.
        AppDatabase* database = db_.get();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith(
                [database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(kBusiness); }),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(kOwner)),
            permissionServiceProvider.overrideWithValue(PermissionService::owner()),
            cloudAuthProvider.overrideWithValue(static_cast<CloudAuth*>(nullptr)),
            authStateProvider.overrideWith(
                [](Ref, StreamSink<std::optional<CloudUser>> sink) { sink.add(std::nullopt); }),
            userProfileStreamProvider.overrideWithValue(std::nullopt),
            tenantOwnerUidProvider.overrideWithValue(std::nullopt),
            preferencesStoreProvider.overrideWithValue(static_cast<PreferencesStore*>(prefs_.get())),
            dashboardTickProvider.overrideWith([](Ref, StreamSink<int> sink) {
                // A first value at once, so that whatever depends on the tick is not left waiting
                // for one. The sink is then kept so that later values come just when a benchmark
                // asks for them, and no real minute passes during a run.
                sink.add(0);
                ticker().sink = sink;
            }),
        });
        host_.resize(1280, 800);
        DashboardScreen::Options options;
        options.location = [] { return QStringLiteral("/"); };
        screen_ = new DashboardScreen(*container_, [](const QString&) {}, options);
        host_.setPage(screen_);
        host_.show();
        QElapsedTimer t;
        t.start();
        // Needs both the screen's own word that it is ready and figures in the provider. Each pass
        // handles events for up to 5 ms and then looks again. The two minutes are a limit for a
        // slow first read; when they run out the constructor goes on, and view() may still be
        // null.
        while (!(screen_->isReady() && view()) && t.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Handles what the arrival of the figures has posted, then paints at once, so the cost of
        // the first frame stays out of the first measured iteration.
        QCoreApplication::processEvents();
        host_.repaint();
    }
    ~Shop()
    {
        // The container is reset by hand because members are destroyed in reverse order, which
        // would end host_ before it. The global preferences pointer is cleared before prefs_ goes.
        host_.hide();
        container_.reset();
        PreferencesStore::setInstance(nullptr);
    }

    // The latest figures delivered, or null while there are none. Callers keep the pointer as a
    // mark of what was shown: paintWhen() takes another pointer to mean newer figures, without
    // comparing their contents.
    DashboardViewPtr view() const
    {
        const auto v = container_->read(dashboardFiguresProvider);
        const DashboardViewPtr* p = v.valueOrNull();
        return p ? *p : nullptr;
    }

    // Runs the loop until figures newer than `old` for which `done` holds are delivered, then
    // paints the page; false when they did not come.
    bool paintWhen(const DashboardViewPtr& old, const std::function<bool(const DashboardFigures&)>& done)
    {
        // The 60 s limit is looked at just when an event has woken the loop, so a StallMeter has
        // to be running before this is called; without its ticks a quiet loop could wait here with
        // no end.
        QElapsedTimer t;
        t.start();
        for (;;) {
            const DashboardViewPtr v = view();
            // The pointer check comes before `done` because a caller's test may hold for the old
            // figures too, as the tick benchmark's does, which accepts whatever it is given.
            if (v && v != old && done(v->figures))
                break;
            if (t.elapsed() > 60'000)
                return false;
            // Woken by the stall meter's ticks at the latest.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The page took them in its listener; this is their frame.
        QElapsedTimer paint;
        // repaint() draws before it returns, where update() would only queue the drawing, so this
        // clock covers the whole paint. On a timeout lastPaintMs keeps its earlier value, and
        // callers read it after a true result only.
        paint.start();
        host_.repaint();
        lastPaintMs = paint.nsecsElapsed() / 1e6;
        return true;
    }

    AppDatabase& db() { return *db_; }
    double lastPaintMs = 0; // the last frame's paint

    // The pointers are borrowed from this Shop. The policy is policy_, which was initialized in
    // the constructor, and not the one that the container builds for the page; both work on the
    // same database.
    SaleRecordContext saleContext() const
    {
        SaleRecordContext context;
        context.database = db_.get();
        context.policy = policy_.get();
        context.businessId = kBusiness;
        context.uid = kOwner;
        context.permissions = PermissionService::owner();
        return context;
    }

private:
    // Copies the rows inside SQLite from one attached file to the other, without passing them
    // through the program. The path is captured by value because the lambda is handed over to the
    // database to run.
    void seed()
    {
        const QString path = datasetPath();
        bench::await(db_->run([path](Connection& c) {
            c.execute(QStringLiteral("ATTACH DATABASE ? AS ds"), { path });
            // One transaction for the whole seed: outside it each of the 5,000 customer inserts
            // would be a commit of its own.
            c.execute(QStringLiteral("BEGIN"));
            // The columns are named on both sides, so the two tables need not agree on their
            // order. Two values are not copied: created_by becomes the benchmark's owner, and
            // sync_status becomes 'synced', so the old sales are not marked as waiting to be sent.
            c.execute(QStringLiteral(
                "INSERT INTO invoices (id, business_id, customer_id, customer_name, customer_phone, "
                "invoice_number, date, due_date, status, doc_type, subtotal, discount_amount, tax, total, "
                "amount_paid, payment_method, payment_account_id, note, created_by, has_return, "
                "returned_amount, credit_note_number, created_at, updated_at, sync_status, "
                "local_version, is_deleted) SELECT id, business_id, customer_id, customer_name, "
                "customer_phone, invoice_number, date, due_date, status, doc_type, subtotal, "
                "discount_amount, tax, total, amount_paid, payment_method, payment_account_id, note, "
                "'owner-uid', has_return, returned_amount, credit_note_number, created_at, updated_at, "
                "'synced', local_version, is_deleted FROM ds.invoices"));
            c.execute(QStringLiteral(
                "INSERT INTO invoice_items (id, invoice_id, name, description, quantity, unit_price, "
                "total, product_id) SELECT id, invoice_id, name, description, quantity, unit_price, "
                "total, product_id FROM ds.invoice_items"));
            c.execute(QStringLiteral(
                "INSERT INTO expenses (id, business_id, category, amount, date, note, recipient, "
                "is_recurring, payment_method, payment_account_id, status, created_by, created_at, "
                "updated_at, is_deleted) SELECT id, business_id, category, amount, date, note, "
                "recipient, is_recurring, payment_method, payment_account_id, status, 'owner-uid', "
                "created_at, updated_at, is_deleted FROM ds.expenses"));
            c.execute(QStringLiteral(
                "INSERT INTO inventory_items (id, business_id, name, sku, category, unit, quantity, "
                "low_stock_threshold, unit_price, cost_price, is_active, metadata, created_at, "
                "updated_at, is_deleted) SELECT id, business_id, name, sku, category, unit, quantity, "
                "low_stock_threshold, unit_price, cost_price, is_active, metadata, created_at, "
                "updated_at, is_deleted FROM ds.inventory_items"));
            c.execute(QStringLiteral(
                "INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
                "updated_at, is_deleted) SELECT id, business_id, name, type, balance, created_at, "
                "updated_at, is_deleted FROM ds.cash_accounts"));
            // The customers are made here and not taken from the dataset. The padding gives
            // fixed-width ids: i = 7 becomes cust-0007, "Customer 0007" and 0712000007. The ids
            // run from cust-0000 to cust-4999, and the draft sale relies on cust-0001.
            for (int i = 0; i < kCustomers; ++i) {
                c.execute(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, balance, "
                                         "created_by, created_at, updated_at) VALUES (?, 'biz', ?, ?, 0, "
                                         "'owner-uid', 1, 1)"),
                    { QStringLiteral("cust-%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("Customer %1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("0712%1").arg(i, 6, 10, QLatin1Char('0')) });
            }
            // The till's three products never run out during the run.
            c.execute(QStringLiteral("UPDATE inventory_items SET quantity = 1e12, is_active = 1 "
                                     "WHERE id IN ('item-0001', 'item-0002', 'item-0003')"));
            c.execute(QStringLiteral("COMMIT"));
            // After the commit, since SQLite refuses to detach a database that an open transaction
            // is still using.
            c.execute(QStringLiteral("DETACH DATABASE ds"));
            return 0;
        }));
    }

    // Declared first and so destroyed last: the folder is removed after the database in it has
    // been closed. policy_ comes after db_ for the same reason, as it refers to it.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<OfflinePolicyNotifier> policy_;
    std::shared_ptr<MemoryPreferencesStore> prefs_;
    std::unique_ptr<ProviderContainer> container_;
    OverlayHost host_;
    DashboardScreen* screen_ = nullptr;
};

// Made on first use, ended before the application object so its folder is removed.
std::unique_ptr<Shop>& shopHolder()
{
    static std::unique_ptr<Shop> s;
    return s;
}

// The first benchmark to call this pays for the seeding and the first frame, before its measured
// loop begins. Later benchmarks and repetitions share the same shop, including the sales that
// earlier ones have added.
Shop& shop()
{
    if (!shopHolder())
        shopHolder() = std::make_unique<Shop>();
    return *shopHolder();
}

// Three lines of 2 at 1500 make 9000, of which 4000 is paid, so 5000 stays owed by the customer.
// The product ids are the three whose stock seed() raises, and the stock given on each line is
// that same 1e12.
SaleDraft threeLines()
{
    SaleDraft d;
    for (const auto& [id, name] : { std::pair { "item-0001", "Product 001" }, { "item-0002", "Product 002" },
             { "item-0003", "Product 003" } }) {
        SaleLine l;
        l.productId = QString::fromLatin1(id);
        l.name = QString::fromLatin1(name);
        l.quantity = 2;
        l.priceText = QStringLiteral("1500");
        l.productType = QStringLiteral("stock");
        l.stock = 1e12;
        d.lines.append(l);
    }
    d.customer = SaleCustomer { .id = QStringLiteral("cust-0001"), .name = QStringLiteral("Customer 0001") };
    d.payStatus = SalePayStatus::partial;
    d.amountPaidText = QStringLiteral("4000");
    d.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
    return d;
}

void BM_DashboardCommitToFigures100k(benchmark::State& state)
{
    Shop& s = shop();
    const SaleDraft draft = threeLines();
    StallMeter stall;
    double worstStall = 0, recordMs = 0, paintMs = 0;
    for (auto _ : state) {
        // Taken before the sale is recorded, so figures that arrive while the recorder is still
        // being awaited count as newer too. With no figures yet the count starts from 0.
        const DashboardViewPtr before = s.view();
        const int count = before ? before->figures.scopedSaleCount : 0;
        QElapsedTimer clock;
        clock.start();
        SaleRecorder recorder;
        const SaleOutcome out = bench::await(recorder.record(draft, s.saleContext()));
        recordMs += clock.nsecsElapsed() / 1e6;
        // The recorder answers once the transaction has committed.
        clock.restart();
        stall.start();
        if (out.kind != SaleOutcome::Kind::Recorded) {
            stall.stop();
            state.SkipWithError(out.message.isEmpty() ? "not recorded" : out.message.toUtf8().constData());
            return;
        }
        // Figures may be delivered that do not hold the sale yet, so a newer pointer is not
        // enough. With 400 sales counted before, the wait goes on until exactly 401 are counted.
        if (!s.paintWhen(before, [count](const DashboardFigures& f) { return f.scopedSaleCount == count + 1; })) {
            stall.stop();
            state.SkipWithError("the figures did not follow the sale");
            return;
        }
        // The library takes seconds: 250 ms is given as 0.25. The clock was restarted after the
        // recorder answered, so the recording is in record_ms and not in this time.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        paintMs += s.lastPaintMs;
        worstStall = std::max(worstStall, stall.stop());
    }
    // The stall is the worst single gap of the run's iterations, while the paint and record times
    // are means over them.
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["paint_ms"] = paintMs / double(state.iterations());
    state.counters["record_ms"] = recordMs / double(state.iterations());
    state.counters["peak_mb"] = peakMb();
}

void BM_DashboardTick100k(benchmark::State& state)
{
    Shop& s = shop();
    StallMeter stall;
    double worstStall = 0, computeMs = 0, paintMs = 0;
    for (auto _ : state) {
        const DashboardViewPtr before = s.view();
        // Started before the tick, so a recompute that blocks the loop at once falls inside the
        // first gap.
        stall.start();
        QElapsedTimer clock;
        clock.start();
        ticker().tick();
        bool delivered = false;
        // The test serves as a probe: paintWhen() calls it as soon as it sees newer figures, which
        // is the moment compute_ms needs. The clock runs on, so the iteration's time also holds
        // the paint.
        if (!s.paintWhen(before, [&](const DashboardFigures&) {
                if (!delivered) {
                    delivered = true;
                    computeMs += clock.nsecsElapsed() / 1e6;
                }
                return true;
            })) {
            stall.stop();
            state.SkipWithError("the tick brought no figures");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        paintMs += s.lastPaintMs;
        worstStall = std::max(worstStall, stall.stop());
    }
    state.counters["ui_stall_ms"] = worstStall;
    state.counters["paint_ms"] = paintMs / double(state.iterations());
    state.counters["compute_ms"] = computeMs / double(state.iterations());
    state.counters["peak_mb"] = peakMb();
}

// The two halves of a refresh on their own: the rows read on the database thread, and the
// figures computed from them.
void BM_DashboardReadRecords100k(benchmark::State& state)
{
    Shop& s = shop();
    DashboardReadScope scope;
    scope.businessId = kBusiness;
    scope.uid = kOwner;
    size_t sales = 0;
    for (auto _ : state) {
        // The time covers the whole round trip: handing the work over, the read, and bringing the
        // sources back. The scope is copied into the lambda, so the work does not lean on this
        // function's variable.
        const DashboardSources sources = bench::await(s.db().run([scope](Connection& c) { return readDashboardSources(c, scope); }));
        sales = sources.sales.size();
    }
    state.counters["sales"] = double(sales);
}

void BM_DashboardComputeFigures100k(benchmark::State& state)
{
    Shop& s = shop();
    DashboardReadScope scope;
    scope.businessId = kBusiness;
    scope.uid = kOwner;
    // Read once before the loop, so the iterations time the computation alone. `now` is fixed
    // there too, which gives each iteration the same input.
    const DashboardSources sources = bench::await(s.db().run([scope](Connection& c) { return readDashboardSources(c, scope); }));
    DashboardInputs in;
    in.isOwner = true;
    in.uid = kOwner;
    in.now = QDateTime::currentDateTime();
    in.visibleCustomers = sources.visibleCustomers;
    for (auto _ : state)
        benchmark::DoNotOptimize(computeDashboard(sources, in));
}

} // namespace

// Benchmarks run in the order they are registered. Five repetitions of five iterations add 25
// sales when all succeed, so the tick benchmark below works on slightly more rows than this one
// started with.
BENCHMARK(BM_DashboardCommitToFigures100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();
BENCHMARK(BM_DashboardTick100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();
// After the page's own runs: a read of every row beside the page's records would raise the
// process's peak memory, which those runs print.
BENCHMARK(BM_DashboardReadRecords100k)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
// Wall time, as for the read above it, so that the two halves can be compared directly.
BENCHMARK(BM_DashboardComputeFigures100k)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to be set before the application object, which loads the platform plugin. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fixes local time before it is first used, so where a day begins in the dataset and in the
    // figures does not depend on the machine.
    qputenv("TZ", "Africa/Dar_es_Salaam");
    QApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argv after the application has taken Qt's;
    // what is still left is reported as unknown and ends the program before a shop has been made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shop holds widgets, which must not outlive `app`. Left to the static holder, they would
    // be destroyed after main() has returned.
    shopHolder().reset();
    return 0;
}
