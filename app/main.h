#pragma once

#include <QCoro/QCoroTask>

namespace kivora {

namespace engine {
class AppHost;
}

// The program's start: the window, the cloud clients, the preferences and the static
// services in their order, then the root view handed to the engine once. A start that fails
// shows a plain error view instead of a blank window.
QCoro::Task<> startApp(engine::AppHost* host);

// The entry point's body (the engine's exported entry calls it).
void runApp(engine::AppHost* host);

} // namespace kivora
