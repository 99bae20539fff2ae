/*
 * Keeps one notice per business, type and optional entity by looking the key up before writing.
 * Two helpers build the key's WHERE text and its bound values, and they must agree with each
 * other. Lookups, writes and pruning run on the connection the caller passes, while the watch
 * methods go through the database object. The clock given to the constructor supplies both the row
 * times and the leading part of new ids.
 */
#include "core/database/daos/notification_log_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

#include <algorithm>

namespace kivora {

namespace {

// SQLite refuses statements with more bound values than this; larger sets are pruned by id.
constexpr qsizetype maxKeepPlaceholders = 30'000;
constexpr size_t deleteChunk = 500;

// An absent entity needs its own text: in SQL entity_id = NULL is never true, so a bound null
// would match no row and upsertByKey would insert the same notice again.
QString keyWhere(const std::optional<QString>& entityId)
{
    return entityId ? QStringLiteral("business_id = ? AND type = ? AND entity_id = ?")
                    : QStringLiteral("business_id = ? AND type = ? AND entity_id IS NULL");
}

SqlValues keyBinds(
    const QString& businessId, const QString& type, const std::optional<QString>& entityId)
{
    // The order follows the placeholders of keyWhere: three values with an entity, two without,
    // since IS NULL takes none.
    SqlValues binds { businessId, type };
    if (entityId) {
        binds.emplace_back(*entityId);
    }
    return binds;
}

} // namespace

NotificationLogDao::NotificationLogDao(AppDatabase& db, MicrosClock clock)
    : db_(db)
    , log_(db.notificationLogTable())
    , clock_(std::move(clock))
{
}

std::optional<NotificationLogTableData> NotificationLogDao::findByKey(Connection& c,
    const QString& businessId, const QString& type, const std::optional<QString>& entityId) const
{
    return c.selectOne(log_,
        QStringLiteral("WHERE ") + keyWhere(entityId) + QStringLiteral(" LIMIT 1"),
        keyBinds(businessId, type, entityId));
}

bool NotificationLogDao::upsertByKey(Connection& c, const QString& businessId, const QString& type,
    const std::optional<QString>& entityId, const QString& title, const QString& body) const
{
    const qint64 now = microsToMillis(clock_());
    const auto existing = findByKey(c, businessId, type, entityId);
    if (existing) {
        // Only assigned members are written, so the row keeps its id, creation time and read flag.
        NotificationLogTableCompanion changes;
        changes.title = title;
        changes.body = body;
        changes.updatedAt = now;
        c.update(log_, changes, QStringLiteral("id = ?"), { existing->id });
        return false;
    }
    // With the clock at 1700000000123456, business b1, type low and entity p7 the id is
    // 1700000000123456-b1-low-p7; without an entity it ends in the dash after the type.
    const QString id = QString::number(clock_()) + QLatin1Char('-') + businessId + QLatin1Char('-')
        + type + QLatin1Char('-') + entityId.value_or(QString());
    NotificationLogTableCompanion others;
    others.entityId = entityId;
    others.isRead = qint64(0);
    c.insert(log_,
        NotificationLogTableCompanion::insert(id, businessId, type, title, body, now, now, others));
    return true;
}

void NotificationLogDao::deleteByKey(Connection& c, const QString& businessId, const QString& type,
    const std::optional<QString>& entityId) const
{
    c.deleteWhere(log_, keyWhere(entityId), keyBinds(businessId, type, entityId));
}

void NotificationLogDao::pruneStaleForType(
    Connection& c, const QString& businessId, const QString& type, const QSet<QString>& keep) const
{
    if (keep.isEmpty()) {
        // Leaving out the entity test is what makes this branch remove notices without an entity
        // too; both paths below spare them.
        c.deleteWhere(log_, QStringLiteral("business_id = ? AND type = ?"), { businessId, type });
        return;
    }
    if (keep.size() <= maxKeepPlaceholders) {
        SqlValues binds { businessId, type };
        // Two more than the kept ids, for the business and the type: 30,000 ids bind 30,002
        // values.
        binds.reserve(static_cast<size_t>(keep.size()) + 2);
        for (const QString& id : keep) {
            binds.emplace_back(id);
        }
        // For a null entity_id, NOT IN yields NULL rather than true, so those notices stay without
        // a test of their own.
        c.deleteWhere(log_,
            QStringLiteral("business_id = ? AND type = ? AND entity_id NOT IN (")
                + dao::placeholders(keep.size()) + QLatin1Char(')'),
            binds);
        return;
    }
    std::vector<QString> stale;
    // With too many ids to bind, the comparison happens in memory. IS NOT NULL keeps this path in
    // step with NOT IN above, so both remove the same rows.
    c.query(QStringLiteral("SELECT id, entity_id FROM notification_log "
                           "WHERE business_id = ? AND type = ? AND entity_id IS NOT NULL"),
        { businessId, type }, [&](const Row& row) {
            if (!keep.contains(row.value(1).toText())) {
                stale.push_back(row.value(0).toText());
            }
        });
    // 1,200 stale ids go in deletes of 500, 500 and 200; with none stale, no statement runs.
    for (size_t start = 0; start < stale.size(); start += deleteChunk) {
        const size_t end = std::min(stale.size(), start + deleteChunk);
        SqlValues binds(stale.begin() + static_cast<std::ptrdiff_t>(start),
            stale.begin() + static_cast<std::ptrdiff_t>(end));
        c.deleteWhere(log_,
            QStringLiteral("id IN (") + dao::placeholders(static_cast<qsizetype>(end - start))
                + QLatin1Char(')'),
            binds);
    }
}

void NotificationLogDao::pruneOldRead(
    Connection& c, const QString& businessId, qint64 cutoffMillis) const
{
    // The age counts from updated_at, which upsertByKey renews and marking as read does not set. A
    // notice changed exactly at the cutoff stays.
    c.deleteWhere(log_, QStringLiteral("business_id = ? AND is_read = 1 AND updated_at < ?"),
        { businessId, cutoffMillis });
}

void NotificationLogDao::markAsRead(Connection& c, const QString& id) const
{
    NotificationLogTableCompanion changes;
    changes.isRead = qint64(1);
    c.update(log_, changes, QStringLiteral("id = ?"), { id });
}

void NotificationLogDao::markAllAsRead(Connection& c, const QString& businessId) const
{
    NotificationLogTableCompanion changes;
    changes.isRead = qint64(1);
    c.update(log_, changes, QStringLiteral("business_id = ? AND is_read = 0"), { businessId });
}

WatchStream<std::vector<NotificationLogTableData>> NotificationLogDao::watchAll(
    const QString& businessId) const
{
    // The query can run after this call has returned, so it captures the table's address and a
    // copy of the business id, not this object.
    const NotificationLogTableTable* table = &log_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table, QStringLiteral("WHERE business_id = ? ORDER BY created_at DESC"),
            { businessId });
    });
}

WatchStream<qint64> NotificationLogDao::watchUnreadCount(const QString& businessId) const
{
    return db_.watch([businessId](Connection& c) {
        return c
            .scalar(
                QStringLiteral(
                    "SELECT COUNT(id) FROM notification_log WHERE business_id = ? AND is_read = 0"),
                { businessId })
            .toInt();
    });
}

} // namespace kivora
