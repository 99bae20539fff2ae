// The router's costs: matching and guarding every path of the table, and a navigation until its
// page is built, laid out and painted offscreen, beside building the same page without it. Work
// the page layer puts off until after that paint is counted apart (deferred_ms).

#include "config/app_router.h"
#include "config/route_guard.h"
#include "config/router_notifier.h"
#include "core/routing/router.h"
#include "shared/routing/lazy_page.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/page_stack_view.h"
#include "shared/routing/placeholder_page.h"
#include "shared/routing/router_view.h"
#include "shared/routing/shell_placeholder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include <memory>

namespace {

using namespace kivora;

RouteGuardInput owner()
{
    RouteGuardInput in;
    in.onboardingComplete = true;
    in.permissionsLoaded = true;
    in.isOwner = true;
    in.can = [](AppPermission) { return true; };
    return in;
}

void BM_RouteMatchAndGuard(benchmark::State& state)
{
    const QStringList paths = appRoutePaths();
    const QString path = paths.value(static_cast<int>(state.range(0)));
    Router::Options options;
    options.initialLocation = QStringLiteral("/splash");
    Router router(buildAppRoutes(), options);
    RouteGuardInput input = owner();
    for (auto _ : state) {
        std::vector<RoutePage> pages = router.match(path);
        input.path = pages.empty() ? path : pages.back().state.path;
        RouteGuardDecision decision = evaluateRouteGuard(input);
        benchmark::DoNotOptimize(pages);
        benchmark::DoNotOptimize(decision);
    }
    state.SetLabel(path.toStdString());
}
BENCHMARK(BM_RouteMatchAndGuard)->DenseRange(0, 35)->Unit(benchmark::kMicrosecond);

// Waits for the current page's lazy screen, lays the window out and paints it.
void settleAndPaint(QWidget& window, QImage& frame)
{
    for (int i = 0; i < 20; ++i) {
        auto lazies = window.findChildren<LazyPage*>();
        const bool pending = std::any_of(lazies.begin(), lazies.end(),
            [](LazyPage* p) { return p->isVisible() && p->screen() == nullptr; });
        if (!pending) {
            break;
        }
        QCoreApplication::processEvents();
    }
    window.layout()->activate();
    QPainter painter(&frame);
    window.render(&painter);
}

// A fresh installation: the onboarding pages are where the guard keeps it.
RouteGuardInput freshInstall()
{
    RouteGuardInput in;
    in.permissionsLoaded = true;
    return in;
}

struct RoutedWindow {
    RoutedWindow(const QString& start, RouteGuardInput guard = owner())
        : notifier([guard] { return guard; })
    {
        router = createAppRouter(notifier, start);
        view = new RouterView(*router, &window);
        view->setReduceMotion([] { return true; });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(1280, 800);
        window.show();
    }
    QWidget window;
    RouterNotifier notifier;
    std::unique_ptr<Router> router;
    RouterView* view = nullptr;
};

bool deferredWorkLeft(RouterView& view)
{
    PageStackView* shell = view.shellStack();
    return view.rootStack()->hasDeferredWork() || (shell && shell->hasDeferredWork());
}

// Runs what the page layer put off until after the first paint (the covered hub, freeing the
// replaced page); gives its time in milliseconds.
double runDeferredWork(RouterView& view)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50 && deferredWorkLeft(view); ++i)
        QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Timed to the new page's first paint; the work put off until after it is reported apart.
void BM_NavigateAndBuildPage(benchmark::State& state)
{
    const bool fromSplash = state.range(0) == 1;
    const QString from = fromSplash ? QStringLiteral("/splash") : QStringLiteral("/settings");
    const QString to = fromSplash ? QStringLiteral("/welcome") : QStringLiteral("/reports/vat");
    // The splash goes on to the language choice only before onboarding; an owner would be
    // sent on to the dashboard.
    RoutedWindow routed(from, fromSplash ? freshInstall() : owner());
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    settleAndPaint(routed.window, frame);
    runDeferredWork(*routed.view);
    double deferredMs = 0;
    for (auto _ : state) {
        routed.router->go(to);
        settleAndPaint(routed.window, frame);
        state.PauseTiming();
        if (routed.router->location() != to) {
            state.SkipWithError("the navigation ended elsewhere");
            break;
        }
        deferredMs += runDeferredWork(*routed.view);
        routed.router->go(from);
        settleAndPaint(routed.window, frame);
        runDeferredWork(*routed.view);
        state.ResumeTiming();
    }
    state.counters["deferred_ms"] = benchmark::Counter(deferredMs, benchmark::Counter::kAvgIterations);
    state.SetLabel((from + QStringLiteral(" -> ") + to).toStdString());
}
BENCHMARK(BM_NavigateAndBuildPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same pages built by hand, from the route table's own rows: the language choice behind
// its skeleton, and the report (not in the program yet: its placeholder) in the shell.
void BM_BuildPageDirect(benchmark::State& state)
{
    const bool welcome = state.range(0) == 1;
    const QString path = welcome ? QStringLiteral("/welcome") : QStringLiteral("/reports/vat");
    Router::Options options;
    options.initialLocation = QStringLiteral("/splash");
    Router router(buildAppRoutes(), options);
    const std::vector<RoutePage> pages = router.match(path);
    const RoutePage& target = pages.back();
    const auto* payload = dynamic_cast<const PagePayload*>(target.payload());
    const RouterState routeState = target.state;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
    window.show();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const bool lazy = target.route != nullptr && target.route->lazy;
    for (auto _ : state) {
        // As the page layer builds it: the placeholder for a screen not in the program yet,
        // else the screen, behind the skeleton when its route is lazy.
        QWidget* page = nullptr;
        if (payload == nullptr || !payload->build)
            page = new PlaceholderPage(path);
        else if (lazy)
            page = new LazyPage([&] { return payload->build(routeState, router); });
        else
            page = payload->build(routeState, router);
        QWidget* top = welcome ? static_cast<QWidget*>(page) : new ShellPlaceholder(page);
        layout->addWidget(top);
        // Shown now, as the router's page is: a layout shows a new child only on a later turn,
        // and the wait below would not see its screen still to come.
        top->show();
        settleAndPaint(window, frame);
        state.PauseTiming();
        delete top;
        state.ResumeTiming();
    }
    state.SetLabel(path.toStdString());
}
BENCHMARK(BM_BuildPageDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
