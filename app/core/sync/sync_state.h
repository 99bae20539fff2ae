#pragma once

#include <QString>

namespace kivora {

// What the sync engine is doing, as the shell and the diagnostics screen show it.
enum class SyncState { idle, syncing, offline, error };

QString syncStateName(SyncState state);

} // namespace kivora
