#pragma once

#include "core/database/tables/sync_queue_table.h"
#include "core/platform/cloud_documents.h"
#include "core/sync/conflict_resolver.h"
#include "core/sync/engine_queue.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace kivora {

class AppDatabase;

// What a handler made of one entry. The engine applies `localWrite`, the entry's new status
// and the completion of `alsoCompleted` in one local transaction.
struct PushOutcome {
    enum class Kind { completed, failed, conflict };
    Kind kind = Kind::completed;
    QString message; // for failed
    LocalWrite localWrite;
    std::vector<qint64> alsoCompleted;

    static PushOutcome completed(LocalWrite write = {}) { return { Kind::completed, {}, std::move(write), {} }; }
    static PushOutcome failed(QString message) { return { Kind::failed, std::move(message), {}, {} }; }
};

// The ten entity handlers of the push: each turns one entry into cloud writes under
// businesses/{businessId}/ and says what the local database records of it. Writes that move
// a count, and the saves whose cloud copy is tested for changes made elsewhere, commit a
// marker of the entry with them, so a push repeated after a lost reply applies nothing twice
// and is not taken for a newer cloud copy.
class PushHandlers {
public:
    PushHandlers(AppDatabase& db, CloudDocuments cloud, QString businessId,
        const EngineQueue& queue, const ConflictResolver& resolver,
        MicrosClock clock = systemMicros);

    // Throws on a cloud or decoding error (the engine retries); InvalidDocumentIdError for an
    // id that is not one path segment.
    QCoro::Task<PushOutcome> process(SyncQueueTableData entry, QVariantMap payload) const;
    static bool handles(const QString& entityType);

private:
    QCoro::Task<PushOutcome> invoice(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> customer(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> expense(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> inventory(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> debt(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> debtPayment(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> teamMember(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> cashAccount(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> cashTransaction(SyncQueueTableData entry, QVariantMap payload) const;
    QCoro::Task<PushOutcome> reconciliation(SyncQueueTableData entry, QVariantMap payload) const;

    // Commits the batch with the entry's marker. The server time of the commit, or of the
    // document when the marker shows it was applied before.
    QCoro::Task<qint64> commitOnce(
        WriteBatch batch, const SyncQueueTableData& entry, DocumentReference document) const;
    QCoro::Task<bool> markerExists(const SyncQueueTableData& entry) const;
    qint64 nowMs() const { return microsToMillis(clock_()); }

    AppDatabase& db_;
    CloudDocuments cloud_;
    QString businessId_;
    const EngineQueue& queue_;
    const ConflictResolver& resolver_;
    MicrosClock clock_;
};

} // namespace kivora
