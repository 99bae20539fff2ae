#pragma once

#include "kivora/app_host.h"

#include <QPointer>

namespace kivora {

// The engine's messenger as the application reaches it: set once by the entry point (or by a
// test), read by every channel client.
class ChannelMessenger {
public:
    static void setMessenger(engine::AppMessenger* messenger);
    // None before the entry point ran, and after the engine was released.
    static engine::AppMessenger* messenger();
};

} // namespace kivora
