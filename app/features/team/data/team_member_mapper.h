#pragma once

#include "core/database/tables/team_members_table.h"
#include "core/session/team_member.h"

#include <optional>

namespace kivora {

// Conversions between a staff document and its local team_members row (no version column).
struct TeamMemberMapper {
    static TeamMember fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return TeamMember::fromFirestore(data, documentId);
    }
    static TeamMembersTableCompanion toCompanion(const TeamMember& member,
        const QString& businessId, qint64 createdAtMs,
        std::optional<qint64> serverUpdatedAtMs = std::nullopt,
        std::optional<qint64> writeTimeMs = std::nullopt);
    // Never fails: a custom_permissions text that is not a JSON list of names gives none.
    static TeamMember fromRow(const TeamMembersTableData& row);
    static PermissionSet decodePermissions(const QString& json);
};

} // namespace kivora
