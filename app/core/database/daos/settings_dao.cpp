/*
 * Reads and writes a single settings row, fixed at id 1. The narrow setters fill a holder with
 * just the columns they change and pass it to writeRowOne, which creates the row or changes those
 * columns alone. The offline time is null while no offline period is recorded, and
 * startOfflineSince relies on that.
 */
#include "core/database/daos/settings_dao.h"

#include "core/database/app_database.h"

namespace kivora {

namespace {
constexpr qint64 rowOne = 1;
} // namespace

SettingsDao::SettingsDao(AppDatabase& db)
    : db_(db)
    , settings_(db.userSettingsTable())
{
}

std::optional<UserSettingsTableData> SettingsDao::getUserSettings(Connection& c) const
{
    return c.selectOne(settings_, QStringLiteral("WHERE id = ?"), { rowOne });
}

WatchStream<std::optional<UserSettingsTableData>> SettingsDao::watchUserSettings() const
{
    const UserSettingsTableTable* table = &settings_;
    return db_.watch([table](Connection& c) {
        return c.selectOne(*table, QStringLiteral("WHERE id = ?"), { rowOne });
    });
}

void SettingsDao::upsertUserSettings(Connection& c, const UserSettingsTableCompanion& values) const
{
    // Copying member by member forces the id to 1 whatever the caller's holder says, so a second
    // settings row cannot arise here.
    UserSettingsTableCompanion row;
    row.id = rowOne;
    row.userId = values.userId;
    row.businessId = values.businessId;
    row.lastSyncAt = values.lastSyncAt;
    row.lastOnlineAt = values.lastOnlineAt;
    row.offlineSince = values.offlineSince;
    row.notificationSettings = values.notificationSettings;
    c.upsert(settings_, row);
}

void SettingsDao::writeRowOne(Connection& c, const UserSettingsTableCompanion& changes) const
{
    // The insert form carries the empty ids and the id 1, while the update form below is the bare
    // changes. On an existing row the stored user and business ids are therefore not overwritten
    // with empty text.
    const UserSettingsTableCompanion insert
        = UserSettingsTableCompanion::insert(QString(), QString(), changes).copyWith([] {
              UserSettingsTableCompanion id;
              id.id = rowOne;
              return id;
          }());
    c.upsert(settings_, insert, changes);
}

void SettingsDao::updateLastSyncAt(Connection& c, qint64 millis) const
{
    UserSettingsTableCompanion changes;
    changes.lastSyncAt = std::optional<qint64>(millis);
    writeRowOne(c, changes);
}

void SettingsDao::updateLastOnlineAt(Connection& c, qint64 millis) const
{
    UserSettingsTableCompanion changes;
    changes.lastOnlineAt = std::optional<qint64>(millis);
    // An assigned empty optional writes NULL; leaving the member unassigned would keep the old
    // offline time.
    changes.offlineSince = std::optional<qint64>();
    writeRowOne(c, changes);
}

void SettingsDao::setOfflineSince(Connection& c, qint64 millis) const
{
    UserSettingsTableCompanion changes;
    changes.offlineSince = std::optional<qint64>(millis);
    writeRowOne(c, changes);
}

qint64 SettingsDao::startOfflineSince(Connection& c, qint64 millis) const
{
    // The read and the write share one transaction. With 5000 stored, a call with 9000 returns
    // 5000 and writes nothing; after clearOfflineSince the same call stores and returns 9000.
    return c.transaction([&](Connection& t) {
        const auto row = getUserSettings(t);
        if (row && row->offlineSince) {
            return *row->offlineSince;
        }
        setOfflineSince(t, millis);
        return millis;
    });
}

void SettingsDao::clearOfflineSince(Connection& c) const
{
    UserSettingsTableCompanion changes;
    changes.offlineSince = std::optional<qint64>();
    writeRowOne(c, changes);
}

} // namespace kivora
