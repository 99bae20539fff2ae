/*
 * Answers each router question by reading fresh inputs from the source and adding the path and the
 * sign-in flag; the flag drops once a decision takes it.
 */
#include "config/router_notifier.h"

namespace kivora {

RouterNotifier::RouterNotifier(Source source, QObject* parent)
    : QObject(parent)
    , source_(std::move(source))
{
}

void RouterNotifier::setSource(Source source)
{
    source_ = std::move(source);
}

std::optional<QString> RouterNotifier::redirect(const RouterState& state)
{
    // Calling an empty std::function throws, so without a source the defaults apply.
    RouteGuardInput input = source_ ? source_() : RouteGuardInput {};
    input.path = state.path;
    input.justSignedIn = justSignedIn_;
    const RouteGuardDecision decision = evaluateRouteGuard(input);
    if (decision.clearJustSignedIn) {
        justSignedIn_ = false;
    }
    return decision.target;
}

void RouterNotifier::signInChanged(bool hadUser, bool hasUser)
{
    if (!hadUser && hasUser) {
        justSignedIn_ = true;
    }
    emit changed();
}

} // namespace kivora
