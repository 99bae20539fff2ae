#pragma once

#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_query.h"
#include "core/platform/write_batch.h"
#include "core/sync/sync_clock.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>
#include <vector>

namespace kivora {

// One cloud document as a query returned it.
struct RemoteDocument {
    QString id;
    QVariantMap data;
};

// An id that is not one path segment: it would address another document than the record's.
class InvalidDocumentIdError : public std::runtime_error {
public:
    InvalidDocumentIdError();
};

// Shared pieces of the remote repositories.
namespace remote {

// One non-empty path segment: no "/", not "." or "..", no control characters.
bool isDocumentId(const QString& id);
// Throws InvalidDocumentIdError unless isDocumentId.
const QString& checkedId(const QString& id);

// The document's data, or none when it does not exist. A copy from the client's cache is no
// answer of the server: it throws CloudException "unavailable".
QCoro::Task<std::optional<QVariantMap>> fetchRaw(DocumentReference document);
// As fetchRaw, but none also when the caller's role may not read the document.
QCoro::Task<std::optional<QVariantMap>> fetchRawIfReadable(DocumentReference document);
// The query's documents from the server; a cached result throws "unavailable" as above.
QCoro::Task<std::vector<RemoteDocument>> fetchAll(CloudQuery query);

// Epoch milliseconds of a cloud time value: a timestamp converts, an integer is taken as it
// is, anything else is 0.
qint64 timestampMs(const QVariant& value);
// "updatedAt" as a time, else (with `createdAtFallback`) "createdAt"; none otherwise.
std::optional<qint64> serverTimeMs(const QVariantMap& data, bool createdAtFallback = false);

// Commits the batch and returns its server time: the commit time of the reply, else the
// re-read document's time, else the device clock.
QCoro::Task<qint64> commitAndGetTime(WriteBatch batch, DocumentReference reread,
    bool createdAtFallback = false, MicrosClock clock = systemMicros);
// The server time a document already holds (re-read), else the device clock.
QCoro::Task<qint64> readTime(
    DocumentReference document, bool createdAtFallback = false, MicrosClock clock = systemMicros);

// The "updatedAt" filter of a changed-since query.
CloudQuery changedSince(const CloudQuery& query, qint64 sinceMs);

} // namespace remote

} // namespace kivora
