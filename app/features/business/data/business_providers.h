#pragma once

#include "core/state/providers.h"
#include "features/business/data/business_profile_repository.h"

namespace kivora {

// The user's business profile documents, over the container's cloud client.
extern const Provider<BusinessProfileRepository> businessProfileRepositoryProvider;

} // namespace kivora
