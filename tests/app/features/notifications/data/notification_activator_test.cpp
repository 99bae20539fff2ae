#include "dao_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/services/notification_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/notifications/data/notification_aggregator.h"
#include "features/notifications/data/notification_prefs_provider.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

const StateProvider<QString> business(QStringLiteral("business"), [](Ref) { return QString::fromLatin1(kShop); });
const StateProvider<NotificationPrefs> prefs(QStringLiteral("prefs"), [](Ref) { return NotificationPrefs {}; });
const StateProvider<std::vector<Debt>> debts(QStringLiteral("debts"), [](Ref) { return std::vector<Debt> {}; });
const StateProvider<bool> syncProblems(QStringLiteral("syncProblems"), [](Ref) { return false; });
const StateProvider<PermissionService> rights(
    QStringLiteral("rights"), [](Ref) { return PermissionService::owner(); });
const StateProvider<bool> rightsLoaded(QStringLiteral("rightsLoaded"), [](Ref) { return true; });

// The shell's view of the aggregator: it watches the activator while the inputs change.
class NotificationActivatorTest : public DaoTest {
public:
    void SetUp() override
    {
        DaoTest::SetUp();
        start();
    }
    void TearDown() override
    {
        stop();
        DaoTest::TearDown();
    }

    void start()
    {
        AppDatabase* database = &db();
        auto record = shown;
        auto clock = micros;
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(MicrosClock([clock] { return *clock; })),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(business)); }),
            notificationPrefsProvider.overrideWith(
                [](Ref ref, StreamSink<NotificationPrefs> sink) { sink.add(ref.watch(prefs)); }),
            debtListProvider.overrideWith(
                [](Ref ref, StreamSink<std::vector<Debt>> sink) { sink.add(ref.watch(debts)); }),
            lowStockItemsProvider.overrideWithValue({}),
            overdueInvoicesProvider.overrideWithValue({}),
            customerListProvider.overrideWithValue({}),
            syncHasProblemsProvider.overrideWith([](Ref ref) { return ref.watch(syncProblems); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(rights); }),
            permissionsLoadedProvider.overrideWith([](Ref ref) { return ref.watch(rightsLoaded); }),
            notificationAggregatorProvider.overrideWith([record, clock](Ref) {
                return std::make_shared<NotificationAggregator>(
                    [record](int, const QString& title, const QString&, const QString&) {
                        record->push_back(title);
                    },
                    [clock] { return QDateTime::fromMSecsSinceEpoch(*clock / 1000); });
            }),
        });
        activator = container->listen(notificationAggregatorActivatorProvider, &owner,
            [](const auto&, const auto&) {}, true);
        settle();
    }
    void stop()
    {
        activator = {};
        container.reset();
    }
    // Settles after an input change: the run it queued and the count it changed.
    void apply()
    {
        settle();
        settle();
    }
    qint64 count()
    {
        return run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notification_log")).toInt();
        });
    }
    static Debt overdue(const char* id)
    {
        Debt::Fields f;
        f.id = QString::fromLatin1(id);
        f.partyName = QStringLiteral("Zawadi");
        f.originalAmount = 5000;
        f.dueDate = QStringLiteral("2025-03-01");
        return Debt(f);
    }

    std::shared_ptr<qint64> micros = std::make_shared<qint64>(
        QDateTime(QDate(2025, 3, 10), QTime(9, 0)).toMSecsSinceEpoch() * 1000);
    std::shared_ptr<QStringList> shown = std::make_shared<QStringList>();
    QObject owner;
    std::unique_ptr<ProviderContainer> container;
    Subscription activator;
};

TEST_F(NotificationActivatorTest, InputsBecomeNoticesAndTheUnreadCount)
{
    debts.set(*container, { overdue("d1"), overdue("d2") });
    syncProblems.set(*container, true);
    apply();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(shown->size(), 3);
    EXPECT_EQ(NotificationService::unreadCountNotifier().value(), 3);

    // The same problems again within the day: no new notification.
    debts.set(*container, { overdue("d1") });
    apply();
    debts.set(*container, { overdue("d1"), overdue("d2") });
    apply();
    EXPECT_EQ(shown->size(), 3);
    *micros += qint64(24) * 3600 * 1'000'000;
    debts.set(*container, { overdue("d1") });
    apply();
    debts.set(*container, { overdue("d1"), overdue("d2") });
    apply();
    EXPECT_EQ(shown->size(), 4);

    // Switches: the debt kind off removes its notices; the master switch removes the rest.
    prefs.set(*container, NotificationPrefs { .overdueDebtEnabled = false });
    apply();
    EXPECT_EQ(count(), 1);
    prefs.set(*container, NotificationPrefs { .masterEnabled = false });
    apply();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(NotificationService::unreadCountNotifier().value(), 0);

    // A restart forgets what was shown: the notices that come back are notified again.
    stop();
    shown->clear();
    start();
    debts.set(*container, { overdue("d1") });
    apply();
    EXPECT_EQ(shown->size(), 1);

    business.set(*container, QString());
    apply();
    EXPECT_EQ(NotificationService::unreadCountNotifier().value(), 0);
}

// Notices by right: a kind reaches only a user who may open the page its tap opens, and while
// the rights are still loading nothing of a gated kind is pruned.
TEST_F(NotificationActivatorTest, NoticesFollowTheRightsOfTheirPages)
{
    const auto member = [](std::initializer_list<AppPermission> granted) {
        return PermissionService::forMember(PermissionSet(granted), DataScope::all);
    };
    struct Case {
        const char* name;
        PermissionService who;
        qint64 notices; // two overdue debts and a sync problem
    };
    const Case cases[] = {
        { "owner", PermissionService::owner(), 3 },
        { "member who may view debts", member({ AppPermission::viewDebt }), 3 },
        { "member who may view stock only", member({ AppPermission::viewInventory }), 1 },
        { "nobody", PermissionService::nobody(), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rights.set(*container, c.who);
        debts.set(*container, { overdue("d1"), overdue("d2") });
        syncProblems.set(*container, true);
        apply();
        EXPECT_EQ(count(), c.notices);
    }

    // Rights that load late: the debt notices stay until they are known, then follow them.
    rights.set(*container, PermissionService::owner());
    apply();
    ASSERT_EQ(count(), 3);
    shown->clear();
    rightsLoaded.set(*container, false);
    rights.set(*container, member({ AppPermission::viewInventory }));
    apply();
    EXPECT_EQ(count(), 3);
    rightsLoaded.set(*container, true);
    apply();
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(shown->isEmpty());
}

} // namespace

#include "core/database/daos/notification_log_dao.h"
#include "core/database/daos/settings_dao.h"
#include "features/notifications/data/notification_providers.h"

namespace {

class NotificationListsTest : public DaoTest {
public:
    void SetUp() override
    {
        DaoTest::SetUp();
        AppDatabase* database = &db();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(business)); }),
        });
        subs[0] = container->listen(notificationPrefsProvider, &owner, [](const auto&, const auto&) {});
        subs[1] = container->listen(unreadNotificationCountProvider, &owner, [](const auto&, const auto&) {});
        subs[2] = container->listen(notificationLogListProvider, &owner, [](const auto&, const auto&) {});
        settle();
    }
    void TearDown() override
    {
        for (auto& s : subs)
            s = {};
        container.reset();
        DaoTest::TearDown();
    }
    void addNotice(const char* entity)
    {
        const NotificationLogDao* dao = &db().notificationLogDao();
        const QString e = QString::fromLatin1(entity);
        run([dao, e](Connection& c) {
            dao->upsertByKey(c, QString::fromLatin1(kShop), QStringLiteral("low_stock"), e,
                QStringLiteral("t"), QStringLiteral("b"));
        });
        settle();
    }

    QObject owner;
    std::unique_ptr<ProviderContainer> container;
    Subscription subs[3];
};

TEST_F(NotificationListsTest, SwitchesCountAndListFollowTheStore)
{
    // A fresh installation has no settings row: everything is on.
    EXPECT_EQ(container->read(notificationPrefsProvider).valueOr({ .masterEnabled = false }),
        NotificationPrefs {});
    exec("INSERT INTO user_settings (id, user_id, business_id, notification_settings) "
         "VALUES (1, 'u', ?, '{\"overdueDebtEnabled\":false}')",
        { QString::fromLatin1(kShop) });
    settle();
    EXPECT_EQ(container->read(notificationPrefsProvider).valueOr({}),
        NotificationPrefs { .overdueDebtEnabled = false });

    addNotice("i1");
    addNotice("i2");
    EXPECT_EQ(container->read(unreadNotificationCountProvider).valueOr(-1), 2);
    const auto notices = container->read(notificationLogListProvider).valueOr({});
    ASSERT_EQ(notices.size(), 2u);
    const NotificationLogDao* dao = &db().notificationLogDao();
    const QString first = notices.front().id;
    run([dao, first](Connection& c) { dao->markAsRead(c, first); });
    settle();
    EXPECT_EQ(container->read(unreadNotificationCountProvider).valueOr(-1), 1);
    EXPECT_EQ(container->read(notificationLogListProvider).valueOr({}).size(), 2u);

    business.set(*container, QString());
    settle();
    EXPECT_EQ(container->read(unreadNotificationCountProvider).valueOr(-1), 0);
    EXPECT_TRUE(container->read(notificationLogListProvider).valueOr({}).empty());
}

} // namespace
