#pragma once

#include "core/sync/entity_sync.h"

namespace kivora {

// Every entity kind the sync engine pushes and pulls, in the order their pulls start.
EntitySyncList appSyncKinds();

} // namespace kivora
