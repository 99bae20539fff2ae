#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

namespace kivora::cloud {

// Switches that tests turn to make the server misbehave the way real networks and servers do.
// Every member may be called from any thread.
class CloudSwitches {
public:
    // Epoch nanoseconds; the server time of commits, token times and upload times.
    using Clock = std::function<qint64()>;

    // Offline: the listening port is closed (connections are refused) and every open
    // connection, streams included, is cut. Switching back re-opens the same port.
    void setOffline(bool offline);
    bool offline() const { return offline_; }

    // Every request is handled this many milliseconds after it arrives.
    void setDelayMs(int ms) { delayMs_ = ms; }
    int delayMs() const { return delayMs_; }

    // The n-th request from now (1 = the next one) is answered 503 UNAVAILABLE without being
    // handled; 0 switches this off.
    void failNthRequest(int n) { failAt_ = n; }

    // The next `count` requests that change stored data are carried out, and then their
    // connection is cut instead of answered.
    void dropReplyAfterCommit(int count = 1) { dropReplies_ = count; }

    // Replaces the server's clock; an empty function restores the system clock.
    void setClock(Clock clock);
    // Moves a fixed clock: sets the clock to now() + ms, frozen there.
    void advanceClockMs(qint64 ms);
    qint64 nowNanos() const;

    // Used by the HTTP layer.
    bool takeFailure();
    bool takeDropReply();
    std::function<void(bool)> onOfflineChanged;

private:
    std::atomic<bool> offline_ { false };
    std::atomic<int> delayMs_ { 0 };
    std::atomic<int> failAt_ { 0 };
    std::atomic<int> dropReplies_ { 0 };
    mutable std::mutex clockMutex_;
    Clock clock_;
};

} // namespace kivora::cloud
