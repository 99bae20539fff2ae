#pragma once

#include "config/route_guard.h"
#include "core/routing/router_state.h"

#include <QObject>

#include <functional>
#include <optional>

namespace kivora {

// The router's redirect and refresh signal: it reads the sign-in, onboarding and permission
// state at each call through `source`, and tells the router to ask again when any of them
// changes. It keeps the one flag the rules need between calls: a sign-in just happened.
class RouterNotifier : public QObject {
    Q_OBJECT
public:
    // Everything of the guard's input except the path and the flag.
    using Source = std::function<RouteGuardInput()>;

    explicit RouterNotifier(Source source = {}, QObject* parent = nullptr);

    void setSource(Source source);
    std::optional<QString> redirect(const RouterState& state);

    bool justSignedIn() const { return justSignedIn_; }
    // The sign-in state changed: from nobody (or not known yet) to a user sets the flag first.
    void signInChanged(bool hadUser, bool hasUser);
    // Any other input changed.
    void notify() { emit changed(); }

signals:
    void changed();

private:
    Source source_;
    bool justSignedIn_ = false;
};

} // namespace kivora
