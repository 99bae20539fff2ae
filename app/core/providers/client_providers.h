#pragma once

#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/file_dialogs_client.h"
#include "core/platform/secure_storage_client.h"
#include "core/services/app_functions.h"
#include "core/services/connectivity_source.h"
#include "core/state/providers.h"

#include <memory>

namespace kivora {

// The platform clients every provider reaches the cloud and the device through: the default
// app's by default, overridden in tests with clients on a test messenger.
extern const Provider<CloudAuth*> cloudAuthProvider;
extern const Provider<CloudDocuments> cloudDocumentsProvider;
extern const Provider<SecureStorageClient> secureStorageProvider;
extern const Provider<AppFunctions> appFunctionsProvider;
// The device's file choosers (pictures, imports); tests answer them on a test messenger.
extern const Provider<FileDialogsClient> fileDialogsProvider;

class PreferencesStore;

// The process's preferences store; tests put a memory store here.
extern const Provider<PreferencesStore*> preferencesStoreProvider;
// The connectivity monitor of the platform plugin.
extern const Provider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider;

} // namespace kivora
