#pragma once

#include "core/database/connection.h"
#include "core/database/tables/notification_log_table.h"
#include "core/database/watch_stream.h"
#include "core/sync/sync_clock.h"

#include <QSet>

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// The in-app notices, one row per (business, type, entity id or none). The aggregator writes
// them by that key so that a notice that still holds is updated rather than repeated.
class NotificationLogDao {
public:
    explicit NotificationLogDao(AppDatabase& db, MicrosClock clock = systemMicros);
    NotificationLogDao(const NotificationLogDao&) = delete;
    NotificationLogDao& operator=(const NotificationLogDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const NotificationLogTableTable& notificationLogTable() const { return log_; }

    std::optional<NotificationLogTableData> findByKey(Connection& c, const QString& businessId,
        const QString& type, const std::optional<QString>& entityId) const;
    // Inserts a new notice (true) or rewrites the title and body of the existing one (false);
    // a notice already read stays read.
    bool upsertByKey(Connection& c, const QString& businessId, const QString& type,
        const std::optional<QString>& entityId, const QString& title, const QString& body) const;
    void deleteByKey(Connection& c, const QString& businessId, const QString& type,
        const std::optional<QString>& entityId) const;
    // Removes the notices of that type whose entity is not in `keep` (all of them when `keep`
    // is empty); notices without an entity id stay unless `keep` is empty.
    void pruneStaleForType(Connection& c, const QString& businessId, const QString& type,
        const QSet<QString>& keep) const;
    // Removes read notices last changed before `cutoffMillis`.
    void pruneOldRead(Connection& c, const QString& businessId, qint64 cutoffMillis) const;
    void markAsRead(Connection& c, const QString& id) const;
    void markAllAsRead(Connection& c, const QString& businessId) const;

    // Newest first.
    WatchStream<std::vector<NotificationLogTableData>> watchAll(const QString& businessId) const;
    WatchStream<qint64> watchUnreadCount(const QString& businessId) const;

private:
    AppDatabase& db_;
    const NotificationLogTableTable& log_;
    MicrosClock clock_;
};

} // namespace kivora
