/*
 * Maps each kind of notice to the right it needs and the page it opens. The two tables belong
 * together: a kind added to one needs its entry in the other, and the strings must match those in
 * NotificationType.
 */
#include "features/notifications/data/notification_rights.h"

#include "core/session/permission_service.h"

namespace kivora {

std::optional<AppPermission> NotificationRights::requiredFor(const QString& type)
{
    if (type == QLatin1String("low_stock"))
        return AppPermission::viewInventory;
    if (type == QLatin1String("overdue_debt"))
        return AppPermission::viewDebt;
    if (type == QLatin1String("overdue_invoice"))
        return AppPermission::viewSales;
    // Reached by "sync_failure" and by unknown kinds alike, so mayReceive answers true for both; a
    // new kind that needs a right must be listed above.
    return std::nullopt;
}

QString NotificationRights::pathFor(const QString& type)
{
    if (type == QLatin1String("low_stock"))
        return QStringLiteral("/inventory");
    if (type == QLatin1String("overdue_debt"))
        return QStringLiteral("/debt");
    if (type == QLatin1String("overdue_invoice"))
        return QStringLiteral("/sales");
    if (type == QLatin1String("sync_failure"))
        return QStringLiteral("/sync-diagnostics");
    return {};
}

bool NotificationRights::mayReceive(const PermissionService& rights, const QString& type)
{
    const std::optional<AppPermission> needed = requiredFor(type);
    // The rights are asked only when the kind needs one: "low_stock" depends on viewInventory,
    // "sync_failure" passes straight through.
    return !needed || rights.can(*needed);
}

} // namespace kivora
