#pragma once

#include "core/database/connection.h"
#include "core/sync/sync_clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kivora::dao {

// The device clock in epoch milliseconds, read once per operation.
inline qint64 nowMillis()
{
    return microsToMillis(systemMicros());
}

inline const QString& syncedStatus()
{
    static const QString text = QStringLiteral("synced");
    return text;
}

inline const QString& pendingUpdateStatus()
{
    static const QString text = QStringLiteral("pending_update");
    return text;
}

inline const QString& pendingDeleteStatus()
{
    static const QString text = QStringLiteral("pending_delete");
    return text;
}

// "?, ?, ?" for a list of `count` bound values.
QString placeholders(qsizetype count);

// `where`, restricted to rows whose local_version is at most `version` when one is given (its
// value is added to `binds`).
QString versionAtMost(const QString& where, SqlValues& binds, std::optional<qint64> version);

// The shared partial updates of the synced tables, restricted by `where`.
// `pushedVersion`, the local version a push carried: a row edited again meanwhile (a higher
// local_version) stays pending, so that its newer edit is pushed as well; it still learns the
// server time of the push, which is its own write and no change made elsewhere. Returns
// whether the row was marked synced.
template <class Table>
bool markSyncedWhere(Connection& c, const Table& table, qint64 serverTime, const QString& where,
    const SqlValues& binds, std::optional<qint64> pushedVersion = std::nullopt)
{
    typename Table::Companion changes;
    changes.syncStatus = syncedStatus();
    changes.serverUpdatedAt = std::optional<qint64>(serverTime);
    changes.updatedAt = nowMillis();
    SqlValues allBinds = binds;
    const QString restricted = versionAtMost(where, allBinds, pushedVersion);
    if (c.update(table, changes, restricted, allBinds) > 0) {
        return true;
    }
    if (pushedVersion) {
        typename Table::Companion known;
        known.serverUpdatedAt = std::optional<qint64>(serverTime);
        c.update(table, known, where, binds);
    }
    return false;
}

template <class Table>
void softDeleteWhere(
    Connection& c, const Table& table, const QString& where, const SqlValues& binds)
{
    typename Table::Companion changes;
    changes.isDeleted = qint64(1);
    changes.syncStatus = pendingDeleteStatus();
    changes.updatedAt = nowMillis();
    c.update(table, changes, where, binds);
}

// Whether a row with this id is stored, deleted or not: a key look-up that reads no column.
template <class Table> bool existsById(Connection& c, const Table& table, const QString& id)
{
    return !c.scalar(QLatin1String("SELECT 1 FROM \"") + table.entityName()
                   + QLatin1String("\" WHERE id = ?"),
                 { id })
                .isNull();
}

template <class Table>
std::optional<typename Table::Data> selectById(Connection& c, const Table& table, const QString& id)
{
    return c.selectOne(table, QStringLiteral("WHERE id = ?"), { id });
}

} // namespace kivora::dao
