// The cash flow page and an account's page over a busy shop (20 accounts, 100,000 transactions
// over two years, fixed seed), offscreen: a commit to the month's figures and list painted, a
// new month's list into the models and one frame, one page of a 50,000-row account scrolled
// and painted, and the page opened on 20,000 transactions to its first frame with data. Each
// beside a plain QListView with its default delegate and the same texts ("x_plain").

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/account_detail_screen.h"
#include "features/finance/presentation/screens/cash_flow_screen.h"
#include "features/finance/presentation/widgets/account_rows.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "ledger/cash_mappers.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"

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

// The benchmarks here share a pattern: fill a Shop, show a real screen over its container, measure
// a plain list with the same texts, then time each step by hand. Waiting is done by pumping the
// event loop until the screen's models hold the expected data, and painting is forced with a
// synchronous repaint. Timed collects the samples and publishes its counters when it goes out of
// scope. Two shops are kept per process for reuse by a single benchmark each and one is shared, so
// rows committed by one benchmark are still there for the next.
const QString kBusiness = QStringLiteral("biz-bench");
constexpr int kAccounts = 20;

// A shop's database with its accounts and transactions, and a container over it.
class Shop {
public:
    // `transactions` spread over 2025 and 2026; with `bigAccount` that many more on account 0.
    Shop(int transactions, int bigAccount = 0)
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        // The container's overrides keep this plain pointer, so the database has to outlive the
        // container.
        AppDatabase* database = db_.get();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
        });
        repo_ = container_->read(cashRepositoryProvider);
        for (int i = 0; i < kAccounts; ++i) {
            CashAccount::Fields f;
            f.name = QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0'));
            // Types repeat in threes: account 3 is Cash, account 4 is Bank and account 5 is Mobile
            // Money.
            f.type = i % 3 == 0 ? QStringLiteral("Cash") : i % 3 == 1 ? QStringLiteral("Bank") : QStringLiteral("Mobile Money");
            f.balance = 1'000'000;
            ids_.append(bench::await(repo_->saveAccount(CashAccount(f))));
        }
        const CashFlowDao* dao = &db_->cashFlowDao();
        const QStringList ids = ids_;
        // One transaction covers the whole load, so there is one commit instead of one per row.
        // The rows are written through the DAO and marked synced, without going through the
        // repository's addTransaction.
        bench::await(db_->transaction([dao, ids, transactions, bigAccount](Connection& c) {
            // The generator yields the same sequence for the same seed. Adding, removing or
            // reordering a draw changes all the data after it, and results are then no longer
            // comparable with earlier ones.
            std::mt19937 rng(53);
            // The amount is drawn inside this helper, after the caller has drawn its arguments. It
            // ranges from 100 to 90,099.
            const auto put = [&](int n, const QString& type, const QString& from, const QString& to, QDate day) {
                CashTransaction::Fields f;
                f.id = QStringLiteral("t-%1").arg(n);
                f.type = type;
                f.amount = double(100 + rng() % 90'000);
                f.fromAccountId = from;
                f.toAccountId = to;
                f.date = day.toString(Qt::ISODate);
                f.description = QStringLiteral("Entry %1").arg(n);
                dao->upsertTransaction(c, CashTransactionMapper::toCompanion(
                    CashTransaction(f), kBusiness, n, std::nullopt, outbox::rowStatus::synced, n));
            };
            const QDate first(2025, 1, 1);
            for (int n = 0; n < transactions; ++n) {
                const int kind = int(rng() % 3);
                const QString a = ids[int(rng() % kAccounts)];
                const QString b = ids[int(rng() % kAccounts)];
                // Offsets run from 0 to 729. Both years have 365 days, so the last possible day is
                // 2026-12-31.
                const QDate day = first.addDays(int(rng() % 730));
                // The kind decides which side stays empty: a deposit has no source account, a
                // withdrawal has no target, and a transfer has both.
                put(n, kind == 0 ? CashTransactionType::deposit : kind == 1 ? CashTransactionType::withdrawal : CashTransactionType::transfer,
                    kind == 0 ? QString() : a, kind == 1 ? QString() : b, day);
            }
            // Numbering continues after the first loop so that no id repeats and overwrites a row.
            // With 20 transactions before it, the first extra one would be t-20.
            for (int n = 0; n < bigAccount; ++n)
                put(transactions + n, CashTransactionType::deposit, {}, ids[0], first.addDays(int(rng() % 730)));
            return 0;
        }));
    }

    ProviderContainer& container() { return *container_; }
    const SyncCashRepository& repo() { return *repo_; }
    const QStringList& ids() const { return ids_; }

private:
    // Destruction runs in reverse order: repository and container first, then the database, then
    // the folder with its file.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<const SyncCashRepository> repo_;
    QStringList ids_;
};

// Returns false if the condition still fails once the limit has passed. The condition is checked
// before the first turn of the event loop, so something already true costs no waiting.
bool waitFor(const std::function<bool()>& done, int ms = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One frame of a plain list: the same texts, the default delegate, a page scrolled.
double plainFrameMs(const QStringList& texts, int width)
{
    QStringListModel model(texts);
    QListView view;
    // With uniform sizes the view can take one row's height for the others, which keeps the
    // baseline cheap on long lists.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(width, 800);
    view.show();
    // Lets the view handle its show and layout events first, so the scroll bar has its range and
    // page step before they are read.
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        const int next = bar->value() + bar->pageStep();
        // Jumps back to the top when the next page would pass the end. With a maximum of 1000 and
        // a page step of 300 the positions are 0, 300, 600, 900 and then 0 again.
        bar->setValue(next > bar->maximum() ? 0 : next);
        // Repaint draws before it returns, whereas update would only queue a paint event that
        // falls outside the measured time.
        view.viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Only the middle element is needed, so a full sort is avoided. For 60 samples this is index
    // 30, the upper of the two middle values.
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// Times the loop body by hand and reports it against the plain list's frame.
class Timed {
public:
    // Keeps a reference to the state, so the object must stay local to the benchmark function that
    // received it.
    explicit Timed(benchmark::State& state, double plainMs)
        : state_(state)
        , plain_(plainMs)
    {
    }
    // The counters are set when the benchmark function returns, after its loop. Without samples
    // none are set. A median of 6 ms against a plain frame of 2 ms gives x_plain = 3; a baseline
    // of zero gives 0 instead of a division by zero.
    ~Timed()
    {
        if (ms_.empty())
            return;
        std::sort(ms_.begin(), ms_.end());
        const double median = ms_[ms_.size() / 2];
        state_.counters["median_ms"] = median;
        state_.counters["plain_ms"] = plain_;
        state_.counters["x_plain"] = plain_ > 0 ? median / plain_ : 0;
    }
    // Reads the timer without stopping it, so call this directly after the work being measured.
    void add(const QElapsedTimer& t) { ms_.push_back(double(t.nsecsElapsed()) / 1e6); }

private:
    benchmark::State& state_;
    double plain_;
    std::vector<double> ms_;
};

// Takes the descriptions in the order the month provider lists them, giving the plain view the
// same rows as the page.
QStringList monthTexts(ProviderContainer& c)
{
    QStringList texts;
    for (const CashTransaction& t : c.read(cfTransactionsByMonthProvider))
        texts << t.description();
    return texts;
}

struct ShownPage {
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost>();
    CashFlowScreen* screen = nullptr;
    QListView* list = nullptr;
    // Returns once the strip has finished loading and the body has at least one transaction. A
    // month without any keeps it waiting until the limit of waitFor. The list is found by its
    // object name, which has to match the one the screen sets.
    ShownPage(ProviderContainer& c, int width)
    {
        screen = new CashFlowScreen(c);
        host->setPage(screen);
        host->resize(width, 800);
        host->show();
        list = screen->findChild<QListView*>(QStringLiteral("cashTransactionListView"));
        waitFor([this] { return !screen->stripModel()->isLoading() && !screen->bodyModel()->transactions().empty(); });
    }
};

// Built on the first call and kept for the rest of the process, since loading 100,000 rows for
// each benchmark would take far longer than the measurements.
Shop& busyShop()
{
    static Shop shop(100'000);
    return shop;
}

// From addTransaction's commit to the month's figures and list painted.
void BM_CashFlowCommitToFrame(benchmark::State& state)
{
    Shop& shop = busyShop();
    ShownPage page(shop.container(), 1280);
    // The page is shown first, so the month's list has been loaded by the time its texts are read
    // for the baseline.
    Timed timed(state, plainFrameMs(monthTexts(shop.container()), 1280));
    const QDate today = QDate::currentDate();
    // Ids stay new across repetitions: a repeated id would replace its row, not add one.
    static int n = 0;
    for (auto _ : state) {
        CashTransaction::Fields f;
        f.id = QStringLiteral("bench-%1").arg(++n);
        f.type = CashTransactionType::deposit;
        f.amount = 1;
        f.toAccountId = shop.ids().front();
        // Today's date puts the deposit in the current month, the one a newly opened page is
        // expected to show. In another month the count below would not grow.
        f.date = today.toString(Qt::ISODate);
        f.description = QStringLiteral("Bench %1").arg(n);
        // Taken before the commit, because the wait recognizes the new row by the list being
        // longer than this.
        const size_t before = page.screen->bodyModel()->transactions().size();
        QElapsedTimer t;
        t.start();
        bench::await(shop.repo().addTransaction(CashTransaction(f)));
        waitFor([&] { return page.screen->bodyModel()->transactions().size() > before; });
        page.list->viewport()->repaint();
        timed.add(t);
    }
}

// A new month's list into the models and one painted frame.
void BM_CashFlowMonthFrame(benchmark::State& state)
{
    Shop& shop = busyShop();
    const int width = int(state.range(0));
    ShownPage page(shop.container(), width);
    const bool sw = false;
    const CashFlowLogic::AccountNames names(loadedList(shop.container().read(cashAccountListProvider)));
    // Rows for both months are prepared ahead of the loop, so filtering and formatting them is not
    // part of the measured frame.
    std::vector<std::vector<CashFlowLogic::TxnRow>> months;
    for (const QDate m : { QDate(2026, 5, 1), QDate(2026, 6, 1) }) {
        std::vector<CashFlowLogic::TxnRow> rows;
        const auto all = loadedTransactions(shop.container().read(cashTransactionListProvider));
        for (const CashTransaction& t : CashFlowFigures::inMonth(all, m))
            rows.push_back(CashFlowLogic::txnRow(t, names, sw));
        months.push_back(std::move(rows));
    }
    QStringList texts;
    for (const auto& r : months[0])
        texts << r.description;
    Timed timed(state, plainFrameMs(texts, width));
    int i = 0;
    for (auto _ : state) {
        // The copy is made before the timer starts, leaving only the move into the model on the
        // clock. The index alternates 0, 1, 0, 1, so each step replaces one month with the other
        // and never sets the same list twice in a row.
        std::vector<CashFlowLogic::TxnRow> rows = months[size_t(i++ % 2)];
        QElapsedTimer t;
        t.start();
        page.screen->bodyModel()->setTransactions(std::move(rows));
        page.list->viewport()->repaint();
        timed.add(t);
    }
}

// One page of a 50,000-row account scrolled and painted.
void BM_AccountDetailScrollFrame(benchmark::State& state)
{
    // There are no general transactions here: all 50,000 rows are deposits into account 0, the one
    // opened below.
    static Shop shop(0, 50'000);
    auto host = std::make_unique<OverlayHost>();
    auto* page = new AccountDetailScreen(shop.container(), *bench::await(shop.repo().getAccountById(shop.ids().front())));
    host->setPage(page);
    host->resize(420, 800);
    host->show();
    // Scrolling starts only when the whole account is in the model; otherwise the scroll range
    // would grow during the measurement.
    waitFor([page] { return page->model()->rowCount() >= 50'000; });
    QStringList texts;
    for (const AccountRow& r : page->model()->rows())
        texts << r.description;
    Timed timed(state, plainFrameMs(texts, 420));
    auto* list = page->findChild<QListView*>(QStringLiteral("accountTransactionListView"));
    QScrollBar* bar = list->verticalScrollBar();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The same step and wrap as in plainFrameMs, so both lists are scrolled in the same way.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        list->viewport()->repaint();
        timed.add(t);
    }
}

// 20 accounts and 20,000 transactions: the page built to its first frame with data.
void BM_CashFlowOpen(benchmark::State& state)
{
    static Shop shop(20'000);
    // The account list and the month's window are warm as after an earlier visit's providers.
    {
        // The inner scope destroys this page before timing begins, while the shop and its
        // container live on.
        ShownPage warm(shop.container(), 1280);
    }
    Timed timed(state, plainFrameMs(monthTexts(shop.container()), 1280));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The constructor itself waits for data, so this one line covers building, showing and
        // loading. The page is destroyed at the end of the pass, after the sample has been taken.
        ShownPage page(shop.container(), 1280);
        page.list->viewport()->repaint();
        timed.add(t);
    }
}

// The baseline alone.
void BM_PlainListViewFrame(benchmark::State& state)
{
    const QStringList texts = monthTexts(busyShop().container());
    // A single placeholder row keeps the view from being empty when the month has no transactions.
    QStringListModel model(texts.isEmpty() ? QStringList { QStringLiteral("-") } : texts);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(int(state.range(0)), 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    // This loop has no Timed object: the framework's own clock measures it, so it reports no
    // median or ratio counters.
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

BENCHMARK(BM_CashFlowCommitToFrame)->Iterations(30)->Unit(benchmark::kMillisecond);
// The two arguments are page widths in pixels, a wide layout and a narrow one, and each is run as
// its own benchmark.
BENCHMARK(BM_CashFlowMonthFrame)->Arg(1280)->Arg(420)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountDetailScrollFrame)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashFlowOpen)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListViewFrame)->Arg(1280)->Arg(420)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already set in the environment is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed the options it knows, and this call removes the benchmark
    // flags. Whatever is left is unknown and ends the program with code 1 before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
