// A shop's 50,000 customers in the shared list: one page scrolled and painted, and a model
// reset with a changed list up to its first painted frame, as cards (420 × 800) and as tiles
// (1280 × 800), beside a plain QListView with its default delegate over the same texts.
// Offscreen; the medians of five runs, and each one's ratio to the plain list, are printed.

#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

using namespace kivora;

// Both row lists have this length, so a reset swaps the texts but not the number of rows.
constexpr int kRows = 50'000;

struct Row {
    QString name;
    QString subtitle;
    QString amount;
};

// The fixed seed repeats the generator's sequence from run to run. The index at the end keeps
// every name different, although only 56 pairs of first and last name exist. Phone digits are
// padded to eight, so a drawn 1234 becomes "+255 700001234".
QList<Row> makeRows(unsigned seed)
{
    std::mt19937 rng(seed);
    static const char* first[] = { "Asha", "Baraka", "Juma", "Neema", "Zawadi", "Hamisi", "Rehema", "Salim" };
    static const char* last[] = { "Mwakyusa", "Said", "Kisanga", "Mushi", "Ally", "Nyerere", "Massawe" };
    QList<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.append({ QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 7])).arg(i),
            QStringLiteral("+255 7%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0')),
            QStringLiteral("TSh %1").arg(QLocale(QLocale::English).toString(int(rng() % 5'000'000))) });
    }
    return rows;
}

class RowsModel : public QAbstractListModel {
public:
    // With plain set, the display text is all three fields joined, so the default delegate draws
    // the same texts as the cards; otherwise it is the name alone.
    explicit RowsModel(bool plain)
        : plain_(plain)
    {
    }
    // Borrowed, not copied: the list must outlive the model or be replaced first. Null counts as
    // no rows.
    const QList<Row>* rows = nullptr;
    // Swaps only the pointer between the two reset calls, so a timed reset holds no copying of
    // 50,000 rows.
    void setRows(const QList<Row>* next)
    {
        beginResetModel();
        rows = next;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() || !rows ? 0 : int(rows->size()); }
    // The index is used unchecked, so it must be a valid one for the current list. The tile role
    // packs all three texts into one spec, while CardDelegate fetches the phone and the amount
    // through the two user roles.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Row& r = rows->at(index.row());
        if (role == Qt::DisplayRole)
            return plain_ ? r.name + QStringLiteral(" · ") + r.subtitle + QStringLiteral(" · ") + r.amount : r.name;
        if (role == ListRoles::tileSpec) {
            PosTile::Spec spec;
            spec.name = r.name;
            spec.subtitle = r.subtitle;
            spec.amount = r.amount;
            return QVariant::fromValue(spec);
        }
        if (role == Qt::UserRole)
            return r.subtitle;
        if (role == Qt::UserRole + 1)
            return r.amount;
        return {};
    }

private:
    bool plain_;
};

// A customer card as a screen paints it: name and amount on one line, the phone under them.
class CardDelegate : public QStyledItemDelegate {
public:
    // Static, so that the const paint() can count and runFrame() can read the count without
    // holding the delegate.
    static inline long paints = 0;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++paints;
        const QRect r = option.rect.adjusted(16, 12, -16, -12);
        p->fillRect(option.rect, Qt::white);
        const QString amount = index.data(Qt::UserRole + 1).toString();
        const QFontMetrics bold(boldFont_);
        // The amount is measured first because the name gets what is left. In an item 420 wide the
        // inner width is 388; an amount of 90 leaves 388 - 90 - 12 = 286, and a longer name is
        // elided there instead of running into the amount.
        const int amountWidth = bold.horizontalAdvance(amount);
        p->setFont(boldFont_);
        p->setPen(QColor(0x0D1B3E));
        p->drawText(QRect(r.left(), r.top(), r.width() - amountWidth - 12, 20), Qt::AlignLeft | Qt::AlignVCenter,
            bold.elidedText(index.data().toString(), Qt::ElideRight, r.width() - amountWidth - 12));
        // QRect::right() is left + width - 1, so the extra pixel of width makes this box end
        // exactly on the inner right edge.
        p->drawText(QRect(r.right() - amountWidth, r.top(), amountWidth + 1, 20), Qt::AlignRight | Qt::AlignVCenter, amount);
        p->setFont(smallFont_);
        p->setPen(QColor(0x64748B));
        p->drawText(QRect(r.left(), r.top() + 24, r.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
            index.data(Qt::UserRole).toString());
        p->setPen(QColor(0xE2E8F0));
        p->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16, option.rect.bottom());
    }
    // A constant height that never looks at the index: sizing a row costs no text measuring,
    // however long the list is.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), 72 };
    }

private:
    // The fonts are made once for each delegate, not on each paint, which would add their set-up
    // to every card.
    QFont boldFont_ = [] {
        QFont f;
        f.setPixelSize(14);
        f.setBold(true);
        return f;
    }();
    QFont smallFont_ = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
};

// Built on the first call and kept until the program ends, so the pointer a model holds stays
// valid through every Setup.
const QList<Row>& rowsA()
{
    static const QList<Row> rows = makeRows(2026);
    return rows;
}
const QList<Row>& rowsB()
{
    static const QList<Row> rows = makeRows(4051);
    return rows;
}

enum class Kind { cards, tiles, plain };

// The model is declared before the view and so destroyed after it; the view never points to a dead
// model.
struct Setup {
    RowsModel model;
    std::unique_ptr<QAbstractItemView> view;

    // Shows the view, lets its pending events run and paints once, so the first layout and first
    // paint are over before runFrame() starts its loop.
    explicit Setup(Kind kind)
        : model(kind == Kind::plain)
    {
        model.rows = &rowsA();
        if (kind == Kind::plain) {
            auto* list = new QListView;
            // Lets QListView measure one item and use that size for the rest, instead of asking
            // for the size of all 50,000 rows.
            list->setUniformItemSizes(true);
            view.reset(list);
        } else {
            auto* list = new ResponsiveCardList;
            list->setCardDelegate(new CardDelegate);
            list->setTileDelegate(new PosTileDelegate);
            list->setBottomSpace(120);
            view.reset(list);
        }
        view->setModel(&model);
        // Cards and tiles use the same widget with the same delegates; this width is the only
        // difference between the two set-ups.
        view->resize(kind == Kind::tiles ? QSize(1280, 800) : QSize(420, 800));
        view->show();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
    }
    // repaint() paints before it returns. update() would only queue the paint, and it would fall
    // outside the timed step.
    void frame() { view->viewport()->repaint(); }
};

// Arg 0: one page scrolled and painted. Arg 1: the list replaced, up to one painted frame.
void runFrame(benchmark::State& state, Kind kind)
{
    Setup s(kind);
    QScrollBar* bar = s.view->verticalScrollBar();
    bool flip = false;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            // Goes back to the top once a full step would pass the end. With a maximum of 1000 and
            // a step of 300 the values are 0, 300, 600, 900, then 0 again, so each iteration
            // really moves the content.
            const int next = bar->value() + bar->pageStep();
            bar->setValue(next > bar->maximum() ? 0 : next);
        } else {
            // Setup starts with rowsA, so the first reset brings in rowsB and every later one also
            // changes the list.
            flip = !flip;
            s.model.setRows(flip ? &rowsB() : &rowsA());
            // Views lay out after a reset from a zero timer; here at once, so the frame below
            // is the only paint and includes the layout.
            s.view->doItemsLayout();
        }
        s.frame();
    }
    state.SetLabel(state.range(0) == 0 ? "page scroll" : "model reset");
    if (kind == Kind::cards)
        state.counters["cards/frame"] = benchmark::Counter(double(CardDelegate::paints) / double(state.iterations()));
    // The library may call this function several times, and the static count would otherwise carry
    // over into the next call.
    CardDelegate::paints = 0;
}

void BM_ResponsiveCardListFrame_50k(benchmark::State& state)
{
    runFrame(state, Kind::cards);
}
void BM_PosTileGridFrame_50k(benchmark::State& state)
{
    runFrame(state, Kind::tiles);
}
void BM_PlainListViewFrame_50k(benchmark::State& state)
{
    runFrame(state, Kind::plain);
}

// The function names, the arguments and the five repetitions make up the run names, such as
// "BM_PlainListViewFrame_50k/0/repeats:5", that RatioReporter::Finalize() looks up. Change one
// here and it must change there too, or its ratio line silently disappears.
BENCHMARK(BM_PlainListViewFrame_50k)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResponsiveCardListFrame_50k)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosTileGridFrame_50k)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The console output plus, at the end, each median beside the plain list's of the same kind.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions the library also reports aggregates as runs; only the median is kept, under
    // its run name and in the benchmark's own unit, milliseconds here.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* arg : { "0", "1" }) {
            const auto base = medians_.find(std::string("BM_PlainListViewFrame_50k/") + arg + "/repeats:5");
            // A filter on the command line can leave out the plain list or one of the others; such
            // pairs are skipped, as there is nothing to divide.
            if (base == medians_.end())
                continue;
            for (const char* name : { "BM_ResponsiveCardListFrame_50k", "BM_PosTileGridFrame_50k" }) {
                const auto it = medians_.find(std::string(name) + "/" + arg + "/repeats:5");
                if (it == medians_.end())
                    continue;
                // A median of 3 ms against 2 ms for the plain list prints as 1.50 x. The mark at
                // the end appears from 16 ms upwards.
                std::printf("%s/%s median %.3f ms, %.2f x the plain list (%.3f ms)%s\n", name, arg, it->second,
                    it->second / base->second, base->second, it->second < 16 ? "" : "  OVER 16 ms");
            }
        }
    }

private:
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is built, since that is when the platform plugin is chosen.
    // A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Takes the benchmark flags out of argv; whatever is left after that is reported as unknown
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
