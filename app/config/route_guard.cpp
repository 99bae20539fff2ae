/*
 * Decides from a snapshot of the user's state whether a path may stay or must be replaced by
 * another. Fixed exceptions come first, then one set of rules applies until onboarding is complete
 * and another after it. A target is meant to be judged again, so each rule must lead to a path
 * that finally stays.
 */
#include "config/route_guard.h"

#include "config/app_routes.h"

namespace kivora {

namespace {

RouteGuardDecision stay()
{
    return {};
}

RouteGuardDecision to(const QString& path)
{
    return { path, false };
}

RouteGuardDecision duringOnboarding(const RouteGuardInput& in)
{
    const QString& p = in.path;
    const int index = in.progressIndex;
    if (!AppRoutes::isOnboardingPath(p) && p != QStringLiteral("/login")) {
        // Index 0 or 1 restarts at the language choice; from 2 on the phone step is the way in.
        return to(index < 2 ? QStringLiteral("/welcome") : QStringLiteral("/phone"));
    }
    if (index >= 2 && (p == QStringLiteral("/welcome") || p == QStringLiteral("/intro"))) {
        return to(QStringLiteral("/phone"));
    }
    if (p == QStringLiteral("/phone") && index < 2) {
        return to(QStringLiteral("/intro"));
    }
    const bool identityStep = p == QStringLiteral("/pin-login")
        || p == QStringLiteral("/team-setup") || p == QStringLiteral("/new-user");
    if (identityStep && index < 3) {
        return to(QStringLiteral("/phone"));
    }
    // The next three tests send a user to the identity page that fits. A returning user who is
    // also a team member goes from "/new-user" to "/pin-login", which then stays.
    if (p == QStringLiteral("/pin-login") && !in.isReturningUser) {
        return to(in.isTeamMember ? QStringLiteral("/team-setup") : QStringLiteral("/new-user"));
    }
    if (p == QStringLiteral("/team-setup") && !in.isTeamMember) {
        return to(in.isReturningUser ? QStringLiteral("/pin-login") : QStringLiteral("/new-user"));
    }
    if (p == QStringLiteral("/new-user") && (in.isReturningUser || in.isTeamMember)) {
        return to(in.isReturningUser ? QStringLiteral("/pin-login") : QStringLiteral("/team-setup"));
    }
    if (p == QStringLiteral("/business") && in.firstName.isEmpty() && !in.isReturningUser
        && !in.isTeamMember) {
        return to(QStringLiteral("/new-user"));
    }
    if (p == QStringLiteral("/security") && in.businessName.isEmpty()) {
        return to(QStringLiteral("/business"));
    }
    if (p == QStringLiteral("/success")) {
        return to(QStringLiteral("/welcome"));
    }
    return stay();
}

// Ownership is tested first, then the permission; the owner passes every permission rule. Without
// a `can` function the right counts as lacking.
bool lacksRight(const RouteGuardInput& in)
{
    if (AppRoutes::isOwnerOnly(in.path) && !in.isOwner) {
        return true;
    }
    const std::optional<AppPermission> needed = AppRoutes::requiredPermission(in.path);
    if (!needed) {
        return false;
    }
    if (in.isOwner) {
        return false;
    }
    return !in.can || !in.can(*needed);
}

RouteGuardDecision afterOnboarding(const RouteGuardInput& in)
{
    const QString& p = in.path;
    if (p == QStringLiteral("/success")) {
        return stay();
    }
    if (AppRoutes::isOnboardingPath(p)) {
        // Until the permissions are loaded there is no section to choose, so a finished user is
        // not sent on from here yet.
        if (in.permissionsLoaded) {
            return { in.isPosUser ? QStringLiteral("/sales") : QStringLiteral("/"), true };
        }
        if (!in.isReturningUser && !in.isTeamMember) {
            return to(QStringLiteral("/success"));
        }
        return stay();
    }
    if (in.memberNotFound) {
        return to(QStringLiteral("/access-denied"));
    }
    // Before the permissions are loaded nobody is refused for a lacking right.
    if (in.permissionsLoaded && lacksRight(in)) {
        return to(QStringLiteral("/access-denied"));
    }
    if (in.permissionsLoaded && in.justSignedIn) {
        if (p == QStringLiteral("/") && in.isPosUser) {
            return { QStringLiteral("/sales"), true };
        }
        // No new target, but unlike stay() the second field is set.
        return { std::nullopt, true };
    }
    return stay();
}

} // namespace

RouteGuardDecision evaluateRouteGuard(const RouteGuardInput& in)
{
    if (in.path == QStringLiteral("/splash")) {
        return stay();
    }
    // Settled before the permission rules, which themselves lead here.
    if (in.path == QStringLiteral("/access-denied")) {
        return in.onboardingComplete ? stay() : to(QStringLiteral("/welcome"));
    }
    if (in.path == QStringLiteral("/reset-pin") || in.path == QStringLiteral("/reset-pin-code")) {
        return stay();
    }
    return in.onboardingComplete ? afterOnboarding(in) : duringOnboarding(in);
}

} // namespace kivora
