/*
 * Provides the master catalog repository and, built on it, the categories and products of the
 * current business type. Both list providers first settle the type through resolveBusinessType and
 * then ask the repository. An unknown type yields an empty list, while a failure inside the
 * repository passes through as the provider's error.
 */
#include "features/catalog/data/catalog_providers.h"

#include "core/providers/client_providers.h"
#include "core/sync/sync_providers.h"
#include "features/product/data/business_type_providers.h"

#include <QDebug>

namespace kivora {

namespace {

// The business type once known: the current value, else the first one; "" when waiting
// fails.
QCoro::Task<QString> resolveBusinessType(Ref ref)
{
    // Watched rather than read once, so a later change of type rebuilds the list providers that
    // call this.
    const AsyncValue<QString> type = ref.watch(currentBusinessTypeProvider);
    if (type.isData())
        co_return *type.valueOrNull();
    // A type that has already failed is not waited for; the callers turn the empty string into an
    // empty list.
    if (type.kind() == AsyncValue<QString>::Kind::error)
        co_return QString();
    ProviderContainer& container = ref.container();
    try {
        co_return co_await firstValue(container, currentBusinessTypeProvider);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[MasterCatalog] business type unavailable:" << error.what();
        co_return QString();
    }
}

} // namespace

const Provider<std::shared_ptr<MasterCatalogRepository>> masterCatalogRepositoryProvider(
    QStringLiteral("masterCatalogRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
        return std::make_shared<MasterCatalogRepository>(*db, documents);
    });

const FutureProvider<QList<MasterCategory>> masterCategoriesProvider(
    QStringLiteral("masterCategoriesProvider"), [](Ref ref) -> QCoro::Task<QList<MasterCategory>> {
        // Both watches, this one and the one in resolveBusinessType, happen before the first
        // suspension. The local shared pointer also keeps the repository alive while its coroutine
        // runs, even if the provider has meanwhile replaced it.
        const auto repository = ref.watch(masterCatalogRepositoryProvider);
        const QString type = co_await resolveBusinessType(ref);
        // A build replaced while it waited for the type loads nothing.
        if (type.isEmpty() || !ref.isCurrent())
            co_return QList<MasterCategory>();
        co_return co_await repository->getCategoriesForType(type);
    });

const FutureProvider<QList<MasterProduct>> masterProductsProvider(
    QStringLiteral("masterProductsProvider"), [](Ref ref) -> QCoro::Task<QList<MasterProduct>> {
        const auto repository = ref.watch(masterCatalogRepositoryProvider);
        const QString type = co_await resolveBusinessType(ref);
        // A build replaced while it waited for the type loads nothing.
        if (type.isEmpty() || !ref.isCurrent())
            co_return QList<MasterProduct>();
        co_return co_await repository->getProductsForType(type);
    });

} // namespace kivora
