/*
 * Feeds the team views with two live streams and hands member removal to the server. Both streams
 * watch the current business id, so a switch of business runs them again; members come from the
 * local database and custom roles from the cloud. When something they need is absent they emit one
 * empty list and return, so a listener gets a value instead of waiting.
 */
#include "features/team/data/team_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "features/team/data/local_team_repository.h"
#include "features/team/data/team_member_removal.h"

#include <stdexcept>

namespace kivora {

const StreamProvider<std::vector<TeamMember>> teamMembersProvider(
    QStringLiteral("teamMembersProvider"), [](Ref ref, StreamSink<std::vector<TeamMember>> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // The value itself is not used; watching it runs the stream again when the owner changes,
        // even if the business id stays the same.
        ref.watch(tenantOwnerUidProvider);
        const QString business = watchCurrentBusinessId(ref);
        if (!db || business.isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(LocalTeamRepository(db->teamDao(), business).watchAll(), sink);
    });

const StreamProvider<QList<CustomRole>> customRolesProvider(
    QStringLiteral("customRolesProvider"), [](Ref ref, StreamSink<QList<CustomRole>> sink) {
        const QString business = watchCurrentBusinessId(ref);
        CloudAuth* auth = ref.read(cloudAuthProvider);
        if (!auth || !auth->currentUser() || business.isEmpty()) {
            sink.add({});
            return;
        }
        const auto repo = ref.read(contextFirestoreRepositoryProvider);
        repo->watchCustomRoles(ResolvedFinanceContext { business }, sink);
    });

QCoro::Task<void> removeTeamMember(ProviderContainer& ref, QString memberId)
{
    const AsyncValue<QString> id = ref.read(currentBusinessIdProvider);
    // Points into id, so id has to stay in scope for as long as business is used.
    const QString* business = id.valueOrNull();
    if (!business || business->isEmpty())
        throw std::runtime_error("No business to remove the member from.");
    const AppFunctions functions = ref.read(appFunctionsProvider);
    auto call = callRemoveTeamMember(functions, *business, memberId);
    co_await call;
}

} // namespace kivora
