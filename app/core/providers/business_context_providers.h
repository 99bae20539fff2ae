#pragma once

#include "core/services/role_cache_service.h"
#include "core/state/providers.h"

#include <QString>

#include <optional>

namespace kivora {

// The role cache over the secure store of secureStorageProvider.
extern const Provider<RoleCacheService> roleCacheServiceProvider;

// The business being switched to: set by a business switch before it writes the user
// document, set back to none when that write fails; sign-out resets it.
extern const StateProvider<std::optional<QString>> pendingBusinessIdOverrideProvider;

// The business the signed-in user works in now; the empty text for none. Restarted when the
// sign-in state or the override changes: the override, else the cached id, then the id the
// user document names.
extern const StreamProvider<QString> currentBusinessIdProvider;

// Watches currentBusinessIdProvider: its id, the empty text while it loads or when there is
// none.
QString watchCurrentBusinessId(const Ref& ref);

} // namespace kivora
