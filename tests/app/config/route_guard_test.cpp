// The redirect rules as one table: each row a state and a path, the target and whether the
// sign-in flag is taken.

#include "config/app_routes.h"
#include "config/route_guard.h"
#include "config/router_notifier.h"

#include <gtest/gtest.h>

#include <set>

using namespace kivora;

namespace {

// Each row builds a session from a preset, sets the requested path, applies the row's own
// adjustment and hands the result to evaluateRouteGuard; the returned target and flag are compared
// with the row. This enum picks the preset, so a row only spells out where it differs from it. A
// separate test drives RouterNotifier through several calls, because there the sign-in flag lives
// on between two decisions. The last test checks the lookups by path alone, without a session.
enum class Who { fresh, phoneStep, returning, teamMember, newOwner, owner, cashier, member };

// Returns a new value on each call, so the adjustment of one row cannot reach another. Fields a
// case doesn't set keep the defaults of RouteGuardInput, and the fresh case consists of those
// defaults alone. A changed default therefore changes the presets too.
RouteGuardInput stateOf(Who who)
{
    RouteGuardInput in;
    switch (who) {
    case Who::fresh:
        break;
    case Who::phoneStep:
        // With index 2 the table lets /phone open. One step lower, as in r6_phone_atIntro with
        // index 1, the same path leads back to /intro.
        in.progressIndex = 2;
        break;
    case Who::returning:
        // Index 3 is shared by three presets, and the two person flags decide between them:
        // returning goes to /pin-login, team member to /team-setup, and neither flag to /new-user.
        in.progressIndex = 3;
        in.isReturningUser = true;
        break;
    case Who::teamMember:
        in.progressIndex = 3;
        in.isTeamMember = true;
        break;
    case Who::newOwner:
        // The absence of both person flags is what makes this a new owner. Setting either of them
        // here would turn the expected /new-user rows into /pin-login or /team-setup.
        in.progressIndex = 3;
        break;
    case Who::owner:
        in.onboardingComplete = true;
        in.permissionsLoaded = true;
        in.isOwner = true;
        // Grants whatever permission is asked for, so a redirect in an owner row cannot come from
        // a missing right.
        in.can = [](AppPermission) { return true; };
        break;
    case Who::cashier:
        in.onboardingComplete = true;
        in.permissionsLoaded = true;
        in.isPosUser = true;
        // Exactly two rights are granted. That is why /reports/vat, which needs
        // viewFinancialReports, ends at /access-denied for this preset, while /sales stays open.
        in.can = [](AppPermission p) {
            return p == AppPermission::createSale || p == AppPermission::viewSales;
        };
        break;
    case Who::member:
        in.onboardingComplete = true;
        in.permissionsLoaded = true;
        in.isTeamMember = true;
        // A single right, chosen so that one preset shows both outcomes: /reports/vat opens, /team
        // is refused.
        in.can = [](AppPermission p) { return p == AppPermission::viewFinancialReports; };
        break;
    }
    return in;
}

struct GuardCase {
    const char* name;
    Who who;
    const char* path;
    // Runs after the preset and the path are in place, so it can override either. r17, for
    // example, takes the owner preset and sets permissionsLoaded back to false.
    std::function<void(RouteGuardInput&)> tweak;
    const char* target; // nullptr: stay
    // The expected clearJustSignedIn of the decision. It is independent of the target:
    // r21_dashboard_ownerJustSignedIn stays where it is and still expects true.
    bool clears = false;
};

// GoogleTest finds this overload through the namespace of the argument and prints the row's name
// in a failure, instead of the raw bytes of the struct.
void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

// A callable that does nothing, for rows that use their preset unchanged.
const auto none = [](RouteGuardInput&) {};

} // namespace

class RouteGuardRules : public ::testing::TestWithParam<GuardCase> { };

TEST_P(RouteGuardRules, GiveTheirTarget)
{
    const GuardCase& c = GetParam();
    // The order matters: the preset replaces the whole input, so the path and the adjustment have
    // to come after it.
    RouteGuardInput in = stateOf(c.who);
    in.path = QString::fromUtf8(c.path);
    // Calling an empty std::function throws, so a row that leaves the adjustment out is let
    // through here as well.
    if (c.tweak) {
        c.tweak(in);
    }
    const RouteGuardDecision decision = evaluateRouteGuard(in);
    // A null target becomes nullopt, which is how the decision says that the requested page stays.
    // The conversion is needed because a QString can't be compared with a null pointer in that
    // sense.
    const std::optional<QString> expected
        = c.target != nullptr ? std::optional<QString>(QString::fromUtf8(c.target)) : std::nullopt;
    // Both checks are EXPECT, so a row with a wrong target still reports whether its flag was
    // right.
    EXPECT_EQ(decision.target, expected);
    EXPECT_EQ(decision.clearJustSignedIn, c.clears);
}

// The row names become test names through the lambda at the end, so they must be unique and hold
// only letters, digits and underscores. The number after the r is the rule the row belongs to.
// Pairs of rows differ in one condition: r20_team_withoutManageTeam is refused, while
// r20_team_loading is the same request with the permissions still unknown, and stays.
INSTANTIATE_TEST_SUITE_P(Table, RouteGuardRules,
    ::testing::Values(
        // 1-3: always shown (access-denied only after onboarding).
        GuardCase { "r1_splash_fresh", Who::fresh, "/splash", none, nullptr, false },
        GuardCase { "r1_splash_memberGone", Who::member, "/splash",
            [](RouteGuardInput& i) { i.memberNotFound = true; }, nullptr, false },
        GuardCase { "r2_accessDenied_duringOnboarding", Who::phoneStep, "/access-denied", none,
            "/welcome", false },
        GuardCase { "r2_accessDenied_complete", Who::member, "/access-denied",
            [](RouteGuardInput& i) { i.memberNotFound = true; }, nullptr, false },
        GuardCase { "r3_resetPin_fresh", Who::fresh, "/reset-pin", none, nullptr, false },
        GuardCase { "r3_resetPinCode_memberGone", Who::member, "/reset-pin-code",
            [](RouteGuardInput& i) { i.memberNotFound = true; }, nullptr, false },
        // 4: app paths during onboarding.
        GuardCase { "r4_sales_fresh", Who::fresh, "/sales", none, "/welcome", false },
        GuardCase { "r4_dashboard_phoneStep", Who::phoneStep, "/", none, "/phone", false },
        // 5-6: the language and intro steps against the phone step.
        GuardCase { "r5_intro_phoneStep", Who::phoneStep, "/intro", none, "/phone", false },
        GuardCase { "r5_welcome_returning", Who::returning, "/welcome", none, "/phone", false },
        GuardCase { "r6_phone_fresh", Who::fresh, "/phone", none, "/intro", false },
        GuardCase { "r6_phone_atIntro", Who::fresh, "/phone",
            [](RouteGuardInput& i) { i.progressIndex = 1; }, "/intro", false },
        GuardCase { "phone_phoneStep", Who::phoneStep, "/phone", none, nullptr, false },
        // 7: identity steps before the phone lookup.
        GuardCase { "r7_pinLogin_beforeLookup", Who::phoneStep, "/pin-login", none, "/phone", false },
        GuardCase { "r7_newUser_beforeLookup", Who::phoneStep, "/new-user", none, "/phone", false },
        // 8-10: the identity step that fits the person.
        GuardCase { "r8_pinLogin_teamMember", Who::teamMember, "/pin-login", none, "/team-setup", false },
        GuardCase { "r8_pinLogin_newOwner", Who::newOwner, "/pin-login", none, "/new-user", false },
        GuardCase { "r8_pinLogin_returning", Who::returning, "/pin-login", none, nullptr, false },
        GuardCase { "r9_teamSetup_returning", Who::returning, "/team-setup", none, "/pin-login", false },
        GuardCase { "r9_teamSetup_newOwner", Who::newOwner, "/team-setup", none, "/new-user", false },
        GuardCase { "r10_newUser_returning", Who::returning, "/new-user", none, "/pin-login", false },
        GuardCase { "r10_newUser_teamMember", Who::teamMember, "/new-user", none, "/team-setup", false },
        GuardCase { "r10_newUser_newOwner", Who::newOwner, "/new-user", none, nullptr, false },
        // 11-13: business before a first name, security before a business name, success.
        GuardCase { "r11_business_noName", Who::newOwner, "/business", none, "/new-user", false },
        GuardCase { "r11_business_returningNoName", Who::returning, "/business", none, nullptr, false },
        GuardCase { "r11_business_named", Who::newOwner, "/business",
            [](RouteGuardInput& i) { i.firstName = QStringLiteral("Asha"); }, nullptr, false },
        GuardCase { "r12_security_noBusiness", Who::newOwner, "/security",
            [](RouteGuardInput& i) { i.firstName = QStringLiteral("Asha"); }, "/business", false },
        GuardCase { "r12_security_named", Who::newOwner, "/security",
            [](RouteGuardInput& i) { i.businessName = QStringLiteral("Duka"); }, nullptr, false },
        GuardCase { "r13_success_duringOnboarding", Who::newOwner, "/success", none, "/welcome", false },
        // 14: the alternate sign-in stays.
        GuardCase { "r14_login_fresh", Who::fresh, "/login", none, nullptr, false },
        GuardCase { "r14_login_phoneStep", Who::phoneStep, "/login", none, nullptr, false },
        // 15-18: onboarding paths once complete.
        GuardCase { "r15_success_complete", Who::owner, "/success", none, nullptr, false },
        GuardCase { "r16_phone_owner", Who::owner, "/phone",
            [](RouteGuardInput& i) { i.justSignedIn = true; }, "/", true },
        GuardCase { "r16_welcome_cashier", Who::cashier, "/welcome", none, "/sales", true },
        GuardCase { "r17_phone_newOwnerLoading", Who::owner, "/phone",
            [](RouteGuardInput& i) { i.permissionsLoaded = false; }, "/success", false },
        GuardCase { "r18_phone_returningLoading", Who::owner, "/phone",
            [](RouteGuardInput& i) {
                // The owner preset has its permissions loaded, so this has to be taken back.
                // Compared with r17, only isReturningUser is added, and the outcome changes from
                // /success to staying on /phone.
                i.permissionsLoaded = false;
                i.isReturningUser = true;
            },
            nullptr, false },
        // 19: a member whose record is gone.
        GuardCase { "r19_dashboard_memberGone", Who::member, "/",
            [](RouteGuardInput& i) { i.memberNotFound = true; }, "/access-denied", false },
        GuardCase { "r19_settings_memberGoneLoading", Who::member, "/settings",
            [](RouteGuardInput& i) {
                // The missing record wins over the loading state: the redirect is expected
                // although the permissions are not known yet. Without memberNotFound, loading
                // alone keeps a page open, as r20_team_loading shows.
                i.memberNotFound = true;
                i.permissionsLoaded = false;
            },
            "/access-denied", false },
        // 20: owner-only and missing rights.
        GuardCase { "r20_team_withoutManageTeam", Who::member, "/team", none, "/access-denied", false },
        GuardCase { "r20_businesses_member", Who::member, "/businesses", none, "/access-denied", false },
        GuardCase { "r20_syncDiagnostics_cashier", Who::cashier, "/sync-diagnostics", none,
            "/access-denied", false },
        GuardCase { "r20_businesses_owner", Who::owner, "/businesses", none, nullptr, false },
        GuardCase { "r20_vat_cashier", Who::cashier, "/reports/vat", none, "/access-denied", false },
        GuardCase { "r20_vat_member", Who::member, "/reports/vat", none, nullptr, false },
        GuardCase { "r20_team_loading", Who::member, "/team",
            [](RouteGuardInput& i) { i.permissionsLoaded = false; }, nullptr, false },
        // 21: once after a sign-in, the dashboard sends a cashier to the sales screen.
        GuardCase { "r21_dashboard_cashierJustSignedIn", Who::cashier, "/",
            [](RouteGuardInput& i) { i.justSignedIn = true; }, "/sales", true },
        GuardCase { "r21_dashboard_cashierLater", Who::cashier, "/", none, nullptr, false },
        GuardCase { "r21_sales_cashierJustSignedIn", Who::cashier, "/sales",
            [](RouteGuardInput& i) { i.justSignedIn = true; }, nullptr, true },
        GuardCase { "r21_dashboard_ownerJustSignedIn", Who::owner, "/",
            [](RouteGuardInput& i) { i.justSignedIn = true; }, nullptr, true },
        GuardCase { "r21_flagKeptWhileLoading", Who::cashier, "/",
            [](RouteGuardInput& i) {
                // While the permissions are unknown the flag must not be taken. If it were cleared
                // now, the later decision could no longer send the cashier from / to /sales.
                i.justSignedIn = true;
                i.permissionsLoaded = false;
            },
            nullptr, false },
        // 22.
        GuardCase { "r22_settings_cashier", Who::cashier, "/settings", none, nullptr, false }),
    [](const ::testing::TestParamInfo<GuardCase>& row) { return std::string(row.param.name); });

TEST(RouterNotifier, SignInSetsTheFlagOnceAndTheGuardTakesIt)
{
    RouteGuardInput session = stateOf(Who::cashier);
    // The session is captured by reference, so an assignment to it below is seen by the next
    // redirect. It is declared before the notifier and therefore outlives it.
    RouterNotifier notifier([&] { return session; });
    int changes = 0;
    QObject::connect(&notifier, &RouterNotifier::changed, [&] { ++changes; });

    // The arguments are the signed-in state before and after. From true to true is no new sign-in;
    // from false to true is one.
    notifier.signInChanged(true, true);
    EXPECT_FALSE(notifier.justSignedIn()) << "a user before: no new sign-in";
    notifier.signInChanged(false, true);
    EXPECT_TRUE(notifier.justSignedIn());
    // Both calls are counted, including the first one, which left the flag unset: the signal
    // reports a change of the session and not just a new sign-in.
    EXPECT_EQ(changes, 2);

    RouterState at;
    at.path = QStringLiteral("/");
    // Starts with the loading state, so the same request can be made three times with only the
    // session or the flag changing in between: it stays, goes to /sales, then stays.
    session.permissionsLoaded = false;
    EXPECT_EQ(notifier.redirect(at), std::nullopt);
    EXPECT_TRUE(notifier.justSignedIn()) << "kept until the permissions are known";
    session.permissionsLoaded = true;
    // This call does two things: it returns the target and takes the flag. The next call has the
    // same path and session, and differs only by the flag being gone.
    EXPECT_EQ(notifier.redirect(at), std::optional<QString>(QStringLiteral("/sales")));
    EXPECT_FALSE(notifier.justSignedIn());
    EXPECT_EQ(notifier.redirect(at), std::nullopt) << "the dashboard opens afterwards";
}

TEST(AppRoutes, RulesByPath)
{
    EXPECT_EQ(AppRoutes::requiredPermission(QStringLiteral("/reports/vat")),
        AppPermission::viewFinancialReports);
    EXPECT_EQ(AppRoutes::requiredPermission(QStringLiteral("/cashflow")), AppPermission::viewCashFlow);
    // Having no required permission is reported as nullopt, which differs from a permission that
    // the user lacks. This matches r22, where a cashier may open /settings.
    EXPECT_EQ(AppRoutes::requiredPermission(QStringLiteral("/settings")), std::nullopt);
    EXPECT_EQ(AppRoutes::requiredPermission(QStringLiteral("/")), std::nullopt);
    EXPECT_TRUE(AppRoutes::isOwnerOnly(QStringLiteral("/businesses")));
    EXPECT_TRUE(AppRoutes::isOwnerOnly(QStringLiteral("/sync-diagnostics")));
    EXPECT_FALSE(AppRoutes::isOwnerOnly(QStringLiteral("/settings")));
    EXPECT_TRUE(AppRoutes::isOnboardingPath(QStringLiteral("/success")));
    // The alternate sign-in is not counted as an onboarding path, although the guard leaves it
    // open during onboarding, as the r14 rows show.
    EXPECT_FALSE(AppRoutes::isOnboardingPath(QStringLiteral("/login")));
    // Starting with a known path is not enough: a further segment makes it a different path.
    EXPECT_FALSE(AppRoutes::isOnboardingPath(QStringLiteral("/phone/x")));
}
