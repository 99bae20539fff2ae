#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>

namespace kivora {

// Lets one sync cycle run per process, across engine rebuilds: an engine built for a new
// business or user waits for the old engine's cycle before it touches the outbox, and
// account deletion can stop syncing before it wipes the data.
class SyncCoordinator : public QObject {
    Q_OBJECT
public:
    explicit SyncCoordinator(QObject* parent = nullptr);

    static SyncCoordinator& instance();

    // For a cycle: false while another cycle or a start holds the outbox, or while paused.
    bool tryAcquire();
    // For an engine's start: waits until nothing holds the outbox. Waiters are served one at a
    // time in the order they came.
    QCoro::Task<void> acquire();
    // Hands the outbox to the longest waiter (resumed from the event loop), else frees it.
    void release();
    bool isBusy() const { return busy_; }

    // No cycle starts until resume(); completes once the running cycle has ended.
    QCoro::Task<void> pause();
    void resume();
    bool isPaused() const { return paused_; }

signals:
    void released();

private:
    bool busy_ = false;
    bool paused_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

} // namespace kivora
