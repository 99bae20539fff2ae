/*
 * Works out which business the user is in and publishes its id as a stream. The sign-in state and
 * the pending override are watched, so a change to either restarts the build. A build first
 * publishes a quick answer, the override or the cached id, then follows the user document and
 * publishes ids that differ from the last one. Ids read from the document go back to the cache for
 * the next start.
 */
#include "core/providers/business_context_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/utils/path_segment.h"

#include <QPointer>

namespace kivora {

const Provider<RoleCacheService> roleCacheServiceProvider(
    QStringLiteral("roleCacheServiceProvider"),
    [](Ref ref) { return RoleCacheService(ref.watch(secureStorageProvider)); });

const StateProvider<std::optional<QString>> pendingBusinessIdOverrideProvider(
    QStringLiteral("pendingBusinessIdOverrideProvider"),
    [](Ref) { return std::optional<QString>(); });

const StreamProvider<QString> currentBusinessIdProvider(QStringLiteral("currentBusinessIdProvider"),
    [](Ref ref, StreamSink<QString> sink) -> QCoro::Task<> {
        const AsyncValue<std::optional<CloudUser>> auth = ref.watch(authStateProvider);
        const std::optional<QString> pending = ref.watch(pendingBusinessIdOverrideProvider);
        const RoleCacheService cache = ref.watch(roleCacheServiceProvider);
        const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
        // Null while the sign-in state is loading or has no value; a non-null pointer to an empty
        // optional means signed out. The two must stay apart, because the override is dropped only
        // once the state is known.
        const std::optional<CloudUser>* user = auth.isLoading() ? nullptr : auth.valueOrNull();
        if (!user || !*user || !PathSegment::isValid((*user)->uid)) {
            sink.add(QString());
            if (user && pending) {
                // Signed out: the switch in progress is over. A task of its own, so that this
                // build is not restarted from inside itself.
                QPointer<ProviderContainer> container(&ref.container());
                QMetaObject::invokeMethod(
                    container.data(),
                    [container] {
                        if (container)
                            pendingBusinessIdOverrideProvider.set(*container, std::nullopt);
                    },
                    Qt::QueuedConnection);
            }
            co_return;
        }
        const QString uid = (*user)->uid;
        const std::optional<QString> override
            = pending ? PathSegment::valid(*pending) : std::nullopt;
        // Shared between this build and the snapshot callback, so that each snapshot compares with
        // what was published before it.
        auto last = std::make_shared<std::optional<QString>>();
        if (override) {
            sink.add(*override);
            *last = override;
        } else {
            const std::optional<QString> cached = co_await cache.loadBusinessId(uid);
            // The build may have been replaced during the wait, and then it must neither publish
            // nor start following the document.
            if (!sink.isActive())
                co_return;
            if (cached) {
                sink.add(*cached);
                *last = cached;
            }
        }
        followDocument(
            ref, documents.doc(QStringLiteral("users/") + uid),
            [sink, cache, uid, override, last](const DocumentSnapshot& snapshot) {
                const QString resolved = ContextFirestoreRepository::resolveContextFromData(
                    snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt)
                                             .businessId;
                // An empty answer from the local cache may just mean that the document has not
                // arrived yet, so it does not clear the id; the server's answer does.
                if (resolved.isEmpty() && snapshot.isFromCache())
                    return;
                // During a switch from "b1" to "b2" the document may still name "b1". Such
                // snapshots are skipped, so the old business does not reappear.
                if (override && resolved != *override)
                    return;
                if (!resolved.isEmpty())
                    cache.saveBusinessId(uid, resolved); // not awaited
                // Comes after the save, so a document that confirms the override still updates the
                // cache. When nothing was published yet, the optional is empty and differs even
                // from an empty id, so "no business" is published once.
                if (*last == resolved)
                    return;
                *last = resolved;
                sink.add(resolved);
            },
            [sink](const CloudException& e) { sink.addError(std::make_exception_ptr(e)); });
    });

QString watchCurrentBusinessId(const Ref& ref)
{
    const AsyncValue<QString> id = ref.watch(currentBusinessIdProvider);
    const QString* value = id.isLoading() ? nullptr : id.valueOrNull();
    return value ? *value : QString();
}

} // namespace kivora
