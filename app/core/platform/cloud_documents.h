#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/collection_reference.h"
#include "core/platform/document_reference.h"
#include "core/platform/write_batch.h"

#include <QCoro/QCoroTask>

namespace kivora {

// The cloud document database client of the default app.
class CloudDocuments {
public:
    // Without a messenger, the one of ChannelMessenger at each call.
    explicit CloudDocuments(engine::AppMessenger* messenger = nullptr);

    static CloudDocuments& instance();

    DocumentReference doc(const QString& path) const;
    CollectionReference collection(const QString& path) const;
    WriteBatch batch() const;

    // The client's settings; persistence of its cache on disk is switched off at start.
    QCoro::Task<void> setPersistenceEnabled(bool enabled) const;

private:
    CloudDocumentsChannelPtr channel_;
};

} // namespace kivora
