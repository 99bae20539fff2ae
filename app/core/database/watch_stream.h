#pragma once

#include "core/database/database_core.h"
#include "core/utils/async_stream.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kivora {

namespace detail {

// A long result is read on the worker, so its memory comes from the worker's heap; freeing it
// on the UI thread can make the allocator tidy that heap there, tens of ms now and then. Once
// replaced, it is freed on a pool thread instead (a query's result is plain data, and the
// application waits for the pool before it ends). A short one is freed faster than handed over.
inline constexpr std::size_t kFreeAsideFrom = 1000;

template <class T> void release(std::optional<T>&& value)
{
    if constexpr (requires(const T& t) { t.size(); }) {
        if (value && std::size_t(value->size()) >= kFreeAsideFrom) {
            if (QThreadPool* pool = QThreadPool::globalInstance()) {
                pool->start([held = std::make_shared<T>(std::move(*value))]() mutable { held.reset(); });
            }
        }
    }
    value.reset();
}

// The shared state of one watched query: run on the worker, delivered on the UI thread.
template <class T>
class WatchState : public WatchEntry, public std::enable_shared_from_this<WatchState<T>> {
public:
    using Query = std::function<T(Connection&)>;

    WatchState(QStringList tables, Query query, QObject* receiver)
        : WatchEntry(std::move(tables))
        , items(std::make_shared<AsyncStreamState<T>>(AsyncStreamState<T>::Mode::Latest))
        , query_(std::move(query))
        , receiver_(receiver)
    {
    }

    void rerun(Connection* connection, std::exception_ptr openError) override
    {
        auto result = std::make_shared<std::optional<T>>();
        std::exception_ptr error = openError;
        if (connection != nullptr) {
            try {
                result->emplace(query_(*connection));
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (!receiver_) {
            return;
        }
        std::weak_ptr<WatchState> weak = this->shared_from_this();
        QMetaObject::invokeMethod(
            receiver_.data(),
            [weak, result, error] {
                if (auto self = weak.lock()) {
                    self->deliver(result, error);
                }
            },
            Qt::QueuedConnection);
    }

    // UI thread from here on, called from the event loop.
    void deliver(const std::shared_ptr<std::optional<T>>& result, std::exception_ptr error)
    {
        if (cancelled) {
            return;
        }
        if (error) {
            latestError_ = error;
            for (size_t i = 0; i < listeners_.size(); ++i) {
                if (listeners_[i].onError) {
                    listeners_[i].onError(error);
                }
            }
            items->pushError(error, true);
        } else {
            std::optional<T> previous = std::exchange(latest_, std::move(*result));
            latestError_ = nullptr;
            for (size_t i = 0; i < listeners_.size(); ++i) {
                if (listeners_[i].onData) {
                    listeners_[i].onData(*latest_);
                }
            }
            if (!cancelled) {
                items->push(*latest_, true);
            }
            // Last: the readers have let go of their copies of it by now, so what they shared
            // with it is freed with it, not here.
            release(std::move(previous));
        }
    }

    struct Listener {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
    };
    std::vector<Listener> listeners_;
    std::optional<T> latest_;
    std::exception_ptr latestError_;
    // What next() reads: only the newest result not yet taken.
    const std::shared_ptr<AsyncStreamState<T>> items;

private:
    Query query_;
    QPointer<QObject> receiver_;
};

} // namespace detail

// A query that re-runs after every committed write touching one of its tables. Results are
// delivered on the thread of the database object; the first is the result at subscription.
// Destroying, cancelling or moving the stream away ends a waiting next() (see async_stream.h).
template <class T> class WatchStream {
public:
    using value_type = T;

    WatchStream() = default;
    WatchStream(std::shared_ptr<detail::WatchState<T>> state, std::weak_ptr<DatabaseCore> core)
        : state_(std::move(state))
        , core_(std::move(core))
    {
    }
    WatchStream(WatchStream&& other) noexcept
        : state_(std::move(other.state_))
        , core_(std::move(other.core_))
    {
        if (state_) {
            state_->items->detachWaiters();
        }
    }
    WatchStream& operator=(WatchStream&& other) noexcept
    {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
            core_ = std::move(other.core_);
            if (state_) {
                state_->items->detachWaiters();
            }
        }
        return *this;
    }
    WatchStream(const WatchStream&) = delete;
    WatchStream& operator=(const WatchStream&) = delete;
    ~WatchStream() { cancel(); }

    bool isActive() const { return state_ && !state_->cancelled; }

    // Calls onData with every result (at once with the latest one, when there is one).
    void listen(
        std::function<void(const T&)> onData, std::function<void(std::exception_ptr)> onError = {})
    {
        if (!state_) {
            return;
        }
        state_->listeners_.push_back({ onData, onError });
        if (state_->latest_ && !state_->latestError_ && onData) {
            onData(*state_->latest_);
        }
    }

    const std::optional<T>& latest() const
    {
        static const std::optional<T> none;
        return state_ ? state_->latest_ : none;
    }

    // The newest result not yet taken through next(); waits when there is none. Throws the
    // query's error; std::nullopt once the stream has ended.
    QCoro::Task<std::optional<T>> next()
    {
        return AsyncStreamState<T>::next(state_ ? state_->items : nullptr);
    }

    void cancel()
    {
        if (!state_) {
            return;
        }
        state_->cancelled = true;
        if (auto core = core_.lock()) {
            core->removeWatcher(state_.get());
        }
        state_->items->cancel();
        state_.reset();
    }

private:
    std::shared_ptr<detail::WatchState<T>> state_;
    std::weak_ptr<DatabaseCore> core_;
};

} // namespace kivora
