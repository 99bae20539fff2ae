// The point of sale and the sales history over 20,000 products and 100,000 sales (fixed
// seed), offscreen at 1280×800 and 420×800, each step measured to its painted frame: a
// character typed into a ticket line to its suggestion card, a tile tapped to the line in the
// embedded sheet, a code typed into the scanner to its basket, a search character to the
// catalogue, and the history's scroll, filter and search; the screen's opening with its
// lists loaded, with the process's peak memory; a recorded sale over the shop's own database
// to its card painted on top of the history, with the longest stretch the interface thread
// was held.

#include "core/data/context_firestore_repository.h"
#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "features/sales/data/sale_recorder.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/domain/sale_ticket.h"
#include "features/sales/presentation/screens/sales_screen.h"
#include "features/sales/presentation/widgets/new_sale_sheet.h"
#include "features/sales/presentation/widgets/pos_catalogue_views.h"
#include "features/sales/presentation/widgets/sale_receipt_view.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "features/sales/presentation/widgets/ticket_lines_view.h"
#include "ledger/documents/sale_map.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/scanner/scanner_screens.h"
#include "shared/widgets/tour/page_tour.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "bench_tasks.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace kivora;

// Both sizes are also exact targets: awaitHistory and the loading waits compare list sizes with
// them. Sale i sells product i % kProducts, so sales 0, 20,000 and 40,000 all name product p0.
constexpr int kProducts = 20'000;
constexpr int kSales = 100'000;

// The longest single event the interface thread handled while watched: between two such
// events the window takes input and paints, so this is the longest it stood still.
// On a busy machine the thread may be descheduled inside an event: its own processor time is
// kept beside the wall time.
struct UiStretch {
    // Read by TimedApplication::notify, which times nothing while this is false. A benchmark turns
    // it on through start() and has to turn it off itself, on its error returns too, or later
    // events go on being counted.
    bool watching = false;
    double maxMs = 0;
    double maxCpuMs = 0;
    QString worst;
    QHash<QString, double> maxCpuOf; // per kind of event, over the whole run
    // Clears the figures of one watched sale but leaves maxCpuOf, which gathers over every sale of
    // a run until the benchmark has written its label.
    void start()
    {
        watching = true;
        maxMs = 0;
        maxCpuMs = 0;
        worst.clear();
    }
    // The wall and processor maxima are kept apart and may come from different events. After A (30
    // ms wall, 5 ms processor) and B (20 ms wall, 18 ms processor), maxMs is 30, maxCpuMs is 18
    // and worst names A. A tie in wall time keeps the earlier event.
    void note(double ms, double cpuMs, const QString& what)
    {
        maxCpuMs = std::max(maxCpuMs, cpuMs);
        maxCpuOf[what] = std::max(maxCpuOf.value(what), cpuMs);
        if (ms > maxMs) {
            maxMs = ms;
            worst = what;
        }
    }
};

// Counts the calling thread's time only, so the two readings of a difference must be taken on the
// same thread. 2 s and 500,000,000 ns give 2500 ms.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The one record shared by the application object, which fills it event by event, and the
// benchmark, which starts, stops and reads it.
UiStretch& uiStretch()
{
    static UiStretch stretch;
    return stretch;
}

// Qt hands events to their receivers through notify, so overriding it times the handlers without
// touching any widget. It takes effect because main creates this class as the application object.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        // Handlers send further events from inside an event. Their time is already part of the
        // outer one, so only depth 0 is timed; without the counter a nested event would be noted a
        // second time under its own name. It is per thread because notify also runs on other
        // threads that deliver events.
        thread_local int depth = 0;
        UiStretch& s = uiStretch();
        // Nested events, unwatched periods and events of other threads go straight through. Depth
        // is still raised here, so that an event sent from an untimed one does not count as
        // outermost if watching starts in between.
        if (depth > 0 || !s.watching || QThread::currentThread() != thread()) {
            ++depth;
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        // Read before: the event may delete its receiver.
        const int type = int(event->type());
        // The name belongs to the class's meta-object and not to the receiver, so it can still be
        // read for the note after the receiver is gone.
        const char* className = receiver->metaObject()->className();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        ++depth;
        const bool done = QApplication::notify(receiver, event);
        --depth;
        // The text is both the value of worst and the key of maxCpuOf, so events group by type
        // number and receiver class: a paint event sent to a plain widget reads "12 to QWidget".
        s.note(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu,
            QStringLiteral("%1 to %2").arg(type).arg(QLatin1String(className)));
        return done;
    }
};

// A 6 and the index padded with zeros to 12 digits: 42 gives 6000000000042. Products, database
// rows and the simulated scans all take their codes from here, which is what makes a scan find its
// product.
QString codeOf(int i)
{
    return QStringLiteral("6%1").arg(i, 12, 10, QLatin1Char('0')); // 13 digits
}

// Built on the first call and kept for the whole process, so the benchmarks share one list and the
// cost falls on whichever asks first. Ids run p0, p1 and so on, and the sales and the database
// rows refer to them by that pattern.
const QList<QVariantMap>& products()
{
    static const QList<QVariantMap> list = [] {
        // The standard fixes this generator's sequence, and plain remainders are used on it, so a
        // seed gives the same products everywhere. Each product uses five draws in a set order
        // (stock, name, category, categoryName, price); adding or moving a draw changes the values
        // after it.
        std::mt19937 rng(46);
        static const char* words[] = { "Sugar", "Soap", "Rice", "Maize", "Cooking Oil", "Salt", "Tea",
            "Milk", "Bread", "Soda", "Beans", "Flour" };
        static const char* categories[] = { "Food", "Drinks", "Household", "bakery", "Dairy", "Grains" };
        QList<QVariantMap> out;
        out.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            // 0 to 59, drawn once and stored under both stock keys so that they agree. With the
            // reorder point at 5, the list holds empty, low and well-stocked products.
            const double stock = double(rng() % 60);
            out.append(QVariantMap {
                { QStringLiteral("id"), QStringLiteral("p%1").arg(i) },
                { QStringLiteral("name"), QStringLiteral("%1 %2").arg(QLatin1String(words[rng() % 12])).arg(i) },
                { QStringLiteral("sku"), QStringLiteral("SKU-%1").arg(i) },
                { QStringLiteral("barcode"), codeOf(i) },
                { QStringLiteral("category"), QString::fromLatin1(categories[rng() % 6]) },
                { QStringLiteral("categoryName"), QString::fromLatin1(categories[rng() % 6]) },
                { QStringLiteral("currentStock"), stock },
                { QStringLiteral("stock"), stock },
                { QStringLiteral("unitPrice"), double(500 + rng() % 100 * 50) },
                { QStringLiteral("reorderPoint"), 5.0 },
                { QStringLiteral("productType"), QStringLiteral("stock") },
                { QStringLiteral("isActive"), true },
            });
        }
        return out;
    }();
    return list;
}

// Kept as invoices because two users need them: sales() turns them into maps for the screen, and
// BM_SaleToHistory_100k writes them to its database.
const std::vector<Invoice>& saleInvoices()
{
    static const std::vector<Invoice> list = [] {
        static const char* const statuses[] = { "paid", "partial", "unpaid", "sent", "draft", "pending" };
        static const char* const names[] = { "Asha Juma", "Baraka Said", "Neema Mushi", "", "Omari Ally" };
        std::vector<Invoice> invoices;
        invoices.reserve(kSales);
        const QDateTime start(QDate(2025, 3, 10), QTime(18, 0));
        for (int i = 0; i < kSales; ++i) {
            Invoice::Fields f;
            f.id = QStringLiteral("sale-%1").arg(i);
            f.customerName = QString::fromLatin1(names[i % 5]);
            f.invoiceNumber = QStringLiteral("INV-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
            // Each sale is five minutes older than the one before, so the list is newest first
            // from the start: sale 12 falls at 17:00, and 100,000 sales reach back about 347 days.
            f.date = start.addSecs(-qint64(i) * 300).toString(Qt::ISODateWithMs);
            f.createdAt = f.date;
            f.updatedAt = f.date;
            f.status = QString::fromLatin1(statuses[i % 6]);
            // Totals cycle from 1000 to 5900: sale 73 gives 73 % 50 = 23, so 1000 + 2300 = 3300.
            f.total = 1000 + i % 50 * 100;
            f.subtotal = f.total;
            f.amountPaid = f.status == QLatin1String("paid") ? f.total : 0;
            InvoiceItem::Fields line;
            line.id = QStringLiteral("p%1").arg(i % kProducts);
            line.name = products().at(i % kProducts).value(QStringLiteral("name")).toString();
            line.quantity = 1;
            line.unitPrice = f.total;
            line.total = f.total;
            f.items = { InvoiceItem(line) };
            invoices.push_back(Invoice(f));
        }
        return invoices;
    }();
    return list;
}

const QList<OrderedMap>& sales()
{
    static const QList<OrderedMap> list = [] {
        QList<OrderedMap> maps;
        maps.reserve(kSales);
        for (const Invoice& invoice : saleInvoices())
            maps.append(SaleMap::fromInvoice(invoice));
        return maps;
    }();
    return list;
}

// Replaces the product and sales lists with ready-made data, so benchmarks built on it measure the
// interface and not a database read. The lists are still reached through the providers, as the
// screen reaches them.
std::unique_ptr<ProviderContainer> shopContainer()
{
    return std::make_unique<ProviderContainer>(std::vector<Override> {
        inventoryItemListProvider.overrideWith(
            [](Ref) { return AsyncValue<QList<QVariantMap>>::data(products()); }),
        salesInvoiceListProvider.overrideWith([](Ref) { return AsyncValue<QList<OrderedMap>>::data(sales()); }),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
    });
}

// The route has no page builder because the benchmarks create the SalesScreen themselves; the
// router only has to exist and stand at /sales.
std::unique_ptr<Router> salesRouter()
{
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/sales");
    return std::make_unique<Router>(std::move(routes), options);
}

// Handling one batch of events can queue another, hence several passes. The count is fixed and
// there is no sleep, so this does not wait for work on other threads; awaitHistory and the waiting
// lambdas are for that.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Until the history's index and the catalogue's digest of the whole lists, built off the
// interface thread, have come.
void awaitHistory(ProviderContainer& container)
{
    // At most 20,000 passes with at least 200 µs of sleep each, so 4 s or more in all: a list that
    // does not come cannot hang the run.
    for (int i = 0; i < 20000; ++i) {
        const AsyncValue<SalesHistoryList> history = container.read(salesHistoryProvider);
        const AsyncValue<std::shared_ptr<const PosCatalogue>> catalogue = container.read(posCatalogueProvider);
        // A value alone is not enough, since an early one could be empty or shorter; the sizes
        // must match the full lists. The order of the tests matters: each one guards the
        // dereference after it, down to the catalogue pointer itself.
        if (history.hasValue() && history.value()->sales.size() == kSales && catalogue.hasValue()
            && *catalogue.value() && (*catalogue.value())->products().size() == kProducts)
            return;
        // Results made on another thread arrive through this thread's event queue, so sleeping
        // without this call would wait in vain.
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
}

// Linux gives ru_maxrss in kilobytes, hence the 1024. It is the highest mark of the whole process
// and does not fall again, so it includes the shared lists and whatever ran earlier.
double peakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The screen inside an overlay host of the given width.
struct Shop {
    explicit Shop(int width)
        : container(shopContainer())
        , router(salesRouter())
    {
        host.resize(width, 800);
        screen = new SalesScreen(*container, *router);
        host.setPage(screen);
        host.show();
        awaitHistory(*container);
        settle();
        // Takes the first full paint here, at once, so that it does not land in a benchmark's
        // first timed step.
        host.repaint();
    }
    // The order of these members matters twice. The container and router must exist before the
    // constructor body hands them to the screen, and members are destroyed in reverse, so the host
    // goes while both are still alive.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    OverlayHost host;
    SalesScreen* screen = nullptr;
};

void BM_TicketSuggest_20k(benchmark::State& state)
{
    auto container = shopContainer();
    OverlayHost host;
    host.resize(int(state.range(0)), 800);
    auto* sheet = new NewSaleSheet(*container, true);
    host.setPage(sheet);
    host.show();
    settle();
    QLineEdit* name = sheet->linesView()->rows().first()->nameEdit();
    // Typed before timing starts. The loop then switches between "rice" and "ric", so every pass
    // really changes the text while its length stays bounded; the reported time averages a
    // narrowing and a widening keystroke.
    name->insert(QStringLiteral("ric"));
    bool grow = true;
    for (auto _ : state) {
        if (grow)
            name->insert(QStringLiteral("e"));
        else
            name->backspace();
        grow = !grow;
        // repaint paints before it returns. An update() would only queue the paint, and as this
        // loop runs no events its cost would go unmeasured.
        sheet->repaint();
    }
    state.counters["suggestions"] = double(sheet->ticket().lines().first().suggestions.size());
}

void BM_PosTileToTicket_20k(benchmark::State& state)
{
    Shop shop(1280);
    NewSaleSheet* sheet = shop.screen->embeddedSheet();
    PosCatalogueModel* model = shop.screen->catalogueModel();
    int tap = 0;
    for (auto _ : state) {
        // Empties the ticket every 40 taps, outside the timing, so that the lines on it stay
        // bounded however many iterations are run. Tap 0 also passes here, which gives each run a
        // fresh ticket.
        if (tap % 40 == 0) {
            state.PauseTiming();
            sheet->resetForNextSale();
            settle();
            state.ResumeTiming();
        }
        // Taps rows 0 to 39 in turn: tap 47 goes to row 7. The second remainder keeps the row
        // inside a model with fewer than 40 rows, and the model must have at least one.
        shop.screen->tapProduct(model->index(tap % 40 % model->rowCount()));
        sheet->repaint();
        ++tap;
    }
    state.counters["lines"] = double(sheet->ticket().lines().size());
}

void BM_PosScanLookup_20k(benchmark::State& state)
{
    // Built once, before timing, and held by the lookup through a shared pointer, so the measured
    // steps contain the search in the index but not its construction.
    const auto index = std::make_shared<TicketProductIndex>(products());
    OverlayHost host;
    host.resize(int(state.range(0)), 800);
    auto* scanner = new PosScannerScreen(
        [index](QString code) -> QCoro::Task<std::optional<PosCartEntry>> {
            const std::optional<QVariantMap> p = index->byCode(code);
            if (!p)
                co_return std::nullopt;
            co_return PosCartEntry { code, PosProduct::name(*p), PosProduct::price(*p), 1 };
        },
        QStringLiteral("Scan Items"));
    host.setPage(scanner);
    host.show();
    settle();
    QLineEdit* field = scanner->input()->field();
    int i = 0;
    for (auto _ : state) {
        // Each pass scans the next product, starting over after 20,000. The emitted signal plays
        // the part of the Enter key a scanner sends after the code, and the event pass lets queued
        // work run before the paint.
        field->insert(codeOf(i++ % kProducts));
        emit field->returnPressed();
        QCoreApplication::processEvents();
        scanner->repaint();
    }
    // The loop does not empty the basket, so this figure shows how much had been scanned together
    // by the end of the run and helps when comparing times.
    state.counters["basket"] = double(scanner->basket().size());
}

void BM_PosCatalogueFilter_20k(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    // Found by object name, so this string has to change together with the name set on the search
    // field.
    auto* search = shop.host.findChild<QLineEdit*>(QStringLiteral("salesSearchLineEdit"));
    // Among the product words "so" fits Soap and Soda, and "soa" fits Soap alone, so the switching
    // letter really changes the result on every pass.
    search->insert(QStringLiteral("so"));
    bool grow = true;
    for (auto _ : state) {
        if (grow)
            search->insert(QStringLiteral("a"));
        else
            search->backspace();
        grow = !grow;
        shop.screen->catalogueList()->viewport()->repaint();
    }
    state.counters["shown"] = double(shop.screen->catalogueModel()->rowCount());
    // This only names the run: 1280 is labelled tiles and 420 rows. The layout itself is chosen by
    // the screen, so the 840 here must follow the screen's own limit.
    state.SetLabel(state.range(0) >= 840 ? "tiles" : "rows");
}

void BM_SalesHistory_100k(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    shop.screen->setHistoryShown(true);
    settle();
    ResponsiveCardList* list = shop.screen->historyList();
    QScrollBar* bar = list->verticalScrollBar();
    // Selects the action and also indexes labels below, so the second argument at registration
    // must stay within 0 to 2.
    const int step = int(state.range(1));
    int n = 0;
    for (auto _ : state) {
        if (step == 0) { // a page scrolled
            // Returns to the top when a further page would pass the end. With a maximum of 1000
            // and a page of 300 the positions are 0, 300, 600, 900 and 0 again, so every pass
            // moves the list.
            const int next = bar->value() + bar->pageStep();
            bar->setValue(next > bar->maximum() ? 0 : next);
        } else if (step == 1) { // a status filter, and back
            // Even passes apply the filter and odd ones lift it, so no pass repeats the query
            // before it. The search below alternates in the same way.
            shop.screen->logic().setFilter(n++ % 2 ? SalesFilter::all : SalesFilter::sent);
            shop.screen->historyModel()->setQuery(shop.screen->logic().filter(), QString(), QDateTime::currentDateTime());
        } else { // a three-letter search, and back
            shop.screen->historyModel()->setQuery(SalesFilter::all, n++ % 2 ? QString() : QStringLiteral("ash"),
                QDateTime::currentDateTime());
        }
        list->viewport()->repaint();
    }
    static const char* labels[] = { "scroll", "filter", "search" };
    state.SetLabel(labels[step]);
}

void BM_SalesScreenOpen_100k(benchmark::State& state)
{
    auto container = shopContainer();
    auto router = salesRouter();
    // These reads and the wait come before the loop, so the lists, the index and the catalogue are
    // ready and an iteration times building, laying out and painting the screen.
    container->read(inventoryItemListProvider);
    container->read(salesInvoiceListProvider);
    awaitHistory(*container);
    for (auto _ : state) {
        auto host = std::make_unique<OverlayHost>();
        host->resize(int(state.range(0)), 800);
        auto* screen = new SalesScreen(*container, *router);
        screen->setHistoryShown(true);
        host->setPage(screen);
        host->show();
        settle();
        host->repaint();
        // Tearing the screen down is kept out of the figure. The host must still go in each pass,
        // before the container and router that its screen was given.
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peakMb();
}

// The save press to the painted paper receipt over the shop's own database (three stocked
// lines, paid in cash, 20,000 products listed); BM_RecordSale gives the write's share.
void BM_SaleSaveToReceipt(benchmark::State& state)
{
    // Declared before the database, so it is destroyed after it: the file is closed by the time
    // the directory is removed.
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("till.sqlite")));
    QCoro::waitFor(db.run([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at)"
                                 " VALUES ('pm_cash', 'till', 'Cash', 'cash', 0, 0, 0)"));
        // The ids match products(), the business matches the "till" override below, and a quantity
        // of 1e9 means that repeated sales do not run the stock out.
        for (int i = 0; i < kProducts; ++i)
            c.execute(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, sku, quantity, unit_price,"
                                     " is_active, created_at, updated_at)"
                                     " VALUES (?, 'till', ?, ?, 1e9, 1500, 1, 0, 0)"),
                { QStringLiteral("p%1").arg(i), products().at(i).value(QStringLiteral("name")).toString(),
                    QStringLiteral("SKU-%1").arg(i) });
        return 0;
    }));
    // The lambdas below copy this pointer, so db has to outlive the container; declaring it first
    // ensures that. The sync service and the cloud repository are passed as null, which leaves the
    // local database as the store at work.
    AppDatabase* database = &db;
    ProviderContainer container(std::vector<Override> {
        appDatabaseProvider.overrideWithValue(database),
        offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
        syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
        cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
        contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
        currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
        userProfileStreamProvider.overrideWith([](Ref, StreamSink<RoleProfile>) {}),
        currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(QStringLiteral("till")); }),
    });
    container.read(inventoryItemListProvider);
    // Runs events until the condition holds, for at most 20,000 passes of 50 µs sleep or more, and
    // returns either way, so a caller that needs the result checks it. The second test skips the
    // sleep when the events just handled were enough. The condition is evaluated repeatedly and
    // must allow for that.
    const auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            QCoreApplication::processEvents();
            if (!done())
                QThread::usleep(50);
        }
    };
    waitUntil([&] { return container.read(inventoryItemListProvider).valueOr({}).size() == kProducts; });
    OverlayHost host;
    host.resize(int(state.range(0)), 800);
    // The receipt callback may run after the host is gone; this pointer then reads as null and
    // nothing is presented.
    QPointer<OverlayHost> hostRef(&host);
    auto* sheet = new NewSaleSheet(container, true, {}, [hostRef](QVariantMap receipt) {
        if (hostRef)
            SaleReceiptView::present(hostRef, receipt, {});
    });
    host.setPage(sheet);
    host.show();
    settle();
    // Taken once, so the choice of products stays the same while the live list is read again after
    // each sale.
    const QList<QVariantMap> listed = container.read(inventoryItemListProvider).valueOr({});
    int sale = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Three new products for each sale: sale 0 takes 0, 1 and 2, sale 1 takes 3, 4 and 5. The
        // remainder wraps round the end: sale 6666 takes 19,998, 19,999 and 0.
        for (int l = 0; l < 3; ++l)
            sheet->addProduct(listed.at((sale * 3 + l) % listed.size()));
        sheet->setPayAccount(SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") });
        settle();
        state.ResumeTiming();
        sheet->save();
        SaleReceiptView* paper = nullptr;
        // The receipt appears some time after save() returns, so this wait is part of the measured
        // time. Each call of the condition sets paper, which stays null if the limit is reached.
        waitUntil([&] { return (paper = host.findChild<SaleReceiptView*>(QStringLiteral("saleReceiptView"))) != nullptr; });
        if (paper)
            paper->repaint();
        state.PauseTiming();
        if (paper)
            OverlayEntry::closeOf(paper);
        // The old receipt must be gone first; otherwise the next pass would find it by name at
        // once and measure nothing.
        waitUntil([&] { return host.findChild<SaleReceiptView*>(QStringLiteral("saleReceiptView")) == nullptr; });
        // The lists re-read after the sale (stock, sales) finish before the next press, so the
        // next write does not queue behind them on the database thread.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ++sale;
        state.ResumeTiming();
    }
    state.counters["sales"] = double(sale);
}

// From a sale recorded over the shop's database (100,000 sales, 20,000 products) to its card
// painted on top of the history: the whole (write included), the longest single stretch of
// the interface thread until the lists re-read after the sale have settled (max_ui_ms), and
// apart the write (write_ms) and the sales list's re-read from the write to its arrival on
// the interface thread (db_ms).
void BM_SaleToHistory_100k(benchmark::State& state)
{
    const QString business = QStringLiteral("till");
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("till.sqlite")));
    // One transaction for all 120,000 rows: SQLite would otherwise commit each statement by
    // itself, which makes filling a file of this size very slow.
    bench::await(db.transaction([business, &db](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at)"
                                 " VALUES ('pm_cash', 'till', 'Cash', 'cash', 0, 0, 0)"));
        for (int i = 0; i < kProducts; ++i)
            c.execute(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, sku, barcode, category, quantity,"
                                     " unit_price, low_stock_threshold, is_active, created_at, updated_at)"
                                     " VALUES (?, 'till', ?, ?, ?, ?, 1e9, 1500, 5, 1, 0, 0)"),
                { QStringLiteral("p%1").arg(i), products().at(i).value(QStringLiteral("name")).toString(),
                    QStringLiteral("SKU-%1").arg(i), codeOf(i), products().at(i).value(QStringLiteral("category")).toString() });
        const LocalInvoiceRepository repo(db, business);
        const qint64 start = QDateTime(QDate(2025, 3, 10), QTime(18, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < kSales; ++i) {
            // The same start and five-minute step as in saleInvoices(), here in milliseconds. The
            // 64-bit factor is needed: the last offsets come near 30,000,000,000, far beyond a
            // 32-bit int.
            repo.upsert(c, saleInvoices().at(size_t(i)), start - qint64(i) * 300'000, 1, outbox::rowStatus::synced, std::nullopt, start, false);
        }
        return 0;
    }));
    AppDatabase* database = &db;
    ProviderContainer container(std::vector<Override> {
        appDatabaseProvider.overrideWithValue(database),
        offlinePolicyProvider.overrideWith([database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
        syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
        cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
        contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
        currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
        userProfileStreamProvider.overrideWith([](Ref, StreamSink<RoleProfile>) {}),
        currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(QStringLiteral("till")); }),
    });
    auto router = salesRouter();
    OverlayHost host;
    host.resize(int(state.range(0)), 800);
    auto* screen = new SalesScreen(container, *router);
    screen->setHistoryShown(true);
    host.setPage(screen);
    host.show();
    // Runs a real event loop for the whole time given, sleeping while there is nothing to do.
    // Events delivered in it pass through TimedApplication, so they are timed whenever watching is
    // on.
    const auto spin = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Up to 600 turns of 50 ms, about 30 s, for the history to load from the file; the check after
    // it ends the run if the rows are not all there.
    for (int i = 0; i < 600 && screen->historyModel()->saleCount() < kSales; ++i)
        spin(50);
    if (screen->historyModel()->saleCount() < kSales) {
        state.SkipWithError("the history did not load");
        return;
    }
    spin(500);
    host.repaint();
    SalesHistoryModel* model = screen->historyModel();
    ResponsiveCardList* list = screen->historyList();
    const SaleRecordContext context = container.read(saleRecordContextProvider);

    std::vector<double> toCard, maxUi, maxUiCpu, dbMs, writeMs;
    QString worst;
    int sale = 0;
    // The list re-read after the write, as the program reads it, reaching the interface thread.
    qint64 listedAt = -1;
    QElapsedTimer whole;
    // The listener refers to listedAt and whole, so the subscription is declared after them and
    // ends before they do.
    const Subscription listed = container.listen(salesInvoiceListProvider, &host, [&](const auto&, const auto&) {
        if (listedAt < 0)
            listedAt = whole.nsecsElapsed();
    });
    for (auto _ : state) {
        SaleDraft draft;
        SaleLine line;
        line.productId = QStringLiteral("p%1").arg(sale % kProducts);
        line.name = products().at(sale % kProducts).value(QStringLiteral("name")).toString();
        line.quantity = 1;
        line.priceText = QStringLiteral("1500");
        line.productType = QStringLiteral("stock");
        line.stock = 1e9;
        draft.lines = { line };
        draft.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
        ++sale;

        // Watching starts before the write, so whatever recording itself costs the interface
        // thread counts towards the longest stretch.
        uiStretch().start();
        listedAt = -1;
        whole.start();
        SaleRecorder recorder;
        const SaleOutcome out = bench::await(recorder.record(draft, context));
        const qint64 writtenAt = whole.nsecsElapsed();
        if (out.kind != SaleOutcome::Kind::Recorded) {
            uiStretch().watching = false;
            state.SkipWithError(out.message.toUtf8().constData());
            return;
        }
        // The card may have come while the write was awaited, and then no further signal need
        // follow; waiting without this test could last the full 5 s. No events run between the
        // test and the connections, so an arrival cannot slip past.
        if (model->idAt(0) != out.invoiceId) {
            QEventLoop loop;
            const auto check = [&] {
                if (model->idAt(0) == out.invoiceId)
                    loop.quit();
            };
            // The model may show the sale by inserting a row or by resetting, so both signals are
            // watched. With the loop as context object the connections end with it, before the
            // local check they refer to is left dangling.
            QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, check);
            QObject::connect(model, &QAbstractItemModel::modelReset, &loop, check);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QElapsedTimer paint;
        paint.start();
        const double paintCpu = threadCpuMs();
        list->viewport()->repaint();
        // This repaint is called directly and not delivered as one event from the loop, so notify
        // cannot time it as a whole; it is entered by hand under its own name.
        uiStretch().note(double(paint.nsecsElapsed()) / 1e6, threadCpuMs() - paintCpu, QStringLiteral("paint"));
        toCard.push_back(double(whole.nsecsElapsed()) / 1e6);
        writeMs.push_back(double(writtenAt) / 1e6);
        // Adds a value only when the re-read list has arrived by now, so dbMs may hold fewer
        // entries than the other vectors.
        if (listedAt >= 0)
            dbMs.push_back(double(listedAt - writtenAt) / 1e6);
        state.PauseTiming();
        // Catches the case where the 5 s timer, and not the new row, ended the wait above.
        if (model->idAt(0) != out.invoiceId) {
            uiStretch().watching = false;
            state.SkipWithError("the new sale did not show on top");
            return;
        }
        // Whatever else the sale set off (the stock list, the figures) is watched until it settles.
        spin(700);
        uiStretch().watching = false;
        maxUi.push_back(uiStretch().maxMs);
        maxUiCpu.push_back(uiStretch().maxCpuMs);
        // This sale's figure is already in maxUi, so the test holds exactly when it is the largest
        // so far, and worst stays paired with max_ui_ms. On a tie the later sale gives the name.
        if (uiStretch().maxMs >= *std::max_element(maxUi.begin(), maxUi.end()))
            worst = uiStretch().worst;
        state.ResumeTiming();
    }
    // Works on its own copy, so the caller's order is kept. An even count takes the upper middle:
    // ten values give the sixth smallest. No values give 0.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["to_card_ms"] = median(toCard);
    state.counters["max_ui_ms"] = maxUi.empty() ? 0.0 : *std::max_element(maxUi.begin(), maxUi.end());
    state.counters["median_max_ui_ms"] = median(maxUi);
    state.counters["max_ui_cpu_ms"] = maxUiCpu.empty() ? 0.0 : *std::max_element(maxUiCpu.begin(), maxUiCpu.end());
    state.counters["median_max_ui_cpu_ms"] = median(maxUiCpu);
    state.counters["db_ms"] = median(dbMs);
    state.counters["write_ms"] = median(writeMs);
    // The two costliest kinds of event by their own processor time: what holds the thread.
    QList<std::pair<double, QString>> kinds;
    // A hash has no order, so its entries are copied as pairs with the time first and then sorted,
    // largest first.
    for (auto it = uiStretch().maxCpuOf.cbegin(); it != uiStretch().maxCpuOf.cend(); ++it)
        kinds.append({ it.value(), it.key() });
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QString label = worst;
    for (qsizetype k = 0; k < std::min<qsizetype>(2, kinds.size()); ++k)
        label += QStringLiteral("; %1 %2 ms").arg(kinds[k].second).arg(kinds[k].first, 0, 'f', 1);
    // start() leaves this map alone, so it is emptied here, or the label of the next width would
    // include this one's events.
    uiStretch().maxCpuOf.clear();
    state.SetLabel(label.toStdString());
}

// A fixed count, because each iteration also spends 700 ms settling outside the timing, which an
// automatically chosen count would multiply.
BENCHMARK(BM_SaleToHistory_100k)->Arg(1280)->Arg(420)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleSaveToReceipt)->Arg(1280)->Arg(420)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketSuggest_20k)->Arg(1280)->Arg(420)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosTileToTicket_20k)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosScanLookup_20k)->Arg(1280)->Arg(420)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosCatalogueFilter_20k)->Arg(1280)->Arg(420)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
// Every width with every action, six runs in all; 0 scrolls, 1 filters and 2 searches.
BENCHMARK(BM_SalesHistory_100k)->ArgsProduct({ { 1280, 420 }, { 0, 1, 2 } })->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so in a full run this one's peak_mb includes
// the memory of all those above it. Select it alone with a filter for its own figure.
BENCHMARK(BM_SalesScreenOpen_100k)->Arg(1280)->Arg(420)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the application object is created, which is when Qt picks its platform.
    // A platform already set in the environment is kept, so the run can also be watched on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    // The user's own settings file stays untouched.
    kivora::PreferencesStore::setInstance(std::make_shared<kivora::MemoryPreferencesStore>());
    // A first-use tour's overlay would be painted over every frame measured.
    kivora::PageTour::disableAutoStart();
    // Takes the benchmark options out of the argument list, after the application has taken Qt's
    // own. Whatever is left is unknown to both and ends the run with 1 before anything is
    // measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
