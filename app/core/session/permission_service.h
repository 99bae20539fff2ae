#pragma once

#include "core/session/app_permission.h"
#include "core/session/data_scope.h"

namespace kivora {

// What the signed-in user may do: the owner everything, a member exactly their permissions
// within their data scope, nobody nothing.
class PermissionService {
public:
    PermissionService() = default; // nobody

    static PermissionService nobody() { return PermissionService(); }
    static PermissionService owner();
    static PermissionService forMember(PermissionSet permissions, DataScope dataScope);

    const PermissionSet& permissions() const { return permissions_; }
    bool isOwner() const { return isOwner_; }
    DataScope dataScope() const { return dataScope_; }

    bool can(AppPermission permission) const;
    // A point-of-sale user: may sell but not see the financial reports.
    bool isPosUser() const;

    bool canViewSales() const { return can(AppPermission::viewSales); }
    bool canCreateSale() const { return can(AppPermission::createSale); }
    bool canEditSale() const { return can(AppPermission::editSale); }
    bool canDeleteSale() const { return can(AppPermission::deleteSale); }
    bool canIssueRefund() const { return can(AppPermission::issueRefund); }
    bool canGrantCredit() const { return can(AppPermission::grantCredit); }
    bool canViewInventory() const { return can(AppPermission::viewInventory); }
    bool canViewCustomers() const { return can(AppPermission::viewCustomers); }
    bool canManageCustomers() const { return can(AppPermission::manageCustomers); }
    bool canViewDebt() const { return can(AppPermission::viewDebt); }
    // Money received against a sale or a debt, on every road (the role table's manageDebt).
    bool canRecordPayments() const { return can(AppPermission::manageDebt); }
    bool canManageExpenses() const { return can(AppPermission::manageExpenses); }
    bool canViewCashFlow() const { return can(AppPermission::viewCashFlow); }
    bool canViewFinancialReports() const { return can(AppPermission::viewFinancialReports); }
    bool canManageTeam() const { return can(AppPermission::manageTeam); }

    friend bool operator==(const PermissionService&, const PermissionService&) = default;

private:
    PermissionSet permissions_;
    bool isOwner_ = false;
    DataScope dataScope_ = DataScope::all;
};

} // namespace kivora
