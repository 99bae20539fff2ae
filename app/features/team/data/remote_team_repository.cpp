/*
 * Saves and reads staff documents on top of BusinessCollection, which is given the collection name
 * here. saveInto only adds a write to a batch the caller commits, while saveAndGetTimestamp
 * commits its own.
 */
#include "features/team/data/remote_team_repository.h"

namespace kivora {

RemoteTeamRepository::RemoteTeamRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("staff"))
{
}

void RemoteTeamRepository::saveInto(WriteBatch& batch, const TeamMember& member) const
{
    batch.set(document(member.id()), stamped(member.toFirestore().toVariantMap()), true);
}

QCoro::Task<qint64> RemoteTeamRepository::saveAndGetTimestamp(TeamMember member) const
{
    WriteBatch batch = cloud_.batch();
    saveInto(batch, member);
    co_return co_await remote::commitAndGetTime(batch, document(member.id()));
}

QCoro::Task<std::vector<RemoteDocument>> RemoteTeamRepository::fetchUpdatedSince(
    qint64 sinceMs) const
{
    // The qualified name is needed: an unqualified call would find this same method and recurse
    // without end.
    co_return co_await BusinessCollection::fetchUpdatedSince(sinceMs);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteTeamRepository::fetchAll() const
{
    co_return co_await fetchEvery(QStringLiteral("invitedAt"));
}

} // namespace kivora
