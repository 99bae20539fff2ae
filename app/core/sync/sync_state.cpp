/*
 * Maps each sync state to a fixed, untranslated lower-case name.
 */
#include "core/sync/sync_state.h"

namespace kivora {

QString syncStateName(SyncState state)
{
    switch (state) {
    case SyncState::idle:
        return QStringLiteral("idle");
    case SyncState::syncing:
        return QStringLiteral("syncing");
    case SyncState::offline:
        return QStringLiteral("offline");
    case SyncState::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators; the result is a null string.
    return {};
}

} // namespace kivora
