// The edit form over a stock list of 20,000 items: a character typed into a line's name to the
// painted suggestions, and a 50-line invoice from its construction to its first painted frame.
// Offscreen; the providers it reads are fixed values.

#include "core/providers/business_context_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/presentation/screens/create_invoice_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

namespace {

using namespace kivora;

constexpr int kItems = 20'000;

// The list is built on the first call and kept for the life of the process, so each later
// container reuses the same 20,000 maps. Callers get a reference to it.
const QList<QVariantMap>& stockList()
{
    static const QList<QVariantMap> list = [] {
        QList<QVariantMap> maps;
        maps.reserve(kItems);
        // The word repeats every eight items and the index makes the name unique. Item 100 is
        // "Soap 100" with SKU SK-00100, a price of 500 + 10 * 100 = 1,500 and a stock of 20; every
        // fortieth item has a stock of 0.
        static const char* const words[] = { "Rice", "Sugar", "Maize flour", "Cooking oil", "Soap", "Beans", "Salt", "Tea" };
        for (int i = 0; i < kItems; ++i)
            maps.append({ { QStringLiteral("id"), QStringLiteral("p%1").arg(i) },
                { QStringLiteral("name"), QStringLiteral("%1 %2").arg(QString::fromLatin1(words[i % 8])).arg(i) },
                { QStringLiteral("sku"), QStringLiteral("SK-%1").arg(i, 5, 10, QLatin1Char('0')) },
                { QStringLiteral("sellingPrice"), 500.0 + i % 90 * 100 }, { QStringLiteral("currentStock"), i % 40 },
                { QStringLiteral("unit"), QStringLiteral("pcs") }, { QStringLiteral("productType"), QStringLiteral("stock") },
                { QStringLiteral("category"), QStringLiteral("Groceries") } });
        return maps;
    }();
    return list;
}

// The totals are summed from the generated lines, so any line count gives a consistent invoice.
// With 0 lines the items list is empty and subtotal, totalAmount and amountPaid are all 0, which
// is how the suggestion benchmark gets its blank form.
QVariantMap invoiceOf(int lines)
{
    QVariantList items;
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        // At i = 6 the quantity is 3 and the price 3,000, so the line adds 9,000 to the total.
        const double qty = 1 + i % 4;
        const double price = 1500 + 250 * i;
        total += qty * price;
        items.append(QVariantMap { { QStringLiteral("productId"), QStringLiteral("p%1").arg(i) },
            { QStringLiteral("name"), QStringLiteral("Product number %1").arg(i) }, { QStringLiteral("quantity"), qty },
            { QStringLiteral("unitPrice"), price }, { QStringLiteral("total"), qty * price } });
    }
    return { { QStringLiteral("id"), QStringLiteral("s1") }, { QStringLiteral("invoiceNumber"), QStringLiteral("INV-202603-8EDDEDE8") },
        { QStringLiteral("customerId"), QStringLiteral("c1") }, { QStringLiteral("customerName"), QStringLiteral("Asha Mwakyusa") },
        { QStringLiteral("status"), QStringLiteral("partial") }, { QStringLiteral("type"), QStringLiteral("invoice") },
        { QStringLiteral("date"), QStringLiteral("2026-03-01T09:00:00") }, { QStringLiteral("subtotal"), total },
        { QStringLiteral("totalAmount"), total }, { QStringLiteral("amountPaid"), total / 3 },
        { QStringLiteral("paymentMethod"), QStringLiteral("cash") }, { QStringLiteral("notes"), QStringLiteral("Deliver on Friday") },
        { QStringLiteral("items"), items } };
}

// Stock comes as a ready value and the customer and cash account streams each emit one empty list,
// so no database is involved. The caller owns the container and must keep it until its last screen
// is deleted.
std::unique_ptr<ProviderContainer> shop()
{
    return std::make_unique<ProviderContainer>(std::vector<Override> {
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(QStringLiteral("b1")); }),
        inventoryItemListProvider.overrideWith([](Ref) { return AsyncValue<QList<QVariantMap>>::data(stockList()); }),
        customerListProvider.overrideWith([](Ref, StreamSink<std::vector<Customer>> sink) { sink.add({}); }),
        cashAccountListProvider.overrideWith([](Ref, StreamSink<std::vector<CashAccount>> sink) { sink.add({}); }),
    });
}

// The one registered route is also the initial location. As with the container, the caller has to
// keep the router alive as long as a screen uses it.
std::unique_ptr<Router> router()
{
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/sales");
    return std::make_unique<Router>(std::move(routes), options);
}

// Runs three rounds of events, so that work scheduled during one round can still run in the next.
// It is a fixed number of rounds, not a test that nothing is pending.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Arg 0: a letter every product holds (the walk stops at the sixth match); 1: one no product
// holds (the whole list is walked); 2: the first letter on a form just opened.
void BM_InvoiceLineSuggest_20k(benchmark::State& state)
{
    auto container = shop();
    auto r = router();
    const QVariantMap blank = invoiceOf(0);
    QWidget* screen = nullptr;
    QLineEdit* name = nullptr;
    QListView* list = nullptr;
    // Replaces the form with a fresh one. Deleting the old screen destroys its child widgets, so
    // name and list must be looked up again each time; on the first call screen is null and the
    // delete does nothing.
    const auto open = [&] {
        delete screen;
        screen = new CreateInvoiceScreen(*container, *r, false, blank);
        screen->resize(420, 800);
        screen->show();
        // Events are processed before the lookup, which gives the form time to create the widgets
        // searched for below.
        settle();
        name = screen->findChild<QLineEdit*>(QStringLiteral("line1NameLineEdit"));
        list = screen->findChild<QListView*>(QStringLiteral("line1SuggestionListView"));
        if (name)
            name->setFocus();
    };
    open();
    // findChild() gives null when no widget has that object name, so the run is reported as an
    // error before the loop uses either pointer.
    if (!name || !list) {
        state.SkipWithError("no line card");
        return;
    }
    const bool none = state.range(0) == 1;
    const bool fresh = state.range(0) == 2;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh)
            open();
        // Puts the field back to its state before the keystroke, off the clock. For argument 1 it
        // holds "ri", and the typed z makes "riz"; for the others it is empty, and the typed
        // letter becomes the whole text.
        name->setText(none ? QStringLiteral("ri") : QString());
        name->end(false);
        settle();
        state.ResumeTiming();
        // sendEvent() delivers the key straight to the field and returns after it is handled, so
        // what the form does directly in response is timed. The event stays owned here and can
        // live on the stack.
        QKeyEvent press(QEvent::KeyPress, none ? Qt::Key_Z : Qt::Key_A, Qt::NoModifier, none ? QStringLiteral("z") : QStringLiteral("a"));
        QCoreApplication::sendEvent(name, &press);
        // The list laid out where it shows, then painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen->repaint();
    }
    // Guards against timing a list that did not fill: after the loop the model must still hold the
    // six rows from the last keystroke. Argument 1 is left out because its text matches no
    // product.
    if (!none && list->model()->rowCount() != 6)
        state.SkipWithError("six suggestions expected");
    delete screen;
}

BENCHMARK(BM_InvoiceLineSuggest_20k)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EditInvoiceOpen_50(benchmark::State& state)
{
    auto container = shop();
    auto r = router();
    // Fifty lines priced as above total 941,000. The map, container and router are prepared before
    // the loop and shared by all iterations; each one builds a new form from them.
    const QVariantMap sale = invoiceOf(50);
    const int width = int(state.range(0));
    for (auto _ : state) {
        auto* screen = new CreateInvoiceScreen(*container, *r, false, sale);
        screen->resize(width, 800);
        screen->show();
        screen->repaint();
        // Destroying the form and handling leftover events are excluded from the time.
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Run at a width of 1280 and of 420, five repetitions each, with just the aggregates reported.
BENCHMARK(BM_EditInvoiceOpen_50)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

} // namespace
