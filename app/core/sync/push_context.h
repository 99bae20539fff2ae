#pragma once

#include "core/database/connection.h"
#include "core/database/tables/sync_queue_table.h"
#include "core/platform/cloud_documents.h"
#include "core/sync/sync_clock.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class EngineQueue;

// Writes to the local database that a push decided; the engine runs them in the same
// transaction as the entry's status change, so neither stays without the other.
using LocalWrite = std::function<void(Connection&)>;

// What a push made of one entry. The engine applies `localWrite`, the entry's new status
// and the completion of `alsoCompleted` in one local transaction.
struct PushOutcome {
    enum class Kind { completed, failed, conflict };
    Kind kind = Kind::completed;
    QString message; // for failed
    LocalWrite localWrite;
    std::vector<qint64> alsoCompleted;

    static PushOutcome completed(LocalWrite write = {}) { return { Kind::completed, {}, std::move(write), {} }; }
    static PushOutcome failed(QString message) { return { Kind::failed, std::move(message), {}, {} }; }
    static PushOutcome conflict(LocalWrite write) { return { Kind::conflict, {}, std::move(write), {} }; }
};

// What every entity kind's push shares: the engine's business, database, cloud and queue, and
// the commit-once marker. Writes that move a count, and the saves whose cloud copy is tested
// for changes made elsewhere, commit a marker of the entry with them, so a push repeated after
// a lost reply applies nothing twice and is not taken for a newer cloud copy.
class PushContext {
public:
    PushContext(AppDatabase& db, CloudDocuments cloud, QString businessId,
        const EngineQueue& queue, MicrosClock clock = systemMicros);

    AppDatabase& db() const { return db_; }
    const CloudDocuments& cloud() const { return cloud_; }
    const QString& businessId() const { return businessId_; }
    const EngineQueue& queue() const { return queue_; }
    const MicrosClock& clock() const { return clock_; }
    qint64 nowMs() const { return microsToMillis(clock_()); }

    // Commits the batch with the entry's marker. The server time of the commit, or of the
    // document when the marker shows it was applied before.
    QCoro::Task<qint64> commitOnce(
        WriteBatch batch, const SyncQueueTableData& entry, DocumentReference document) const;
    QCoro::Task<bool> markerExists(const SyncQueueTableData& entry) const;

    // Whether the cloud copy changed since this device last saw it.
    static bool isNewer(
        const std::optional<QVariantMap>& cloud, std::optional<qint64> localServerTime);
    // The cloud copy wins when both exist and the local change is older than the cloud's.
    static bool cloudWins(qint64 localUpdatedAt, const QVariantMap& cloudData);
    // A number of the payload; missing or null is 0.
    static double numberOf(const QVariantMap& payload, const QString& key);
    static QVariantMap withoutKey(QVariantMap map, const QString& key);

    // The entry is done and its row synced at server time `t`. With `pushedVersion` (a save's
    // entry's local version) a row edited again while the push was in flight stays pending.
    template <class Dao>
    static PushOutcome syncedAt(const Dao* dao, const QString& id, qint64 t,
        std::optional<qint64> pushedVersion = std::nullopt)
    {
        return PushOutcome::completed(
            [dao, id, t, pushedVersion](Connection& c) { dao->markSynced(c, id, t, pushedVersion); });
    }
    // The local version a save entry carried; none for the other operations.
    static std::optional<qint64> savedVersion(const SyncQueueTableData& entry);

private:
    AppDatabase& db_;
    CloudDocuments cloud_;
    QString businessId_;
    const EngineQueue& queue_;
    MicrosClock clock_;
};

} // namespace kivora
