#pragma once

#include "core/session/app_permission.h"

#include <QList>
#include <QString>

namespace kivora {

// Member roles in their fixed order; stored as the member name.
enum class TeamRole { owner, manager, accountant, cashier, stockClerk, custom };

struct TeamRoles {
    static const QList<TeamRole>& all();
    static QString name(TeamRole role);
    // The role of exactly this member name; any other text, the empty one included, is custom.
    static TeamRole fromString(const QString& text);

    static QString labelEn(TeamRole role);
    static QString labelSw(TeamRole role);
    static quint32 color(TeamRole role); // ARGB
    static QString icon(TeamRole role); // icon key

    // A copy of the role's default permissions in permission order; custom has none.
    static PermissionSet defaultPermissionsFor(TeamRole role);
};

} // namespace kivora
