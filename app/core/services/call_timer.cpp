/*
 * Supplies one process-wide timer that hands each request to QTimer::singleShot with its context
 * object, so destroying that object first cancels the callback.
 */
#include "core/services/call_timer.h"

#include <QTimer>

namespace kivora {

namespace {

class SystemCallTimer final : public CallTimer {
public:
    void start(
        std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) override
    {
        QTimer::singleShot(delay, context, std::move(fire));
    }
};

} // namespace

std::shared_ptr<CallTimer> CallTimer::system()
{
    static const std::shared_ptr<CallTimer> timer = std::make_shared<SystemCallTimer>();
    return timer;
}

} // namespace kivora
