/*
 * Supplies the default platform clients, so that other providers get them through a Ref and an
 * override can replace them in one place. Some come from process-wide instances, others are built
 * by the provider's function.
 */
#include "core/providers/client_providers.h"

#include "core/data/preferences_store.h"
#include "core/services/platform_connectivity_source.h"

namespace kivora {

// Yields a pointer to the shared instance; whoever reads it does not own it.
const Provider<CloudAuth*> cloudAuthProvider(
    QStringLiteral("cloudAuthProvider"), [](Ref) { return &CloudAuth::instance(); });

const Provider<CloudDocuments> cloudDocumentsProvider(
    QStringLiteral("cloudDocumentsProvider"), [](Ref) { return CloudDocuments::instance(); });

const Provider<SecureStorageClient> secureStorageProvider(
    QStringLiteral("secureStorageProvider"), [](Ref) { return SecureStorageClient(); });

const Provider<AppFunctions> appFunctionsProvider(
    QStringLiteral("appFunctionsProvider"), [](Ref) { return AppFunctions::instance(); });

const Provider<FileDialogsClient> fileDialogsProvider(
    QStringLiteral("fileDialogsProvider"), [](Ref) { return FileDialogsClient(); });

const Provider<PreferencesStore*> preferencesStoreProvider(
    QStringLiteral("preferencesStoreProvider"), [](Ref) { return &PreferencesStore::instance(); });

const Provider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider(
    QStringLiteral("connectivitySourceProvider"), [](Ref) {
        // The lambda names no return type, so this conversion makes it return the interface
        // pointer instead of one to the concrete class.
        return std::shared_ptr<ConnectivitySource>(std::make_shared<PlatformConnectivitySource>());
    });

} // namespace kivora
