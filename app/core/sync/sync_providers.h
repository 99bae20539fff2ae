#pragma once

#include "core/state/providers.h"
#include "core/sync/entity_sync.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_state.h"
#include "core/session/team_member.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;

// The one local database of the run; closed when the provider is disposed.
extern const Provider<AppDatabase*> appDatabaseProvider;
// The device clock of the sync layer; tests step it by hand.
extern const Provider<MicrosClock> syncClockProvider;
// The entity kinds the engine pushes and pulls; start-up gives the application's list.
extern const Provider<EntitySyncList> syncKindsProvider;
// The offline clock over the database, initialised (not awaited) when built.
extern const ChangeNotifierProvider<OfflinePolicyNotifier> offlinePolicyProvider;

// What an engine is built from; a new engine is built only when one of these changes.
struct SyncEngineInputs {
    QString tenantOwnerUid;
    QString businessId;
    std::optional<QString> signedInUid;
    // None for the owner and while the member's record loads.
    std::optional<TeamMember> member;
    bool permissionsLoaded = true;
    // False for a member whose record is missing or not active.
    bool memberActive = true;

    SyncServiceConfig config() const;
    // Both a tenant and a business are known.
    bool canStart() const { return !tenantOwnerUid.isEmpty() && !businessId.isEmpty(); }

    friend bool operator==(const SyncEngineInputs&, const SyncEngineInputs&) = default;
};
extern const Provider<SyncEngineInputs> syncEngineInputsProvider;

// The sync engine of the current user and business. A change of tenant owner, business,
// member record or database disposes of the old engine and builds (and, with a tenant and a
// business, starts) a new one. Screens call its syncNow.
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;
extern const Provider<SyncState> syncStateProvider;
extern const StreamProvider<qint64> syncConflictCountProvider;
extern const StreamProvider<qint64> syncFailedCountProvider;
// The engine is in error, or entries failed or are in conflict.
extern const Provider<bool> syncHasProblemsProvider;
// Entries still to reach the cloud: pending, processing or conflict.
extern const StreamProvider<qint64> pendingSyncCountProvider;

// The connection kinds now, then on every change (a repeat of the last list is skipped).
extern const StreamProvider<QStringList> connectivityStreamProvider;
// True unless the monitor reports only "none"; loading and errors count as online.
extern const Provider<bool> isOnlineProvider;

} // namespace kivora
