/*
 * Builds the application's table of routes and the router that runs over it. Top-level pages come
 * first, then one shell route that holds the main sections, with the report pages nested under
 * "/reports". Each row carries a factory that makes its screen when the router asks for it; a row
 * that needs the provider container gets the placeholder factory when the container is null, so
 * the paths stay the same either way. The router takes its redirects and its refresh signal from
 * the notifier, and the path list is a flattened copy of the same table. Factories and redirect
 * hold plain pointers, so the container and the notifier have to outlive the router.
 */
#include "config/app_router.h"

#include "config/route_arguments.h"
#include "config/router_notifier.h"
#include "features/finance/presentation/screens/expense_list_screen.h"
#include "features/notifications/presentation/screens/notifications_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/onboarding/presentation/screens/intro_slides_screen.h"
#include "features/onboarding/presentation/screens/onboarding_success_screen.h"
#include "features/onboarding/presentation/screens/phone_entry_screen.h"
#include "features/onboarding/presentation/screens/pin_login_screen.h"
#include "features/onboarding/presentation/screens/pin_reset_code_screen.h"
#include "features/onboarding/presentation/screens/pin_reset_screen.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/business/presentation/manage_businesses_screen.h"
#include "features/inventory/presentation/screens/inventory_screen.h"
#include "features/customer/presentation/screens/customer_list_screen.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/debt/presentation/screens/debt_tracking_screen.h"
#include "features/finance/presentation/screens/cash_flow_screen.h"
#include "features/onboarding/presentation/screens/business_details_screen.h"
#include "features/onboarding/presentation/screens/language_selection_screen.h"
#include "features/onboarding/presentation/screens/new_user_info_screen.h"
#include "features/onboarding/presentation/screens/security_setup_screen.h"
#include "features/onboarding/presentation/screens/team_member_setup_screen.h"
#include "features/team/presentation/screens/team_screen.h"
#include "features/onboarding/presentation/splash_screen.h"
#include "features/reports/presentation/screens/ap_aging_screen.h"
#include "features/reports/presentation/screens/ar_aging_screen.h"
#include "features/reports/presentation/screens/balance_sheet_screen.h"
#include "features/reports/presentation/screens/cash_flow_report_screen.h"
#include "features/reports/presentation/screens/expense_report_screen.h"
#include "features/reports/presentation/screens/inventory_valuation_screen.h"
#include "features/reports/presentation/screens/profit_loss_screen.h"
#include "features/reports/presentation/screens/reports_hub_screen.h"
#include "features/reports/presentation/screens/sales_report_screen.h"
#include "features/reports/presentation/screens/vat_summary_screen.h"
#include "features/sales/presentation/screens/sales_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/sync_diagnostics_screen.h"
#include "features/settings/presentation/settings_pages.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/placeholder_page.h"
#include "shared/screens/access_denied_screen.h"
#include "shared/routing/shell_placeholder.h"
#include "shell/main_shell_page.h"

#include <QPointer>

namespace kivora {

namespace {

// A row whose screen comes later: its factory builds the placeholder titled with its path, so
// every row reaches a screen factory and a screen set replaces only that factory.
std::shared_ptr<const RoutePayload> notBuiltYet()
{
    // One payload is shared by all placeholder rows. That works because the title is read from the
    // state when the page is built, not stored in the payload.
    static const std::shared_ptr<const RoutePayload> placeholder
        = pageBuilder([](const RouterState& state, Router&) -> QWidget* {
              return new PlaceholderPage(state.matchedLocation);
          });
    return placeholder;
}

// A row outside the shell. The kind is left to the caller because the splash page and the sign-in
// pages differ in it, while section and report fix theirs. The default payload is evaluated at
// each call that omits it.
Route top(const QString& path, PageKind kind, bool lazy,
    std::shared_ptr<const RoutePayload> payload = notBuiltYet())
{
    return Route::page(path, kind, lazy, std::move(payload));
}

// A row inside the shell, with its kind fixed to primary. Children are taken by value and moved
// on, so a caller hands over its list with std::move.
Route section(const QString& path, bool lazy = true,
    std::shared_ptr<const RoutePayload> payload = notBuiltYet(), std::vector<Route> children = {})
{
    return Route::page(path, PageKind::primary, lazy, std::move(payload), std::move(children));
}

// The child path is given without a leading slash, so it is relative to its parent: "pnl" under
// "/reports" becomes "/reports/pnl".
Route report(const QString& child, std::shared_ptr<const RoutePayload> payload = notBuiltYet())
{
    return Route::page(child, PageKind::detail, true, std::move(payload));
}

// A report page: built over the program's providers, back and pushes through the router.
template <class Screen>
std::shared_ptr<const RoutePayload> reportScreen(ProviderContainer* container)
{
    // The test is made while the table is built, not when the page opens, so a table built without
    // a container keeps its placeholders for good.
    if (!container)
        return notBuiltYet();
    return pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
        // Screen must have a constructor that takes the container and the router by reference; a
        // type without one fails to compile where this template is used.
        return new Screen(*container, router);
    });
}

// A screen built over the program's providers that navigates with the router's go.
template <class Screen>
std::shared_ptr<const RoutePayload> withProviders(ProviderContainer* container)
{
    // Same rule as in reportScreen: the choice between screen and placeholder is fixed when the
    // table is built.
    if (!container) {
        return notBuiltYet();
    }
    return pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
        // The screen keeps the callback for later use. The QPointer turns null when the router is
        // destroyed, so a late call does nothing instead of reaching a dead object.
        QPointer<Router> r(&router);
        return new Screen(*container, [r](const QString& path) {
            if (r)
                r->go(path);
        });
    });
}

// A sign-in screen built with the program's screen context and the route's state.
using SignInBuilder = std::function<QWidget*(const OnboardingScreenContext&, const RouterState&)>;
// Takes a builder instead of a screen type, because these screens differ in what they need besides
// the context: hooks, options or values read from the route's state.
std::shared_ptr<const RoutePayload> signIn(ProviderContainer* container, SignInBuilder build)
{
    if (!container) {
        return notBuiltYet();
    }
    // The builder is moved into the closure and lives as long as the payload, so it can run again
    // each time the page is built.
    return pageBuilder([container, build = std::move(build)](const RouterState& state, Router& router) -> QWidget* {
        // The context is made anew for each page from the router that asks for it; builders that
        // need it later must copy it.
        return build(OnboardingScreenContext::forRouter(*container, router), state);
    });
}

// Walks the tree depth first and appends each full path to `out`, a parent before its children, so
// "/reports" comes before "/reports/pnl".
void collectPaths(const std::vector<Route>& routes, const QString& parent, QStringList& out)
{
    for (const Route& route : routes) {
        // A shell adds no path of its own. Its children are joined to the parent that was passed
        // in, as if the shell were not there.
        if (route.shell) {
            collectPaths(route.children, parent, out);
            continue;
        }
        // A path with a leading slash is already full. Otherwise it is joined to its parent with
        // one slash: "/reports" and "pnl" give "/reports/pnl". The parent "/" is replaced by an
        // empty string, since a child "x" would otherwise become "//x".
        const QString full = route.path.startsWith(u'/')
            ? route.path
            : (parent == QStringLiteral("/") ? QString() : parent) + u'/' + route.path;
        out << full;
        collectPaths(route.children, full, out);
    }
}

} // namespace

// Only stores factories; no screen is created here. That is why the table can be built without a
// container just to read its paths.
std::vector<Route> buildAppRoutes(ProviderContainer* container)
{
    std::vector<Route> routes;
    // The splash row does not depend on the container, so it has its real screen in every table.
    routes.push_back(top(QStringLiteral("/splash"), PageKind::splash, false,
        pageBuilder([](const RouterState&, Router& router) -> QWidget* {
            return new SplashScreen(SplashScreen::defaultHooks(router));
        })));
    // The language choice; its continue action goes to "/intro".
    routes.push_back(top(QStringLiteral("/welcome"), PageKind::auth, true,
        pageBuilder([](const RouterState&, Router& router) -> QWidget* {
            LanguageSelectionScreen::Hooks hooks;
            // The hook outlives this builder call, so it holds the router weakly, as withProviders
            // does.
            QPointer<Router> r(&router);
            hooks.onContinue = [r] {
                if (r)
                    r->go(QStringLiteral("/intro"));
            };
            return new LanguageSelectionScreen(hooks);
        })));
    routes.push_back(top(QStringLiteral("/intro"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState&) -> QWidget* {
            IntroSlidesScreen::Hooks hooks;
            // The context is captured by copy, because the reference `c` is good only during the
            // builder call and the hook runs later, when the user moves on.
            hooks.onNext = [c] {
                // The notifier is told before the move: the route guard answers "/phone" with
                // "/intro" while the progress index is below 2. Without a notifier the move is
                // still requested.
                if (OnboardingNotifier* n = c.notifier())
                    n->advanceFromIntro();
                c.goTo(QStringLiteral("/phone"));
            };
            hooks.onBack = [c] {
                // The same order matters on the way back, since the guard answers "/welcome" with
                // "/phone" once the progress index is 2 or more.
                if (OnboardingNotifier* n = c.notifier())
                    n->retreatToWelcome();
                c.goTo(QStringLiteral("/welcome"));
            };
            return new IntroSlidesScreen(hooks);
        })));
    routes.push_back(top(QStringLiteral("/phone"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState& state) -> QWidget* {
            // The flag is read from this navigation's state, so it holds for the page being built
            // and is not remembered in the table.
            return new PhoneEntryScreen(c, RouteArguments::switchAccount(state));
        })));
    routes.push_back(top(QStringLiteral("/pin-login"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState&) -> QWidget* {
            return new PinLoginScreen(c);
        })));
    routes.push_back(top(QStringLiteral("/team-setup"), PageKind::auth, false,
        withProviders<TeamMemberSetupScreen>(container)));
    routes.push_back(top(QStringLiteral("/new-user"), PageKind::auth, false,
        withProviders<NewUserInfoScreen>(container)));
    routes.push_back(top(QStringLiteral("/business"), PageKind::auth, false,
        withProviders<BusinessDetailsScreen>(container)));
    routes.push_back(top(QStringLiteral("/security"), PageKind::auth, false,
        withProviders<SecuritySetupScreen>(container)));
    routes.push_back(top(QStringLiteral("/success"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState&) -> QWidget* {
            return new OnboardingSuccessScreen(c);
        })));
    routes.push_back(top(QStringLiteral("/login"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState& state) -> QWidget* {
            // Both callbacks copy the context, as the login screen may call them long after this
            // builder has returned.
            auto go = [c](QString location) { c.goTo(location); };
            auto push = [c](QString location) {
                // `push` is an optional function in the context. Calling an empty std::function
                // would throw, so without one the request is dropped.
                if (c.push)
                    c.push(location, {});
            };
            return new LoginScreen(
                LoginScreen::defaultHooks(*c.container, go, push),
                RouteArguments::loginPhone(state));
        })));
    routes.push_back(top(QStringLiteral("/reset-pin"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState& state) -> QWidget* {
            // The token comes from the query, not from the extra map, so it can be part of the
            // location itself.
            return new PinResetScreen(c, RouteArguments::resetPinToken(state));
        })));
    // As a full page, from the extra map's masked phone and e-mail.
    routes.push_back(top(QStringLiteral("/reset-pin-code"), PageKind::auth, false,
        signIn(container, [](const OnboardingScreenContext& c, const RouterState& state) -> QWidget* {
            // Filled from the state of each navigation. An extra that is not a text leaves its
            // option without a value.
            PinResetCodeScreen::Options options;
            options.maskedPhone = RouteArguments::maskedPhone(state);
            options.maskedEmail = RouteArguments::maskedEmail(state);
            return new PinResetCodeScreen(c, options);
        })));

    // The rows of the shell are gathered in their own list and moved into the shell route at the
    // end, so a new section must be added before that move.
    std::vector<Route> inShell;
    inShell.push_back(section(QStringLiteral("/"), true,
        container ? pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
            QPointer<Router> r(&router);
            DashboardScreen::Options options;
            // The location is asked for at each call, not fixed when the page is built, so it
            // follows later navigation. Once the router is gone it is an empty string.
            options.location = [r] { return r ? r->location() : QString(); };
            return new DashboardScreen(*container, [r](const QString& path) {
                if (r)
                    r->go(path);
            }, std::move(options));
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/sales"), true,
        container ? pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
            return new SalesScreen(*container, router);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/inventory"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new InventoryScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/crm"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new CustomerListScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/debt"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new DebtTrackingScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/expenses"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new ExpenseListScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/cashflow"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new CashFlowScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/settings"), true,
        container ? pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
            SettingsScreen::Hooks hooks;
            // A static call that captures no shell page, so the hook holds no pointer that could
            // go stale.
            hooks.replayTour = [] { MainShellPage::replayOnboardingTour(); };
            // The page builder is made from the container for each settings screen and moved in
            // with the hooks.
            hooks.buildPage = settingsPages(*container);
            return new SettingsScreen(*container, router, std::move(hooks));
        })
                  : notBuiltYet()));
    // Owner-only (the guard's rule); the screen works on the cloud directly.
    inShell.push_back(section(QStringLiteral("/businesses"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new ManageBusinessesScreen(*container);
        })
                  : notBuiltYet()));
    inShell.push_back(section(QStringLiteral("/team"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new TeamScreen(*container);
        })
                  : notBuiltYet()));
    // The guard sends refused users here. It settles this path before its permission tests, so the
    // refusal page cannot itself be refused in a loop.
    inShell.push_back(section(QStringLiteral("/access-denied"), false, withProviders<AccessDeniedScreen>(container)));
    inShell.push_back(section(QStringLiteral("/notifications"), true,
        container ? pageBuilder([container](const RouterState&, Router& router) -> QWidget* {
            QPointer<Router> r(&router);
            // This screen is handed the router's push, where withProviders would hand it go.
            return new NotificationsScreen(*container, [r](const QString& path) {
                if (r)
                    r->push(path);
            });
        })
                  : notBuiltYet()));
    // The guard lets only the owner open this path, by the same rule that covers "/businesses".
    inShell.push_back(section(QStringLiteral("/sync-diagnostics"), true,
        container ? pageBuilder([container](const RouterState&, Router&) -> QWidget* {
            return new SyncDiagnosticsScreen(*container);
        })
                  : notBuiltYet()));
    // These paths are relative and get their prefix from the "/reports" section. The permission
    // rule for "/reports" matches by prefix, so it covers a new report added here without a
    // further entry.
    std::vector<Route> reports;
    reports.push_back(report(QStringLiteral("pnl"), reportScreen<ProfitLossScreen>(container)));
    reports.push_back(report(QStringLiteral("sales"), reportScreen<SalesReportScreen>(container)));
    reports.push_back(report(QStringLiteral("expenses"), reportScreen<ExpenseReportScreen>(container)));
    reports.push_back(report(QStringLiteral("vat"), reportScreen<VatSummaryScreen>(container)));
    reports.push_back(report(QStringLiteral("ar-aging"), reportScreen<ArAgingScreen>(container)));
    reports.push_back(report(QStringLiteral("ap-aging"), reportScreen<ApAgingScreen>(container)));
    reports.push_back(report(QStringLiteral("cash-flow"), reportScreen<CashFlowReportScreen>(container)));
    reports.push_back(report(QStringLiteral("balance-sheet"), reportScreen<BalanceSheetScreen>(container)));
    reports.push_back(report(QStringLiteral("inventory-valuation"), reportScreen<InventoryValuationScreen>(container)));
    // The list is moved away here, so reports have to be added above this line.
    inShell.push_back(section(QStringLiteral("/reports"), true,
        reportScreen<ReportsHubScreen>(container), std::move(reports)));

    // The builder receives the current section's page as `child` and returns the frame around it.
    // Both frames are given the child, so the page is handed on with or without a container.
    routes.push_back(Route::shellRoute(PageKind::shellPage,
        shellBuilder(
            [container](QWidget* child, Router& router) -> QWidget* {
                // Without the program's providers (route tests) the bare frame stands in.
                if (!container)
                    return new ShellPlaceholder(child);
                return new MainShellPage(*container, router, child);
            }),
        std::move(inShell)));
    return routes;
}

// The notifier is taken by reference and must not be null; the container may be, which gives a
// router whose provider screens are placeholders.
std::unique_ptr<Router> createAppRouter(RouterNotifier& notifier, const QString& initialLocation,
    QObject* parent, ProviderContainer* container)
{
    Router::Options options;
    options.initialLocation = initialLocation;
    // Captures the notifier's address, not a copy, so each redirect is decided on its current
    // state.
    options.redirect = [n = &notifier](const RouterState& state) { return n->redirect(state); };
    // Limits a chain of redirects, which can be long: with progress index 0 and nothing entered
    // yet, the guard answers "/security" with "/business", then "/new-user", then "/phone", then
    // "/intro", where it stays. That is four redirects, so a lower limit could cut off a valid
    // chain.
    options.redirectLimit = 5;
    // The options are moved in, so they have to be complete before this line.
    auto router = std::make_unique<Router>(buildAppRoutes(container), std::move(options), parent);
    // Ties the router to the notifier's change signal, so that a change such as a finished sign-in
    // can lead to a new redirect without a navigation by the user.
    router->setRefreshListenable(&notifier, &RouterNotifier::changed);
    return router;
}

// Uses the table without a container. The paths do not depend on it, so the list is the same as
// for the running application.
QStringList appRoutePaths()
{
    QStringList paths;
    // The top-level rows have no parent, hence the empty string.
    collectPaths(buildAppRoutes(), QString(), paths);
    return paths;
}

} // namespace kivora
