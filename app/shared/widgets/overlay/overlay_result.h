#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>

namespace kivora {

// The one-shot result of an overlay. Completing it a second time does nothing; a waiter is
// resumed once, from the event loop (never inside the call that closed the overlay, where
// widgets are still being taken down).
class OverlayResult {
    struct State {
        bool done = false;
        std::optional<QVariant> value;
        std::coroutine_handle<> waiter;
    };

public:
    OverlayResult()
        : state_(std::make_shared<State>())
    {
    }

    bool isDone() const { return state_->done; }
    const std::optional<QVariant>& value() const { return state_->value; }

    void complete(std::optional<QVariant> value)
    {
        if (state_->done)
            return;
        state_->done = true;
        state_->value = std::move(value);
        if (!state_->waiter || !QCoreApplication::instance())
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [s = state_] {
            const std::coroutine_handle<> h = s->waiter;
            s->waiter = {};
            if (h)
                h.resume();
        });
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        std::optional<QVariant> await_resume() const { return state->value; }
    };

    Awaiter operator co_await() const { return Awaiter { state_ }; }

private:
    std::shared_ptr<State> state_;
};

} // namespace kivora
