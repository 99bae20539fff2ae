#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for team members. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class TeamDao {
public:
    // Keeps the database; runs no statement.
    explicit TeamDao(AppDatabase& db) : db_(db) { }
    TeamDao(const TeamDao&) = delete;
    TeamDao& operator=(const TeamDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const TeamMembersTableTable& teamMembersTable() const { return db_.teamMembersTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
