// 50,000 debts (fixed seed: 60 % receivables, 10 % with interest, due dates over five years,
// some empty) through the debt tracker's logic, models and painting delegates, offscreen:
// - the sort switched to Due Date: both tabs filtered and sorted, payable groups, totals, both
//   models updated in place and one frame painted (1280 as tiles, 420 as cards);
// - one more character in the search;
// - the open: 10,000 debts from a delivery to the first painted frame;
// - a payment's commit: the open lists built again from the delivery (the providers' work),
//   the keys, rows and one frame;
// beside a plain QListView with its default delegate.

#include "features/debt/data/debt_providers.h"
#include "features/debt/presentation/screens/debt_tracking_logic.h"
#include "features/debt/presentation/widgets/debt_card_delegate.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace kivora;
using Logic = DebtTrackingLogic;
using Tab = Logic::Tab;

const QDateTime kNow(QDate(2026, 6, 10), QTime(10, 0));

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
        f.partyName = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 7])).arg(i);
        f.partyPhone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
        f.type = rng() % 10 < 6 ? DebtType::receivable : DebtType::payable;
        f.originalAmount = double(1000 + rng() % 900'000);
        f.paidAmount = rng() % 3 == 0 ? f.originalAmount / 3 : 0;
        if (rng() % 20 != 0)
            f.dueDate = QDate(2022, 1, 1).addDays(int(rng() % 1826)).toString(QStringLiteral("yyyy-MM-dd"));
        f.createdAt = QStringLiteral("2022-01-01T09:00:00.000");
        if (rng() % 10 == 0) {
            f.interestRatePercent = 1 + rng() % 5;
            f.loanDate = QDate(2024, 1, 1).addDays(int(rng() % 800)).toString(QStringLiteral("yyyy-MM-dd"));
            f.interestType = rng() % 2 ? QStringLiteral("compound") : QStringLiteral("simple");
        }
        out.push_back(Debt(std::move(f)));
    }
    return out;
}

const std::vector<Debt>& all50k()
{
    static const std::vector<Debt> debts = makeDebts(50'000);
    return debts;
}

std::vector<DebtListModel::Row> rowsOf(const Logic& logic, Tab tab, const QString& query, Logic::Sort sort)
{
    const std::vector<int> shown = logic.shown(tab, query, {}, sort);
    const std::vector<Logic::Item>& items = logic.items(tab);
    std::vector<DebtListModel::Row> rows;
    rows.reserve(shown.size() + 3);
    const auto add = [&](int i) {
        DebtListModel::Row r;
        r.item = items[size_t(i)];
        r.key = r.item.debt.id();
        rows.push_back(std::move(r));
    };
    if (tab == Tab::receivables) {
        for (int i : shown)
            add(i);
        return rows;
    }
    const auto groups = logic.groups(shown);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty())
            continue;
        DebtListModel::Row h;
        h.header = true;
        h.key = QStringLiteral("group:") + QString::number(g);
        h.group = Logic::Group(g);
        h.groupCount = int(groups[g].size());
        rows.push_back(std::move(h));
        for (int i : groups[g])
            add(i);
    }
    return rows;
}

// The tracker's two lists as the screen builds them.
struct Screen {
    Screen(int width, const std::vector<Debt>& debts)
        : delivery(debts)
    {
        const bool wide = width >= 840;
        rec.setCardDelegate(new DebtCardDelegate);
        rec.setTileDelegate(new PosTileDelegate);
        rec.setWideOverride(wide);
        pay.setCardDelegate(new DebtCardDelegate);
        pay.setWideOverride(false);
        pay.setMinCardWidth(100000);
        pay.setUniformItemHeights(false);
        for (ResponsiveCardList* v : { &rec, &pay }) {
            v->setBottomSpace(120);
            v->resize(width, 640);
        }
        rec.setModel(&recModel);
        pay.setModel(&payModel);
        deliver();
        render({}, Logic::Sort::nameAz);
        rec.show();
        QCoreApplication::processEvents();
        rec.viewport()->repaint();
    }
    void deliver()
    {
        logic.setDebts(openDebtsOfType(delivery, DebtType::receivable, kNow),
            openDebtsOfType(delivery, DebtType::payable, kNow), kNow);
    }
    void render(const QString& query, Logic::Sort sort)
    {
        benchmark::DoNotOptimize(logic.figures());
        recModel.setRows(rowsOf(logic, Tab::receivables, query, sort));
        payModel.setRows(rowsOf(logic, Tab::payables, query, sort));
        rec.doItemsLayout();
        rec.viewport()->repaint();
    }
    std::vector<Debt> delivery;
    Logic logic;
    DebtListModel recModel;
    DebtListModel payModel;
    ResponsiveCardList rec;
    ResponsiveCardList pay;
};

void BM_DebtTrackingSortFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)), all50k());
    bool due = false;
    for (auto _ : state) {
        due = !due;
        s.render({}, due ? Logic::Sort::dueDateAsc : Logic::Sort::nameAz);
    }
    state.SetLabel(state.range(0) >= 840 ? "tiles" : "cards");
}

const QStringList kQueries { QString(), QStringLiteral("j"), QStringLiteral("ju"), QStringLiteral("jum"),
    QStringLiteral("juma"), QStringLiteral("jum"), QStringLiteral("ju"), QStringLiteral("j") };

void BM_DebtTrackingSearchFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)), all50k());
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % kQueries.size();
        s.render(kQueries[step], Logic::Sort::nameAz);
    }
    state.SetLabel(state.range(0) >= 840 ? "tiles" : "cards");
}

void BM_DebtTrackingOpen(benchmark::State& state)
{
    const std::vector<Debt> debts = makeDebts(10'000);
    for (auto _ : state) {
        Screen s(int(state.range(0)), debts);
        benchmark::DoNotOptimize(s.recModel.rowCount());
    }
}

void BM_DebtTrackingCommitFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)), all50k());
    int step = 0;
    for (auto _ : state) {
        // One payment: a receivable's paid amount rises and the watch delivers the list again.
        state.PauseTiming();
        Debt::Fields f = s.delivery[size_t(step)].fields();
        f.paidAmount += 100;
        s.delivery[size_t(step)] = Debt(std::move(f));
        step = (step + 7) % int(s.delivery.size());
        state.ResumeTiming();
        s.deliver();
        s.render({}, Logic::Sort::nameAz);
    }
}

void BM_DebtOpenListsOnly(benchmark::State& state)
{
    const std::vector<Debt>& debts = all50k();
    for (auto _ : state) {
        benchmark::DoNotOptimize(openDebtsOfType(debts, DebtType::receivable, kNow));
        benchmark::DoNotOptimize(openDebtsOfType(debts, DebtType::payable, kNow));
    }
}

void BM_DebtPlainListFrame(benchmark::State& state)
{
    QStringList names;
    for (const Debt& d : all50k())
        names << d.partyName();
    QStringListModel model(names);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(int(state.range(0)), 640);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

BENCHMARK(BM_DebtTrackingSortFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtTrackingSearchFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtTrackingOpen)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtTrackingCommitFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtOpenListsOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtPlainListFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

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
