// The invoice page of a 50-line invoice, from its construction to its first painted frame, at
// both widths. Offscreen; the providers it reads are fixed values.

#include "core/providers/business_context_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/invoice/presentation/screens/invoice_detail_screen.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace kivora;

// The running total fills both subtotal and totalAmount, so the map agrees with its own lines: the
// fifty of them come to 941,000. A third of that, about 313,667, goes in as amountPaid, which fits
// the partial status.
QVariantMap fiftyLines()
{
    QVariantList items;
    double total = 0;
    for (int i = 0; i < 50; ++i) {
        // Quantities cycle through 1 to 4 while prices climb by 250: at i = 5 the line is 2 at
        // 2,750, which makes 5,500.
        const double qty = 1 + i % 4;
        const double price = 1500 + 250 * i;
        total += qty * price;
        items.append(QVariantMap { { QStringLiteral("productId"), QStringLiteral("p%1").arg(i) },
            { QStringLiteral("name"), QStringLiteral("Product number %1").arg(i) }, { QStringLiteral("quantity"), qty },
            { QStringLiteral("unitPrice"), price }, { QStringLiteral("total"), qty * price } });
    }
    return { { QStringLiteral("id"), QStringLiteral("s1") }, { QStringLiteral("invoiceNumber"), QStringLiteral("INV-202603-8EDDEDE8") },
        { QStringLiteral("customerName"), QStringLiteral("Asha Mwakyusa") }, { QStringLiteral("status"), QStringLiteral("partial") },
        { QStringLiteral("type"), QStringLiteral("invoice") }, { QStringLiteral("date"), QStringLiteral("2026-03-01T09:00:00") },
        { QStringLiteral("dueDate"), QStringLiteral("2026-04-01T00:00:00") }, { QStringLiteral("subtotal"), total },
        { QStringLiteral("totalAmount"), total }, { QStringLiteral("amountPaid"), total / 3 },
        { QStringLiteral("paymentMethod"), QStringLiteral("cash") }, { QStringLiteral("notes"), QStringLiteral("Deliver on Friday") },
        { QStringLiteral("items"), items } };
}

void BM_InvoiceDetailOpen(benchmark::State& state)
{
    // The container and the router are built once, before the timed loop, and outlive each screen
    // they are handed to. The member stream adds nothing to its sink, while the business id
    // arrives as a single value.
    ProviderContainer container({
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
        currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
        currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(QStringLiteral("b1")); }),
    });
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/sales");
    Router router(std::move(routes), options);
    const QVariantMap sale = fiftyLines();
    const int width = int(state.range(0));
    for (auto _ : state) {
        auto* screen = new InvoiceDetailScreen(container, router, sale);
        screen->resize(width, 800);
        screen->show();
        // repaint() paints at once instead of queueing an update, which keeps the first frame
        // inside the timed part without a turn of the event loop.
        screen->repaint();
        // Teardown stays off the clock, and pending events are drained here so that they do not
        // pile up over the iterations.
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The argument is the screen's width; each width is repeated five times and just the aggregates
// are reported.
BENCHMARK(BM_InvoiceDetailOpen)->Arg(1280)->Arg(420)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
