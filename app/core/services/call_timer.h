#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kivora {

// One-shot timers of the callable functions client, replaceable in tests so that time limits
// are checked without waiting.
class CallTimer {
public:
    virtual ~CallTimer() = default;
    // Calls `fire` once after `delay`, unless `context` is gone by then.
    virtual void start(
        std::chrono::milliseconds delay, QObject* context, std::function<void()> fire)
        = 0;

    // Qt's timers on the event loop.
    static std::shared_ptr<CallTimer> system();
};

} // namespace kivora
