#include "core/sync/sync_coordinator.h"

#include <QCoroSignal>

namespace kivora {

SyncCoordinator::SyncCoordinator(QObject* parent)
    : QObject(parent)
{
}

SyncCoordinator& SyncCoordinator::instance()
{
    static SyncCoordinator coordinator;
    return coordinator;
}

bool SyncCoordinator::tryAcquire()
{
    if (busy_ || paused_) {
        return false;
    }
    busy_ = true;
    return true;
}

QCoro::Task<void> SyncCoordinator::acquire()
{
    if (!busy_) {
        busy_ = true;
        co_return;
    }
    // Woken all at once by a signal, every waiter of several engines built in quick
    // succession would resume inside one release; a queue hands the outbox over one by one.
    struct Turn {
        SyncCoordinator* coordinator;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { coordinator->waiters_.push_back(h); }
        void await_resume() const noexcept { }
    };
    co_await Turn { this };
}

void SyncCoordinator::release()
{
    if (!waiters_.empty()) {
        const std::coroutine_handle<> next = waiters_.front();
        waiters_.pop_front();
        // Stays busy for the next holder; resumed outside the releasing caller's stack.
        QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
        return;
    }
    busy_ = false;
    emit released();
}

QCoro::Task<void> SyncCoordinator::pause()
{
    paused_ = true;
    while (busy_) {
        co_await qCoro(this, &SyncCoordinator::released);
    }
}

void SyncCoordinator::resume()
{
    paused_ = false;
}

} // namespace kivora
