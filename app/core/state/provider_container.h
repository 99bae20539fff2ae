#pragma once

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kivora {

class ElementBase;
class ProviderContainer;

// Keep-alive providers live as long as their container; auto-dispose ones only while somebody
// watches or listens to them.
enum class Lifetime { keepAlive, autoDispose };

// A named recipe for one value. Providers are long-lived objects (usually globals); their
// address is their identity, and each container makes its own element of each on first read.
class ProviderBase {
public:
    ProviderBase(QString name, Lifetime lifetime)
        : name_(std::move(name))
        , lifetime_(lifetime)
    {
    }
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const QString& name() const { return name_; }
    Lifetime lifetime() const { return lifetime_; }
    // The family that made this provider, or null.
    const void* family() const { return family_; }

    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const = 0;

private:
    template <class, class> friend class Family;

    QString name_;
    Lifetime lifetime_;
    const void* family_ = nullptr;
};

// Replaces how one provider, or every member of one family, is built in one container.
struct Override {
    const void* target = nullptr;
    std::function<std::shared_ptr<ElementBase>(ProviderContainer&, const ProviderBase&)> make;
};

// A listener's handle. Closing it (or destroying the QObject that owns it) stops the calls.
class Subscription {
public:
    Subscription() = default;
    bool isActive() const { return state_ && state_->active; }
    void close() const;

private:
    friend class ProviderContainer;
    template <class> friend class ValueElement;
    struct State {
        bool active = true;
        std::function<void()> closer;
        QMetaObject::Connection ownerConnection;
    };
    explicit Subscription(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }
    std::shared_ptr<State> state_;
};

// What a builder sees of its own element during one build. A copy may be kept past an await:
// isCurrent() tells whether that build is still the element's current one; once it is not,
// nothing done through the copy reaches the element any more.
class Ref {
public:
    // Belongs to no build: never current.
    Ref() = default;

    // Reads the provider and rebuilds this one whenever it changes. Only while building.
    template <class P> typename P::Value watch(const P& provider) const;
    // As watch, without copying the value: for large values used only during this build
    // (the reference is not to be kept past it).
    template <class P> const typename P::Value& watchInPlace(const P& provider) const;
    // Reads the provider without depending on it.
    template <class P> typename P::Value read(const P& provider) const;
    // Calls back on every change of the provider (previous, next) until this build ends.
    template <class P, class F> void listen(const P& provider, F callback) const;

    // Runs when this build ends: before a rebuild, or when the element is disposed.
    void onDispose(std::function<void()> action) const;
    // Rebuilds this provider (after the current operation, when one is running).
    void invalidateSelf() const;
    bool isCurrent() const;
    // A QObject that lives until this build ends: the parent and connection context for
    // streams and signal connections that belong to this build.
    QObject* scope() const;
    ProviderContainer& container() const;
    // The element while this build is current, else null.
    ElementBase* element() const;

private:
    friend class ElementBase;
    Ref(std::weak_ptr<ElementBase> element, quint64 generation)
        : element_(std::move(element))
        , generation_(generation)
    {
    }
    // The element while this build is current; throws logic_error otherwise.
    ElementBase& current() const;

    std::weak_ptr<ElementBase> element_;
    quint64 generation_ = 0;
};

// One provider's live state inside one container: what it watches, who watches it, and the
// dispose actions of its current build. The value lives in ValueElement.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ProviderContainer& container, const ProviderBase& provider)
        : container_(container)
        , provider_(provider)
    {
    }
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return provider_; }
    ProviderContainer& container() const { return container_; }
    quint64 generation() const { return generation_; }
    bool isBuilding() const { return building_; }
    bool isDisposed() const { return disposed_; }

protected:
    virtual void runBuild(Ref ref) = 0;
    // After the value changed: the typed listeners hear (previous, next).
    virtual void notifyListeners() = 0;
    virtual bool hasListeners() const = 0;
    // Subclasses call this after their value changed; outside their own build it tells
    // watchers and listeners at once, inside it once the build has ended.
    void valueChanged();
    Ref currentRef() { return Ref(weak_from_this(), generation_); }

private:
    friend class ProviderContainer;
    friend class Ref;

    void build();
    void rebuild();
    void endBuild(bool rebuilding); // dispose actions, dependencies, scope
    void addDependency(ElementBase& dependency);

    ProviderContainer& container_;
    const ProviderBase& provider_;
    std::vector<ElementBase*> dependencies_;
    std::vector<ElementBase*> previousDependencies_; // while rebuilding
    std::vector<ElementBase*> dependents_;
    std::vector<std::function<void()>> disposeActions_;
    QObject* scope_ = nullptr;
    quint64 generation_ = 0;
    quint64 sequence_ = 0; // creation order, for disposal at the end
    int depth_ = 0; // 1 + the deepest dependency: rebuilds run shallow first
    bool building_ = false;
    bool changedInBuild_ = false;
    bool queued_ = false;
    bool disposed_ = false;
};

// The root scope of the state: one element per provider read through it, and the overrides
// it was made with. Everything runs on the thread of the container.
//
// A change propagates within one operation: dependents are rebuilt shallow first (each at
// most once per change), listeners are told, and writes made during a build wait until the
// build has ended.
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject* parent = nullptr);
    ~ProviderContainer() override;

    template <class P> typename P::Value read(const P& provider);
    // The callback gets (previous, next); previous is none the first time. With
    // fireImmediately it runs at once with the current value.
    template <class P, class F>
    Subscription listen(
        const P& provider, QObject* owner, F callback, bool fireImmediately = false);
    // Rebuilds the provider when it exists in this container.
    void invalidate(const ProviderBase& provider);
    // Whether the provider has an element in this container now.
    bool exists(const ProviderBase& provider) const;

    // The element of the provider, made and built on first use.
    template <class P> typename P::Element& element(const P& provider)
    {
        return static_cast<typename P::Element&>(elementOf(provider));
    }

    // Runs fn now, or after the build that is running ends.
    void write(std::function<void()> fn);

    // Groups work into one operation: propagation runs when the outermost one ends.
    class Operation {
    public:
        explicit Operation(ProviderContainer& container);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        ProviderContainer& container_;
    };

private:
    friend class ElementBase;
    friend class Ref;
    template <class> friend class ValueElement;

    ElementBase& elementOf(const ProviderBase& provider);
    // Brings a dirty element up to date before it is read.
    void ensureFresh(ElementBase& element);
    void enqueueDependents(ElementBase& element);
    void enqueue(ElementBase& element);
    void finish();
    void considerDisposal(ElementBase& element);
    void disposeElement(ElementBase& element);

    struct Queued {
        int depth;
        quint64 order;
        std::weak_ptr<ElementBase> element;
        bool operator>(const Queued& other) const
        {
            return depth != other.depth ? depth > other.depth : order > other.order;
        }
    };

    std::unordered_map<const void*, Override> overrides_;
    std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> elements_;
    std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue_;
    std::vector<std::function<void()>> deferred_;
    std::vector<std::weak_ptr<ElementBase>> disposalCandidates_;
    quint64 nextSequence_ = 0;
    quint64 nextOrder_ = 0;
    int operationDepth_ = 0;
    int buildDepth_ = 0;
    bool finishing_ = false;
    bool destroying_ = false;
};

// An element holding one value of type T, with typed listeners. Every provider kind's element
// is one: a stream's holds AsyncValue<T>, a change notifier's the notifier's address.
template <class T> class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    using Value = T;
    using Listener = std::function<void(const std::optional<T>& previous, const T& next)>;

    // The value; rethrows the builder's error.
    T read() const { return readInPlace(); }
    // The value without a copy: valid until the element's next change.
    const T& readInPlace() const
    {
        if (error_)
            std::rethrow_exception(error_);
        if (!state_)
            throw std::logic_error("the provider has no value");
        return *state_;
    }
    const std::optional<T>& state() const { return state_; }

    // Sets the value; without force an equal value (where T has ==) changes nothing.
    void setState(T value, bool force = false)
    {
        if constexpr (std::equality_comparable<T>) {
            if (!force && !error_ && state_ && *state_ == value)
                return;
        }
        if (!pending_)
            pending_.emplace(state_);
        state_ = std::move(value);
        error_ = nullptr;
        valueChanged();
    }
    void setError(std::exception_ptr error)
    {
        if (!pending_)
            pending_.emplace(state_);
        error_ = std::move(error);
        valueChanged();
    }

    Subscription addListener(QObject* owner, Listener listener);

protected:
    bool hasListeners() const override { return !listeners_.empty(); }
    void notifyListeners() override
    {
        std::optional<T> previous;
        if (pending_)
            previous = std::move(*pending_);
        pending_.reset();
        if (error_ || !state_)
            return; // listeners hear values only
        const T next = *state_;
        const auto listeners = listeners_;
        for (const auto& entry : listeners) {
            if (!entry->subscription->active)
                continue;
            try {
                entry->fn(previous, next);
            } catch (const std::exception& e) {
                // One failing listener must not keep the others from hearing the change.
                qWarning("A listener of %s failed: %s", qPrintable(provider().name()), e.what());
            }
        }
    }

private:
    struct Entry {
        Listener fn;
        std::shared_ptr<Subscription::State> subscription;
    };
    std::optional<T> state_;
    std::exception_ptr error_;
    // The value before the change not told yet.
    std::optional<std::optional<T>> pending_;
    std::vector<std::shared_ptr<Entry>> listeners_;
};

template <class T> Subscription ValueElement<T>::addListener(QObject* owner, Listener listener)
{
    auto subscription = std::make_shared<Subscription::State>();
    auto entry = std::make_shared<Entry>(Entry { std::move(listener), subscription });
    listeners_.push_back(entry);
    std::weak_ptr<ElementBase> weak = weak_from_this();
    subscription->closer = [weak, entry] {
        auto self = std::static_pointer_cast<ValueElement<T>>(weak.lock());
        if (!self)
            return;
        std::erase(self->listeners_, entry);
        ProviderContainer::Operation operation(self->container());
        self->container().considerDisposal(*self);
    };
    if (owner) {
        std::weak_ptr<Subscription::State> weakState = subscription;
        subscription->ownerConnection = QObject::connect(owner, &QObject::destroyed, [weakState] {
            if (auto s = weakState.lock())
                Subscription(s).close();
        });
    }
    return Subscription(subscription);
}

template <class P> typename P::Value ProviderContainer::read(const P& provider)
{
    Operation operation(*this);
    auto& e = element(provider);
    ensureFresh(e);
    auto value = e.read();
    considerDisposal(e);
    return value;
}

template <class P, class F>
Subscription ProviderContainer::listen(
    const P& provider, QObject* owner, F callback, bool fireImmediately)
{
    using Value = typename P::Value;
    Operation operation(*this);
    auto& e = element(provider);
    ensureFresh(e);
    Subscription subscription = e.addListener(owner, callback);
    if (fireImmediately)
        callback(std::optional<Value>(), e.read());
    return subscription;
}

template <class P> typename P::Value Ref::watch(const P& provider) const
{
    return watchInPlace(provider);
}

template <class P> const typename P::Value& Ref::watchInPlace(const P& provider) const
{
    ElementBase& self = current();
    if (!self.building_)
        throw std::logic_error("watch is only possible while building");
    ProviderContainer& c = self.container_;
    auto& dependency = c.element(provider);
    c.ensureFresh(dependency);
    self.addDependency(dependency);
    return dependency.readInPlace();
}

template <class P> typename P::Value Ref::read(const P& provider) const
{
    return current().container_.read(provider);
}

template <class P, class F> void Ref::listen(const P& provider, F callback) const
{
    ElementBase& self = current();
    const Subscription subscription
        = self.container_.listen(provider, nullptr, std::move(callback));
    onDispose([subscription] { subscription.close(); });
}

} // namespace kivora
