// The expense list over a busy shop (100,000 expenses over 24 months, fixed seed) through the
// real page, providers and database, offscreen: another month's window to one painted frame, a
// category pill to one painted frame, a save's commit to the month's figures and list painted,
// and the page opened on 10,000 expenses with fresh providers to its first frame with data.
// Each reports its median beside a plain QListView with its default delegate and the same
// texts ("x_plain").

#include "core/database/app_database.h"
#include "core/database/daos/expense_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/expense_categories.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/expense_list_screen.h"
#include "features/finance/presentation/widgets/expense_row_delegate.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"

#include <QAbstractItemView>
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

const QString kBusiness = QStringLiteral("biz-bench");
const QStringList kCategories { "rent", "utilities", "salaries", "transport", "marketing", "supplies", "other" };

// A shop's database with its expenses over 2025 and 2026.
class Shop {
public:
    explicit Shop(int expenses)
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        const ExpenseDao* dao = &db_->expenseDao();
        bench::await(db_->transaction([dao, expenses](Connection& c) {
            std::mt19937 rng(54);
            for (int i = 0; i < expenses; ++i) {
                Expense::Fields f;
                f.id = QStringLiteral("e%1").arg(i);
                f.category = kCategories[int(rng() % 7)];
                f.amount = QString::number(500 + rng() % 500'000);
                f.date = QDate(2025, 1, 1).addDays(int(rng() % 730)).toString(QStringLiteral("yyyy-MM-dd"));
                f.note = QStringLiteral("Expense %1").arg(i);
                f.status = rng() % 20 == 0 ? QStringLiteral("rejected") : QStringLiteral("approved");
                if (rng() % 4 == 0)
                    f.receiptUrl = QStringLiteral("https://files.example/r%1.jpg").arg(i);
                dao->upsert(c, ExpenseMapper::toCompanion(Expense(f), kBusiness, 1'700'000'000'000 + i, 1,
                                   std::nullopt, outbox::rowStatus::synced));
            }
            return 0;
        }));
    }

    // Fresh providers over this database, as after a start.
    std::unique_ptr<ProviderContainer> container() const
    {
        AppDatabase* database = db_.get();
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
            // No cloud here: the built-in types.
            expenseCategoryCollectionProvider.overrideWithValue(std::optional<CollectionReference>()),
        });
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

// The longest turn of the event loop since the last reset: the most the page held the UI
// thread in one go (the database reads run on their own thread meanwhile).
double longestTurnMs = 0;

bool waitFor(const std::function<bool()>& done, int ms = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longestTurnMs = std::max(longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
    }
    return true;
}

// One frame of a plain list: the same texts, the default delegate, a page scrolled.
double plainFrameMs(const QStringList& texts, int width)
{
    QStringListModel model(texts.isEmpty() ? QStringList { QStringLiteral("-") } : texts);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(width, 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// Times the loop body by hand and reports it against the plain list's frame.
class Timed {
public:
    Timed(benchmark::State& state, double plainMs)
        : state_(state)
        , plain_(plainMs)
    {
    }
    ~Timed()
    {
        if (ms_.empty())
            return;
        std::sort(ms_.begin(), ms_.end());
        const double median = ms_[ms_.size() / 2];
        state_.counters["median_ms"] = median;
        state_.counters["plain_ms"] = plain_;
        state_.counters["x_plain"] = plain_ > 0 ? median / plain_ : 0;
        if (!frames_.empty()) {
            std::sort(frames_.begin(), frames_.end());
            const double frame = frames_[frames_.size() / 2];
            state_.counters["frame_ms"] = frame;
            state_.counters["frame_x_plain"] = plain_ > 0 ? frame / plain_ : 0;
        }
    }
    void add(const QElapsedTimer& t) { ms_.push_back(double(t.nsecsElapsed()) / 1e6); }
    // The UI thread's longest turn of the step and the paint after it: one frame's work.
    void addFrame(double turnMs, const QElapsedTimer& paint)
    {
        frames_.push_back(turnMs + double(paint.nsecsElapsed()) / 1e6);
    }

private:
    benchmark::State& state_;
    double plain_;
    std::vector<double> ms_;
    std::vector<double> frames_;
};

struct ShownPage {
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost>();
    ExpenseListScreen* screen = nullptr;
    QAbstractItemView* list = nullptr;
    ShownPage(ProviderContainer& c, int width)
    {
        screen = new ExpenseListScreen(c);
        host->setPage(screen);
        host->resize(width, 800);
        host->show();
        list = screen->findChild<QAbstractItemView*>(QStringLiteral("expenseListView"));
        waitFor([this] { return screen->model()->rowCount() > 0; });
    }
    void paint() { list->viewport()->repaint(); }
    QString firstId() const
    {
        return screen->model()->rowCount() ? screen->model()->index(0).data(ExpenseListModel::idRole).toString() : QString();
    }
};

QStringList shownTexts(const ShownPage& page)
{
    QStringList texts;
    for (int i = 0; i < page.screen->model()->rowCount(); ++i)
        texts << page.screen->model()->index(i).data(ExpenseListModel::titleRole).toString();
    return texts;
}

const Shop& busyShop()
{
    static const Shop shop(100'000);
    return shop;
}

// Another month chosen: its window read, the figures, pills and list set, one frame painted.
// median_ms runs from the choice to the painted frame, the read on the database thread
// included; frame_ms is the UI thread's longest turn on the way and the paint, the most one
// frame waits.
void BM_ExpenseMonthFrame(benchmark::State& state)
{
    const auto c = busyShop().container();
    ShownPage page(*c, int(state.range(0)));
    Timed timed(state, plainFrameMs(shownTexts(page), int(state.range(0))));
    const QDate start = c->read(selectedMonthProvider);
    int i = 0;
    for (auto _ : state) {
        const QDate month = start.addMonths(-(++i % 2));
        const QString before = page.firstId();
        QElapsedTimer t;
        t.start();
        QElapsedTimer setTurn;
        setTurn.start();
        selectedMonthProvider.notifier(*c).set(month);
        longestTurnMs = double(setTurn.nsecsElapsed()) / 1e6;
        double deliveredTurn = 0;
        waitFor([&] {
            const bool shown = page.firstId() != before;
            if (shown)
                deliveredTurn = longestTurnMs;
            return shown;
        });
        QElapsedTimer paint;
        paint.start();
        page.paint();
        timed.add(t);
        timed.addFrame(deliveredTurn, paint);
    }
}

// A category pill tapped until the filtered list is painted.
void BM_ExpenseFilterSwitchFrame(benchmark::State& state)
{
    const auto c = busyShop().container();
    ShownPage page(*c, int(state.range(0)));
    Timed timed(state, plainFrameMs(shownTexts(page), int(state.range(0))));
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 8;
        QElapsedTimer t;
        t.start();
        page.screen->tapCategory(step == 7 ? std::nullopt : std::optional<QString>(kCategories[step]));
        page.paint();
        timed.add(t);
    }
}

// From a save's commit (row and outbox entry) to the month's figures and list painted.
void BM_ExpenseSaveToFrame(benchmark::State& state)
{
    const auto c = busyShop().container();
    ShownPage page(*c, int(state.range(0)));
    Timed timed(state, plainFrameMs(shownTexts(page), int(state.range(0))));
    const auto repo = c->read(expenseRepositoryProvider);
    const QDate month = c->read(selectedMonthProvider);
    int n = 0;
    for (auto _ : state) {
        Expense::Fields f;
        f.category = QStringLiteral("transport");
        f.amount = QStringLiteral("15000");
        f.date = month.addDays(9).toString(QStringLiteral("yyyy-MM-dd"));
        f.note = QStringLiteral("Boda %1").arg(++n);
        f.status = QStringLiteral("approved");
        const int before = page.screen->model()->rowCount();
        QElapsedTimer t;
        t.start();
        bench::await(repo->save(Expense(f)));
        waitFor([&] { return page.screen->model()->rowCount() > before; });
        page.paint();
        timed.add(t);
    }
}

// 10,000 expenses: fresh providers, the page built and shown to its first frame with data.
void BM_ExpenseListOpen(benchmark::State& state)
{
    static const Shop shop(10'000);
    double plain = 0;
    {
        const auto c = shop.container();
        ShownPage warm(*c, int(state.range(0)));
        plain = plainFrameMs(shownTexts(warm), int(state.range(0)));
    }
    Timed timed(state, plain);
    for (auto _ : state) {
        const auto c = shop.container();
        QElapsedTimer t;
        t.start();
        ShownPage page(*c, int(state.range(0)));
        page.paint();
        timed.add(t);
    }
}

// The baseline alone, over the current month's texts.
void BM_PlainListViewFrame(benchmark::State& state)
{
    const auto c = busyShop().container();
    QStringList texts;
    {
        ShownPage page(*c, int(state.range(0)));
        texts = shownTexts(page);
    }
    QStringListModel model(texts.isEmpty() ? QStringList { QStringLiteral("-") } : texts);
    QListView view;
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

BENCHMARK(BM_ExpenseMonthFrame)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseFilterSwitchFrame)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseSaveToFrame)->Arg(1280)->Arg(420)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseListOpen)->Arg(1280)->Arg(420)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListViewFrame)->Arg(1280)->Arg(420)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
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
