#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

namespace detail {

template <class T> struct LimitShared {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QPointer<QObject> context;
    void finish()
    {
        done = true;
        if (auto h = std::exchange(waiter, {}); h && context) {
            QMetaObject::invokeMethod(context.data(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }
};

template <class T>
QCoro::Task<std::optional<T>> awaitLimited(std::shared_ptr<LimitShared<T>> shared)
{
    if (!shared->done) {
        struct Awaiter {
            LimitShared<T>* s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) noexcept { s->waiter = h; }
            void await_resume() const noexcept { }
        };
        co_await Awaiter { shared.get() };
    }
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(shared->value);
}

} // namespace detail

// Awaits `task` for at most `limit` on `timer`: its value, or none when the limit came first.
// An answer after the limit is dropped (the work it stands for may still complete); the task's
// error is rethrown. `context` must outlive the wait: the waiting coroutine resumes through it.
template <class T>
QCoro::Task<std::optional<T>> withinLimit(
    QCoro::Task<T> task, std::chrono::milliseconds limit, CallTimer& timer, QObject* context)
{
    auto shared = std::make_shared<detail::LimitShared<T>>();
    shared->context = context;
    timer.start(limit, context, [shared] {
        if (!shared->done)
            shared->finish();
    });
    [](QCoro::Task<T> inner, std::shared_ptr<detail::LimitShared<T>> s) -> QCoro::Task<> {
        try {
            T v = co_await std::move(inner);
            if (!s->done) {
                s->value = std::move(v);
                s->finish();
            }
        } catch (...) {
            if (!s->done) {
                s->error = std::current_exception();
                s->finish();
            }
        }
    }(std::move(task), shared);
    return detail::awaitLimited(std::move(shared));
}

// The same for work without a value: true when it finished inside the limit.
inline QCoro::Task<bool> withinLimit(
    QCoro::Task<> task, std::chrono::milliseconds limit, CallTimer& timer, QObject* context)
{
    auto valued = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task));
    const std::optional<bool> done
        = co_await withinLimit(std::move(valued), limit, timer, context);
    co_return done.has_value();
}

} // namespace kivora
