// 50,000 customers (fixed seed: tags, balances, 2,000 payables) in the customer list's logic,
// model and painting delegates: one more character in the search to its filtered, sorted,
// in-place model update and one painted frame, as tiles (1280) and as cards (420); one page
// scrolled and painted; beside a plain QListView with its default delegate. Offscreen.

#include "features/customer/presentation/screens/customer_list_logic.h"
#include "features/customer/presentation/widgets/customer_card_delegate.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace kivora;
using Logic = CustomerListLogic;

constexpr int kCustomers = 50'000;

Logic& shop()
{
    static Logic logic = [] {
        std::mt19937 rng(49);
        static const char* first[] = { "Asha", "Baraka", "Juma", "Neema", "Zawadi", "Hamisi", "Rehema", "Salim" };
        static const char* last[] = { "Mwakyusa", "Said", "Kisanga", "Mushi", "Ally", "Nyerere", "Massawe" };
        static const char* tags[] = { "vip", "Jumla", "Reja reja", "Orodha Nyeusi", "contact", "Kariakoo" };
        std::vector<Customer> customers;
        QHash<QString, double> payables;
        customers.reserve(kCustomers);
        for (int i = 0; i < kCustomers; ++i) {
            Customer::Fields f;
            f.id = QStringLiteral("c%1").arg(i);
            f.name = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 7])).arg(i);
            f.phone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
            f.balance = QString::number(int(rng() % 400'000) - 100'000);
            f.tags = { QString::fromLatin1(tags[rng() % 6]) };
            if (rng() % 4 == 0)
                f.creditLimit = 200'000;
            if (i % 25 == 0)
                payables.insert(f.id, double(rng() % 300'000));
            customers.push_back(Customer(std::move(f)));
        }
        Logic l;
        l.setCustomers(std::move(customers), std::move(payables));
        return l;
    }();
    return logic;
}

std::vector<CustomerListModel::Row> rowsFor(const QString& query)
{
    const Logic& logic = shop();
    const std::vector<int> shown = logic.shown(Logic::Segment::all, Logic::Sort::nameAz, query);
    std::vector<CustomerListModel::Row> rows;
    rows.reserve(shown.size());
    for (int i : shown)
        rows.push_back({ logic.customers()[size_t(i)], logic.netPositionOf(i) });
    return rows;
}

struct Screen {
    explicit Screen(int width)
        : model([] { return QDateTime(QDate(2025, 3, 10), QTime(9, 0)); })
    {
        view.setCardDelegate(new CustomerCardDelegate(&view));
        view.setTileDelegate(new PosTileDelegate(&view));
        view.setBottomSpace(120);
        view.setMinCardWidth(340);
        view.setWideOverride(width >= 840);
        view.setModel(&model);
        view.resize(width, 800);
        model.setRows(rowsFor({}));
        view.show();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
    CustomerListModel model;
    ResponsiveCardList view;
};

// "j", "ju", "jum", "juma" and back: each step is one more (or one less) character.
const QStringList kQueries { QString(), QStringLiteral("j"), QStringLiteral("ju"), QStringLiteral("jum"),
    QStringLiteral("juma"), QStringLiteral("jum"), QStringLiteral("ju"), QStringLiteral("j") };

void BM_CustomerListSearchFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % kQueries.size();
        s.model.setRows(rowsFor(kQueries[step]));
        s.view.doItemsLayout();
        s.view.viewport()->repaint();
    }
    state.SetLabel(state.range(0) >= 840 ? "tiles" : "cards");
}

void BM_CustomerListFilterOnly(benchmark::State& state)
{
    shop();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % kQueries.size();
        benchmark::DoNotOptimize(shop().shown(Logic::Segment::all, Logic::Sort::nameAz, kQueries[step]));
    }
}

void BM_CustomerListRowsOnly(benchmark::State& state)
{
    shop();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % kQueries.size();
        benchmark::DoNotOptimize(rowsFor(kQueries[step]));
    }
}

void BM_CustomerListScrollFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)));
    QScrollBar* bar = s.view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        s.view.viewport()->repaint();
    }
}

void BM_CustomerPlainListFrame(benchmark::State& state)
{
    QStringList all;
    for (const Customer& c : shop().customers())
        all << c.name();
    QStringListModel model(all);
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

BENCHMARK(BM_CustomerListSearchFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListFilterOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListRowsOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListScrollFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPlainListFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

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
