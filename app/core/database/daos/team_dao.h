#pragma once

#include "core/database/connection.h"
#include "core/database/tables/team_members_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// Queries over the business's team members.
class TeamDao {
public:
    explicit TeamDao(AppDatabase& db);
    TeamDao(const TeamDao&) = delete;
    TeamDao& operator=(const TeamDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const TeamMembersTableTable& teamMembersTable() const { return members_; }

    void upsert(Connection& c, const TeamMembersTableCompanion& row) const;
    std::optional<TeamMembersTableData> getById(Connection& c, const QString& id) const;
    // With `pushedVersion`, only while the row is not newer than that version.
    void markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    void softDelete(Connection& c, const QString& id) const;
    // Live members, earliest invited first.
    WatchStream<std::vector<TeamMembersTableData>> watchAll(const QString& businessId) const;

private:
    AppDatabase& db_;
    const TeamMembersTableTable& members_;
};

} // namespace kivora
