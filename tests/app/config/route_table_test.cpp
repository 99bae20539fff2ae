// The application's route table: every path, its page kind, laziness and arguments; the
// landing path from a user document.

#include "config/app_router.h"
#include "core/session/default_context_routing_service.h"
#include "features/onboarding/domain/onboarding_strings.h"
#include "config/route_arguments.h"
#include "config/router_notifier.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Matches paths against the table from buildAppRoutes and compares the last page of the result
// with its row. Further tests put the guard behind the router, read typed arguments out of a
// matched state, and derive the landing path from a user document. The tables are parameterized
// tests, so each row runs and fails on its own. Most router tests begin with options that hold
// only a start location, while the guard test uses createAppRouter and a notifier.
struct RowCase {
    const char* path;
    PageKind kind;
    bool lazy;
    // Compared with whether the matched page has a shell pointer, not with a flag of the route.
    bool inShell;
};

// This suite has no name generator, so its tests are numbered. The printed path is what tells a
// reader which row failed.
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.path;
}

// Sets the start location and leaves the other options at their defaults. No guard is passed in,
// so the rows test the table without a session.
Router::Options plain()
{
    Router::Options options;
    options.initialLocation = QStringLiteral("/splash");
    return options;
}

} // namespace

class RouteTableRows : public ::testing::TestWithParam<RowCase> { };

TEST_P(RouteTableRows, HaveTheirKindLazinessAndPlace)
{
    Router router(buildAppRoutes(), plain());
    // The result runs from the outermost page to the innermost one, so the page a path stands for
    // is the last element. For /reports/vat the list has two entries, /reports and then the
    // report.
    const std::vector<RoutePage> pages = router.match(QString::fromUtf8(GetParam().path));
    // Has to be an ASSERT: calling back() on an empty vector is undefined, so the test must stop
    // here when a path has no route.
    ASSERT_FALSE(pages.empty()) << "no route";
    const RoutePage& leaf = pages.back();
    // Makes sure the leaf is the row's own route and not a different one that happened to accept
    // the text.
    EXPECT_EQ(leaf.state.fullPath, QString::fromUtf8(GetParam().path));
    EXPECT_EQ(leaf.kind(), GetParam().kind);
    EXPECT_EQ(leaf.route->lazy, GetParam().lazy);
    EXPECT_EQ(leaf.shell != nullptr, GetParam().inShell);
}

// Being in the shell and being lazy mostly go together. The exceptions are /welcome, which is lazy
// outside the shell, and /access-denied, which is inside the shell but not lazy. The report pages
// below /reports are of kind detail, while the hub itself is primary.
INSTANTIATE_TEST_SUITE_P(Table, RouteTableRows,
    ::testing::Values(RowCase { "/splash", PageKind::splash, false, false },
        RowCase { "/welcome", PageKind::auth, true, false },
        RowCase { "/intro", PageKind::auth, false, false },
        RowCase { "/phone", PageKind::auth, false, false },
        RowCase { "/pin-login", PageKind::auth, false, false },
        RowCase { "/team-setup", PageKind::auth, false, false },
        RowCase { "/new-user", PageKind::auth, false, false },
        RowCase { "/business", PageKind::auth, false, false },
        RowCase { "/security", PageKind::auth, false, false },
        RowCase { "/success", PageKind::auth, false, false },
        RowCase { "/login", PageKind::auth, false, false },
        RowCase { "/reset-pin", PageKind::auth, false, false },
        RowCase { "/reset-pin-code", PageKind::auth, false, false },
        RowCase { "/", PageKind::primary, true, true },
        RowCase { "/sales", PageKind::primary, true, true },
        RowCase { "/inventory", PageKind::primary, true, true },
        RowCase { "/crm", PageKind::primary, true, true },
        RowCase { "/debt", PageKind::primary, true, true },
        RowCase { "/expenses", PageKind::primary, true, true },
        RowCase { "/cashflow", PageKind::primary, true, true },
        RowCase { "/settings", PageKind::primary, true, true },
        RowCase { "/businesses", PageKind::primary, true, true },
        RowCase { "/team", PageKind::primary, true, true },
        RowCase { "/access-denied", PageKind::primary, false, true },
        RowCase { "/notifications", PageKind::primary, true, true },
        RowCase { "/sync-diagnostics", PageKind::primary, true, true },
        RowCase { "/reports", PageKind::primary, true, true },
        RowCase { "/reports/pnl", PageKind::detail, true, true },
        RowCase { "/reports/sales", PageKind::detail, true, true },
        RowCase { "/reports/expenses", PageKind::detail, true, true },
        RowCase { "/reports/vat", PageKind::detail, true, true },
        RowCase { "/reports/ar-aging", PageKind::detail, true, true },
        RowCase { "/reports/ap-aging", PageKind::detail, true, true },
        RowCase { "/reports/cash-flow", PageKind::detail, true, true },
        RowCase { "/reports/balance-sheet", PageKind::detail, true, true },
        RowCase { "/reports/inventory-valuation", PageKind::detail, true, true }));

TEST(RouteTable, ListsExactlyTheRowsAboveAndReportsSitOverTheHub)
{
    // Equals the number of rows above. The rows alone would not notice an added route, so a new
    // path needs both a row and a higher number here.
    EXPECT_EQ(appRoutePaths().size(), 36);
    Router router(buildAppRoutes(), plain());
    const std::vector<RoutePage> pages = router.match(QStringLiteral("/reports/vat"));
    // The hub comes first and the report last. An ASSERT guards the size because front() is read
    // next.
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages.front().state.matchedLocation, QStringLiteral("/reports"));
}

// Forward and reverse times are separate values: auth takes 300 ms forward but 220 ms back. The
// splash has a forward time of 0, so it appears without a transition.
TEST(RouteTable, TimingsOfThePageKinds)
{
    EXPECT_EQ(pageTimingFor(PageKind::splash).forwardMs, 0);
    EXPECT_EQ(pageTimingFor(PageKind::auth).forwardMs, 300);
    EXPECT_EQ(pageTimingFor(PageKind::auth).reverseMs, 220);
    EXPECT_EQ(pageTimingFor(PageKind::primary).reverseMs, 200);
    EXPECT_EQ(pageTimingFor(PageKind::detail).forwardMs, 260);
    EXPECT_EQ(pageTimingFor(PageKind::detail).reverseMs, 220);
    EXPECT_EQ(pageTimingFor(PageKind::shellPage).reverseMs, 220);
    EXPECT_EQ(pageTimingFor(PageKind::task).reverseMs, 220);
}

TEST(RouteTable, AppRouterRunsTheGuardFromItsNotifier)
{
    // Captured by reference in the notifier below, so each later assignment changes what the guard
    // sees on its next run.
    RouteGuardInput session; // a fresh install
    RouterNotifier notifier([&] { return session; });
    // The start asked for is /, yet the router begins at /splash. Only the following request for
    // /sales is answered with /welcome, as in rule 4 of the guard's table.
    std::unique_ptr<Router> router = createAppRouter(notifier, QStringLiteral("/"));
    EXPECT_EQ(router->location(), QStringLiteral("/splash"));
    router->go(QStringLiteral("/sales"));
    EXPECT_EQ(router->location(), QStringLiteral("/welcome"));

    // A change of the session re-runs the guard without a navigation request.
    session.onboardingComplete = true;
    session.permissionsLoaded = true;
    session.isOwner = true;
    // The session is a plain variable, so assigning to it tells nobody. This call is what makes
    // the router evaluate its current location again and leave /welcome for /.
    notifier.notify();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    session.isOwner = false;
    session.isTeamMember = true;
    // With the owner flag gone, the answer depends on this function. It refuses every permission,
    // so /team ends at /access-denied.
    session.can = [](AppPermission) { return false; };
    router->go(QStringLiteral("/team"));
    EXPECT_EQ(router->location(), QStringLiteral("/access-denied"));
}

struct ArgumentCase {
    const char* name;
    // The value passed along with a navigation. It is a QVariant because the rows also need wrong
    // shapes, such as a bare true in place of a map.
    QVariant extra;
    const char* uri;
    bool switchAccount;
    // An optional, so that an argument that is absent or of the wrong type can be told from one
    // that was given.
    std::optional<QString> phone;
    std::optional<QString> token;
};

void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.name;
}

class RouteArgumentsCases : public ::testing::TestWithParam<ArgumentCase> { };

// Each row runs all three readers, so a reader that picks up an argument meant for another one
// fails as well.
TEST_P(RouteArgumentsCases, TakeOnlyTheExpectedTypes)
{
    Router router(buildAppRoutes(), plain());
    // The state comes from a real match, so the query is split off and decoded by the router, not
    // by the test.
    const std::vector<RoutePage> pages
        = router.match(QString::fromUtf8(GetParam().uri), GetParam().extra);
    ASSERT_FALSE(pages.empty());
    const RouterState& state = pages.back().state;
    EXPECT_EQ(RouteArguments::switchAccount(state), GetParam().switchAccount);
    EXPECT_EQ(RouteArguments::loginPhone(state), GetParam().phone);
    EXPECT_EQ(RouteArguments::resetPinToken(state), GetParam().token);
}

// The types are taken strictly. QVariant would convert the text "true" and the number 1 to a true
// bool, but both rows expect false, and the number 712 is no phone. The query is percent-decoded:
// a%2Bb arrives as a+b, where an undecoded value would keep the %2B.
INSTANTIATE_TEST_SUITE_P(Cases, RouteArgumentsCases,
    ::testing::Values(
        ArgumentCase { "switchTrue", QVariantMap { { "switchAccount", true } }, "/phone", true, {}, {} },
        ArgumentCase { "switchText", QVariantMap { { "switchAccount", "true" } }, "/phone", false, {}, {} },
        ArgumentCase { "switchOne", QVariantMap { { "switchAccount", 1 } }, "/phone", false, {}, {} },
        ArgumentCase { "switchNotAMap", QVariant(true), "/phone", false, {}, {} },
        ArgumentCase { "phoneText", QVariantMap { { "phone", "0712" } }, "/login", false,
            QStringLiteral("0712"), {} },
        ArgumentCase { "phoneNumber", QVariantMap { { "phone", 712 } }, "/login", false, {}, {} },
        ArgumentCase { "token", QVariant(), "/reset-pin?token=a%2Bb", false, {}, QStringLiteral("a+b") },
        ArgumentCase { "noToken", QVariant(), "/reset-pin", false, {}, {} },
        ArgumentCase { "emptyToken", QVariant(), "/reset-pin?token=", false, {}, QString() }));

TEST(RouteArguments, MaskedTextsOfTheCodeReset)
{
    RouterState state;
    // No router is needed, because these readers look only at the extra value. The number 3 stands
    // in the place of a text, and must give nullopt and not "3".
    state.extra = QVariantMap { { "maskedPhone", "+255 7** *** 123" }, { "maskedEmail", 3 } };
    EXPECT_EQ(RouteArguments::maskedPhone(state), QStringLiteral("+255 7** *** 123"));
    EXPECT_EQ(RouteArguments::maskedEmail(state), std::nullopt);
}

struct ProfileCase {
    const char* name;
    // nullopt means there is no document at all, an empty map means a document without the fields.
    // Both lead to /.
    std::optional<QVariantMap> profile;
    const char* expected;
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

class LandingPath : public ::testing::TestWithParam<ProfileCase> { };

TEST_P(LandingPath, FromTheUserDocument)
{
    EXPECT_EQ(DefaultContextRoutingService::routeFromUserProfile(GetParam().profile),
        QString::fromUtf8(GetParam().expected));
}

// The fields are asked in order. A defaultContext of personal settles the matter, even with a
// defaultAccountType of business beside it. Case is ignored, but a leading space is not trimmed,
// so " business:b1" gives /. For accountTypes, business has to be the only text in the list:
// business with 3 gives /sales because the number is skipped, business with personal gives /, and
// a plain string in place of a list counts as no list.
INSTANTIATE_TEST_SUITE_P(Cases, LandingPath,
    ::testing::Values(ProfileCase { "none", std::nullopt, "/" },
        ProfileCase { "empty", QVariantMap {}, "/" },
        ProfileCase { "contextBusiness", QVariantMap { { "defaultContext", "business:b1" } }, "/sales" },
        ProfileCase { "contextUpper", QVariantMap { { "defaultContext", "BUSINESS:b1" } }, "/sales" },
        ProfileCase { "contextSpace", QVariantMap { { "defaultContext", " business:b1" } }, "/" },
        ProfileCase { "contextPersonalDecides",
            QVariantMap { { "defaultContext", "personal" }, { "defaultAccountType", "business" } }, "/" },
        ProfileCase { "contextEmptyFallsThrough",
            QVariantMap { { "defaultContext", "" }, { "defaultAccountType", "Business" } }, "/sales" },
        ProfileCase { "typesOnlyBusiness",
            QVariantMap { { "accountTypes", QVariantList { "Business" } } }, "/sales" },
        ProfileCase { "typesBoth",
            QVariantMap { { "accountTypes", QVariantList { "business", "personal" } } }, "/" },
        ProfileCase { "typesWithNonText",
            QVariantMap { { "accountTypes", QVariantList { "business", 3 } } }, "/sales" },
        ProfileCase { "typesNotAList", QVariantMap { { "accountTypes", "business" } }, "/" },
        ProfileCase { "contextNotText", QVariantMap { { "defaultContext", 5 } }, "/" }),
    [](const ::testing::TestParamInfo<ProfileCase>& row) { return std::string(row.param.name); });

// The texts are compared character by character, so any change to their wording or punctuation has
// to be made here too. The name is inserted unchanged.
TEST(OnboardingStrings, AsWritten)
{
    EXPECT_EQ(OnboardingStrings::bizGreetEn(QStringLiteral("Asha")), QStringLiteral("Hellow Asha"));
    EXPECT_EQ(OnboardingStrings::bizGreetSw(QStringLiteral("Asha")), QStringLiteral("Habari Asha"));
    EXPECT_EQ(OnboardingStrings::successTitleEn(QStringLiteral("Asha")), QStringLiteral("You're in, Asha!"));
    EXPECT_EQ(OnboardingStrings::successTitleSw(QStringLiteral("Asha")), QStringLiteral("Umeingia, Asha!"));
}
