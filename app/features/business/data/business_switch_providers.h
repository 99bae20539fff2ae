#pragma once

#include "core/state/providers.h"
#include "features/business/data/business_switch_service.h"

namespace kivora {

// The one switch service of the container, so that the shell and the business screens share
// its one-change-at-a-time lock.
extern const Provider<BusinessSwitchService*> businessSwitchServiceProvider;

} // namespace kivora
