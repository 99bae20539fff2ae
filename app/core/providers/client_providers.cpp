#include "core/providers/client_providers.h"

namespace kivora {

const Provider<CloudAuth*> cloudAuthProvider(
    QStringLiteral("cloudAuthProvider"), [](Ref) { return &CloudAuth::instance(); });

const Provider<CloudDocuments> cloudDocumentsProvider(
    QStringLiteral("cloudDocumentsProvider"), [](Ref) { return CloudDocuments::instance(); });

const Provider<SecureStorageClient> secureStorageProvider(
    QStringLiteral("secureStorageProvider"), [](Ref) { return SecureStorageClient(); });

const Provider<AppFunctions> appFunctionsProvider(
    QStringLiteral("appFunctionsProvider"), [](Ref) { return AppFunctions::instance(); });

} // namespace kivora
