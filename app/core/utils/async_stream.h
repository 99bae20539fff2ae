#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <concepts>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kivora {

// Every asynchronous sequence the core hands out (database watches, plugin event channels,
// cloud snapshots, the sign-in state) has this one shape:
//
//   using value_type = T;
//   QCoro::Task<std::optional<T>> next();  // the next value, or std::nullopt once the stream
//                                          // has ended: cancelled, destroyed, moved away, or
//                                          // closed by its source. An error item is thrown.
//   void cancel();                         // ends it; a waiting next() resumes with nullopt
//   bool isActive() const;                 // false once it can deliver nothing new
//
// A new stream's first value is the state at the moment it was made. next() holds only the
// shared AsyncStreamState below, never the stream object, so the object may be destroyed or
// moved while a coroutine waits. A consumer loops:
//
//   while (auto value = co_await stream.next()) { use(*value); }
template <class S>
concept AsyncStream = requires(S& s, const S& cs) {
    typename S::value_type;
    { s.next() } -> std::same_as<QCoro::Task<std::optional<typename S::value_type>>>;
    s.cancel();
    { cs.isActive() } -> std::convertible_to<bool>;
};

// The state a stream shares with the coroutines waiting on it. Used on one thread (the UI
// thread). In `Queue` mode every item is read in order; in `Latest` mode only the newest item
// not yet read is kept.
template <class T> class AsyncStreamState {
public:
    enum class Mode { Queue, Latest };

    explicit AsyncStreamState(Mode mode = Mode::Queue)
        : mode_(mode)
    {
    }
    AsyncStreamState(const AsyncStreamState&) = delete;
    AsyncStreamState& operator=(const AsyncStreamState&) = delete;

    // `resumeNow`: the caller runs from the event loop itself (not from inside an emitting
    // call or a destructor), so a waiter may continue at once, keeping the order of events.
    void push(T value, bool resumeNow = false) { add(Item { std::move(value), nullptr }, resumeNow); }
    void pushError(std::exception_ptr error, bool resumeNow = false)
    {
        add(Item { std::nullopt, std::move(error) }, resumeNow);
    }
    // The source ended: the items already queued are still read, then the end.
    void finish()
    {
        ended_ = true;
        wake(false);
    }
    // Ends now: queued items are dropped.
    void cancel()
    {
        ended_ = true;
        items_.clear();
        wake(false);
    }
    // The stream object moved: the waits begun through the old object end; the new owner
    // reads on.
    void detachWaiters()
    {
        ++generation_;
        wake(false);
    }

    bool isEnded() const { return ended_; }
    bool hasItems() const { return !items_.empty(); }
    quint64 generation() const { return generation_; }

    static QCoro::Task<std::optional<T>> next(std::shared_ptr<AsyncStreamState> state)
    {
        if (!state) {
            co_return std::nullopt;
        }
        const quint64 generation = state->generation_;
        for (;;) {
            if (state->generation_ != generation) {
                co_return std::nullopt;
            }
            if (!state->items_.empty()) {
                break;
            }
            if (state->ended_) {
                co_return std::nullopt;
            }
            co_await Waiter { state.get() };
        }
        Item item = std::move(state->items_.front());
        state->items_.pop_front();
        if (item.error) {
            std::rethrow_exception(item.error);
        }
        co_return std::move(item.value);
    }

private:
    struct Item {
        std::optional<T> value;
        std::exception_ptr error;
    };
    struct Waiter {
        AsyncStreamState* state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters_.push_back(h); }
        void await_resume() const noexcept { }
    };

    void add(Item item, bool resumeNow)
    {
        if (ended_) {
            return;
        }
        if (mode_ == Mode::Latest) {
            items_.clear();
        }
        items_.push_back(std::move(item));
        wake(resumeNow);
    }

    void wake(bool resumeNow)
    {
        if (waiters_.empty()) {
            return;
        }
        std::vector<std::coroutine_handle<>> handles;
        handles.swap(waiters_);
        QCoreApplication* app = QCoreApplication::instance();
        if (resumeNow || app == nullptr) {
            for (std::coroutine_handle<> h : handles) {
                h.resume();
            }
            return;
        }
        // From the event loop: never inside cancel(), a destructor or an emitting call, where
        // the waiter's own objects may be half torn down.
        QMetaObject::invokeMethod(
            app,
            [handles] {
                for (std::coroutine_handle<> h : handles) {
                    h.resume();
                }
            },
            Qt::QueuedConnection);
    }

    Mode mode_;
    std::deque<Item> items_;
    std::vector<std::coroutine_handle<>> waiters_;
    bool ended_ = false;
    quint64 generation_ = 0;
};

} // namespace kivora
