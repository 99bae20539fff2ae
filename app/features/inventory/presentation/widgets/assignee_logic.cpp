/*
 * Tells which team member a stored assignee refers to and prepares the members and their text for
 * a picker; the functions keep no state and work only on what they are handed.
 */
#include "features/inventory/presentation/widgets/assignee_logic.h"

#include "core/services/localization_service.h"

#include <algorithm>

namespace kivora {

// A member without a user id compares as empty text, so an empty assignee would match them;
// callers rule out an empty assignee first, as find does.
bool AssigneeLogic::matches(const QString& assignee, const TeamMember& m)
{
    return assignee == m.id() || assignee == m.userId().value_or(QString());
}

std::optional<TeamMember> AssigneeLogic::find(const QString& assignee, const std::vector<TeamMember>& members)
{
    if (assignee.isEmpty())
        return std::nullopt;
    for (const TeamMember& m : members)
        if (matches(assignee, m))
            return m;
    return std::nullopt;
}

std::vector<TeamMember> AssigneeLogic::offered(const std::vector<TeamMember>& members)
{
    std::vector<TeamMember> out;
    for (const TeamMember& m : members)
        if (m.status() == QLatin1String("active") || m.status() == QLatin1String("pending"))
            out.push_back(m);
    // Given a pending Ann, an active Zed and an active Bea, the result is Bea, Zed, Ann; members
    // with equal status and name keep their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const TeamMember& a, const TeamMember& b) {
        if (a.status() != b.status())
            return a.status() == QLatin1String("active");
        return QString::compare(a.name(), b.name()) < 0;
    });
    return out;
}

QString AssigneeLogic::roleEnglishName(TeamRole role)
{
    switch (role) {
    case TeamRole::owner: return QStringLiteral("Owner");
    case TeamRole::manager: return QStringLiteral("Manager");
    case TeamRole::accountant: return QStringLiteral("Accountant");
    case TeamRole::cashier: return QStringLiteral("Cashier");
    case TeamRole::stockClerk: return QStringLiteral("Stock Clerk");
    case TeamRole::custom: return QStringLiteral("Custom");
    }
    return {};
}

QString AssigneeLogic::pickerSubtitle(const TeamMember& m)
{
    QString s = roleEnglishName(m.role());
    if (m.status() == QLatin1String("pending"))
        s += QStringLiteral(" · ") + tr2("invited — not joined yet", "amealikwa — hajajiunga bado");
    return s;
}

} // namespace kivora
