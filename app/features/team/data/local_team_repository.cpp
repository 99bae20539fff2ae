/*
 * Runs the local team table's reads and writes for one business, whose id is fixed at
 * construction. Each write uses the connection the caller passes, while watchAll opens a stream on
 * the database itself and yields members again when the table changes. TeamMemberMapper translates
 * in both directions between rows and members.
 */
#include "features/team/data/local_team_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/team_dao.h"
#include "features/team/data/team_member_mapper.h"

namespace kivora {

LocalTeamRepository::LocalTeamRepository(const TeamDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

void LocalTeamRepository::upsert(Connection& c, const TeamMember& member, qint64 createdAtMs,
    std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsert(
        c, TeamMemberMapper::toCompanion(member, businessId_, createdAtMs, serverUpdatedAt));
}

void LocalTeamRepository::softDelete(Connection& c, const QString& id) const
{
    dao_->softDelete(c, id);
}

void LocalTeamRepository::markSynced(Connection& c, const QString& id, qint64 serverMs) const
{
    dao_->markSynced(c, id, serverMs);
}

WatchStream<std::vector<TeamMember>> LocalTeamRepository::watchAll() const
{
    // The query captures the table pointer and a copy of the business id, not `this`, so the
    // stream does not depend on this repository staying alive.
    const TeamMembersTableTable* table = &dao_->teamMembersTable();
    const QString businessId = businessId_;
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId](Connection& c) {
            std::vector<TeamMember> out;
            for (const TeamMembersTableData& row : c.select(*table,
                     QStringLiteral(
                         "WHERE business_id = ? AND is_deleted = 0 ORDER BY invited_at ASC"),
                     { businessId }))
                out.push_back(TeamMemberMapper::fromRow(row));
            return out;
        });
}

} // namespace kivora
