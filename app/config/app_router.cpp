#include "config/app_router.h"

#include "config/router_notifier.h"
#include "features/onboarding/presentation/screens/business_details_screen.h"
#include "features/onboarding/presentation/screens/language_selection_screen.h"
#include "features/onboarding/presentation/screens/new_user_info_screen.h"
#include "features/onboarding/presentation/screens/security_setup_screen.h"
#include "features/onboarding/presentation/screens/team_member_setup_screen.h"
#include "features/onboarding/presentation/splash_screen.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/shell_placeholder.h"

#include <QPointer>

namespace kivora {

namespace {

// A row whose screen comes later: the page layer shows the placeholder for it.
std::shared_ptr<const RoutePayload> notBuiltYet()
{
    return nullptr;
}

Route top(const QString& path, PageKind kind, bool lazy,
    std::shared_ptr<const RoutePayload> payload = notBuiltYet())
{
    return Route::page(path, kind, lazy, std::move(payload));
}

Route section(const QString& path, bool lazy = true,
    std::shared_ptr<const RoutePayload> payload = notBuiltYet(), std::vector<Route> children = {})
{
    return Route::page(path, PageKind::primary, lazy, std::move(payload), std::move(children));
}

Route report(const QString& child)
{
    return Route::page(child, PageKind::detail, true, notBuiltYet());
}

// A screen built over the program's providers that navigates with the router's go.
template <class Screen>
std::shared_ptr<const RoutePayload> withProviders(ProviderContainer* container)
{
    if (!container) {
        return notBuiltYet();
    }
    return pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
        QPointer<Router> r(&router);
        return new Screen(*container, [r](const QString& path) {
            if (r)
                r->go(path);
        });
    });
}

void collectPaths(const std::vector<Route>& routes, const QString& parent, QStringList& out)
{
    for (const Route& route : routes) {
        if (route.shell) {
            collectPaths(route.children, parent, out);
            continue;
        }
        const QString full = route.path.startsWith(u'/')
            ? route.path
            : (parent == QStringLiteral("/") ? QString() : parent) + u'/' + route.path;
        out << full;
        collectPaths(route.children, full, out);
    }
}

} // namespace

std::vector<Route> buildAppRoutes(ProviderContainer* container)
{
    std::vector<Route> routes;
    routes.push_back(top(QStringLiteral("/splash"), PageKind::splash, false,
        pageBuilder([](const RouterState&, Router& router) -> QWidget* {
            return new SplashScreen(SplashScreen::defaultHooks(router));
        })));
    // The language choice; its continue action goes to "/intro".
    routes.push_back(top(QStringLiteral("/welcome"), PageKind::auth, true,
        pageBuilder([](const RouterState&, Router& router) -> QWidget* {
            LanguageSelectionScreen::Hooks hooks;
            QPointer<Router> r(&router);
            hooks.onContinue = [r] {
                if (r)
                    r->go(QStringLiteral("/intro"));
            };
            return new LanguageSelectionScreen(hooks);
        })));
    routes.push_back(top(QStringLiteral("/intro"), PageKind::auth, false));
    // Switch-account mode: RouteArguments::switchAccount.
    routes.push_back(top(QStringLiteral("/phone"), PageKind::auth, false));
    routes.push_back(top(QStringLiteral("/pin-login"), PageKind::auth, false));
    routes.push_back(top(QStringLiteral("/team-setup"), PageKind::auth, false,
        withProviders<TeamMemberSetupScreen>(container)));
    routes.push_back(top(QStringLiteral("/new-user"), PageKind::auth, false,
        withProviders<NewUserInfoScreen>(container)));
    routes.push_back(top(QStringLiteral("/business"), PageKind::auth, false,
        withProviders<BusinessDetailsScreen>(container)));
    routes.push_back(top(QStringLiteral("/security"), PageKind::auth, false,
        withProviders<SecuritySetupScreen>(container)));
    routes.push_back(top(QStringLiteral("/success"), PageKind::auth, false));
    // Prefilled phone: RouteArguments::loginPhone.
    routes.push_back(top(QStringLiteral("/login"), PageKind::auth, false));
    // Token: RouteArguments::resetPinToken.
    routes.push_back(top(QStringLiteral("/reset-pin"), PageKind::auth, false));
    // Masked phone and e-mail, as a full page: RouteArguments::maskedPhone, maskedEmail.
    routes.push_back(top(QStringLiteral("/reset-pin-code"), PageKind::auth, false));

    std::vector<Route> inShell;
    inShell.push_back(section(QStringLiteral("/")));
    inShell.push_back(section(QStringLiteral("/sales")));
    inShell.push_back(section(QStringLiteral("/inventory")));
    inShell.push_back(section(QStringLiteral("/crm")));
    inShell.push_back(section(QStringLiteral("/debt")));
    inShell.push_back(section(QStringLiteral("/expenses")));
    inShell.push_back(section(QStringLiteral("/cashflow")));
    inShell.push_back(section(QStringLiteral("/settings")));
    inShell.push_back(section(QStringLiteral("/businesses")));
    inShell.push_back(section(QStringLiteral("/team")));
    inShell.push_back(section(QStringLiteral("/access-denied"), false));
    inShell.push_back(section(QStringLiteral("/notifications")));
    inShell.push_back(section(QStringLiteral("/sync-diagnostics")));
    std::vector<Route> reports;
    for (const char* child : { "pnl", "sales", "expenses", "vat", "ar-aging", "ap-aging",
             "cash-flow", "balance-sheet", "inventory-valuation" }) {
        reports.push_back(report(QString::fromLatin1(child)));
    }
    inShell.push_back(section(QStringLiteral("/reports"), true, notBuiltYet(), std::move(reports)));

    routes.push_back(Route::shellRoute(PageKind::shellPage,
        shellBuilder(
            [](QWidget* child, Router&) -> QWidget* { return new ShellPlaceholder(child); }),
        std::move(inShell)));
    return routes;
}

std::unique_ptr<Router> createAppRouter(RouterNotifier& notifier, const QString& initialLocation,
    QObject* parent, ProviderContainer* container)
{
    Router::Options options;
    options.initialLocation = initialLocation;
    options.redirect = [n = &notifier](const RouterState& state) { return n->redirect(state); };
    options.redirectLimit = 5;
    auto router = std::make_unique<Router>(buildAppRoutes(container), std::move(options), parent);
    router->setRefreshListenable(&notifier, &RouterNotifier::changed);
    return router;
}

QStringList appRoutePaths()
{
    QStringList paths;
    collectPaths(buildAppRoutes(), QString(), paths);
    return paths;
}

} // namespace kivora
