/*
 * Checks the store of notices, where business, type and optional entity together form a key with
 * one row at most. Repeating a key rewrites the text in place and keeps the row's id, creation
 * time and read mark. The two prunings thin the table in different ways: one drops notices whose
 * entity is not in a given set, the other drops read notices by the age of their last update. Rows
 * of a second business are present in most tests to show that the calls stay within one business.
 */
#include "dao_fixture.h"

#include "core/database/daos/dao_support.h"
#include "core/database/daos/notification_log_dao.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

// 24 × 3600 × 1000 milliseconds. It is 64 bits wide because 400 days make 34,560,000,000, which
// does not fit in 32.
constexpr qint64 day = 86'400'000;

class NotificationLogDaoTest : public DaoTest {
protected:
    NotificationLogDao& dao() { return db().notificationLogDao(); }

    // Returns true when the key was new and false when an existing row was rewritten. A missing
    // entity stands for a notice about the business as a whole.
    bool upsert(const char* business, const char* type, std::optional<QString> entity,
        const char* title, const char* body = "body")
    {
        NotificationLogDao* d = &dao();
        return run([=](Connection& c) {
            return d->upsertByKey(c, QString::fromLatin1(business), QString::fromLatin1(type),
                entity, QString::fromUtf8(title), QString::fromUtf8(body));
        });
    }

    std::vector<NotificationLogTableData> all()
    {
        return run([this](Connection& c) {
            return c.select(db().notificationLogTable(),
                QStringLiteral("ORDER BY business_id, type, entity_id"));
        });
    }

    std::vector<QString> entities(const char* business, const char* type)
    {
        std::vector<QString> out;
        for (const auto& r : all()) {
            if (r.businessId == QLatin1String(business) && r.type == QLatin1String(type)) {
                out.push_back(r.entityId.value_or(QStringLiteral("<none>")));
            }
        }
        return out;
    }
};

TEST_F(NotificationLogDaoTest, SameKeyTwiceKeepsOneRowWithTheNewText)
{
    EXPECT_TRUE(upsert(kShop, "low_stock", QStringLiteral("sugar"), "Low stock"));
    const auto first = all().at(0);
    // The key is part of the id, after a leading part that the test leaves open.
    EXPECT_TRUE(first.id.endsWith(QLatin1String("-biz-shop-low_stock-sugar")));
    EXPECT_EQ(first.isRead, 0);
    NotificationLogDao* d = &dao();
    run([d, id = first.id](Connection& c) { d->markAsRead(c, id); });
    // Both times are set far into the past, so a new stamp is certain to be greater and an
    // untouched one is still exactly 5.
    exec(QStringLiteral("UPDATE notification_log SET created_at = 5, updated_at = 5"));

    EXPECT_FALSE(upsert(kShop, "low_stock", QStringLiteral("sugar"), "Stock low", "2 left"));
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, first.id);
    EXPECT_EQ(rows[0].title, QLatin1String("Stock low"));
    EXPECT_EQ(rows[0].body, QLatin1String("2 left"));
    EXPECT_EQ(rows[0].createdAt, 5);
    EXPECT_GT(rows[0].updatedAt, 5);
    // New text does not make a read notice unread again.
    EXPECT_EQ(rows[0].isRead, 1);
}

TEST_F(NotificationLogDaoTest, KeysSeparateBusinessesTypesAndMissingEntities)
{
    EXPECT_TRUE(upsert(kShop, "sync_failure", std::nullopt, "Sync failed"));
    // In SQL, NULL does not equal NULL, so a plain comparison of entity_id would miss the first
    // row and add a second. False shows that a missing entity is matched as part of the key.
    EXPECT_FALSE(upsert(kShop, "sync_failure", std::nullopt, "Sync failed again"));
    EXPECT_TRUE(upsert(kKiosk, "sync_failure", std::nullopt, "Sync failed"));
    // An empty id is a key of its own, different from a missing entity, so this adds a row.
    EXPECT_TRUE(upsert(kShop, "sync_failure", QString(), "Empty entity is an entity"));
    EXPECT_TRUE(upsert(kShop, "overdue_debt", QStringLiteral("d1"), "Overdue"));
    // The five calls leave four rows: shop without entity, kiosk without entity, shop with the
    // empty entity, and the overdue debt.
    EXPECT_EQ(all().size(), 4u);

    NotificationLogDao* d = &dao();
    run([d](Connection& c) {
        d->deleteByKey(c, QString::fromLatin1(kShop), QStringLiteral("sync_failure"), std::nullopt);
    });
    // Deleting with no entity takes just the row without one. It is not a wildcard for the whole
    // type.
    EXPECT_EQ(entities(kShop, "sync_failure"), (std::vector<QString> { "" }));
    EXPECT_EQ(entities(kKiosk, "sync_failure"), (std::vector<QString> { "<none>" }));
}

TEST_F(NotificationLogDaoTest, PruneStaleForTypeKeepsListedEntities)
{
    // Rebuilt for each case because pruning deletes rows. The overdue debt and the kiosk row are
    // controls: one shares an entity id with the pruned type, the other shares the type, and both
    // must survive.
    auto seed = [&] {
        exec(QStringLiteral("DELETE FROM notification_log"));
        for (const char* e : { "a", "b", "c" }) {
            upsert(kShop, "low_stock", QString::fromLatin1(e), "Low");
        }
        upsert(kShop, "low_stock", std::nullopt, "Business-wide");
        upsert(kShop, "overdue_debt", QStringLiteral("a"), "Overdue");
        upsert(kKiosk, "low_stock", QStringLiteral("z"), "Low");
    };
    struct Case {
        const char* name;
        QSet<QString> keep;
        // Listed in sorted order, as the result is sorted before comparing; "<" comes before the
        // letters.
        std::vector<QString> left;
    };
    // The business-wide row has no entity id to list. It stays when the set holds something, yet
    // goes when the set is empty, since that clears the type. An unknown id such as "x" is ignored
    // and creates nothing.
    const Case cases[] = {
        { "empty set removes every row of the type", {}, {} },
        { "one kept", { QStringLiteral("b") }, { "<none>", "b" } },
        { "several kept, one unknown",
            { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("x") },
            { "<none>", "a", "c" } },
    };
    NotificationLogDao* d = &dao();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        seed();
        const QSet<QString> keep = t.keep;
        run([d, keep](Connection& c) {
            d->pruneStaleForType(c, QString::fromLatin1(kShop), QStringLiteral("low_stock"), keep);
        });
        auto left = entities(kShop, "low_stock");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, t.left);
        EXPECT_EQ(entities(kShop, "overdue_debt").size(), 1u);
        EXPECT_EQ(entities(kKiosk, "low_stock").size(), 1u);
    }
}

TEST_F(NotificationLogDaoTest, PruneStaleForTypeWithAVeryLargeKeepSet)
{
    upsert(kShop, "low_stock", QStringLiteral("keep-7"), "Low");
    upsert(kShop, "low_stock", QStringLiteral("stale"), "Low");
    upsert(kShop, "low_stock", std::nullopt, "Business-wide");
    QSet<QString> keep;
    // 40,000 ids are more than SQLite's default limit on bound parameters in one statement, so
    // binding one per id would fail. The stored "keep-7" is in the set and "stale" is not.
    for (int i = 0; i < 40'000; ++i) {
        keep.insert(QStringLiteral("keep-%1").arg(i));
    }
    NotificationLogDao* d = &dao();
    run([d, keep](Connection& c) {
        d->pruneStaleForType(c, QString::fromLatin1(kShop), QStringLiteral("low_stock"), keep);
    });
    auto left = entities(kShop, "low_stock");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<QString> { "<none>", "keep-7" }));
}

// The cutoff is 30 days back. Read 31 days ago goes; read 29 days ago stays; unread stays even at
// 400 days. Age is taken from updated_at, as the creation times are left fresh.
TEST_F(NotificationLogDaoTest, PruneOldReadRemovesOnlyReadNoticesPastTheCutoff)
{
    for (const char* e : { "old-read", "old-unread", "new-read" }) {
        upsert(kShop, "overdue_debt", QString::fromLatin1(e), "Overdue");
    }
    upsert(kKiosk, "overdue_debt", QStringLiteral("old-read"), "Overdue");
    const qint64 now = dao::nowMillis();
    // The kiosk's row has the same entity id, so it becomes read and old as well. Only its
    // business then keeps it from being pruned.
    exec(QStringLiteral("UPDATE notification_log SET is_read = 1, updated_at = ? "
                        "WHERE entity_id = 'old-read'"),
        { now - 31 * day });
    exec(
        QStringLiteral("UPDATE notification_log SET updated_at = ? WHERE entity_id = 'old-unread'"),
        { now - 400 * day });
    exec(QStringLiteral("UPDATE notification_log SET is_read = 1, updated_at = ? "
                        "WHERE entity_id = 'new-read'"),
        { now - 29 * day });
    NotificationLogDao* d = &dao();
    run([d, now](
            Connection& c) { d->pruneOldRead(c, QString::fromLatin1(kShop), now - 30 * day); });
    auto left = entities(kShop, "overdue_debt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<QString> { "new-read", "old-unread" }));
    EXPECT_EQ(entities(kKiosk, "overdue_debt").size(), 1u);
}

TEST_F(NotificationLogDaoTest, ReadMarksAndStreams)
{
    upsert(kShop, "low_stock", QStringLiteral("a"), "A");
    upsert(kShop, "low_stock", QStringLiteral("b"), "B");
    upsert(kKiosk, "low_stock", QStringLiteral("a"), "K");
    // Fixed times give the two shop rows a definite order: b at 200 is newer than a at 100 and has
    // to come first.
    exec(QStringLiteral(
        "UPDATE notification_log SET created_at = 100, updated_at = 100 WHERE entity_id = 'a'"));
    exec(QStringLiteral(
        "UPDATE notification_log SET created_at = 200, updated_at = 200 WHERE entity_id = 'b'"));
    auto unread = record(dao().watchUnreadCount(QString::fromLatin1(kShop)));
    auto list = record(dao().watchAll(QString::fromLatin1(kShop)));
    EXPECT_EQ(unread.last(), 2);
    ASSERT_EQ(list.last().size(), 2u);
    EXPECT_EQ(list.last()[0].entityId, QStringLiteral("b"));

    NotificationLogDao* d = &dao();
    // Copied out, because list.last() may be a different list after the next change.
    const QString bId = list.last()[0].id;
    run([d, bId](Connection& c) { d->markAsRead(c, bId); });
    // The streams get a chance to deliver the change before they are read again.
    settle();
    EXPECT_EQ(unread.last(), 1);
    // Reading does not stamp the row. The age used by pruneOldRead therefore runs from the last
    // change of text, not from the moment of reading.
    EXPECT_EQ(list.last()[0].updatedAt, 200);

    run([d](Connection& c) { d->markAllAsRead(c, QString::fromLatin1(kShop)); });
    settle();
    EXPECT_EQ(unread.last(), 0);
    const auto kiosk = run([d](Connection& c) {
        return d->findByKey(
            c, QString::fromLatin1(kKiosk), QStringLiteral("low_stock"), QStringLiteral("a"));
    });
    // The kiosk notice shares type and entity with one just marked, yet marking a whole business
    // read must not reach it.
    EXPECT_EQ(kiosk->isRead, 0);
}

} // namespace
