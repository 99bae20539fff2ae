/*
 * Atomic countdowns and a mutex-guarded clock let one thread turn the switches while others
 * consume them.
 */
#include "cloud_switches.h"

#include <chrono>

namespace kivora::cloud {

void CloudSwitches::setOffline(bool offline)
{
    // exchange returns the old value, so the callback runs only on a real change, in the calling
    // thread.
    if (offline_.exchange(offline) != offline && onOfflineChanged) {
        onOfflineChanged(offline);
    }
}

void CloudSwitches::setClock(Clock clock)
{
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(clock);
}

void CloudSwitches::advanceClockMs(qint64 ms)
{
    const qint64 at = nowNanos() + ms * 1000000;
    setClock([at] { return at; });
}

qint64 CloudSwitches::nowNanos() const
{
    {
        std::lock_guard lock(clockMutex_);
        if (clock_) {
            // Runs under the lock, so a clock must not call this object's clock methods.
            return clock_();
        }
    }
    using namespace std::chrono;
    // Microseconds, as the hosted service's commit times have.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

bool CloudSwitches::takeFailure()
{
    int n = failAt_.load();
    while (n > 0) {
        // A failed exchange reloads n; from 3, successive calls return false, false, true.
        if (failAt_.compare_exchange_weak(n, n - 1)) {
            return n == 1;
        }
    }
    return false;
}

bool CloudSwitches::takeDropReply()
{
    int n = dropReplies_.load();
    while (n > 0) {
        // Every step taken counts here: from 2, true, true, then false.
        if (dropReplies_.compare_exchange_weak(n, n - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace kivora::cloud
