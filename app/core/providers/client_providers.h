#pragma once

#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/secure_storage_client.h"
#include "core/services/app_functions.h"
#include "core/state/providers.h"

namespace kivora {

// The platform clients every provider reaches the cloud and the device through: the default
// app's by default, overridden in tests with clients on a test messenger.
extern const Provider<CloudAuth*> cloudAuthProvider;
extern const Provider<CloudDocuments> cloudDocumentsProvider;
extern const Provider<SecureStorageClient> secureStorageProvider;
extern const Provider<AppFunctions> appFunctionsProvider;

} // namespace kivora
