/*
 * Classifies a path by comparing it with fixed lists, without any state. Permission and owner
 * rules match by prefix and so cover the pages below a section, while onboarding steps must match
 * exactly. The route guard combines the answers.
 */
#include "config/app_routes.h"

#include <array>
#include <utility>

namespace kivora {

std::optional<AppPermission> AppRoutes::requiredPermission(const QString& path)
{
    // The match is on plain text: "/reports/pnl" takes the rule of "/reports", but "/team-setup"
    // would also take that of "/team". The guard settles onboarding paths before it asks here.
    static const std::array<std::pair<QString, AppPermission>, 8> rules { {
        { QStringLiteral("/sales"), AppPermission::viewSales },
        { QStringLiteral("/inventory"), AppPermission::viewInventory },
        { QStringLiteral("/crm"), AppPermission::viewCustomers },
        { QStringLiteral("/debt"), AppPermission::viewDebt },
        { QStringLiteral("/expenses"), AppPermission::manageExpenses },
        { QStringLiteral("/cashflow"), AppPermission::viewCashFlow },
        { QStringLiteral("/team"), AppPermission::manageTeam },
        { QStringLiteral("/reports"), AppPermission::viewFinancialReports },
    } };
    for (const auto& [prefix, permission] : rules) {
        if (path.startsWith(prefix)) {
            return permission;
        }
    }
    return std::nullopt;
}

bool AppRoutes::isOwnerOnly(const QString& path)
{
    return path.startsWith(QStringLiteral("/businesses"))
        || path.startsWith(QStringLiteral("/sync-diagnostics"));
}

bool AppRoutes::isOnboardingPath(const QString& path)
{
    // A prefix match would not do here: "/businesses" begins with "/business" but is an owner's
    // section.
    static const std::array<QString, 9> paths { QStringLiteral("/welcome"),
        QStringLiteral("/intro"), QStringLiteral("/phone"), QStringLiteral("/pin-login"),
        QStringLiteral("/team-setup"), QStringLiteral("/new-user"), QStringLiteral("/business"),
        QStringLiteral("/security"), QStringLiteral("/success") };
    for (const QString& p : paths) {
        if (p == path) {
            return true;
        }
    }
    return false;
}

} // namespace kivora
