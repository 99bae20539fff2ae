#pragma once

#include "core/session/app_permission.h"

#include <QString>

#include <optional>

namespace kivora {

class PermissionService;

// Who may receive a kind of notice: only a user who may open the page its tap opens.
struct NotificationRights {
    // The right a kind needs; none for a kind everyone receives ("sync_failure") or no kind.
    static std::optional<AppPermission> requiredFor(const QString& type);
    // The page a tap on a notice of the kind opens; empty for an unknown kind.
    static QString pathFor(const QString& type);
    static bool mayReceive(const PermissionService& rights, const QString& type);
};

} // namespace kivora
