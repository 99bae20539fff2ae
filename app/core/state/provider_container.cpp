/*
 * Runs a graph of provider elements: builds them on first use, rebuilds them when something they
 * watched changes and disposes of idle ones. A changed value queues the element's dependents, and
 * finish() works the queue off when the outermost Operation ends, so nested changes settle
 * together. Each build raises a generation number, by which a Ref kept from an earlier build is
 * recognised as ended. Links run both ways, through dependencies_ and dependents_, and have to be
 * kept in step.
 */
#include "core/state/provider_container.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

void Subscription::close() const
{
    if (!state_ || !state_->active)
        return;
    // Cleared before the closer runs, so a close() made from inside it returns at once. The closer
    // is moved to a local, which keeps it alive during its own call.
    state_->active = false;
    QObject::disconnect(state_->ownerConnection);
    const auto closer = std::move(state_->closer);
    state_->closer = nullptr;
    if (closer)
        closer();
}

ElementBase* Ref::element() const
{
    const auto e = element_.lock();
    // A Ref taken in build 3 yields null once build 4 has begun, even though the element itself
    // lives on.
    if (!e || e->disposed_ || e->generation_ != generation_)
        return nullptr;
    return e.get(); // the container keeps it alive
}

ElementBase& Ref::current() const
{
    ElementBase* e = element();
    if (!e)
        throw std::logic_error("this build has ended");
    return *e;
}

bool Ref::isCurrent() const
{
    return element() != nullptr;
}

void Ref::onDispose(std::function<void()> action) const
{
    current().disposeActions_.push_back(std::move(action));
}

// Queues the element without rebuilding it on the spot. On an ended build it does nothing, where
// onDispose() and scope() throw.
void Ref::invalidateSelf() const
{
    ElementBase* e = element();
    if (!e)
        return;
    ProviderContainer::Operation operation(e->container_);
    e->container_.enqueue(*e);
}

QObject* Ref::scope() const
{
    ElementBase& e = current();
    if (!e.scope_)
        e.scope_ = new QObject(&e.container_);
    return e.scope_;
}

ProviderContainer& Ref::container() const
{
    return current().container_;
}

ElementBase::~ElementBase() = default;

void ElementBase::valueChanged()
{
    // During a build the change is just noted; build() passes it on once, after the links and the
    // depth are settled.
    if (building_) {
        changedInBuild_ = true;
        return;
    }
    ProviderContainer::Operation operation(container_);
    container_.enqueueDependents(*this);
    notifyListeners();
}

void ElementBase::build()
{
    ++generation_;
    building_ = true;
    changedInBuild_ = false;
    ++container_.buildDepth_;
    // Must not let an exception out: buildDepth_ would stay raised, and finish() does nothing
    // while it is above zero.
    runBuild(currentRef());
    --container_.buildDepth_;
    building_ = false;
    // Dependencies this build no longer watched are let go.
    for (ElementBase* d : previousDependencies_) {
        if (std::find(dependencies_.begin(), dependencies_.end(), d) == dependencies_.end()) {
            std::erase(d->dependents_, this);
            container_.considerDisposal(*d);
        }
    }
    previousDependencies_.clear();
    // One more than the deepest dependency: depths 0 and 2 give 3, and no dependencies give 0.
    depth_ = 0;
    for (const ElementBase* d : dependencies_)
        depth_ = std::max(depth_, d->depth_ + 1);
    if (changedInBuild_) {
        changedInBuild_ = false;
        container_.enqueueDependents(*this);
        notifyListeners();
    }
}

void ElementBase::rebuild()
{
    endBuild(true);
    build();
}

void ElementBase::endBuild(bool rebuilding)
{
    // Moved out first, as an action that registers another would change the list being walked. A
    // std::exception from one action is logged and the rest still run.
    const auto actions = std::move(disposeActions_);
    disposeActions_.clear();
    for (const auto& action : actions) {
        try {
            action();
        } catch (const std::exception& e) {
            qWarning("A dispose action of %s failed: %s", qPrintable(provider_.name()), e.what());
        }
    }
    if (rebuilding) {
        // Kept linked until the new build shows which are still watched: relinking a provider
        // with many watchers on every change would cost a search through all of them.
        previousDependencies_ = std::move(dependencies_);
        dependencies_.clear();
    } else {
        for (ElementBase* d : dependencies_) {
            std::erase(d->dependents_, this);
            container_.considerDisposal(*d);
        }
        dependencies_.clear();
    }
    // The scope is a child of the container, whose QObject base would delete it only after the
    // container's own members are gone; during destruction it is therefore deleted at once.
    if (scope_) {
        // A signal of one of its children may be what ended this build.
        if (container_.destroying_)
            delete scope_;
        else
            scope_->deleteLater();
        scope_ = nullptr;
    }
}

void ElementBase::addDependency(ElementBase& dependency)
{
    if (std::find(dependencies_.begin(), dependencies_.end(), &dependency) != dependencies_.end())
        return;
    dependencies_.push_back(&dependency);
    // A dependency kept from the previous build still lists this element. If that build watched A
    // and B and this one watches B and C, only C gets a new back link here, and build() then
    // unlinks A.
    if (std::find(previousDependencies_.begin(), previousDependencies_.end(), &dependency)
        == previousDependencies_.end())
        dependency.dependents_.push_back(this);
}

ProviderContainer::Operation::Operation(ProviderContainer& container)
    : container_(container)
{
    ++container_.operationDepth_;
}

ProviderContainer::Operation::~Operation()
{
    if (--container_.operationDepth_ == 0)
        container_.finish();
}

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject* parent)
    : QObject(parent)
{
    for (auto& o : overrides)
        overrides_[o.target] = std::move(o);
}

ProviderContainer::~ProviderContainer()
{
    // Set first: from here on elementOf() throws, write() ignores its function and finish()
    // returns, so dispose actions cannot bring new elements to life.
    destroying_ = true;
    std::vector<std::shared_ptr<ElementBase>> all;
    all.reserve(elements_.size());
    for (const auto& [provider, element] : elements_)
        all.push_back(element);
    // Newest first: an element is made after what it watched at its first build.
    std::sort(all.begin(), all.end(),
        [](const auto& a, const auto& b) { return a->sequence_ > b->sequence_; });
    for (const auto& e : all) {
        e->endBuild(false);
        e->disposed_ = true;
    }
    // Released after the loop because endBuild() reaches into the elements that the ended one
    // depended on.
    elements_.clear();
}

ElementBase& ProviderContainer::elementOf(const ProviderBase& provider)
{
    if (destroying_)
        throw std::logic_error("the container is being destroyed");
    if (const auto it = elements_.find(&provider); it != elements_.end()) {
        if (it->second->building_)
            throw std::logic_error(
                "provider " + provider.name().toStdString() + " depends on itself");
        return *it->second;
    }
    auto o = overrides_.find(&provider);
    // An override of this very provider goes before one of its family.
    if (o == overrides_.end() && provider.family())
        o = overrides_.find(provider.family());
    std::shared_ptr<ElementBase> e
        = o != overrides_.end() ? o->second.make(*this, provider) : provider.createElement(*this);
    e->sequence_ = nextSequence_++;
    // Registered before building, so a provider that reads itself, directly or through others, is
    // found above with building_ set and throws instead of recursing.
    elements_[&provider] = e;
    Operation operation(*this);
    e->build();
    considerDisposal(*e);
    return *e;
}

void ProviderContainer::ensureFresh(ElementBase& element)
{
    if (!element.queued_)
        return;
    // A copy, because a rebuild below can notify listeners that lead to this element being rebuilt
    // and its list replaced. queued_ is tested again afterwards for the same reason.
    const auto dependencies = element.dependencies_;
    for (ElementBase* d : dependencies)
        ensureFresh(*d);
    if (element.queued_ && !element.disposed_) {
        element.queued_ = false;
        element.rebuild();
    }
}

void ProviderContainer::enqueueDependents(ElementBase& element)
{
    for (ElementBase* d : element.dependents_)
        enqueue(*d);
}

void ProviderContainer::enqueue(ElementBase& element)
{
    if (element.queued_ || element.disposed_)
        return;
    // Keeps an element from being queued twice. ensureFresh() clears the flag but leaves the entry
    // in the queue, and finish() skips such an entry.
    element.queued_ = true;
    queue_.push(Queued { element.depth_, nextOrder_++, element.weak_from_this() });
}

void ProviderContainer::write(std::function<void()> fn)
{
    if (destroying_)
        return;
    // A write made during a build waits until finish() runs it, so it does not change values under
    // the build.
    if (buildDepth_ > 0) {
        deferred_.push_back(std::move(fn));
        return;
    }
    Operation operation(*this);
    fn();
}

void ProviderContainer::invalidate(const ProviderBase& provider)
{
    const auto it = elements_.find(&provider);
    if (it == elements_.end())
        return;
    Operation operation(*this);
    enqueue(*it->second);
}

bool ProviderContainer::exists(const ProviderBase& provider) const
{
    return elements_.contains(&provider);
}

void ProviderContainer::considerDisposal(ElementBase& element)
{
    // Only a nomination: finish() checks later whether the element is still without dependents and
    // listeners.
    if (element.provider_.lifetime() == Lifetime::autoDispose)
        disposalCandidates_.push_back(element.weak_from_this());
}

void ProviderContainer::disposeElement(ElementBase& element)
{
    // Holds the element through the rest of this method, since erasing the map entry may drop the
    // last other owner.
    const auto keep = elements_[&element.provider_];
    elements_.erase(&element.provider_);
    element.endBuild(false);
    element.disposed_ = true;
    element.queued_ = false;
}

void ProviderContainer::finish()
{
    if (finishing_ || destroying_ || operationDepth_ > 0 || buildDepth_ > 0)
        return;
    finishing_ = true;
    // Clears the flag even when a step throws; otherwise each later finish() would return at once.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { finishing_ };
    // Writes go first, then rebuilds, then disposals, and each step starts the round again. An
    // element dropped by one rebuild and watched again by a later one is thus judged after both,
    // and stays.
    for (;;) {
        if (!deferred_.empty()) {
            const auto writes = std::move(deferred_);
            deferred_.clear();
            for (const auto& w : writes)
                w();
            continue;
        }
        if (!queue_.empty()) {
            const Queued next = queue_.top();
            queue_.pop();
            const auto e = next.element.lock();
            if (e && e->queued_ && !e->disposed_) {
                e->queued_ = false;
                e->rebuild();
            }
            continue;
        }
        if (!disposalCandidates_.empty()) {
            // Taken as a batch because disposing of an element nominates its own dependencies,
            // which are then handled in the next round.
            const auto candidates = std::move(disposalCandidates_);
            disposalCandidates_.clear();
            for (const auto& weak : candidates) {
                const auto e = weak.lock();
                if (e && !e->disposed_ && !e->building_ && e->dependents_.empty()
                    && !e->hasListeners())
                    disposeElement(*e);
            }
            continue;
        }
        break;
    }
}

} // namespace kivora
