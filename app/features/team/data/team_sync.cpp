/*
 * Moves team members between the local table and the cloud. A queued local change goes up through
 * push, which then records the commit time on the local row. On the way down pullKinds decides
 * whether the team is asked for, fetchSince reads the documents and writePulled merges them,
 * leaving alone local rows whose sync status forbids replacing.
 */
#include "features/team/data/team_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/team_dao.h"
#include "core/sync/outbox_contract.h"
#include "features/team/data/remote_team_repository.h"
#include "features/team/data/team_member_mapper.h"

namespace kivora {

QStringList TeamSync::entityTypes() const
{
    return { outbox::entity::teamMember };
}

// A removal needs only the id and never touches the payload. A save goes through a batch, and the
// time read back after its commit is stored on the local row together with the saved version of
// this queue entry.
QCoro::Task<PushOutcome> TeamSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteTeamRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    WriteBatch batch = context.cloud().batch();
    remoteRepo.saveInto(batch, TeamMemberMapper::fromFirestore(payload, id));
    const qint64 t = co_await remote::commitAndGetTime(
        batch, remoteRepo.document(id), false, context.clock());
    const TeamDao* dao = &context.db().teamDao();
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

QSet<QString> TeamSync::dropUnreadable(Connection&, const PulledRows&, const PullKind&) const
{
    return {};
}

std::vector<PullKind> TeamSync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.teamMembers)
        return {};
    return { { QStringLiteral("team"), QStringLiteral("team_members"),
        outbox::entity::teamMember, true } };
}

QCoro::Task<std::vector<RemoteDocument>> TeamSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind kind, qint64 since) const
{
    const RemoteTeamRepository repo(cloud, options.businessId);
    // Not ordered: an order would leave out documents without "invitedAt".
    if (since == 0 && kind.wholeOnFirstPull)
        co_return co_await repo.fetchEvery();
    co_return co_await repo.fetchUpdatedSince(since);
}

void TeamSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const TeamDao& dao = rows.db.teamDao();
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        // A member's sign-in pointer (named by the worker's uid) is no member.
        if (d.data.value(QStringLiteral("workerUid")).toString() == d.id)
            return;
        // Looked up first for two reasons: its sync status can veto the overwrite, and its
        // createdAt has to survive the upsert. A member not seen before gets the time of this pull
        // instead.
        const auto row = dao.getById(c, d.id);
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        dao.upsert(c,
            TeamMemberMapper::toCompanion(TeamMemberMapper::fromFirestore(d.data, d.id),
                rows.businessId, row ? row->createdAt : rows.now, remoteMs, rows.now));
    });
}

} // namespace kivora
