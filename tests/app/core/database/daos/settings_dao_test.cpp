/*
 * Checks the settings table, which is kept to a single row with id 1. Writers of the sync and
 * connection times create that row if it is absent and otherwise touch their own columns, so they
 * can run before a user is known. A full upsert then names the user on the same row, whatever id
 * it was given. The watched stream starts with an empty value and follows the row once it exists.
 */
#include "dao_fixture.h"

#include "core/database/daos/settings_dao.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

class SettingsDaoTest : public DaoTest {
protected:
    SettingsDao& dao() { return db().settingsDao(); }
    // Empty as long as no writer has run, which two tests use to see that nothing was stored.
    std::optional<UserSettingsTableData> row()
    {
        SettingsDao* d = &dao();
        return run([d](Connection& c) { return d->getUserSettings(c); });
    }
};

// Each writer on an empty table creates row 1, so the value is still there after a restart.
TEST_F(SettingsDaoTest, WritersCreateRowOneWhenAbsent)
{
    using Write = std::function<void(const SettingsDao&, Connection&)>;
    // The three times are the complete expected outcome: one left empty must be null in the row,
    // not merely unchecked.
    struct Case {
        const char* name;
        Write write;
        std::optional<qint64> lastSync;
        std::optional<qint64> lastOnline;
        std::optional<qint64> offlineSince;
    };
    // Clearing the offline time has nothing to clear on an empty table and expects three empty
    // times, but it too must leave a row behind.
    const Case cases[] = {
        { "last sync", [](const SettingsDao& d, Connection& c) { d.updateLastSyncAt(c, 111); }, 111,
            {}, {} },
        { "last online", [](const SettingsDao& d, Connection& c) { d.updateLastOnlineAt(c, 222); },
            {}, 222, {} },
        { "offline since", [](const SettingsDao& d, Connection& c) { d.setOfflineSince(c, 333); },
            {}, {}, 333 },
        { "clear offline", [](const SettingsDao& d, Connection& c) { d.clearOfflineSince(c); }, {},
            {}, {} },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        exec(QStringLiteral("DELETE FROM user_settings"));
        SettingsDao* d = &dao();
        const Write write = t.write;
        run([d, write](Connection& c) { write(*d, c); });
        // Closes the gap between cached and stored state: the row is read from the reopened
        // database. The DAO pointer taken before is not used afterwards; row() asks for it again.
        reopen();
        const auto r = row();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->id, 1);
        // These writers know neither user nor business, so both are stored as empty text, and
        // language and switches take their defaults.
        EXPECT_EQ(r->userId, QString());
        EXPECT_EQ(r->businessId, QString());
        EXPECT_EQ(r->lastSyncAt, t.lastSync);
        EXPECT_EQ(r->lastOnlineAt, t.lastOnline);
        EXPECT_EQ(r->offlineSince, t.offlineSince);
        EXPECT_EQ(r->language, QLatin1String("sw"));
        EXPECT_EQ(r->notificationSettings, QLatin1String("{}"));
    }
}

TEST_F(SettingsDaoTest, WritersChangeOnlyTheirColumnsOfAnExistingRow)
{
    SettingsDao* d = &dao();
    run([d](Connection& c) {
        UserSettingsTableCompanion first
            = UserSettingsTableCompanion::insert(QStringLiteral("uid-1"), QStringLiteral("biz-1"));
        // A value that differs from the default "{}", so a writer that rebuilt the row instead of
        // updating it would be caught.
        first.notificationSettings = QStringLiteral("{\"masterEnabled\":false}");
        d->upsertUserSettings(c, first);
        d->setOfflineSince(c, 500);
        d->updateLastSyncAt(c, 900);
    });
    auto r = row();
    EXPECT_EQ(r->userId, QLatin1String("uid-1"));
    EXPECT_EQ(r->offlineSince, 500);
    EXPECT_EQ(r->lastSyncAt, 900);
    EXPECT_EQ(r->notificationSettings, QLatin1String("{\"masterEnabled\":false}"));

    // The connection coming back stores its time and clears the offline moment together.
    run([d](Connection& c) { d->updateLastOnlineAt(c, 1000); });
    r = row();
    EXPECT_EQ(r->lastOnlineAt, 1000);
    EXPECT_EQ(r->offlineSince, std::nullopt);
    // Storing the online time changes two columns and leaves the last sync at 900.
    EXPECT_EQ(r->lastSyncAt, 900);
    EXPECT_EQ(r->userId, QLatin1String("uid-1"));
}

TEST_F(SettingsDaoTest, UpsertForcesRowOneAndIgnoresUnusedColumns)
{
    SettingsDao* d = &dao();
    run([d](Connection& c) {
        UserSettingsTableCompanion values
            = UserSettingsTableCompanion::insert(QStringLiteral("uid-1"), QStringLiteral("biz-1"));
        // The id 7 is overridden with 1. Language and interval are accepted without error but not
        // stored, so the checks below find "sw" and 30 rather than "en" and 5.
        values.id = qint64(7);
        values.language = QStringLiteral("en");
        values.autoSyncInterval = qint64(5);
        d->upsertUserSettings(c, values);
        // The offline writers made the row first: the first save of the switches names the user.
        d->upsertUserSettings(c,
            UserSettingsTableCompanion::insert(QStringLiteral("uid-2"), QStringLiteral("biz-2")));
    });
    const auto all = run([this](Connection& c) { return c.select(db().userSettingsTable()); });
    // Two upserts with different users still make one row, and the later user replaces the earlier
    // one.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 1);
    EXPECT_EQ(all[0].userId, QLatin1String("uid-2"));
    EXPECT_EQ(all[0].language, QLatin1String("sw"));
    EXPECT_EQ(all[0].autoSyncInterval, 30);
}

TEST_F(SettingsDaoTest, UpsertWithoutUserIdIsRefused)
{
    SettingsDao* d = &dao();
    // Built empty instead of through insert(), which takes both ids, so that the user id is truly
    // absent and not just empty text.
    UserSettingsTableCompanion values;
    values.businessId = QStringLiteral("biz-1");
    EXPECT_THROW(run([d, values](Connection& c) { d->upsertUserSettings(c, values); }),
        InvalidDataException);
    // The refusal comes without leaving a half-filled row 1 behind.
    EXPECT_FALSE(row().has_value());
}

TEST_F(SettingsDaoTest, WatchFollowsRowOne)
{
    auto watched = record(dao().watchUserSettings());
    // Subscribing delivers a value at once, even with no row: an empty optional. A listener need
    // not wait for the first write to learn that nothing is stored.
    ASSERT_EQ(watched.count(), 1u);
    EXPECT_FALSE(watched.last().has_value());
    SettingsDao* d = &dao();
    run([d](Connection& c) { d->setOfflineSince(c, 42); });
    settle();
    ASSERT_TRUE(watched.last().has_value());
    EXPECT_EQ(watched.last()->offlineSince, 42);
}

} // namespace
