// 50,000 customers (fixed seed: tags, balances, 2,000 payables) on a shop's own database, through
// the real customer page, its providers, model and painting delegates, offscreen:
// - one more character in the search to its filtered, sorted, in-place model update and one
//   painted frame, as tiles (1280) and as cards (420);
// - one page scrolled and painted;
// - one more character in the customer picker's search to its painted frame;
// - the page routed to on 5,000 customers with fresh providers, to its first frame with data;
// - the owner's balance change committed, to the list painted again.
// Each frame reports its median beside a plain QListView with its default delegate and the same
// names ("x_plain"). The list logic's own filter and row building are timed apart.

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/customer/presentation/screens/customer_list_logic.h"
#include "features/customer/presentation/screens/customer_list_screen.h"
#include "features/customer/presentation/widgets/customer_card_delegate.h"
#include "ledger/debt_mapper.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"
#include "list_frame_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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
using Logic = CustomerListLogic;

// Times the customer screens against databases that are seeded once and kept for the whole run. A
// Shop owns its database and hands out provider containers over it; ShownPage puts the real page
// on such a container and waits for its first rows, so the timed loops start from a page already
// painted. Timed is given each manually measured step, along with a plain list's frame time for
// the same width. Balance changes made by one benchmark stay in the shared database for those that
// run later.
const QString kBusiness = QStringLiteral("biz-bench");
const QString kOwner = QStringLiteral("owner");

// The shop's customers, the same for a given count.
std::vector<Customer> makeCustomers(int n, std::vector<std::pair<QString, double>>* payables)
{
    std::mt19937 rng(49);
    static const char* first[] = { "Asha", "Baraka", "Juma", "Neema", "Zawadi", "Hamisi", "Rehema", "Salim" };
    static const char* last[] = { "Mwakyusa", "Said", "Kisanga", "Mushi", "Ally", "Nyerere", "Massawe" };
    static const char* tags[] = { "vip", "Jumla", "Reja reja", "Orodha Nyeusi", "contact", "Kariakoo" };
    std::vector<Customer> customers;
    customers.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Customer::Fields f;
        f.id = QStringLiteral("c%1").arg(i);
        f.name = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 7])).arg(i);
        f.phone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
        // Balances run from -100,000 to 299,999, so some customers are below zero.
        f.balance = QString::number(int(rng() % 400'000) - 100'000);
        f.tags = { QString::fromLatin1(tags[rng() % 6]) };
        if (rng() % 4 == 0)
            f.creditLimit = 200'000;
        // Every 25th customer, starting with c0, gets a payable of 1 to 300,000, which makes 2,000
        // among 50,000. Callers that need no payables pass null.
        if (i % 25 == 0 && payables)
            payables->emplace_back(f.id, double(1 + rng() % 300'000));
        customers.push_back(Customer(std::move(f)));
    }
    return customers;
}

// A shop's database with its customers and, for one in 25, an open payable to them.
class Shop {
public:
    // Seeds in a single transaction and waits for it to finish, so a Shop is complete once
    // constructed. The lambda can capture locals by reference for the same reason.
    explicit Shop(int count)
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        std::vector<std::pair<QString, double>> payables;
        const std::vector<Customer> customers = makeCustomers(count, &payables);
        const CustomerDao* customerDao = &db_->customerDao();
        const DebtDao* debtDao = &db_->debtDao();
        bench::await(db_->transaction([&](Connection& c) {
            for (const Customer& customer : customers) {
                CustomersTableCompanion row
                    = CustomerMapper::toCompanion(customer, kBusiness, 1, 1, 5, QStringLiteral("synced"), 1);
                // The customer is given its balance as text, so the row's numeric balance is
                // filled in from balanceAmount().
                row.balance = customer.balanceAmount();
                customerDao->upsert(c, row);
            }
            int n = 0;
            for (const auto& [partyId, amount] : payables) {
                Debt::Fields f;
                f.id = QStringLiteral("p%1").arg(n++);
                f.partyId = partyId;
                f.partyName = QStringLiteral("Supplier %1").arg(n);
                f.type = DebtType::payable;
                f.originalAmount = amount;
                f.dueDate = QStringLiteral("2026-01-15");
                f.createdAt = QStringLiteral("2025-06-01T09:00:00.000");
                debtDao->upsert(c, DebtMapper::toCompanion(Debt(f), kBusiness, 1, 1, 5, QStringLiteral("synced"), 1));
            }
            return 0;
        }));
    }

    AppDatabase& db() const { return *db_; }

    // Fresh providers over this database, as after a start, for the business's owner.
    std::unique_ptr<ProviderContainer> container() const
    {
        // The overrides keep this raw pointer, so the Shop must outlive the containers it hands
        // out; the ones used here are static.
        AppDatabase* database = db_.get();
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith(
                [database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(kOwner)),
            tenantOwnerUidProvider.overrideWithValue(std::optional<QString>(kOwner)),
            permissionServiceProvider.overrideWithValue(PermissionService::owner()),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
        });
    }

private:
    // Declared before db_ so that the folder exists when the database is opened and is removed
    // only after the database object has been destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

// Seeding happens on the first call, which each benchmark makes before its timed loop.
const Shop& shop50k()
{
    static const Shop shop(50'000);
    return shop;
}

QStringList names(const std::vector<Customer>& customers)
{
    QStringList out;
    out.reserve(qsizetype(customers.size()));
    for (const Customer& c : customers)
        out << c.name();
    return out;
}

// Kept after the first call, so the plain list comparisons do not generate the customers again.
const QStringList& names50k()
{
    static const QStringList all = names(makeCustomers(50'000, nullptr));
    return all;
}

// The customer page in an overlay host of the given width, with its first list on screen.
struct ShownPage {
    // The host is given the page, so screen is not deleted here. The container passed to the
    // constructor must outlive this object, which is why callers declare it first.
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost>();
    CustomerListScreen* screen = nullptr;
    ShownPage(ProviderContainer& c, int width)
    {
        screen = new CustomerListScreen(c);
        host->setPage(screen);
        host->resize(width, 800);
        host->show();
        // Rows arrive while events are processed, so the page may be empty at first. The paint
        // below then keeps the one-time work of a first frame out of the measurements.
        waitFor([this] { return screen->model()->rowCount() > 0; });
        QCoreApplication::processEvents();
        paint();
    }
    // Paints the list's viewport at once; the rest of the page is left out of the frame.
    void paint() { screen->listView()->viewport()->repaint(); }
};

// A name typed letter by letter and taken back again, then the next name: each step is one more
// (or one less) character, and a name typed on is never one of the answers still kept.
QString queryAt(int step)
{
    static const char* names[] = { "juma", "asha", "neema", "salim", "rehema", "zawadi", "hamisi", "baraka" };
    static const int lengths[] = { 0, 1, 2, 3, 4, 3, 2, 1 };
    // Eight steps make one name: steps 1 to 8 give j, ju, jum, juma, jum, ju, j and the empty
    // text, and step 9 goes on with a. After 64 steps the names start over.
    const QString name = QString::fromLatin1(names[(step / 8) % 8]);
    return name.left(lengths[step % 8]);
}

void BM_CustomerListSearchFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    Timed timed(state, plainFrameMs(names50k(), width));
    int step = 0;
    for (auto _ : state) {
        // Step 0 would be the empty query the page starts with, so counting begins at 1.
        ++step;
        QElapsedTimer t;
        t.start();
        // No events are processed between the two calls, so the time covers the work they do
        // directly, not anything left for the event loop.
        page.screen->setQuery(queryAt(step));
        page.paint();
        timed.add(t);
    }
    state.SetLabel(width >= 840 ? "tiles" : "cards");
}

void BM_CustomerListScrollFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    Timed timed(state, plainFrameMs(names50k(), width));
    QScrollBar* bar = page.screen->listView()->verticalScrollBar();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        page.paint();
        timed.add(t);
    }
    state.SetLabel(width >= 840 ? "tiles" : "cards");
}

// The picker over every customer: one more character typed to the painted list.
void BM_CustomerPickerFilter_50k(benchmark::State& state)
{
    const int width = int(state.range(0));
    std::vector<PickerCustomer> customers;
    for (const Customer& c : makeCustomers(50'000, nullptr))
        customers.push_back({ c.id(), c.name(), c.phone(), c.phone() });
    CustomerPickerSheet sheet({}, std::move(customers), std::nullopt);
    sheet.resize(width, 800);
    sheet.show();
    QCoreApplication::processEvents();
    // Found by object name, so these two strings must match the names the picker sets.
    auto* search = sheet.findChild<QLineEdit*>(QStringLiteral("customerPickerSearchLineEdit"));
    auto* list = sheet.findChild<QListView*>(QStringLiteral("customerPickerListView"));
    Timed timed(state, plainFrameMs(names50k(), width));
    int step = 0;
    for (auto _ : state) {
        ++step;
        QElapsedTimer t;
        t.start();
        // setText replaces the whole text but emits textChanged just as typing does; textEdited is
        // not emitted.
        search->setText(queryAt(step));
        list->viewport()->repaint();
        timed.add(t);
    }
}

// 5,000 customers: fresh providers, "/crm" routed to, its first frame with data painted.
void BM_CustomerListOpen(benchmark::State& state)
{
    const int width = int(state.range(0));
    // Static, so both widths and all iterations open the page on the same database, while the
    // providers are new each time.
    static const Shop shop(5'000);
    Timed timed(state, plainFrameMs(names(makeCustomers(5'000, nullptr)), width));
    for (auto _ : state) {
        const auto c = shop.container();
        // The page builder captures a plain pointer, as a unique_ptr cannot be copied into a
        // lambda. c is declared before the router and host and so is destroyed after them.
        ProviderContainer* container = c.get();
        std::vector<Route> routes;
        // A blank start page lets the window be shown first, so the clock covers only the move to
        // /crm.
        routes.push_back(Route::page(QStringLiteral("/"), PageKind::primary, false,
            pageBuilder([](const RouterState&, Router&) -> QWidget* { return new QWidget; })));
        routes.push_back(Route::page(QStringLiteral("/crm"), PageKind::primary, true,
            pageBuilder([container](const RouterState&, Router&) -> QWidget* { return new CustomerListScreen(*container); })));
        Router::Options options;
        options.initialLocation = QStringLiteral("/");
        Router router(std::move(routes), options);
        auto host = std::make_unique<OverlayHost>();
        auto* view = new RouterView(router);
        view->setReduceMotion([] { return true; });
        host->setPage(view);
        host->resize(width, 800);
        host->show();
        QCoreApplication::processEvents();

        QElapsedTimer t;
        t.start();
        router.go(QStringLiteral("/crm"));
        CustomerListScreen* screen = nullptr;
        // The page is looked up afresh on each check: the cast gives null while the blank page is
        // current, and the model may still be empty when the new page appears.
        waitFor([&] {
            screen = qobject_cast<CustomerListScreen*>(view->currentPage());
            return screen && screen->model()->rowCount() > 0;
        });
        host->repaint();
        timed.add(t);
        // A wait that ended without rows is reported as a failed run instead of passing for an
        // opening.
        if (!screen || screen->model()->rowCount() == 0) {
            state.SkipWithError("the page showed no customers");
            break;
        }
        state.PauseTiming();
        // Takes the view and its page down before the router and container they were built on,
        // after the step's time has been recorded.
        host.reset();
        state.ResumeTiming();
    }
}

// The owner's balance change committed (row and outbox entry) to the list painted again.
void BM_CustomerListCommitFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto c = shop50k().container();
    ShownPage page(*c, width);
    Timed timed(state, plainFrameMs(names50k(), width));
    int changes = 0;
    // Both signals count, since the model may answer a change by updating rows or by a reset.
    QObject::connect(page.screen->model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    QObject::connect(page.screen->model(), &QAbstractItemModel::modelReset, [&changes] { ++changes; });
    const auto repo = c->read(customerRepositoryProvider);
    int i = 0;
    for (auto _ : state) {
        // Seven shares no factor with 50,000, so ids do not repeat within a run; the first ones
        // are c0, c7 and c14.
        const QString id = QStringLiteral("c%1").arg((i++ * 7) % 50'000);
        // Read before the write, as the model may change while the commit is still awaited.
        const int before = changes;
        QElapsedTimer t;
        t.start();
        bench::await(repo->adjustBalance(id, 100));
        waitFor([&] { return changes > before; }, 10'000);
        page.paint();
        timed.add(t);
    }
}

// The list logic alone: the filter and sort of a search step, and the rows built from it.
void BM_CustomerListFilterOnly(benchmark::State& state)
{
    std::vector<std::pair<QString, double>> payables;
    std::vector<Customer> customers = makeCustomers(50'000, &payables);
    // Turns the pairs into a lookup by customer id. Each id occurs once in payables, so no amount
    // is overwritten.
    QHash<QString, double> owed;
    for (const auto& [id, amount] : payables)
        owed.insert(id, amount);
    Logic logic;
    logic.setCustomers(std::move(customers), std::move(owed));
    int step = 0;
    for (auto _ : state) {
        ++step;
        benchmark::DoNotOptimize(logic.shown(Logic::Segment::all, Logic::Sort::nameAz, queryAt(step)));
    }
}

void BM_CustomerPlainListFrame(benchmark::State& state)
{
    QStringListModel model(names50k());
    QListView view;
    // Lets the view measure one item and use its size for the rest, instead of measuring 50,000
    // names.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(int(state.range(0)), 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

// The first five benchmarks record their own times and run a fixed number of iterations; 40 steps
// go through five names of queryAt.
BENCHMARK(BM_CustomerListSearchFrame)->Arg(1280)->Arg(420)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListScrollFrame)->Arg(1280)->Arg(420)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPickerFilter_50k)->Arg(420)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListOpen)->Arg(1280)->Arg(420)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListCommitFrame)->Arg(1280)->Arg(420)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
// The last two are timed by the library, which picks the iteration count and reports figures over
// five repetitions.
BENCHMARK(BM_CustomerListFilterOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPlainListFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the default has to be in
    // place before; a value from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever remains is an unknown argument and ends
    // the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
