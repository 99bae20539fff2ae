#pragma once

#include "config/kivora_app.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

namespace engine {
class AppHost;
}

class ProviderContainer;
class Router;

// The steps of the start before the root view, one seam each so that their order can be
// checked; an unset step does nothing.
struct StartupSteps {
    std::function<QCoro::Task<>()> window;
    std::function<QCoro::Task<>()> cloudApp;
    std::function<QCoro::Task<>()> signIn;
    // Started, not awaited.
    std::function<QCoro::Task<>()> versionCheck;
    std::function<QCoro::Task<>()> firstLaunch;
    // Started together, then all awaited; the last two only log their failures.
    std::function<QCoro::Task<>()> language;
    std::function<QCoro::Task<>()> motion;
    std::function<QCoro::Task<>()> appLock;
    std::function<QCoro::Task<>()> notifications;

    // The program's own services.
    static StartupSteps program();
};

// The window, the cloud app, the sign-in, then the background checks, then the services the
// first screen needs, in that order.
QCoro::Task<> runStartupSteps(const StartupSteps& steps);

// What the root view is given: the program's services, the router and a sync on return that
// takes the engine from `container` when it runs.
KivoraApp::Services rootServices(
    ProviderContainer* container, Router* router, std::function<bool()> isSignedIn);

// The program's start: the steps above, then the root view handed to the engine once. A start
// that fails shows a plain error view instead of a blank window.
QCoro::Task<> startApp(engine::AppHost* host, StartupSteps steps = StartupSteps::program());

// The entry point's body (the engine's exported entry calls it).
void runApp(engine::AppHost* host);

} // namespace kivora
