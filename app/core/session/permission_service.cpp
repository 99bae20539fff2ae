/*
 * Answers what a user may do from an owner flag and a permission set. An owner's set stays empty,
 * so decisions go through `can`.
 */
#include "core/session/permission_service.h"

namespace kivora {

PermissionService PermissionService::owner()
{
    PermissionService s;
    s.isOwner_ = true;
    return s;
}

PermissionService PermissionService::forMember(PermissionSet permissions, DataScope dataScope)
{
    PermissionService s;
    s.permissions_ = std::move(permissions);
    s.dataScope_ = dataScope;
    return s;
}

bool PermissionService::can(AppPermission permission) const
{
    return isOwner_ || permissions_.contains(permission);
}

// An owner is never a point-of-sale user, although `can` grants them createSale.
bool PermissionService::isPosUser() const
{
    return !isOwner_ && permissions_.contains(AppPermission::createSale)
        && !permissions_.contains(AppPermission::viewFinancialReports);
}

} // namespace kivora
