#include "core/sync/sync_pull_scope.h"

#include "core/session/team_member.h"

#include <initializer_list>

namespace kivora {

namespace {

bool holdsAny(const PermissionSet& set, std::initializer_list<AppPermission> wanted)
{
    for (AppPermission p : wanted) {
        if (set.contains(p)) {
            return true;
        }
    }
    return false;
}

} // namespace


SyncPullScope SyncPullScope::none()
{
    return { false, false, false, false, false, false, false, false, false };
}

SyncPullScope SyncPullScope::forMember(const TeamMember& member)
{
    const PermissionSet p = member.effectivePermissions();
    using P = AppPermission;
    SyncPullScope s;
    s.invoices = holdsAny(p, { P::viewSales, P::createSale });
    s.customers = holdsAny(p, { P::viewCustomers, P::manageCustomers, P::createSale });
    s.expenses = holdsAny(p, { P::viewFinancialReports, P::manageExpenses });
    s.inventory = holdsAny(p, { P::viewInventory, P::createSale });
    // Receivables and payables only with a debt right: a sale on credit writes its debt without
    // reading the others.
    s.debts = holdsAny(p, { P::viewDebt, P::manageDebt, P::writeOffDebt });
    s.teamMembers = false;
    // The payment chips of a sale or refund need the accounts' names; their numbers and
    // balances only the cash-flow right.
    s.cashAccounts = holdsAny(p, { P::viewCashFlow, P::createSale, P::issueRefund });
    s.cashAccountDetails = p.contains(P::viewCashFlow);
    s.cashTransactions = holdsAny(p, { P::viewCashFlow });
    return s;
}

std::optional<QString> scopedMemberIdFor(const TeamMember& member)
{
    if (member.dataScope() != DataScope::own || member.id().isEmpty()
        || member.effectivePermissions().contains(AppPermission::viewInventory)) {
        return std::nullopt;
    }
    return member.id();
}

} // namespace kivora
