/*
 * Works out, without any widgets, what the team screens display and store about roles and
 * permissions. Permissions are gathered once into titled groups, and the toggle helpers take a set
 * and hand back a changed copy, so the caller decides whether to adopt it. Role texts are chosen
 * by role and a language flag. A picked role goes through PendingRole: `apply` takes over the
 * selection, then `fields` turns the held state into the map to be saved.
 */
#include "features/team/presentation/widgets/team_views_logic.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

const QList<PermissionGroups::Group>& PermissionGroups::all()
{
    // Built on the first call and kept for the process, so the returned reference stays valid.
    // Groups stand in the order their titles first turn up in `AppPermissionX::all()`, and a title
    // that returns later joins its existing group: titles A, B, A give A with two permissions,
    // then B with one. No group is ever empty, since each starts with a permission.
    static const QList<Group> groups = [] {
        QList<Group> out;
        for (AppPermission p : AppPermissionX::all()) {
            const QString title = AppPermissionX::group(p);
            auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.title == title; });
            if (it == out.end())
                out.append(Group { title, { p } });
            else
                it->permissions.append(p);
        }
        return out;
    }();
    return groups;
}

QString PermissionGroups::label(AppPermission permission)
{
    using P = AppPermission;
    // There is no default case, so a compiler that checks switches over enums can point out a
    // permission added without a label. A value that matches no case falls through to its plain
    // name below.
    switch (permission) {
    case P::viewSales: return QStringLiteral("View Sales");
    case P::createSale: return QStringLiteral("Create Sale");
    case P::editSale: return QStringLiteral("Edit Sale");
    case P::deleteSale: return QStringLiteral("Delete Sale");
    case P::applyDiscount: return QStringLiteral("Apply Discount");
    case P::issueRefund: return QStringLiteral("Issue Refund");
    case P::viewInventory: return QStringLiteral("View Inventory");
    case P::addStock: return QStringLiteral("Add Stock");
    case P::editStock: return QStringLiteral("Edit Stock");
    case P::adjustStock: return QStringLiteral("Adjust Stock");
    case P::deleteStock: return QStringLiteral("Delete Stock");
    case P::viewFinancialReports: return QStringLiteral("View Financial Reports");
    case P::manageExpenses: return QStringLiteral("Manage Expenses");
    case P::viewCashFlow: return QStringLiteral("View Cash Flow");
    case P::viewCustomers: return QStringLiteral("View Customers");
    case P::manageCustomers: return QStringLiteral("Manage Customers");
    case P::grantCredit: return QStringLiteral("Grant Credit");
    case P::viewDebt: return QStringLiteral("View Debt Tracker");
    case P::manageDebt: return QStringLiteral("Manage Debts");
    case P::writeOffDebt: return QStringLiteral("Write-off Debt");
    case P::manageTeam: return QStringLiteral("Manage Team");
    case P::exportData: return QStringLiteral("Export Data");
    }
    return AppPermissionX::name(permission);
}

bool PermissionGroups::allOn(const Group& group, const PermissionSet& set)
{
    // An empty group would count as all on, because `all_of` is true for an empty range.
    return std::all_of(group.permissions.begin(), group.permissions.end(),
        [&](AppPermission p) { return set.contains(p); });
}

QString PermissionGroups::countText(const Group& group, const PermissionSet& set, bool swahili)
{
    if (allOn(group, set))
        return swahili ? QStringLiteral("Zote zimewashwa") : QStringLiteral("All on");
    // Reached only when at least one permission of the group is missing, so the first number is
    // always below the second: two held out of six gives "2/6".
    const auto on = std::count_if(group.permissions.begin(), group.permissions.end(),
        [&](AppPermission p) { return set.contains(p); });
    return QStringLiteral("%1/%2").arg(on).arg(group.permissions.size());
}

PermissionSet PermissionGroups::toggled(const PermissionSet& set, AppPermission permission)
{
    PermissionSet next = set;
    if (next.contains(permission))
        next.remove(permission);
    else
        next.insert(permission);
    return next;
}

PermissionSet PermissionGroups::toggledGroup(const PermissionSet& set, const Group& group)
{
    PermissionSet next = set;
    // Decided once from the untouched input, before the loop edits the copy. A partly filled group
    // is switched fully on, not inverted: "2/6" becomes all on, and only a group that is all on is
    // cleared. Permissions of other groups are left as they are.
    const bool on = allOn(group, set);
    for (AppPermission p : group.permissions) {
        if (on)
            next.remove(p);
        else
            next.insert(p);
    }
    return next;
}

const QList<TeamRole>& RolePresentation::pickable()
{
    static const QList<TeamRole> roles { TeamRole::manager, TeamRole::accountant, TeamRole::cashier,
        TeamRole::stockClerk, TeamRole::custom };
    return roles;
}

QString RolePresentation::label(TeamRole role, bool swahili)
{
    return swahili ? TeamRoles::labelSw(role) : TeamRoles::labelEn(role);
}

QString RolePresentation::description(TeamRole role, bool swahili)
{
    // The owner gets an empty text and is also absent from `pickable`. The return after the switch
    // serves only values outside the listed roles.
    switch (role) {
    case TeamRole::owner: return {};
    case TeamRole::manager:
        return swahili ? QStringLiteral("Shughuli zote na ripoti; bila kusimamia majukumu")
                       : QStringLiteral("All operations and reports; no role management");
    case TeamRole::accountant:
        return swahili ? QStringLiteral("Ufikiaji kamili wa fedha; mauzo na bidhaa — kusoma tu")
                       : QStringLiteral("Full finance access; read-only sales and stock");
    case TeamRole::cashier:
        return swahili ? QStringLiteral("POS na kuingiza mauzo tu; hakuna ripoti za fedha")
                       : QStringLiteral("POS and sales entry only; no financial reports");
    case TeamRole::stockClerk:
        return swahili ? QStringLiteral("Bidhaa na manunuzi tu; hakuna data za fedha")
                       : QStringLiteral("Inventory and purchasing only; no financial data");
    case TeamRole::custom:
        return swahili ? QStringLiteral("Ruhusa maalum kwa mwanachama huyu")
                       : QStringLiteral("Define granular permissions for this member");
    }
    return {};
}

quint32 RolePresentation::accent(TeamRole role)
{
    return TeamRoles::color(role);
}

QString RolePresentation::icon(TeamRole role)
{
    return TeamRoles::icon(role);
}

QString RolePresentation::savedRoleCount(const CustomRole& role, bool swahili)
{
    const QString n = QString::number(role.permissions().size());
    return swahili ? QStringLiteral("Ruhusa ") + n : n + QStringLiteral(" permissions");
}

QString RolePresentation::buttonText(
    TeamRole role, const std::optional<QString>& customName, bool swahili)
{
    // A missing name and one made only of spaces are treated alike, so the button never shows a
    // blank: "  Night shift " reads "Night shift", while "   " gives the role's label.
    if (customName && !customName->trimmed().isEmpty())
        return customName->trimmed();
    return label(role, swahili);
}

void PendingRole::apply(const RoleSelection& selection)
{
    // Role and saved role are both replaced first, so choosing a role without a saved one drops
    // the saved role held before.
    role = selection.role;
    customRole = selection.customRole;
    // A saved role is tested before the role value, so its own permissions and scope win whatever
    // `role` says.
    if (customRole) {
        permissions = customRole->permissions();
        scope = customRole->dataScope();
    } else if (role != TeamRole::custom) {
        // Plain custom skips this branch and starts from the permissions already held: after
        // manager is applied, picking custom leaves the manager defaults as the set to edit.
        permissions = TeamRoles::defaultPermissionsFor(role);
    }
}

QVariantMap PendingRole::fields(bool rolePicked) const
{
    // The same precedence as in `apply`: saved role, then the hand-edited set, then the built-in
    // defaults. The held `permissions` count only for plain custom, so edits left over in that
    // field are not written for a cashier, who gets the cashier defaults.
    const PermissionSet stored = customRole ? customRole->permissions()
        : role == TeamRole::custom          ? permissions
                                            : TeamRoles::defaultPermissionsFor(role);
    const QStringList names = AppPermissionX::names(stored);
    // Both permission keys receive the same list of names, so they cannot differ after a save. The
    // scope follows the saved role when there is one, else the held value.
    QVariantMap out { { QStringLiteral("role"), TeamRoles::name(role) },
        { QStringLiteral("customPermissions"), names }, { QStringLiteral("permissions"), names },
        { QStringLiteral("dataScope"), DataScopes::name(customRole ? customRole->dataScope() : scope) } };
    // Without a pick the two saved-role keys are left out of the map altogether, which is
    // different from sending delete markers. With a pick they are always present, either as the id
    // and name or as the markers, so moving from a saved role to cashier sends two markers.
    if (rolePicked) {
        if (customRole) {
            out.insert(QStringLiteral("customRoleId"), customRole->id());
            out.insert(QStringLiteral("customRoleName"), customRole->name());
        } else {
            out.insert(QStringLiteral("customRoleId"), CloudFieldValue::deleteField());
            out.insert(QStringLiteral("customRoleName"), CloudFieldValue::deleteField());
        }
    }
    return out;
}

} // namespace kivora
