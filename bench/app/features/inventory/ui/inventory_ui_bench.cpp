// The stock page and the product form over a busy shop (20,000 items of every type, fixed
// seed; 5,000 catalog products; 100,000 sales for the return picker) through the real widgets,
// providers and database, offscreen at 1280×800 and 420×800. Each case times one user step to
// its painted frame and reports the median of the UI thread's own work ("ui_ms", thread CPU
// time: the database thread's re-read is apart, as "db_ms" where a write is timed), the wall
// time and the frame's paint alone.

#include "core/database/app_database.h"
#include "core/database/daos/inventory_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/presentation/screens/inventory_screen.h"
#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"
#include "features/inventory/presentation/widgets/product_views.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/presentation/widgets/select_sale_for_return_sheet.h"
#include "features/product/data/business_type_providers.h"
#include "features/team/data/team_providers.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "bench_tasks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <ctime>
#include <memory>
#include <random>

namespace {

using namespace kivora;

const QString kBusiness = QStringLiteral("biz-bench");
constexpr int kItems = 20'000;
const QString kBomId = QStringLiteral("bom-50");
const char* const kWords[] = { "Sugar", "Rice", "Maize flour", "Soap", "Cooking oil", "Tea leaves", "Salt",
    "Beans", "Milk", "Bread", "Paracetamol", "Cement", "Nails", "Battery", "Kanga" };
const char* const kTypes[] = { "stock", "perishable", "service", "customerReturn", "manufactured" };

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop, sleeping while idle so that the thread's CPU time is its work.
bool waitFor(const std::function<bool()>& done, int ms = 60'000)
{
    QElapsedTimer t;
    t.start();
    // Seldom: every wake-up is UI-thread time the program would not spend.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // The timer wakes a wait that no event ends.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

InventoryItem shopItem(int i, std::mt19937& rng)
{
    InventoryItem::Fields f;
    f.id = QStringLiteral("item-%1").arg(i, 5, 10, QLatin1Char('0'));
    f.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(kWords[rng() % 15])).arg(i);
    f.productType = QString::fromLatin1(kTypes[i % 5]);
    f.sku = i % 3 ? QStringLiteral("SKU-%1").arg(i) : QString();
    f.category = i % 2 ? QStringLiteral("Groceries") : QStringLiteral("Hardware");
    f.currentStock = double(int(rng() % 130) - 5);
    f.reorderPoint = double(rng() % 10);
    f.unitPrice = double(500 + rng() % 60'000);
    f.costPrice = f.unitPrice * 0.7;
    f.unit = i % 4 ? QStringLiteral("pcs") : QStringLiteral("kg");
    if (f.productType == QLatin1String("perishable"))
        f.expiryDate = QDateTime::currentDateTime().addDays(int(rng() % 120) - 30).toString(Qt::ISODate);
    return InventoryItem(f);
}

// The made good whose edit form is timed: 50 ingredient lines (every other one drawn from a
// stock item) and 10 other costs.
InventoryItem bomItem()
{
    InventoryItem::Fields f;
    f.id = kBomId;
    f.name = QStringLiteral("Chapati batch");
    f.productType = QStringLiteral("manufactured");
    f.unit = QStringLiteral("pcs");
    f.unitPrice = 500;
    f.costPrice = 320;
    f.bomBatchYield = 40;
    for (int i = 0; i < 50; ++i)
        f.bomIngredients.push_back(BomIngredient({ .name = QStringLiteral("Ingredient %1").arg(i),
            .matId = i % 2 ? QString() : QStringLiteral("item-%1").arg(i * 5, 5, 10, QLatin1Char('0')),
            .qty = 1.5 + i % 4, .unit = QStringLiteral("kg"), .costPer = 200.0 + i }));
    for (int i = 0; i < 10; ++i)
        f.bomOverheads.push_back(BomOverheadCost({ .desc = QStringLiteral("Cost %1").arg(i), .amount = 1000.0 + i }));
    return InventoryItem(f);
}

std::vector<Invoice> manySales(int count)
{
    std::mt19937 rng(77);
    const char* const customers[] = { "Asha Mussa", "Juma Ali", "Neema John", "Baraka Said", "Rehema Omari", "Walk-in" };
    std::vector<Invoice> out;
    out.reserve(size_t(count));
    const QList<InvoiceItem> lines { InvoiceItem({ .id = QStringLiteral("item-00001"), .name = QStringLiteral("Sugar 1"),
        .quantity = 2, .unitPrice = 1500, .total = 3000 }) };
    for (int i = 0; i < count; ++i) {
        Invoice::Fields f;
        f.id = QStringLiteral("inv-%1").arg(i);
        f.invoiceNumber = QStringLiteral("INV-%1").arg(i, 6, 10, QLatin1Char('0'));
        f.customerName = QString::fromLatin1(customers[rng() % 6]);
        f.status = i % 9 ? QStringLiteral("paid") : QStringLiteral("cancelled");
        f.total = 3000;
        f.amountPaid = 3000;
        f.items = lines;
        f.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 600).toString(Qt::ISODate);
        f.date = f.createdAt;
        out.push_back(Invoice(f));
    }
    return out;
}

QList<MasterProduct> catalog()
{
    QList<MasterProduct> out;
    for (int i = 0; i < 5'000; ++i) {
        MasterProduct p;
        p.id = QStringLiteral("mp-%1").arg(i);
        p.productName = QStringLiteral("%1 brand %2").arg(QString::fromLatin1(kWords[i % 15])).arg(i);
        p.productNameSw = p.productName;
        p.searchKeywords = { QString::fromLatin1(kWords[i % 15]).toLower() };
        out.push_back(p);
    }
    return out;
}

class Shop {
public:
    Shop()
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        const InventoryDao* dao = &db_->inventoryDao();
        bench::await(db_->transaction([dao](Connection& c) {
            std::mt19937 rng(4343);
            for (int i = 0; i < kItems; ++i)
                dao->upsert(c, InventoryMapper::toCompanion(shopItem(i, rng), kBusiness, 1'700'000'000'000 + i, 1,
                                   1'700'000'000'000, QStringLiteral("synced")));
            dao->upsert(c, InventoryMapper::toCompanion(bomItem(), kBusiness, 1'700'000'000'000, 1,
                               1'700'000'000'000, QStringLiteral("synced")));
            return 0;
        }));
    }

    // Fresh providers over this database, as after a start.
    std::unique_ptr<ProviderContainer> container(std::vector<Invoice> invoices = {}) const
    {
        AppDatabase* database = db_.get();
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
            tenantOwnerUidProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
            permissionServiceProvider.overrideWithValue(PermissionService::owner()),
            invoicesProvider.overrideWithValue(std::move(invoices)),
            currentBusinessTypeProvider.overrideWithValue(QString()),
            teamMembersProvider.overrideWithValue(std::vector<TeamMember> {}),
            masterProductsProvider.overrideWithValue(catalog()),
            masterCategoriesProvider.overrideWithValue(QList<MasterCategory> {}),
        });
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

const Shop& shop()
{
    static const Shop s;
    return s;
}

// Medians of the hand-timed steps.
class Timed {
public:
    explicit Timed(benchmark::State& state)
        : state_(state)
    {
    }
    ~Timed()
    {
        report("ui_ms", ui_);
        report("wall_ms", wall_);
        report("paint_ms", paint_);
        report("db_ms", db_);
        for (auto& [name, v] : parts_)
            report(name, v);
    }
    // A part of the step timed apart, as its own median.
    void part(const char* name, double ms) { parts_[name].push_back(ms); }
    void begin()
    {
        cpu0_ = threadCpuMs();
        wall0_.start();
    }
    void end(double paintMs, double dbMs = -1)
    {
        ui_.push_back(threadCpuMs() - cpu0_);
        wall_.push_back(double(wall0_.nsecsElapsed()) / 1e6);
        paint_.push_back(paintMs);
        if (dbMs >= 0)
            db_.push_back(dbMs);
    }

private:
    void report(const char* name, std::vector<double>& v)
    {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        state_.counters[name] = v[v.size() / 2];
    }
    benchmark::State& state_;
    double cpu0_ = 0;
    QElapsedTimer wall0_;
    std::vector<double> ui_, wall_, paint_, db_;
    std::map<const char*, std::vector<double>> parts_;
};

double paint(QWidget* w)
{
    QElapsedTimer t;
    t.start();
    w->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

void key(QWidget* w, int k, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

struct ShownPage {
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost>();
    InventoryScreen* screen = nullptr;
    ShownPage(ProviderContainer& c, int width)
    {
        screen = new InventoryScreen(c);
        host->setPage(screen);
        host->resize(width, 800);
        host->show();
        waitFor([this] { return screen->model()->rowCount() > 0; });
        host->repaint();
    }
    QWidget* list() const { return screen->listView()->viewport(); }
};

// Route build to the first painted list, with the stock list already loaded.
void BM_InventoryScreenOpen_20k(benchmark::State& state)
{
    const auto c = shop().container();
    const Subscription keep = c->listen(inventoryItemListProvider, nullptr, [](const auto&, const auto&) {}, true);
    { ShownPage warm(*c, int(state.range(0))); }
    Timed timed(state);
    for (auto _ : state) {
        timed.begin();
        auto host = std::make_unique<OverlayHost>();
        auto* screen = new InventoryScreen(*c);
        host->setPage(screen);
        host->resize(int(state.range(0)), 800);
        host->show();
        waitFor([screen] { return screen->model()->rowCount() > 0; });
        QCoreApplication::processEvents();
        timed.end(paint(screen->listView()->viewport()));
        state.PauseTiming();
        host.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    keep.close();
}

// One sale's stock change committed to the list repainted with it: the step ends with the frame
// Qt paints for it (the changed row) and whatever else the change posted. Beside the whole
// step: "provider_ms" from the stock list's delivery to the product maps, "screen_ms" the
// page's logic, model and view from the maps, "paint_ms" that frame; "full_paint_ms", after
// the step, the whole list repainted.
void BM_InventoryAfterWrite_20k(benchmark::State& state)
{
    const auto c = shop().container();
    // Heard before the page's own listener, so the two parts can be told apart.
    double itemsAt = 0, mapsAt = 0;
    const Subscription items = c->listen(inventoryProvider, nullptr, [&](const auto&, const auto&) { itemsAt = threadCpuMs(); });
    const Subscription maps = c->listen(inventoryItemListProvider, nullptr, [&](const auto&, const auto&) { mapsAt = threadCpuMs(); });
    ShownPage page(*c, int(state.range(0)));
    const auto repo = c->read(inventoryRepositoryProvider);
    Timed timed(state);
    int i = 0;
    for (auto _ : state) {
        const QString id = page.screen->model()->index(i++ % 12).data(ListRoles::key).toString();
        int delivered = 0;
        double shownAt = 0;
        const Subscription heard = c->listen(inventoryItemListProvider, nullptr, [&](const auto&, const auto&) {
            shownAt = threadCpuMs();
            ++delivered;
        });
        timed.begin();
        QElapsedTimer db;
        db.start();
        bench::await(repo->adjustQuantity(id, -1));
        waitFor([&] { return delivered > 0; });
        const double dbMs = double(db.nsecsElapsed()) / 1e6;
        QElapsedTimer frame;
        frame.start();
        QCoreApplication::processEvents(); // what the change posted: layouts, the frame
        timed.end(double(frame.nsecsElapsed()) / 1e6, dbMs);
        timed.part("provider_ms", mapsAt - itemsAt);
        timed.part("screen_ms", shownAt - mapsAt);
        timed.part("full_paint_ms", paint(page.list()));
        heard.close();
    }
    items.close();
    maps.close();
}

// A character of the search with a type filter and the dearest first.
void BM_InventoryKeystroke_20k(benchmark::State& state)
{
    const auto c = shop().container();
    ShownPage page(*c, int(state.range(0)));
    page.screen->setFilter(SortOption::priceHigh, { ProductType::stock }, 0, 0);
    page.screen->setSearchOpen(true);
    waitFor([] { return false; }, 400); // the field's slide
    auto* field = page.host->findChild<QLineEdit*>(QStringLiteral("inventorySearchLineEdit"));
    Timed timed(state);
    bool typed = false;
    for (auto _ : state) {
        timed.begin();
        if (typed)
            key(field, Qt::Key_Backspace);
        else
            key(field, Qt::Key_A, QStringLiteral("a"));
        typed = !typed;
        timed.end(paint(page.list()));
    }
    state.counters["shown"] = page.screen->model()->rowCount();
}

// A page further down the list, painted.
void BM_InventoryScroll_20k(benchmark::State& state)
{
    const auto c = shop().container();
    ShownPage page(*c, int(state.range(0)));
    QScrollBar* bar = page.screen->listView()->verticalScrollBar();
    Timed timed(state);
    for (auto _ : state) {
        timed.begin();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        timed.end(paint(page.list()));
    }
}

// A character typed into the return picker over 100,000 sales.
void BM_ReturnPickerSearch_100k(benchmark::State& state)
{
    const auto c = shop().container(manySales(100'000));
    OverlayHost host;
    auto* sheet = new SelectSaleForReturnSheet(*c);
    host.setPage(sheet);
    host.resize(int(state.range(0)), 800);
    host.show();
    waitFor([sheet] { return sheet->model()->rowCount() > 0; });
    auto* field = host.findChild<QLineEdit*>(QStringLiteral("saleSearchLineEdit"));
    auto* list = host.findChild<QListView*>(QStringLiteral("saleListView"));
    Timed timed(state);
    bool typed = false;
    for (auto _ : state) {
        timed.begin();
        if (typed)
            key(field, Qt::Key_Backspace);
        else
            key(field, Qt::Key_J, QStringLiteral("j"));
        typed = !typed;
        timed.end(paint(list->viewport()));
    }
}

// The product form over the shown stock page.
struct ShownForm {
    ShownPage page;
    ProductFormSheet* form = nullptr;
    QVariantMap bom; // the made good's map, found before any timing
    ShownForm(ProviderContainer& c, int width, bool editBom)
        : page(c, width)
    {
        for (const QVariantMap& m : *c.read(inventoryItemListProvider).value())
            if (m.value(QStringLiteral("id")).toString() == kBomId)
                bom = m;
        open(c, editBom);
    }
    void open(ProviderContainer& c, bool editBom)
    {
        ProductFormArgs args;
        if (editBom) {
            args.item = bom;
            args.itemId = kBomId;
        }
        ProductFormSheet::open(page.screen, c, std::move(args));
        waitFor([this] { return (form = page.host->findChild<ProductFormSheet*>(QStringLiteral("productFormSheet"))) != nullptr; });
    }
    void close()
    {
        OverlayEntry::closeOf(form);
        waitFor([this] { return !page.host->findChild<ProductFormSheet*>(QStringLiteral("productFormSheet")); });
        form = nullptr;
    }
    template <class T = QLineEdit> T* find(const QString& name) const { return page.host->findChild<T*>(name); }
};

// The open call to the form's first painted frame: a new product, or the 50-line bill's edit.
// The new form's median per width, for the bill's ratio to it (run New first).
std::map<int, double>& newFormMs()
{
    static std::map<int, double> ms;
    return ms;
}

void formOpen(benchmark::State& state, bool editBom)
{
    const auto c = shop().container();
    ShownForm shown(*c, int(state.range(0)), editBom);
    shown.close();
    std::vector<double> ui;
    {
        Timed timed(state);
        for (auto _ : state) {
            timed.begin();
            const double cpu = threadCpuMs();
            shown.open(*c, editBom);
            QCoreApplication::processEvents();
            timed.end(paint(shown.page.host.get()));
            ui.push_back(threadCpuMs() - cpu);
            state.PauseTiming();
            shown.close();
            state.ResumeTiming();
        }
    }
    std::sort(ui.begin(), ui.end());
    const double median = ui.empty() ? 0 : ui[ui.size() / 2];
    if (!editBom)
        newFormMs()[int(state.range(0))] = median;
    else if (newFormMs().count(int(state.range(0))) && newFormMs()[int(state.range(0))] > 0)
        state.counters["x_new"] = median / newFormMs()[int(state.range(0))];
}
void BM_ProductFormOpen_New(benchmark::State& state) { formOpen(state, false); }
void BM_ProductFormOpen_Bom50(benchmark::State& state) { formOpen(state, true); }

// An ingredient's cost typed in the 50-line bill: its line total and the batch figures repainted.
void BM_ProductFormKeystroke_Bom50(benchmark::State& state)
{
    const auto c = shop().container();
    ShownForm shown(*c, int(state.range(0)), true);
    waitFor([] { return false; }, 600); // the sheet's slide and the rest of the cards
    auto* cost = shown.find(QStringLiteral("ingredient7CostLineEdit"));
    // Scrolled to, as the user does before typing in it.
    // (the narrow sheet scrolls in a scroller of its own around the form's)
    for (QWidget* w = cost->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(cost);
    waitFor([] { return false; }, 100);
    cost->setFocus();
    cost->end(false);
    Timed timed(state);
    bool typed = false;
    for (auto _ : state) {
        timed.begin();
        if (typed)
            key(cost, Qt::Key_Backspace);
        else
            key(cost, Qt::Key_5, QStringLiteral("5"));
        typed = !typed;
        // The frame Qt paints for the keystroke: only what the edit marked dirty.
        QElapsedTimer frame;
        frame.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        timed.end(double(frame.nsecsElapsed()) / 1e6);
    }
}

// A character of a new product's name: both suggestion boxes repainted.
void BM_ProductNameSuggest_20k(benchmark::State& state)
{
    const auto c = shop().container();
    ShownForm shown(*c, int(state.range(0)), false);
    waitFor([] { return false; }, 600); // the sheet's slide, whose frames are not the keystroke's
    auto* name = shown.find(QStringLiteral("productNameLineEdit"));
    name->setFocus();
    key(name, Qt::Key_S, QStringLiteral("s"));
    QCoreApplication::processEvents();
    Timed timed(state);
    bool typed = false;
    for (auto _ : state) {
        timed.begin();
        if (typed)
            key(name, Qt::Key_Backspace);
        else
            key(name, Qt::Key_U, QStringLiteral("u"));
        typed = !typed;
        timed.end(paint(shown.form));
    }
}

// A character of an ingredient's name: its stock suggestions repainted.
void BM_IngredientSuggest_20k(benchmark::State& state)
{
    const auto c = shop().container();
    ShownForm shown(*c, int(state.range(0)), false);
    waitFor([] { return false; }, 600); // the sheet's slide, whose frames are not the keystroke's
    shown.find<QAbstractButton>(QStringLiteral("typeChip4Button"))->click();
    shown.find<QAbstractButton>(QStringLiteral("addIngredientButton"))->click();
    QCoreApplication::processEvents();
    auto* name = shown.find(QStringLiteral("ingredient1NameLineEdit"));
    name->setFocus();
    key(name, Qt::Key_M, QStringLiteral("m"));
    waitFor([] { return false; }, 50);
    Timed timed(state);
    bool typed = false;
    for (auto _ : state) {
        timed.begin();
        if (typed)
            key(name, Qt::Key_Backspace);
        else
            key(name, Qt::Key_I, QStringLiteral("i"));
        typed = !typed;
        QCoreApplication::processEvents();
        timed.end(paint(shown.form));
    }
}

BENCHMARK(BM_InventoryScreenOpen_20k)->Arg(1280)->Arg(420)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryAfterWrite_20k)->Arg(1280)->Arg(420)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryKeystroke_20k)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryScroll_20k)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnPickerSearch_100k)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductFormOpen_New)->Arg(1280)->Arg(420)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductFormOpen_Bom50)->Arg(1280)->Arg(420)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductFormKeystroke_Bom50)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductNameSuggest_20k)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IngredientSuggest_20k)->Arg(1280)->Arg(420)->Iterations(40)->Unit(benchmark::kMillisecond);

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
