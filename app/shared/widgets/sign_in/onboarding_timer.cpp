/*
 * Supplies timers that follow real time or, in tests, a clock moved by hand. create() picks the
 * kind from one shared clock state, so that state must be switched before the timers are made:
 * existing ones keep their kind. singleShot() and wait() build on create() and clean up their own
 * timer. advance() steps through the manual timers by due time and fires them through the same
 * signal that the real ones relay.
 */
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace kivora {

namespace {

class RealTimer final : public OnboardingTimer {
public:
    explicit RealTimer(QObject* owner)
        : OnboardingTimer(owner)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &OnboardingTimer::timeout);
    }
    void start(int intervalMs, bool repeat) override
    {
        timer_.setSingleShot(!repeat);
        timer_.start(intervalMs);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class ManualTimer;

struct ManualClock {
    bool manual = false;
    qint64 now = 0;
    std::vector<QPointer<ManualTimer>> timers;
};

ManualClock& clock()
{
    static ManualClock c;
    return c;
}

class ManualTimer final : public OnboardingTimer {
public:
    explicit ManualTimer(QObject* owner)
        : OnboardingTimer(owner)
    {
        // The clock holds only weak pointers: the owner still deletes the timer, and advance()
        // drops the null entries.
        clock().timers.emplace_back(this);
    }
    void start(int intervalMs, bool repeat) override
    {
        interval_ = std::max(0, intervalMs);
        repeat_ = repeat;
        due_ = clock().now + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    qint64 due() const { return due_; }
    void fire()
    {
        // The state changes before the signal, so a slot that calls start() or stop() has the last
        // word. A repeating interval of 0 still moves on by 1 ms, or advance() would find the
        // timer due forever.
        if (repeat_)
            due_ += std::max<qint64>(1, interval_);
        else
            active_ = false;
        emit timeout();
    }

private:
    qint64 due_ = 0;
    int interval_ = 0;
    bool repeat_ = false;
    bool active_ = false;
};

} // namespace

OnboardingTimer* OnboardingTimer::create(QObject* owner)
{
    if (clock().manual)
        return new ManualTimer(owner);
    return new RealTimer(owner);
}

void OnboardingTimer::singleShot(QObject* owner, int ms, std::function<void()> action)
{
    OnboardingTimer* timer = create(owner);
    // Deletion is queued first, since the action may destroy the owner and the timer with it.
    connect(timer, &OnboardingTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(ms, false);
}

QCoro::Task<> OnboardingTimer::wait(int ms)
{
    // Owned by the application so that it outlives whatever widget awaits it.
    QPointer<OnboardingTimer> timer = create(QCoreApplication::instance());
    timer->start(ms, false);
    co_await qCoro(timer.data(), &OnboardingTimer::timeout);
    if (timer)
        timer->deleteLater();
}

void OnboardingTimer::useManualClock(bool manual)
{
    clock().manual = manual;
    clock().now = 0;
    clock().timers.clear();
}

void OnboardingTimer::advance(int ms)
{
    ManualClock& c = clock();
    const qint64 end = c.now + ms;
    // A 100 ms repeating timer and a 250 ms single one, both started at 0, fire under advance(300)
    // at 100, 200, 250 and 300. The search begins afresh after each firing because a slot may
    // start, stop or delete timers.
    for (;;) {
        std::erase_if(c.timers, [](const QPointer<ManualTimer>& t) { return t.isNull(); });
        ManualTimer* next = nullptr;
        for (const QPointer<ManualTimer>& t : c.timers) {
            if (t->isActive() && t->due() <= end && (!next || t->due() < next->due()))
                next = t.data();
        }
        if (!next)
            break;
        c.now = std::max(c.now, next->due());
        next->fire();
        // Let awaiting coroutines and queued calls run before the next timer is due.
        QCoreApplication::processEvents();
    }
    c.now = end;
    QCoreApplication::processEvents();
}

} // namespace kivora
