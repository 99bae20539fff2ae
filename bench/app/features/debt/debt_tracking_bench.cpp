// 50,000 debts (fixed seed: 60 % receivables, 10 % with interest, due dates over five years,
// some empty) on a shop's own database, through the real debt tracker, its providers, models and
// painting delegates, offscreen:
// - the sort switched to Due Date: both tabs filtered and sorted, payable groups, totals, both
//   models updated and one frame painted (1280 as tiles, 420 as cards);
// - one more character in the search;
// - "/debt" routed to on 10,000 debts with fresh providers, to its first frame with data;
// - a payment's commit (row, payment and outbox entries) to the painted lists.
// Each frame reports its median beside a plain QListView with its default delegate and the same
// names ("x_plain"); the open lists' own build is timed apart.

#include "core/database/app_database.h"
#include "core/database/daos/debt_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/data/sync_debt_repository.h"
#include "features/debt/presentation/screens/debt_tracking_screen.h"
#include "features/debt/presentation/widgets/debt_card_delegate.h"
#include "ledger/debt_mapper.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"
#include "list_frame_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace kivora;
using bench::plainFrameMs;
using bench::Timed;
using bench::waitFor;
using Logic = DebtTrackingLogic;
using Tab = Logic::Tab;

const QString kBusiness = QStringLiteral("biz-bench");
const QString kOwner = QStringLiteral("owner");
// Stands in for the current time in the providers and the interest sums, so due dates are as far
// past or ahead on each run, whatever day it is.
const QDateTime kNow(QDate(2026, 6, 10), QTime(10, 0));

// Each value is a draw from one generator, so a draw added or removed changes the debts that come
// after it. A shorter list is the beginning of a longer one: the 10,000 debts of the open
// benchmark are the first 10,000 of the 50,000.
std::vector<Debt> makeDebts(int n)
{
    std::mt19937 rng(51);
    static const char* first[] = { "Asha", "Baraka", "Juma", "Neema", "Zawadi", "Hamisi", "Rehema", "Salim" };
    static const char* last[] = { "Mwakyusa", "Said", "Kisanga", "Mushi", "Ally", "Traders", "Massawe" };
    std::vector<Debt> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Debt::Fields f;
        f.id = QStringLiteral("d%1").arg(i);
        // The index at the end makes each name distinct, as in "Juma Said 42", so sorting by name
        // has no ties to settle.
        f.partyName = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 7])).arg(i);
        f.partyPhone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
        // A draw of 0 to 5 out of ten gives a receivable, which makes the 60 %.
        f.type = rng() % 10 < 6 ? DebtType::receivable : DebtType::payable;
        f.originalAmount = double(1000 + rng() % 900'000);
        // About one debt in three is a third paid, such as 1000 of 3000. No debt is paid in full,
        // so each has something left to pay.
        f.paidAmount = rng() % 3 == 0 ? f.originalAmount / 3 : 0;
        // One in twenty gets no due date, the case a sort by date has to place somewhere. The
        // others fall on 1826 days from 1 January 2022 to 31 December 2026, on both sides of kNow.
        if (rng() % 20 != 0)
            f.dueDate = QDate(2022, 1, 1).addDays(int(rng() % 1826)).toString(QStringLiteral("yyyy-MM-dd"));
        f.createdAt = QStringLiteral("2022-01-01T09:00:00.000");
        if (rng() % 10 == 0) {
            f.interestRatePercent = 1 + rng() % 5;
            // At most 799 days after 1 January 2024, which is 10 March 2026, so each loan began
            // before kNow and has run for some time.
            f.loanDate = QDate(2024, 1, 1).addDays(int(rng() % 800)).toString(QStringLiteral("yyyy-MM-dd"));
            f.interestType = rng() % 2 ? QStringLiteral("compound") : QStringLiteral("simple");
        }
        out.push_back(Debt(std::move(f)));
    }
    return out;
}

// A shop's database with its debts, on a clock that stands at kNow.
class Shop {
public:
    explicit Shop(int count)
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
        , debts_(makeDebts(count))
    {
        // The lambda takes pointers so that the debts are not copied. They stay valid because
        // await() returns after the transaction has finished.
        const DebtDao* dao = &db_->debtDao();
        const std::vector<Debt>* debts = &debts_;
        // All the debts go in with one commit. One transaction for each of 50,000 rows would make
        // the setup far slower.
        bench::await(db_->transaction([dao, debts](Connection& c) {
            for (const Debt& d : *debts)
                dao->upsert(c, DebtMapper::toCompanion(d, kBusiness, 1, 1, 5, QStringLiteral("synced"), 1));
            return 0;
        }));
    }

    const std::vector<Debt>& debts() const { return debts_; }

    // Fresh providers over this database, as after a start, for the business's owner.
    std::unique_ptr<ProviderContainer> container() const
    {
        AppDatabase* database = db_.get();
        // The clock counts microseconds since the epoch, hence the milliseconds times 1000. It
        // does not move between calls.
        const MicrosClock clock = [] { return kNow.toMSecsSinceEpoch() * 1000; };
        // The sync service is null and the cloud documents are empty, so the pages work from the
        // local database alone. The container gets a plain pointer to the database, so the Shop
        // has to outlive each container it hands out.
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith(
                [database, clock](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database, clock); }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(kOwner)),
            tenantOwnerUidProvider.overrideWithValue(std::optional<QString>(kOwner)),
            permissionServiceProvider.overrideWithValue(PermissionService::owner()),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
        });
    }

private:
    // Before db_, so that the database is closed when its folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::vector<Debt> debts_;
};

// Built on first use and shared by the sort, search and commit benchmarks at both widths. Payments
// change its database but not debts(), which stays the list as generated and serves for the names
// of the plain list.
const Shop& shop50k()
{
    static const Shop shop(50'000);
    return shop;
}

QStringList names(const std::vector<Debt>& debts)
{
    QStringList out;
    out.reserve(qsizetype(debts.size()));
    for (const Debt& d : debts)
        out << d.partyName();
    return out;
}

// The tracker in an overlay host of the given width, with its first lists on screen.
struct ShownPage {
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost>();
    DebtTrackingScreen* screen = nullptr;
    // The screen keeps working with `c`, so callers declare the container first and the page after
    // it, which destroys them the other way round.
    ShownPage(ProviderContainer& c, int width)
    {
        screen = new DebtTrackingScreen(c);
        host->setPage(screen);
        host->resize(width, 800);
        host->show();
        // The lists arrive through the providers, so the loop has to run until the first rows are
        // there. The events left over are then handled and one frame is painted, so that this
        // first work stays out of the measurements.
        waitFor([this] { return screen->model(Tab::receivables)->rowCount() > 0; });
        QCoreApplication::processEvents();
        paint();
    }
    // Draws at once, and just the list of the current tab: the rest of the page and the other
    // tab's list are not part of these frames.
    void paint() { screen->listView(screen->tab())->viewport()->repaint(); }
};

void BM_DebtTrackingSortFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    // The plain list is measured here, before the loop, with the same names at the same width, so
    // its cost is not mixed into the iterations.
    Timed timed(state, plainFrameMs(names(shop50k().debts()), width));
    bool due = false;
    for (auto _ : state) {
        // The order alternates so that each iteration after the first has a real change to make;
        // setting the same sort again might cost nothing.
        due = !due;
        QElapsedTimer t;
        t.start();
        page.screen->setFilter(due ? Logic::Sort::dueDateAsc : Logic::Sort::nameAz, {});
        page.paint();
        timed.add(t);
    }
    // The width decides the label here, and 840 only names the result: 1280 is reported as tiles
    // and 420 as cards.
    state.SetLabel(width >= 840 ? "tiles" : "cards");
}

// A name typed letter by letter and taken back again, then the next name: each step is one more
// (or one less) character, and a name typed on is never one of the answers still kept.
QString queryAt(int step)
{
    static const char* names[] = { "juma", "asha", "neema", "salim", "rehema", "zawadi", "hamisi", "baraka" };
    // A name takes eight steps: steps 1 to 4 give "j", "ju", "jum" and "juma", steps 5 to 7 take
    // letters away again, and step 8 is the empty start of "asha". No query is longer than four
    // letters, so "neema" ends at "neem".
    static const int lengths[] = { 0, 1, 2, 3, 4, 3, 2, 1 };
    const QString name = QString::fromLatin1(names[(step / 8) % 8]);
    return name.left(lengths[step % 8]);
}

void BM_DebtTrackingSearchFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    Timed timed(state, plainFrameMs(names(shop50k().debts()), width));
    int step = 0;
    for (auto _ : state) {
        // Counted up before use, so the first query is "j" and not the empty text the page already
        // shows.
        ++step;
        QElapsedTimer t;
        t.start();
        page.screen->setQuery(queryAt(step));
        page.paint();
        timed.add(t);
    }
    state.SetLabel(width >= 840 ? "tiles" : "cards");
}

// 10,000 debts: fresh providers, "/debt" routed to, its first frame with data painted.
void BM_DebtTrackingOpen(benchmark::State& state)
{
    const int width = int(state.range(0));
    // A database of its own, kept for both widths; only the providers, the router and the page are
    // new in each iteration.
    static const Shop shop(10'000);
    Timed timed(state, plainFrameMs(names(shop.debts()), width));
    for (auto _ : state) {
        const auto c = shop.container();
        ProviderContainer* container = c.get();
        std::vector<Route> routes;
        // A blank widget as the starting page, so the router has somewhere to be before the clock
        // starts and leaving it costs next to nothing.
        routes.push_back(Route::page(QStringLiteral("/"), PageKind::primary, false,
            pageBuilder([](const RouterState&, Router&) -> QWidget* { return new QWidget; })));
        routes.push_back(Route::page(QStringLiteral("/debt"), PageKind::primary, true,
            pageBuilder([container](const RouterState&, Router&) -> QWidget* { return new DebtTrackingScreen(*container); })));
        Router::Options options;
        options.initialLocation = QStringLiteral("/");
        Router router(std::move(routes), options);
        auto host = std::make_unique<OverlayHost>();
        auto* view = new RouterView(router);
        view->setReduceMotion([] { return true; });
        host->setPage(view);
        host->resize(width, 800);
        host->show();
        // Lets the host and the blank page settle, so that their first layout is not charged to
        // the opening.
        QCoreApplication::processEvents();

        QElapsedTimer t;
        t.start();
        router.go(QStringLiteral("/debt"));
        DebtTrackingScreen* screen = nullptr;
        // The cast gives null while the blank page is still the current one, so the wait covers
        // both the change of page and the arrival of the rows. The wait can also end on its time
        // limit, which is why the same condition is tested again below.
        waitFor([&] {
            screen = qobject_cast<DebtTrackingScreen*>(view->currentPage());
            return screen && screen->model(Tab::receivables)->rowCount() > 0;
        });
        host->repaint();
        timed.add(t);
        if (!screen || screen->model(Tab::receivables)->rowCount() == 0) {
            state.SkipWithError("the page showed no debts");
            break;
        }
        // The page is torn down here while the router and the container still exist, with the
        // timers paused so that its cost is left out.
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}

// A payment on an open receivable committed to both lists painted again.
void BM_DebtTrackingCommitFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    Timed timed(state, plainFrameMs(names(shop50k().debts()), width));
    // Counts changes in either tab's model. An update may arrive as changed rows or as a full
    // reset, so both signals are connected.
    int changes = 0;
    for (Tab tab : { Tab::receivables, Tab::payables }) {
        QObject::connect(page.screen->model(tab), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
        QObject::connect(page.screen->model(tab), &QAbstractItemModel::modelReset, [&changes] { ++changes; });
    }
    const auto repo = c->read(debtRepositoryProvider);
    // The ids are copied out before the loop because the page's own items are rebuilt after a
    // payment. With more than 10,000 left and 100 paid at a time, a debt would take over 100
    // payments to close, so those chosen stay in the list through the 30 iterations.
    std::vector<QString> open;
    for (const Logic::Item& item : page.screen->logic().items(Tab::receivables))
        if (item.debt.originalAmount() - item.debt.paidAmount() > 10'000)
            open.push_back(item.debt.id());
    size_t next = 0;
    for (auto _ : state) {
        DebtPayment::Fields f;
        f.amount = 100;
        f.date = kNow.date().toString(QStringLiteral("yyyy-MM-dd"));
        f.recordedBy = kOwner;
        // Read before the payment, so a change that reaches the models while the commit is still
        // awaited is not missed.
        const int before = changes;
        QElapsedTimer t;
        t.start();
        // Each payment goes to the next debt and starts over at the end of the list. The remainder
        // needs at least one id in `open`.
        bench::await(repo->addPayment(open[next++ % open.size()], DebtPayment(f)));
        waitFor([&] { return changes > before; }, 10'000);
        page.paint();
        timed.add(t);
    }
}

// The providers' share of a delivery: both open lists built from every debt.
void BM_DebtOpenListsOnly(benchmark::State& state)
{
    // Works on a list in memory, with no database, container or page, so the time is that of the
    // two passes alone. Both calls get the full list of 50,000 and pick their own type from it.
    const std::vector<Debt> debts = makeDebts(50'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(openDebtsOfType(debts, DebtType::receivable, kNow));
        benchmark::DoNotOptimize(openDebtsOfType(debts, DebtType::payable, kNow));
    }
}

void BM_DebtPlainListFrame(benchmark::State& state)
{
    QStringListModel model(names(makeDebts(50'000)));
    QListView view;
    // Tells the view that rows share one height, so it does not have to measure all 50,000 of
    // them.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(int(state.range(0)), 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        // Moves on by one page for each frame so that other rows are drawn each time, and goes
        // back to the top when the next page would pass the end: with a maximum of 1000 and a step
        // of 30, 990 is followed by 0.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

// The argument is the window's width. Manual time means that the measured stretch inside each
// iteration is reported, and not the loop's whole duration.
BENCHMARK(BM_DebtTrackingSortFrame)->Arg(1280)->Arg(420)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtTrackingSearchFrame)->Arg(1280)->Arg(420)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtTrackingOpen)->Arg(1280)->Arg(420)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
// Registered after the sort and search frames, because its payments alter the database that they
// share.
BENCHMARK(BM_DebtTrackingCommitFrame)->Arg(1280)->Arg(420)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtOpenListsOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtPlainListFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, so the benchmark runs without a display unless
    // the environment names a platform.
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
