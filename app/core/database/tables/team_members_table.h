#pragma once

#include "core/database/table_support.h"

namespace kivora {

// The device's copy of each business's staff.

// clang-format off
#define KIVORA_TEAM_MEMBERS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(name, "name", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(email, "email", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(phone, "phone", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(role, "role", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(customPermissions, "custom_permissions", Text, NotNull, "'[]'", Optional, NoConstraint, 3) \
    X(customRoleId, "custom_role_id", Text, NotNull, "''", Optional, NoConstraint, 16) \
    X(customRoleName, "custom_role_name", Text, NotNull, "''", Optional, NoConstraint, 16) \
    X(status, "status", Text, NotNull, "'active'", Optional, NoConstraint, 3) \
    X(invitedAt, "invited_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(acceptedAt, "accepted_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 3) \
    X(invitedBy, "invited_by", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(notes, "notes", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(userId, "user_id", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(dataScope, "data_scope", Text, NotNull, "'all'", Optional, NoConstraint, 12) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 3) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 3) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 3)
// clang-format on

KIVORA_TABLE_SCHEMA(TeamMembersTable, "team_members", 3, KIVORA_TEAM_MEMBERS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(TeamMembersTable, KIVORA_TEAM_MEMBERS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(TeamMembersTable, KIVORA_TEAM_MEMBERS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(TeamMembersTable, KIVORA_TEAM_MEMBERS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(TeamMembersTable))

} // namespace kivora
