#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace kivora {

// Every wait of the sign-in screens (code resend waits, the lock's refresh, focus moves, the
// pause before landing) runs on one of these, so that tests move a manual clock instead of
// sleeping. The program's timers are QTimers; OnboardingTimer::useManualClock swaps in a clock
// that only advances when a test says so.
class OnboardingTimer : public QObject {
    Q_OBJECT
public:
    // A timer owned by `owner` (deleted with it).
    static OnboardingTimer* create(QObject* owner);
    // Calls `action` once after `ms`, unless `owner` is gone by then.
    static void singleShot(QObject* owner, int ms, std::function<void()> action);
    // Completes after `ms` (also when the awaiting widget is gone: check it after the await).
    static QCoro::Task<> wait(int ms);

    virtual void start(int intervalMs, bool repeat) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // Tests: a manual clock from now on (true), or the real one again (false).
    static void useManualClock(bool manual);
    // Tests: moves the manual clock on, firing every due timer in time order.
    static void advance(int ms);

signals:
    void timeout();

protected:
    using QObject::QObject;
};

} // namespace kivora
