/*
 * Defines the concrete kinds of provider on top of the container's elements. A provider holds only
 * a builder; on first use createElement hands it to the static make, and the resulting element
 * calls it in runBuild and stores the outcome with setState or setError. Overrides reach the same
 * element types with another builder, so readers need not know which one is in force. Results that
 * arrive after a build go through its Ref, which yields the element only while that build is
 * current. Writes to state and notifier providers go through the container's write, which holds
 * them back during a build.
 */
#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <map>
#include <type_traits>
#include <variant>

namespace kivora {

// ---- Computed: a value worked out from other providers; watchers hear only real changes.

template <class T> class Provider : public ProviderBase {
public:
    using Value = T;
    using Element = ValueElement<T>;
    using Builder = std::function<T(Ref)>;

    Provider(QString name, Builder builder, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , builder_(std::move(builder))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, builder_);
    }
    Override overrideWith(Builder builder) const
    {
        // The target is this provider's address, so the provider must outlive the containers that
        // use the override. The builder is copied into the lambda, and p is the provider the
        // element is being made for.
        return { this, [builder](ProviderContainer& c, const ProviderBase& p) {
                    return make(c, p, builder);
                } };
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }

    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder builder);

private:
    Builder builder_;
};

// Backs Provider: one builder call per build, with the result compared against the stored value
// before anybody is told.
template <class T> class ComputedElement final : public ValueElement<T> {
public:
    ComputedElement(ProviderContainer& c, const ProviderBase& p, std::function<T(Ref)> builder)
        : ValueElement<T>(c, p)
        , builder_(std::move(builder))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        try {
            // Unforced, so an equal result stops inside setState: a rebuild from 3 to 3 never
            // reaches valueChanged and watchers stay untouched. After an error the same 3 is told
            // again, because setState takes its early return only when no error is set. A T
            // without == is told on each rebuild.
            this->setState(builder_(ref));
        } catch (...) {
            // The earlier value stays in state_, but reads rethrow this error until a later
            // setState clears it.
            this->setError(std::current_exception());
        }
    }

private:
    std::function<T(Ref)> builder_;
};

template <class T>
std::shared_ptr<ElementBase> Provider<T>::make(
    ProviderContainer& c, const ProviderBase& p, Builder builder)
{
    return std::make_shared<ComputedElement<T>>(c, p, std::move(builder));
}

// A provider without a value: it keeps whatever its builder starts alive while somebody
// watches it.
class VoidProvider : public Provider<std::monostate> {
public:
    // Unlike the other kinds this defaults to autoDispose, so what the builder started ends once
    // nobody watches or listens; the builder registers that cleanup through ref.onDispose or
    // ref.scope().
    VoidProvider(
        QString name, std::function<void(Ref)> builder, Lifetime lifetime = Lifetime::autoDispose)
        : Provider<std::monostate>(
            std::move(name),
            [builder](Ref ref) {
                builder(ref);
                // Two monostates compare equal, so a rebuild that succeeds after an earlier
                // success tells watchers nothing.
                return std::monostate {};
            },
            lifetime)
    {
    }
};

// ---- State: a value written from outside; its builder gives the start value.

template <class T> class StateElement final : public ValueElement<T> {
public:
    StateElement(ProviderContainer& c, const ProviderBase& p, std::function<T(Ref)> initial)
        : ValueElement<T>(c, p)
        , initial_(std::move(initial))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        try {
            // An initial builder that watches another provider runs again when that one changes,
            // and its result then replaces whatever set had written.
            this->setState(initial_(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    std::function<T(Ref)> initial_;
};

template <class T> class StateProvider : public ProviderBase {
public:
    using Value = T;
    using Element = ValueElement<T>;
    using Builder = std::function<T(Ref)>;

    StateProvider(QString name, Builder initial, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , initial_(std::move(initial))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, initial_);
    }
    Override overrideWithValue(T value) const
    {
        // Replaces only the start value. The element is still a StateElement, so set and update
        // work on it as usual.
        return { this, [value](ProviderContainer& c, const ProviderBase& p) {
                    return make(c, p, [value](Ref) { return value; });
                } };
    }

    // Writes the value; during a build the write waits until the build has ended.
    void set(ProviderContainer& c, T value) const
    {
        // element() builds the provider on first use, so a write to one never read runs its
        // initial builder first. Only a weak pointer goes into the write, because the write may be
        // held back until after the element has been disposed; it is then dropped.
        std::weak_ptr<ElementBase> weak = c.element(*this).weak_from_this();
        c.write([weak, value] {
            if (auto e = weak.lock(); e && !e->isDisposed())
                static_cast<ValueElement<T>&>(*e).setState(value);
        });
    }
    void update(ProviderContainer& c, std::function<T(const T&)> fn) const
    {
        std::weak_ptr<ElementBase> weak = c.element(*this).weak_from_this();
        c.write([weak, fn] {
            if (auto e = weak.lock(); e && !e->isDisposed()) {
                auto& element = static_cast<ValueElement<T>&>(*e);
                // The value is read when the write runs, not when update is called. Two updates
                // held back by the same build that each add 1 therefore turn 5 into 7, not 6. If
                // the element holds an error, read() rethrows it and fn is not called.
                element.setState(fn(element.read()));
            }
        });
    }

    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder initial)
    {
        return std::make_shared<StateElement<T>>(c, p, std::move(initial));
    }

private:
    Builder initial_;
};

// ---- Stream and future: asynchronous values.

// Where a stream builder sends its events. Each build has its own sink; once the build has
// ended (a restart, a disposal) its events are dropped.
template <class T> class StreamSink {
public:
    explicit StreamSink(Ref ref)
        : ref_(std::move(ref))
    {
    }

    bool isActive() const { return ref_.isCurrent(); }
    const Ref& ref() const { return ref_; }

    void add(T value) const
    {
        // Null once the build this sink belongs to has ended. The cast relies on the Ref coming
        // from an element whose value is AsyncValue<T>, as StreamElement's does.
        auto* e = static_cast<ValueElement<AsyncValue<T>>*>(ref_.element());
        if (!e)
            return;
        ProviderContainer::Operation operation(e->container());
        // Forced, so two equal events in a row are both told.
        e->setState(AsyncValue<T>::data(std::move(value)), true);
    }
    void addError(std::exception_ptr error) const
    {
        auto* e = static_cast<ValueElement<AsyncValue<T>>*>(ref_.element());
        if (!e)
            return;
        ProviderContainer::Operation operation(e->container());
        // The error is laid over the current AsyncValue instead of replacing it outright; an
        // element without a state yet starts from a default one.
        const AsyncValue<T> current = e->state().value_or(AsyncValue<T>());
        e->setState(current.withError(std::move(error)), true);
    }

private:
    Ref ref_;
};

namespace state_detail {

// Task and sink are taken by value so that they live in this coroutine's frame while it is
// suspended. The caller drops the returned Task, which does not stop the coroutine: a restart lets
// the old task run on, and its late error is dropped by the inactive sink.
template <class T> QCoro::Task<> runStreamTask(QCoro::Task<> task, StreamSink<T> sink)
{
    try {
        co_await std::move(task);
    } catch (...) {
        sink.addError(std::current_exception());
    }
}

// As runStreamTask, but the task's result becomes the single data event.
template <class T> QCoro::Task<> runFutureTask(QCoro::Task<T> task, StreamSink<T> sink)
{
    try {
        T value = co_await std::move(task);
        sink.add(std::move(value));
    } catch (...) {
        sink.addError(std::current_exception());
    }
}

} // namespace state_detail

template <class T> class StreamElement final : public ValueElement<AsyncValue<T>> {
public:
    using Builder = std::function<void(Ref, StreamSink<T>)>;
    StreamElement(ProviderContainer& c, const ProviderBase& p, Builder builder)
        : ValueElement<AsyncValue<T>>(c, p)
        , builder_(std::move(builder))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        // A reference into state_, used only to work out the argument below; setState then
        // overwrites what it refers to.
        const auto& previous = this->state();
        // A restart reloads: the earlier value stays readable while loading.
        this->setState(previous ? previous->asLoading() : AsyncValue<T>::loading(), true);
        // Events added before the builder returns count as part of the build and are told once,
        // after it ends. If the value was data 1 and the builder adds 2 at once, listeners hear
        // (data 1, data 2) and not the loading step, since pending_ keeps the value from before
        // the first change.
        StreamSink<T> sink(ref);
        try {
            builder_(ref, sink);
        } catch (...) {
            // The failure becomes an AsyncValue error, not setError, so reading the provider
            // yields it as a value and does not throw.
            sink.addError(std::current_exception());
        }
    }

private:
    Builder builder_;
};

// Every event is told, equal or not. The builder gets its Ref and sink by value; it may be a
// coroutine (returning QCoro::Task<>), whose error becomes the provider's error value.
template <class T> class StreamProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Element = ValueElement<AsyncValue<T>>;
    using Builder = std::function<void(Ref, StreamSink<T>)>;

    // A template, so that wrap sees the builder's real return type. Converted straight to Builder,
    // which returns void, a coroutine's Task would be discarded together with its exception.
    template <class F>
    StreamProvider(QString name, F builder, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , builder_(wrap(std::move(builder)))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, builder_);
    }
    template <class F> Override overrideWith(F builder) const
    {
        Builder b = wrap(std::move(builder));
        return { this, [b](ProviderContainer& c, const ProviderBase& p) { return make(c, p, b); } };
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref, StreamSink<T> sink) { sink.add(value); });
    }

    template <class F> static Builder wrap(F builder)
    {
        if constexpr (std::is_same_v<std::invoke_result_t<F, Ref, StreamSink<T>>, QCoro::Task<>>) {
            return [builder](Ref ref, StreamSink<T> sink) {
                // A QCoro task starts at once, so the builder's body up to its first suspension
                // runs inside this build. Only there may it call ref.watch; after a suspension the
                // element is no longer building and watch throws logic_error.
                state_detail::runStreamTask<T>(builder(ref, sink), sink);
            };
        } else {
            return Builder(std::move(builder));
        }
    }
    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder builder)
    {
        return std::make_shared<StreamElement<T>>(c, p, std::move(builder));
    }

private:
    Builder builder_;
};

// One asynchronous value, worked out again whenever what it watches changes.
template <class T> class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Element = ValueElement<AsyncValue<T>>;
    using Builder = std::function<QCoro::Task<T>(Ref)>;

    FutureProvider(QString name, Builder builder, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , builder_(std::move(builder))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, builder_);
    }
    Override overrideWith(Builder builder) const
    {
        return { this, [builder](ProviderContainer& c, const ProviderBase& p) {
                    return make(c, p, builder);
                } };
    }
    Override overrideWithValue(T value) const
    {
        return { this, [value](ProviderContainer& c, const ProviderBase& p) {
                    // Uses a plain sink builder, not a coroutine, so the data is already there
                    // when the first build ends.
                    return std::make_shared<StreamElement<T>>(
                        c, p, [value](Ref, StreamSink<T> sink) { sink.add(value); });
                } };
    }

    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder builder)
    {
        // A future is a stream with one event, so it shares StreamElement's loading and restart
        // handling. When a watched provider changes while the task is still running, a new task
        // starts and the old one's result is dropped by its own sink.
        return std::make_shared<StreamElement<T>>(c, p, [builder](Ref ref, StreamSink<T> sink) {
            state_detail::runFutureTask<T>(builder(ref), sink);
        });
    }

private:
    Builder builder_;
};

// The first value of a stream or future provider that is not loading: the current one when
// it has one, else the next. Rethrows an error value that carries no data.
template <class P>
QCoro::Task<typename P::Value::ValueType> firstValue(
    ProviderContainer& container, const P& provider)
{
    using T = typename P::Value::ValueType;
    // Held by shared_ptr because listen copies the callback: the copy that fires immediately and
    // the one stored as listener must see the same result and waiter.
    struct Shared {
        std::optional<AsyncValue<T>> result;
        std::coroutine_handle<> waiter;
    };
    auto shared = std::make_shared<Shared>();
    QPointer<ProviderContainer> context(&container);
    const Subscription subscription = container.listen(
        provider, nullptr,
        [shared, context](const std::optional<AsyncValue<T>>&, const AsyncValue<T>& next) {
            // Loading values are passed over, and once a result is kept later events do not
            // replace it.
            if (next.isLoading() || shared->result)
                return;
            shared->result = next;
            // Exchanging the handle for null ensures it is resumed at most once. It is null when
            // the result comes from the immediate call inside listen, as nothing is suspended yet.
            if (auto h = std::exchange(shared->waiter, {}); h && context) {
                // Resumed from the event loop, not from inside the notification.
                QMetaObject::invokeMethod(
                    context.data(), [h] { h.resume(); }, Qt::QueuedConnection);
            }
        },
        true);
    // Already set when the provider had a settled value, in which case the coroutine goes on
    // without suspending. Otherwise the open subscription keeps an auto-dispose provider alive
    // during the wait.
    if (!shared->result) {
        struct Awaiter {
            Shared* shared;
            bool await_ready() const noexcept { return shared->result.has_value(); }
            void await_suspend(std::coroutine_handle<> h) noexcept { shared->waiter = h; }
            void await_resume() const noexcept { }
        };
        co_await Awaiter { shared.get() };
    }
    subscription.close();
    const AsyncValue<T> result = *shared->result;
    if (result.isData())
        co_return *result.value();
    std::rethrow_exception(result.error());
}

// ---- Change notifier: a QObject whose `changed` signal tells that it changed inside.

template <class N> class ChangeNotifierElement final : public ValueElement<N*> {
public:
    using Builder = std::function<std::unique_ptr<N>(Ref)>;
    ChangeNotifierElement(ProviderContainer& c, const ProviderBase& p, Builder builder)
        : ValueElement<N*>(c, p)
        , builder_(std::move(builder))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        try {
            N* notifier = builder_(ref).release();
            // Registered right after release(), since from here nothing else owns the notifier.
            // Deletion waits for the event loop, so code still holding the old pointer while the
            // change propagates does not lose it midway.
            ref.onDispose([notifier] { notifier->deleteLater(); });
            // With scope() as context the connection ends with the build, so a replaced notifier
            // can no longer report changes.
            QObject::connect(notifier, &N::changed, ref.scope(), [ref, notifier] {
                // The address is the same as before, so without force setState would see no
                // change. Listeners get the same pointer as previous and next and cannot compare
                // old contents with new.
                if (auto* e = static_cast<ValueElement<N*>*>(ref.element()))
                    e->setState(notifier, true);
            });
            this->setState(notifier, true);
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    Builder builder_;
};

template <class N> class ChangeNotifierProvider : public ProviderBase {
public:
    using Value = N*;
    using Element = ValueElement<N*>;
    using Builder = std::function<std::unique_ptr<N>(Ref)>;

    ChangeNotifierProvider(QString name, Builder builder, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , builder_(std::move(builder))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, builder_);
    }
    Override overrideWith(Builder builder) const
    {
        return { this, [builder](ProviderContainer& c, const ProviderBase& p) {
                    return make(c, p, builder);
                } };
    }
    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder builder)
    {
        return std::make_shared<ChangeNotifierElement<N>>(c, p, std::move(builder));
    }

private:
    Builder builder_;
};

// ---- Notifier: a class holding a state and the operations that change it.

template <class T> class Notifier {
public:
    using State = T;
    virtual ~Notifier() = default;

    // The state at (re)build; may watch other providers through ref.
    virtual T build(Ref ref) = 0;

    // Rethrows the error if the last build failed. During a rebuild it still gives the value from
    // before it.
    T state() const { return element_->read(); }

protected:
    // Notifies when the state differs; during a build the write waits until it has ended.
    void setState(T value)
    {
        // A write made inside build() lands after the returned value: setting 7 and returning 3
        // ends at 7.
        std::weak_ptr<ElementBase> weak = element_->weak_from_this();
        element_->container().write([weak, value] {
            if (auto e = weak.lock(); e && !e->isDisposed())
                static_cast<ValueElement<T>&>(*e).setState(value);
        });
    }
    // The Ref of the current build.
    const Ref& ref() const { return ref_; }

private:
    template <class> friend class NotifierElement;
    // Set by NotifierElement after the notifier has been constructed, so a notifier's constructor
    // must not call state() or setState().
    ValueElement<T>* element_ = nullptr;
    Ref ref_;
};

template <class N> class NotifierElement final : public ValueElement<typename N::State> {
public:
    using T = typename N::State;
    using Factory = std::function<std::unique_ptr<N>()>;
    // The factory runs once per element. Rebuilds call build() on the same notifier, so its other
    // members keep their values from one build to the next.
    NotifierElement(ProviderContainer& c, const ProviderBase& p, Factory factory)
        : ValueElement<T>(c, p)
        , notifier_(factory())
    {
        notifier_->element_ = this;
    }
    N& notifier() { return *notifier_; }

protected:
    void runBuild(Ref ref) override
    {
        // Assigned before build() so that ref() already names the new build when build() or its
        // helpers use it.
        notifier_->ref_ = ref;
        try {
            this->setState(notifier_->build(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    std::unique_ptr<N> notifier_;
};

template <class N> class NotifierProvider : public ProviderBase {
public:
    using Value = typename N::State;
    using Element = ValueElement<typename N::State>;
    using Builder = std::function<std::unique_ptr<N>()>;

    NotifierProvider(
        QString name, Builder factory = [] { return std::make_unique<N>(); },
        Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , factory_(std::move(factory))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer& c) const override
    {
        return make(c, *this, factory_);
    }
    Override overrideWith(Builder factory) const
    {
        return { this, [factory](ProviderContainer& c, const ProviderBase& p) {
                    return make(c, p, factory);
                } };
    }
    // The notifier, for its operations.
    N& notifier(ProviderContainer& c) const
    {
        // The downcast holds because createElement and overrideWith both go through make, which
        // creates a NotifierElement<N>. An override producing another element type would break it.
        // The reference is valid only as long as the element.
        return static_cast<NotifierElement<N>&>(c.element(*this)).notifier();
    }
    static std::shared_ptr<ElementBase> make(
        ProviderContainer& c, const ProviderBase& p, Builder factory)
    {
        return std::make_shared<NotifierElement<N>>(c, p, std::move(factory));
    }

private:
    Builder factory_;
};

// ---- Families: one provider per argument, made on first use and kept.

template <class Arg, class P> class Family {
public:
    using Builder = typename P::Builder;

    Family(QString name, std::function<Builder(const Arg&)> make,
        Lifetime lifetime = Lifetime::keepAlive)
        : name_(std::move(name))
        , make_(std::move(make))
        , lifetime_(lifetime)
    {
    }
    // Members and overrides refer to the family by its address, so it can't be copied.
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    // The same argument gives the same provider, and so the same element within a container,
    // because a provider's address is its identity. Arg needs an ordering for the map. The
    // reference is valid for the family's lifetime, as members are not removed.
    const P& operator()(const Arg& arg) const
    {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto provider = std::make_unique<P>(name_, make_(arg), lifetime_);
            // Set before the provider is handed out, so a container can match it to an override
            // that targets the whole family.
            provider->family_ = this;
            args_.emplace(provider.get(), arg);
            it = members_.emplace(arg, std::move(provider)).first;
        }
        return *it->second;
    }

    // Builds every member of this family in one container from `make` instead.
    Override overrideWith(std::function<Builder(const Arg&)> make) const
    {
        // The target is the family, not a single provider. An element is made from the provider
        // alone, so args_ leads from its address back to the argument. The lambda keeps this, so
        // the family must outlive containers using the override.
        return { this, [this, make](ProviderContainer& c, const ProviderBase& p) {
                    return P::make(c, p, make(args_.at(&p)));
                } };
    }

private:
    QString name_;
    std::function<Builder(const Arg&)> make_;
    Lifetime lifetime_;
    mutable std::map<Arg, std::unique_ptr<P>> members_;
    mutable std::map<const ProviderBase*, Arg> args_;
};

} // namespace kivora
