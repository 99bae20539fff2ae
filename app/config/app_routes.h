#pragma once

#include "core/session/app_permission.h"

#include <QString>

#include <optional>

namespace kivora {

// The static rules of the route table: which paths belong to onboarding, which only the owner
// may open and which permission a path needs.
class AppRoutes {
public:
    AppRoutes() = delete;

    // First matching prefix wins; paths without a rule need none.
    static std::optional<AppPermission> requiredPermission(const QString& path);
    // "/businesses…" and "/sync-diagnostics…".
    static bool isOwnerOnly(const QString& path);
    // Exact match on the nine onboarding steps.
    static bool isOnboardingPath(const QString& path);
};

} // namespace kivora
