#pragma once

#include "core/state/provider_container.h"
#include "core/utils/value_notifier.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

class OnboardingNotifier;

// What a sign-in screen is built with: the state container (the onboarding notifier, the
// permissions), the router's two moves and the connection state.
struct OnboardingScreenContext {
    ProviderContainer* container = nullptr;
    std::function<void(const QString& location, const QVariant& extra)> go;
    std::function<void(const QString& location, const QVariant& extra)> push;
    // True while the device reports a connection (also while that is still unknown).
    ValueNotifier<bool>* online = nullptr;

    OnboardingNotifier* notifier() const;
    bool isOnline() const { return online == nullptr || online->value(); }
    bool permissionsLoaded() const;
    void goTo(const QString& location, const QVariant& extra = {}) const
    {
        if (go)
            go(location, extra);
    }

    // The context of the program's screens: the container, the router's moves and the
    // container's connection state (one follower of it per container).
    static OnboardingScreenContext forRouter(ProviderContainer& container, class Router& router);
};

// The online check before an action that needs the server; a program without a connectivity
// monitor counts as online (the call itself then reports a failure).
QCoro::Task<bool> ensureOnlineForAction(QPointer<QObject> view);

} // namespace kivora
