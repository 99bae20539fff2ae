#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

class ProviderContainer;

// Signing out to use another account on this device. Nothing local is wiped: changes that did
// not reach the cloud stay in the outbox and go when their account signs in again (the engine
// holds entries stamped for another user).
class SwitchAccountFlow {
public:
    explicit SwitchAccountFlow(ProviderContainer& container)
        : container_(container)
    {
    }

    // One sync, awaited; then the number of entries still waiting for the cloud.
    QCoro::Task<qint64> flush() const;
    // Clears the cached role (a failure is logged and the sign-out goes on), runs `leave` (the
    // move to phone entry, made while still signed in so the page is built in switch mode), then
    // signs out. True when signed out.
    QCoro::Task<bool> signOut(std::function<void()> leave = {}) const;

private:
    ProviderContainer& container_;
};

} // namespace kivora
