#pragma once

#include "core/session/app_permission.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivora {

// Everything the redirect reads at one call: in-memory values only, so it cannot fail.
struct RouteGuardInput {
    QString path;

    bool onboardingComplete = false;
    int progressIndex = 0;
    bool isReturningUser = false;
    bool isTeamMember = false;
    QString firstName;
    QString businessName;

    bool permissionsLoaded = false;
    bool isOwner = false;
    // Point-of-sale user: not the owner, may create sales, may not see the financial reports.
    bool isPosUser = false;
    std::function<bool(AppPermission)> can;
    // The session found a team member whose staff record is gone.
    bool memberNotFound = false;

    // Set by every sign-in until the first call after the permissions loaded takes it.
    bool justSignedIn = false;
};

struct RouteGuardDecision {
    // Where to go instead; none shows the location as asked.
    std::optional<QString> target;
    bool clearJustSignedIn = false;

    friend bool operator==(const RouteGuardDecision&, const RouteGuardDecision&) = default;
};

// The rules the router asks before it shows a location, first match wins.
RouteGuardDecision evaluateRouteGuard(const RouteGuardInput& input);

} // namespace kivora
