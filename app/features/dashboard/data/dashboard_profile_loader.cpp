/*
 * Supplies the dashboard with a profile, first from the cache and then from a fetch when the cache
 * says one is due. loadCached() and a successful maybeRefresh() both replace profile_ and emit
 * profileChanged; a success is also saved and stamped. Refreshes may overlap, and the counter
 * started_ lets only the latest one change what is shown.
 */
#include "features/dashboard/data/dashboard_profile_loader.h"

#include "core/data/preferences_store.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/business_profile_service.h"
#include "core/sync/sync_providers.h"
#include "features/business/data/business_providers.h"
#include "features/dashboard/data/dashboard_profile_cache.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcDashLoader, "kivora.dashboard.profile")

PreferencesStore& storeOf(ProviderContainer& container)
{
    PreferencesStore* store = container.read(preferencesStoreProvider);
    return store ? *store : PreferencesStore::instance();
}

QCoro::Task<void> refreshDetached(QPointer<DashboardProfileLoader> loader)
{
    // Nobody awaits this task, so it holds a guarded pointer rather than a bare one.
    if (loader)
        co_await loader->maybeRefresh(true);
}

} // namespace

// The fetch function keeps a reference to the container, which must outlive it.
DashboardProfileLoader::DashboardProfileLoader(ProviderContainer& container, QObject* parent)
    : DashboardProfileLoader(
          container,
          [&container](QString uid) -> QCoro::Task<QVariantMap> {
              const BusinessProfileRepository repository = container.read(businessProfileRepositoryProvider);
              co_return co_await repository.fetchOrThrow(uid);
          },
          parent)
{
}

DashboardProfileLoader::DashboardProfileLoader(ProviderContainer& container, Fetch fetch, QObject* parent)
    : QObject(parent)
    , container_(container)
    , fetch_(std::move(fetch))
{
    // A business profile update makes the cached copy stale whatever its age, hence the forced
    // refresh.
    connect(&BusinessProfileService::updatedNotifier(), &ValueNotifierBase::changed, this,
        [this] { refreshDetached(QPointer<DashboardProfileLoader>(this)); });
}

qint64 DashboardProfileLoader::nowMs() const
{
    const MicrosClock clock = container_.read(syncClockProvider);
    // Falls back to the system clock when the provider holds no clock.
    return microsToMillis(clock ? clock() : systemMicros());
}

QString DashboardProfileLoader::signedInUid() const
{
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    return user ? user->uid : QString();
}

void DashboardProfileLoader::loadCached()
{
    profile_ = DashboardProfileCache(storeOf(container_)).cachedProfile(signedInUid());
    emit profileChanged();
}

QCoro::Task<DashboardProfileLoader::RefreshOutcome> DashboardProfileLoader::maybeRefresh(bool force)
{
    QPointer<DashboardProfileLoader> self(this);
    const QString businessId = container_.read(currentBusinessIdProvider).valueOr(QString());
    if (!DashboardProfileCache(storeOf(container_)).needsFetch(force, businessId, nowMs(), signedInUid())) {
        emit refreshFinished(RefreshOutcome::fresh);
        co_return RefreshOutcome::fresh;
    }
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty()) {
        emit refreshFinished(RefreshOutcome::signedOut);
        co_return RefreshOutcome::signedOut;
    }
    // If refresh 1 is still waiting when refresh 2 starts, started_ is 2, so 1 ends as superseded
    // even if its answer arrives last.
    const quint64 mine = ++started_;
    // A local copy lives in the coroutine frame, so the function and its captures survive if the
    // loader is destroyed during the wait.
    const Fetch fetch = fetch_;
    std::optional<QVariantMap> fetched;
    try {
        fetched = co_await fetch(user->uid);
    } catch (const std::exception& e) {
        qCInfo(lcDashLoader, "Error fetching user profile: %s", e.what());
    }
    // The loader may be gone after the wait; from here no member may be touched and no signal
    // sent, so this test comes first.
    if (!self)
        co_return RefreshOutcome::superseded;
    // A refresh started later owns what is shown; this one's answer is older.
    if (mine != started_) {
        emit refreshFinished(RefreshOutcome::superseded);
        co_return RefreshOutcome::superseded;
    }
    // Still empty only if the fetch threw. Nothing is stamped, so the failure doesn't count as a
    // fetch and the shown profile stays.
    if (!fetched) {
        emit refreshFinished(RefreshOutcome::failed);
        co_return RefreshOutcome::failed;
    }
    profile_ = *fetched;
    emit profileChanged();
    DashboardProfileCache cache(storeOf(container_));
    cache.save(*fetched, user->uid);
    cache.stampFetched(nowMs());
    emit refreshFinished(RefreshOutcome::fetched);
    co_return RefreshOutcome::fetched;
}

} // namespace kivora
