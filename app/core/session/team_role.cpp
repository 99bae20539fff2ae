/*
 * Keeps the fixed facts of each member role in one table and answers lookups by role or by stored
 * name from it. The getters that take a role go through info(), while fromString() scans the names
 * itself. Default permissions stand apart in a switch, so a new role needs a row in the table, a
 * place in all() and a case there.
 */
#include "core/session/team_role.h"

namespace kivora {

namespace {

struct RoleInfo {
    TeamRole role;
    const char* name;
    const char* labelEn;
    const char* labelSw;
    quint32 color;
    const char* icon;
};

// Member documents store the name column, so changing a name makes documents with the old text
// read as custom. The custom row has to stay last, because info() falls back to the last row.
const RoleInfo kRoles[] = {
    { TeamRole::owner, "owner", "Owner", "Mmiliki", 0xFF0D1B3E, "shield" },
    { TeamRole::manager, "manager", "Manager", "Meneja", 0xFF7C3AED, "manage_accounts" },
    { TeamRole::accountant, "accountant", "Accountant", "Mhasibu", 0xFF1A6E8A, "calculate" },
    { TeamRole::cashier, "cashier", "Cashier", "Keshia", 0xFF059669, "point_of_sale" },
    { TeamRole::stockClerk, "stockClerk", "Stock Clerk", "Msimamizi wa Bidhaa", 0xFFD97706,
        "inventory" },
    { TeamRole::custom, "custom", "Custom", "Maalum", 0xFF374151, "tune" },
};

const RoleInfo& info(TeamRole role)
{
    for (const RoleInfo& r : kRoles)
        if (r.role == role)
            return r;
    return kRoles[std::size(kRoles) - 1];
}

} // namespace

const QList<TeamRole>& TeamRoles::all()
{
    static const QList<TeamRole> list { TeamRole::owner, TeamRole::manager, TeamRole::accountant,
        TeamRole::cashier, TeamRole::stockClerk, TeamRole::custom };
    return list;
}

QString TeamRoles::name(TeamRole role)
{
    return QString::fromLatin1(info(role).name);
}

TeamRole TeamRoles::fromString(const QString& text)
{
    // Case matters: "cashier" gives the cashier role, "Cashier" gives custom.
    for (const RoleInfo& r : kRoles)
        if (text == QLatin1String(r.name))
            return r.role;
    return TeamRole::custom;
}

QString TeamRoles::labelEn(TeamRole role)
{
    return QString::fromUtf8(info(role).labelEn);
}

QString TeamRoles::labelSw(TeamRole role)
{
    return QString::fromUtf8(info(role).labelSw);
}

quint32 TeamRoles::color(TeamRole role)
{
    return info(role).color;
}

QString TeamRoles::icon(TeamRole role)
{
    return QString::fromLatin1(info(role).icon);
}

PermissionSet TeamRoles::defaultPermissionsFor(TeamRole role)
{
    using P = AppPermission;
    switch (role) {
    case TeamRole::owner:
        return AppPermissionX::allAsSet();
    // Built by subtraction, so a permission added to allAsSet() reaches managers too, unlike the
    // roles listed by hand below.
    case TeamRole::manager: {
        PermissionSet all = AppPermissionX::allAsSet();
        all.remove(P::manageTeam);
        return all;
    }
    case TeamRole::accountant:
        return { P::viewSales, P::viewInventory, P::viewFinancialReports, P::manageExpenses,
            P::viewCashFlow, P::viewCustomers, P::viewDebt, P::manageDebt, P::writeOffDebt,
            P::exportData };
    case TeamRole::cashier:
        return { P::viewSales, P::createSale, P::applyDiscount, P::viewInventory,
            P::viewCustomers };
    case TeamRole::stockClerk:
        return { P::viewInventory, P::addStock, P::editStock, P::adjustStock };
    // The permissions of a custom role are in the member's own record, where
    // TeamMember::effectivePermissions() takes them from.
    case TeamRole::custom:
        break;
    }
    return {};
}

} // namespace kivora
