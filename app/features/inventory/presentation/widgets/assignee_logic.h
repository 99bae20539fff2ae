#pragma once

#include "core/session/team_member.h"

#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// Who a service can be given to, and who a stored assignee is. A stored value names a member
// by record id or by the member's own sign-in uid.
struct AssigneeLogic {
    static bool matches(const QString& assignee, const TeamMember& member);
    static std::optional<TeamMember> find(const QString& assignee, const std::vector<TeamMember>& members);
    // Active and invited members; active first, then by name as character codes.
    static std::vector<TeamMember> offered(const std::vector<TeamMember>& members);
    // The picker's subtitle: the role's English name, " · invited — not joined yet" when pending.
    static QString pickerSubtitle(const TeamMember& member);
    static QString roleEnglishName(TeamRole role);
};

} // namespace kivora
