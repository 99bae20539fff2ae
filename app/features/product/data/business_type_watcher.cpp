/*
 * Follows one business document and reports its type, emitting only when the value differs from
 * the last. The first snapshot races a timer: if the timer wins, an empty type goes out, and a
 * later snapshot can still replace it.
 */
#include "features/product/data/business_type_watcher.h"

#include "core/platform/cloud_snapshot_stream.h"
#include "core/platform/document_reference.h"
#include "features/product/domain/business_type.h"

#include <exception>

namespace kivora {

BusinessTypeWatcher::BusinessTypeWatcher(
    CloudDocuments documents, QString businessId, int fallbackMs, QObject* parent)
    : QObject(parent)
{
    if (businessId.isEmpty()) {
        // Deferred to the event loop, since nobody can be connected yet during construction.
        QTimer::singleShot(0, this, [this] { pass(QString()); });
        return;
    }
    stream_ = documents.doc(QStringLiteral("businesses/") + businessId).snapshots(this);
    connect(stream_.get(), &DocumentSnapshotStream::snapshot, this,
        [this](const DocumentSnapshot& snapshot) {
            // Set before parsing, so a document that fails to parse reports `failed` without the
            // fallback value following it.
            sawSnapshot_ = true;
            fallback_.stop();
            try {
                pass(BusinessType::fromBusinessDoc(snapshot.exists()
                        ? std::optional<QVariantMap>(snapshot.data())
                        : std::nullopt));
            } catch (const std::exception& e) {
                emit failed(QString::fromUtf8(e.what()));
            }
        });
    // No connection: readers get the generic form instead of waiting.
    fallback_.setSingleShot(true);
    connect(&fallback_, &QTimer::timeout, this, [this] {
        if (!sawSnapshot_)
            pass(QString());
    });
    fallback_.start(fallbackMs);
}

BusinessTypeWatcher::~BusinessTypeWatcher() = default;

void BusinessTypeWatcher::pass(const QString& type)
{
    // While `value_` is unset even an empty type is emitted; a second empty one in a row is
    // dropped.
    if (value_ && *value_ == type)
        return;
    value_ = type;
    emit valueChanged(type);
}

} // namespace kivora
