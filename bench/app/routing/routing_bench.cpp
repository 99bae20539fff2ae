// The router's costs: matching and guarding every path of the table, and a navigation until its
// page is built, laid out and painted offscreen, beside building the same page without it.

#include "config/app_router.h"
#include "config/route_guard.h"
#include "config/router_notifier.h"
#include "core/routing/router.h"
#include "shared/routing/lazy_page.h"
#include "shared/routing/placeholder_page.h"
#include "shared/routing/router_view.h"
#include "shared/routing/shell_placeholder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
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

struct RoutedWindow {
    RoutedWindow(const QString& start)
        : notifier([] { return owner(); })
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

void BM_NavigateAndBuildPage(benchmark::State& state)
{
    const bool fromSplash = state.range(0) == 1;
    const QString from = fromSplash ? QStringLiteral("/splash") : QStringLiteral("/settings");
    const QString to = fromSplash ? QStringLiteral("/welcome") : QStringLiteral("/reports/vat");
    RoutedWindow routed(from);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    settleAndPaint(routed.window, frame);
    for (auto _ : state) {
        routed.router->go(to);
        settleAndPaint(routed.window, frame);
        state.PauseTiming();
        routed.router->go(from);
        settleAndPaint(routed.window, frame);
        state.ResumeTiming();
    }
    state.SetLabel((from + QStringLiteral(" -> ") + to).toStdString());
}
BENCHMARK(BM_NavigateAndBuildPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same pages built by hand: a lazy page of the placeholder, in the shell for the report.
void BM_BuildPageDirect(benchmark::State& state)
{
    const bool welcome = state.range(0) == 1;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
    window.show();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QString path = welcome ? QStringLiteral("/welcome") : QStringLiteral("/reports/vat");
        auto* page = new LazyPage([path] { return new PlaceholderPage(path); });
        QWidget* top = welcome ? static_cast<QWidget*>(page) : new ShellPlaceholder(page);
        layout->addWidget(top);
        settleAndPaint(window, frame);
        state.PauseTiming();
        delete top;
        state.ResumeTiming();
    }
    state.SetLabel(welcome ? "/welcome" : "/reports/vat");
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
