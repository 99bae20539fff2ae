// One customer in full among 5,000 customers and 20,000 invoices (fixed seed), the customer
// holding 2,000 invoices and 500 payment documents: from opening the detail sheet to its first
// painted frame with the overview's cards filled, and that customer's timeline, one page scrolled
// and painted. The customer, invoice and debt lists are live before the sheet opens, as they are
// under the list screen. Offscreen.

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_activity_tab.h"
#include "features/customer/presentation/widgets/customer_detail_sheet.h"
#include "features/debt/data/debt_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace kivora;

// Measures a customer's detail sheet in parts: opened and painted, built only, its invoice mapping
// alone, and its activity timeline scrolling. One fixed Shop is generated on first use and served
// to the widgets through provider overrides, so the lists do not come from a database. The two
// sheet benchmarks create a new container for each iteration with the clock paused, and remove the
// sheet before the container it was built on. A main function of its own starts Qt before the
// benchmarks run.
constexpr int kCustomers = 5'000;
constexpr int kInvoices = 20'000;
constexpr int kHers = 2'000;
constexpr int kPayments = 500;
const QString kHer = QStringLiteral("c0");
// Dates of invoices and payments are counted back from this moment and the overridden clock
// returns it too, so ages do not shift with the day of the run.
const QDateTime kNow(QDate(2025, 3, 10), QTime(9, 0));

struct Shop {
    std::vector<Customer> customers;
    std::vector<Invoice> invoices;
    std::vector<Debt> debts;
    // Payment documents of kHer alone; other customers are given an empty list.
    QList<QVariantMap> payments;
};

// Built once on the first call and kept until the program ends, which lets the provider overrides
// hold a plain pointer to it.
const Shop& shop()
{
    static const Shop s = [] {
        std::mt19937 rng(50);
        Shop out;
        for (int i = 0; i < kCustomers; ++i) {
            Customer::Fields f;
            f.id = QStringLiteral("c%1").arg(i);
            f.name = QStringLiteral("Customer %1 Mwakyusa").arg(i);
            f.phone = QStringLiteral("07%1").arg(int(rng() % 100'000'000), 8, 10, QLatin1Char('0'));
            f.email = QStringLiteral("c%1@duka.tz").arg(i);
            f.balance = QString::number(int(rng() % 400'000));
            f.creditLimit = 250'000;
            f.tags = { QStringLiteral("VIP"), QStringLiteral("Corporate") };
            out.customers.push_back(Customer(std::move(f)));
        }
        static const char* statuses[] = { "paid", "partial", "overdue", "pending", "draft" };
        for (int i = 0; i < kInvoices; ++i) {
            Invoice::Fields f;
            f.id = QStringLiteral("inv%1").arg(i);
            // The first 2,000 invoices go to kHer and the rest to c1 through c4999; the added 1
            // keeps random ones away from c0, so her count stays exact.
            f.customerId = i < kHers ? kHer : QStringLiteral("c%1").arg(1 + int(rng() % (kCustomers - 1)));
            f.invoiceNumber = QStringLiteral("INV-%1").arg(i);
            f.status = QString::fromLatin1(statuses[rng() % 5]);
            f.total = double(1'000 + rng() % 200'000);
            // Up to 400 days back. The value is made signed before it is negated, because the
            // generator returns unsigned numbers.
            f.date = kNow.addSecs(-qint64(rng() % (400 * 86'400))).toString(Qt::ISODate);
            for (int l = 0; l < 3; ++l) {
                InvoiceItem::Fields item;
                item.name = QStringLiteral("Item %1").arg(l);
                item.quantity = 1 + l;
                item.unitPrice = 1'000;
                item.total = 1'000.0 * (1 + l);
                f.items.append(InvoiceItem(item));
            }
            out.invoices.push_back(Invoice(std::move(f)));
        }
        for (int i = 0; i < 40; ++i) {
            Debt::Fields d;
            d.id = QStringLiteral("d%1").arg(i);
            // Indexes 0 to 3 are hers, which gives her two receivables and two payables since the
            // type alternates.
            d.partyId = i < 4 ? kHer : QStringLiteral("c%1").arg(i);
            d.type = i % 2 ? DebtType::payable : DebtType::receivable;
            d.originalAmount = 50'000;
            // The day stays within 1 to 28: index 27 gives 2025-04-28 and index 28 starts again at
            // 2025-04-01.
            d.dueDate = QStringLiteral("2025-04-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            out.debts.push_back(Debt(std::move(d)));
        }
        for (int i = 0; i < kPayments; ++i)
            out.payments.append({ { QStringLiteral("amount"), double(1'000 + rng() % 50'000) },
                { QStringLiteral("method"), QStringLiteral("mpesa") }, { QStringLiteral("note"), QStringLiteral("part") },
                { QStringLiteral("paidAt"), kNow.addSecs(-qint64(rng() % (400 * 86'400))).toString(Qt::ISODate) } });
        return out;
    }();
    return s;
}

std::unique_ptr<ProviderContainer> container()
{
    const Shop* s = &shop();
    auto c = std::make_unique<ProviderContainer>(std::vector<Override> {
        syncClockProvider.overrideWithValue(MicrosClock([] { return kNow.toMSecsSinceEpoch() * 1000; })),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        customerListProvider.overrideWith([s](Ref, StreamSink<std::vector<Customer>> sink) { sink.add(s->customers); }),
        invoicesProvider.overrideWith([s](Ref, StreamSink<std::vector<Invoice>> sink) { sink.add(s->invoices); }),
        debtListProvider.overrideWith([s](Ref, StreamSink<std::vector<Debt>> sink) { sink.add(s->debts); }),
        customerPaymentsProvider.overrideWith([s](const QString& id) {
            return [s, id](Ref, StreamSink<QList<QVariantMap>> sink) {
                sink.add(id == kHer ? s->payments : QList<QVariantMap> {});
            };
        }),
    });
    // Live before the sheet opens, as under the list screen.
    c->read(customerListProvider);
    c->read(invoicesProvider);
    c->read(debtListProvider);
    // Lets deliveries that the reads may have queued arrive before the container is handed out.
    QCoreApplication::processEvents();
    return c;
}

void BM_CustomerDetailOpen(benchmark::State& state)
{
    OverlayHost host;
    host.setPage(new QWidget);
    host.resize(int(state.range(0)), 800);
    host.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // A new container per iteration keeps values computed for the last sheet from being
        // reused, and building it is not timed.
        state.PauseTiming();
        std::unique_ptr<ProviderContainer> c = container();
        state.ResumeTiming();
        showCustomerDetailSheet(&host, *c, shop().customers.front());
        auto* sheet = host.findChild<CustomerDetailSheet*>();
        QCoreApplication::processEvents();
        // repaint() paints at once, where update() would only queue a paint for later and could
        // leave it outside the time.
        host.repaint();
        benchmark::DoNotOptimize(sheet);
        state.PauseTiming();
        if (!sheet || !sheet->findChild<QWidget*>(QStringLiteral("insightsCard"))->isVisible())
            state.SkipWithError("the overview is not filled");
        if (sheet)
            OverlayEntry::closeOf(sheet);
        QElapsedTimer closing;
        closing.start();
        // Closing may take several turns of the event loop. The sheet has to be gone before its
        // container is destroyed, and before the next iteration, whose findChild could otherwise
        // return the old one. The wait ends after about 2 s at the latest.
        while (host.findChild<CustomerDetailSheet*>() && closing.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        c.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) >= 840 ? "side panel" : "bottom sheet");
}

// The sheet built without being shown or painted, to tell building from laying out and painting.
void BM_CustomerDetailBuildOnly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ProviderContainer> c = container();
        state.ResumeTiming();
        auto* sheet = new CustomerDetailSheet(*c, shop().customers.front());
        benchmark::DoNotOptimize(sheet);
        state.PauseTiming();
        // The sheet has no parent to delete it, and it must go before the container it was built
        // on.
        delete sheet;
        c.reset();
        state.ResumeTiming();
    }
}

void BM_CustomerInvoiceMapsOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(customerInvoiceMaps(shop().invoices, kHer));
}

void BM_CustomerActivityScrollFrame(benchmark::State& state)
{
    std::unique_ptr<ProviderContainer> c = container();
    CustomerActivityTab tab(*c, kHer, true);
    tab.resize(int(state.range(0)), 800);
    tab.show();
    QCoreApplication::processEvents();
    // One row is expected for each invoice and payment, 2,500 in all; any other count marks the
    // run as failed.
    if (tab.model()->rowCount() != kHers + kPayments)
        state.SkipWithError("the timeline is not filled");
    QScrollBar* bar = tab.listView()->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        // Past the end it returns to the top, since the bar would otherwise stay at its maximum
        // and later frames would paint without scrolling. With a maximum of 1,000 and a page of
        // 300 the positions are 300, 600, 900, 0.
        bar->setValue(next > bar->maximum() ? 0 : next);
        tab.listView()->viewport()->repaint();
    }
}

BENCHMARK(BM_CustomerDetailOpen)->Arg(420)->Arg(1280)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerDetailBuildOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerInvoiceMapsOnly)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerActivityScrollFrame)->Arg(420)->Arg(1280)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept.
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
