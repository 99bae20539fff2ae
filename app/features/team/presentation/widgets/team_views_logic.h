#pragma once

#include "core/session/custom_role.h"
#include "core/session/team_member.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Permissions in their groups, as the editor and the summary show them. Every change is a new
// set: the given one in its order, removals taken out, additions appended in group order.
struct PermissionGroups {
    struct Group {
        QString title; // the same English word in both languages
        QList<AppPermission> permissions; // in permission order
    };
    static const QList<Group>& all();
    static QString label(AppPermission permission); // English in both languages
    // "All on" / "Zote zimewashwa", else "2/6".
    static QString countText(const Group& group, const PermissionSet& set, bool swahili);
    static bool allOn(const Group& group, const PermissionSet& set);
    static PermissionSet toggled(const PermissionSet& set, AppPermission permission);
    static PermissionSet toggledGroup(const PermissionSet& set, const Group& group);
};

// How each role is shown in the picker and the sheets.
struct RolePresentation {
    // The picker's built-in roles, in order (never the owner).
    static const QList<TeamRole>& pickable();
    static QString label(TeamRole role, bool swahili);
    static QString description(TeamRole role, bool swahili); // empty for the owner
    static quint32 accent(TeamRole role);
    static QString icon(TeamRole role);
    // A saved custom role's permission count: "3 permissions" / "Ruhusa 3".
    static QString savedRoleCount(const CustomRole& role, bool swahili);
    // The picker button's text: the trimmed custom name when not blank, else the role's label.
    static QString buttonText(TeamRole role, const std::optional<QString>& customName, bool swahili);
};

// A role chosen in the picker: a built-in role, or custom with the saved role.
struct RoleSelection {
    TeamRole role = TeamRole::cashier;
    std::optional<CustomRole> customRole {};
};

// The choice a sheet holds while a role is being picked.
struct PendingRole {
    TeamRole role = TeamRole::cashier;
    std::optional<CustomRole> customRole {};
    PermissionSet permissions {};
    DataScope scope = DataScope::all;

    // A saved role brings its permissions and scope; a built-in one its defaults (scope kept);
    // the per-member custom role keeps what was there.
    void apply(const RoleSelection& selection);
    // What one save of the role writes: role, both permission lists, scope, and when a role
    // was picked the saved role's id and name, or the delete markers that detach the member.
    QVariantMap fields(bool rolePicked) const;
};

} // namespace kivora
