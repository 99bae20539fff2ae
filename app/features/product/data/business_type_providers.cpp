/*
 * Turns the current business id into a stream of its type: without a usable id it gives one empty
 * value, otherwise a watcher on that business feeds the sink until disposal. Both inputs are
 * watched, so a new id or client replaces the watcher.
 */
#include "features/product/data/business_type_providers.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "features/product/data/business_type_watcher.h"

#include <stdexcept>

namespace kivora {

const StreamProvider<QString> currentBusinessTypeProvider(
    QStringLiteral("currentBusinessTypeProvider"), [](Ref ref, StreamSink<QString> sink) {
        const AsyncValue<QString> business = ref.watch(currentBusinessIdProvider);
        const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
        // An id that is still loading counts as none.
        const QString* id = business.isLoading() ? nullptr : business.valueOrNull();
        if (!id || id->isEmpty()) {
            sink.add(QString());
            return;
        }
        auto* watcher = new BusinessTypeWatcher(documents, *id);
        QObject::connect(watcher, &BusinessTypeWatcher::valueChanged, watcher,
            [sink](const QString& type) { sink.add(type); });
        QObject::connect(
            watcher, &BusinessTypeWatcher::failed, watcher, [sink](const QString& message) {
                sink.addError(std::make_exception_ptr(std::runtime_error(message.toStdString())));
            });
        // The watcher has no parent, so this is what frees it; its connections end with it.
        ref.onDispose([watcher] { watcher->deleteLater(); });
    });

} // namespace kivora
