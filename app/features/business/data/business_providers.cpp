/*
 * Builds the business profile repository from the cloud documents client that the provider's Ref
 * watches in the container.
 */
#include "features/business/data/business_providers.h"

#include "core/providers/client_providers.h"

namespace kivora {

const Provider<BusinessProfileRepository> businessProfileRepositoryProvider(
    QStringLiteral("businessProfileRepositoryProvider"),
    [](Ref ref) { return BusinessProfileRepository(ref.watch(cloudDocumentsProvider)); });

} // namespace kivora
