// 100,000 expenses over 24 months (fixed seed) through the expense list's month window, figures,
// category filter, model and row delegate, offscreen: a new month to one painted frame, a pill
// tapped to one painted frame, a saved expense to the month's figures and painted list, and the
// open of 10,000 expenses to the first frame; beside a plain QListView with its default delegate.

#include "features/finance/data/payment_account_service.h"
#include "features/finance/presentation/screens/expense_list_logic.h"
#include "features/finance/presentation/widgets/expense_row_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace kivora;

const QStringList kCategories { "rent", "utilities", "salaries", "transport", "marketing", "supplies", "other" };

std::vector<Expense> makeExpenses(int n)
{
    std::mt19937 rng(54);
    std::vector<Expense> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Expense::Fields f;
        f.id = QStringLiteral("e%1").arg(i);
        f.category = kCategories[int(rng() % 7)];
        f.amount = QString::number(500 + rng() % 500'000);
        f.date = QDate(2025, 1, 1).addDays(int(rng() % 730)).toString(QStringLiteral("yyyy-MM-dd"));
        f.note = QStringLiteral("Expense %1").arg(i);
        f.status = rng() % 20 == 0 ? QStringLiteral("rejected") : QStringLiteral("approved");
        out.push_back(Expense(std::move(f)));
    }
    return out;
}

const std::vector<Expense>& all100k()
{
    static const std::vector<Expense> expenses = makeExpenses(100'000);
    return expenses;
}

// The month window as the providers build it.
std::vector<Expense> monthOf(const std::vector<Expense>& all, QDate month)
{
    std::vector<Expense> out;
    for (const Expense& e : all) {
        const std::optional<QDate> d = parseRecordDate(e.date());
        if (d && d->year() == month.year() && d->month() == month.month())
            out.push_back(e);
    }
    return out;
}

struct Screen {
    explicit Screen(int width)
    {
        view.setWideOverride(false);
        view.setCardDelegate(new ExpenseRowDelegate);
        view.setBottomSpace(104);
        view.setModel(&model);
        model.setCategories(ExpenseCategory::builtIns());
        view.resize(width, 640);
        view.show();
        QCoreApplication::processEvents();
    }
    void show(const std::vector<Expense>& month, const std::optional<QString>& filter)
    {
        benchmark::DoNotOptimize(ExpenseListLogic::stats(month));
        model.setRows(ExpenseListLogic::shown(month, filter));
        view.doItemsLayout();
        view.viewport()->repaint();
    }
    ExpenseListModel model;
    ResponsiveCardList view;
};

void BM_ExpenseMonthFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 24;
        s.show(monthOf(all100k(), QDate(2025, 1, 1).addMonths(step)), std::nullopt);
    }
}

void BM_ExpenseFilterSwitchFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)));
    const std::vector<Expense> month = monthOf(all100k(), QDate(2026, 3, 1));
    s.show(month, std::nullopt);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 8;
        s.show(month, step == 7 ? std::nullopt : std::optional<QString>(kCategories[step]));
    }
}

void BM_ExpenseSaveToFrame(benchmark::State& state)
{
    Screen s(int(state.range(0)));
    std::vector<Expense> all = all100k();
    s.show(monthOf(all, QDate(2026, 3, 1)), std::nullopt);
    int i = 0;
    for (auto _ : state) {
        Expense::Fields f;
        f.id = QStringLiteral("new%1").arg(i++);
        f.category = QStringLiteral("transport");
        f.amount = QStringLiteral("15000");
        f.date = QStringLiteral("2026-03-15");
        f.status = QStringLiteral("approved");
        all.insert(all.begin(), Expense(std::move(f)));
        s.show(monthOf(all, QDate(2026, 3, 1)), std::nullopt);
    }
}

void BM_ExpenseListOpen(benchmark::State& state)
{
    const std::vector<Expense> tenThousand = makeExpenses(10'000);
    for (auto _ : state) {
        Screen s(int(state.range(0)));
        s.show(monthOf(tenThousand, QDate(2026, 3, 1)), std::nullopt);
    }
}

void BM_PlainListViewFrame(benchmark::State& state)
{
    QStringList notes;
    for (const Expense& e : monthOf(all100k(), QDate(2026, 3, 1)))
        notes << e.note();
    QStringListModel model(notes);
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

BENCHMARK(BM_ExpenseMonthFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseFilterSwitchFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseSaveToFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseListOpen)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListViewFrame)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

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
