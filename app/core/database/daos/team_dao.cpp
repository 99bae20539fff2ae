/*
 * Stores and looks up team members by id, handing the sync and deletion marks to the shared
 * helpers, and offers a watched list per business.
 */
#include "core/database/daos/team_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

namespace kivora {

TeamDao::TeamDao(AppDatabase& db)
    : db_(db)
    , members_(db.teamMembersTable())
{
}

void TeamDao::upsert(Connection& c, const TeamMembersTableCompanion& row) const
{
    c.upsert(members_, row);
}

std::optional<TeamMembersTableData> TeamDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, members_, id);
}

void TeamDao::markSynced(Connection& c, const QString& id, qint64 serverTime,
    std::optional<qint64> pushedVersion) const
{
    // The version passes through unchanged; when it is absent, the helper applies no version
    // limit.
    dao::markSyncedWhere(c, members_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void TeamDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, members_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<TeamMembersTableData>> TeamDao::watchAll(const QString& businessId) const
{
    // The query can outlive this call, so it captures the table's address and its own copy of the
    // business id. Rows marked deleted remain in the table and are filtered out here.
    const TeamMembersTableTable* table = &members_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY invited_at ASC"),
            { businessId });
    });
}

} // namespace kivora
