/*
 * Checks the customer and debt providers against a database, with the signed-in user, the rights
 * and the business held in small state providers that a test can switch. SetUp builds a container
 * whose overrides feed those switches, plus the fixture's database and clock, into the app's own
 * providers. A test stores rows, flips a switch or runs SQL, then reads again through list(),
 * which subscribes on first use and settles before it reads. Subscriptions must go before the
 * container, and the container before the fixture's own teardown.
 */
#include "customers_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/debt/data/debt_providers.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The values of these three are set per container, so each test starts again from the shop,
// uid-member and owner rights.
const StateProvider<QString> testBusiness(
    QStringLiteral("testBusiness"), [](Ref) { return QString::fromLatin1(kShop); });
const StateProvider<std::optional<QString>> testUid(QStringLiteral("testUid"),
    [](Ref) { return std::optional<QString>(QStringLiteral("uid-member")); });
const StateProvider<PermissionService> testRights(
    QStringLiteral("testRights"), [](Ref) { return PermissionService::owner(); });

class CustomerProvidersTest : public CustomersTest {
public:
    void SetUp() override
    {
        CustomersTest::SetUp();
        // A plain pointer that the overrides can copy; the container does not own the database.
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        // The sync service is overridden with a null pointer. The policy is a second notifier on
        // the same database and clock, separate from the fixture's own.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith([](Ref ref) { return ref.watch(testUid); }),
            tenantOwnerUidProvider.overrideWith([](Ref) {
                // Differs from uid-member, so the signed-in user is not the owner by uid; owner
                // rights come from testRights.
                return std::optional<QString>(QStringLiteral("owner-1"));
            }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusiness)); }),
        });
    }
    void TearDown() override
    {
        // The container holds a raw pointer to the database, so it is dropped before the base
        // teardown runs, and the subscriptions on it go first.
        subscriptions.clear();
        container.reset();
        CustomersTest::TearDown();
    }

    // The list as a screen watching it sees it now.
    std::vector<Customer> list()
    {
        // One subscription is opened and kept for the whole test, so later calls see an updated
        // list and not a first read.
        if (subscriptions.empty())
            subscriptions.push_back(container->listen(customerListProvider, &owner,
                [](const auto&, const auto&) {}));
        settle();
        // A list that has no value reads as empty.
        return container->read(customerListProvider).valueOr({});
    }
    QStringList names()
    {
        QStringList n;
        for (const Customer& c : list())
            n << c.name();
        return n;
    }

    void addOwned(const QString& name, const QString& creator, const QString& assignee = {})
    {
        // addCustomer takes neither a creator nor an assignee, so both are set by SQL afterwards.
        const QString id = addCustomer(name);
        exec("UPDATE customers SET created_by = ?, assigned_to_user_id = ? WHERE id = ?",
            { creator, assignee, id });
    }

    std::unique_ptr<ProviderContainer> container;
    QObject owner;
    std::vector<Subscription> subscriptions;
};

TEST_F(CustomerProvidersTest, ListFollowsVisibilityBusinessAndDeletes)
{
    // Amina is the member's by creation, Baraka by assignment, Chausiku by neither.
    addOwned(QStringLiteral("Amina"), QStringLiteral("uid-member"));
    addOwned(QStringLiteral("Baraka"), QStringLiteral("uid-other"), QStringLiteral("uid-member"));
    addOwned(QStringLiteral("Chausiku"), QStringLiteral("uid-other"));
    EXPECT_EQ(names(), (QStringList { "Amina", "Baraka", "Chausiku" }));

    // With viewCustomers a member sees the customers they created or are assigned to, even under
    // DataScope::all, so Chausiku drops out.
    testRights.set(*container, PermissionService::forMember({ AppPermission::viewCustomers }, DataScope::all));
    EXPECT_EQ(names(), (QStringList { "Amina", "Baraka" }));
    // The scope is the same as before, yet with viewDebt the three customers are back: the
    // permission decides here, not the scope.
    testRights.set(*container, PermissionService::forMember({ AppPermission::viewDebt }, DataScope::all));
    EXPECT_EQ(names().size(), 3);

    testRights.set(*container, PermissionService::forMember({}, DataScope::all));
    testUid.set(*container, std::nullopt);
    EXPECT_TRUE(names().isEmpty());

    // testUid is still empty, so an owner's list does not depend on a uid.
    testRights.set(*container, PermissionService::owner());
    auto repo = container->read(customerRepositoryProvider);
    await(repo->remove(QStringLiteral("c-Chausiku")));
    EXPECT_EQ(names(), (QStringList { "Amina", "Baraka" }));

    // An empty business id gives an empty list and a repository without a business, not an error.
    testBusiness.set(*container, QString());
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(container->read(customerRepositoryProvider)->businessId().isEmpty());
}

TEST_F(CustomerProvidersTest, ReceivablesAndPayablesByDaysOverdue)
{
    auto debts = container->read(debtRepositoryProvider);
    // daysOverdue counts back from the fixture's clock at 10 March 2025: 10 gives a due date of 28
    // February, -3 gives 13 March.
    const auto add = [&](const char* id, const QString& type, int daysOverdue, double paid) {
        Debt::Fields f;
        f.id = QString::fromLatin1(id);
        f.type = type;
        f.originalAmount = 1000;
        f.paidAmount = paid;
        f.dueDate = now().date().addDays(-daysOverdue).toString(Qt::ISODate);
        OfflineFirstWriter writer(db(), *policy, time.clock());
        const Debt d(f);
        const DebtDao* dao = &db().debtDao();
        // The write is awaited here, while the local writer it runs on is still alive.
        await(writer.write([dao, d](OutboxWriteScope& scope) {
            DebtStep::addNew(scope, *dao, QString::fromLatin1(kShop), d);
        }));
    };
    add("r-late", DebtType::receivable, 10, 0);
    add("r-soon", DebtType::receivable, -3, 0);
    // Paid in full, so it is in neither the list nor the total, though it is the longest overdue.
    add("r-paid", DebtType::receivable, 40, 1000);
    add("p-late", DebtType::payable, 10, 0);
    add("p-soon", DebtType::payable, -3, 250);
    // Held in a local so that the debt list stays watched until the test body ends, which is
    // before TearDown resets the container.
    auto sub = container->listen(debtListProvider, &owner,
        [](const auto&, const auto&) {});
    settle();
    const auto ids = [](const std::vector<Debt>& ds) {
        QStringList out;
        for (const Debt& d : ds)
            out << d.id();
        return out;
    };
    // Receivables run from most to least overdue, payables the other way round: -3 days comes
    // before 10.
    EXPECT_EQ(ids(container->read(receivablesProvider)), (QStringList { "r-late", "r-soon" }));
    EXPECT_EQ(ids(container->read(payablesProvider)), (QStringList { "p-soon", "p-late" }));
    // Two open receivables of 1000 make 2000. Payables count what is left to pay: 1000 + (1000 -
    // 250) = 1750.
    EXPECT_DOUBLE_EQ(container->read(totalReceivablesProvider), 2000);
    EXPECT_DOUBLE_EQ(container->read(totalPayablesProvider), 1750);
}

// The list re-read after each write keeps the customers of unchanged rows; what a member sees
// must still be what a fresh read of their customers gives, in name order.
TEST_F(CustomerProvidersTest, AMembersListFollowsEveryChangeOfItsRows)
{
    // The member is uid-member, testUid's starting value, which the SQL in fresh repeats.
    testRights.set(*container, PermissionService::forMember({ AppPermission::viewCustomers }, DataScope::all));
    addOwned(QStringLiteral("Amina"), QStringLiteral("uid-member"));
    addOwned(QStringLiteral("Baraka"), QStringLiteral("uid-other"), QStringLiteral("uid-member"));
    addOwned(QStringLiteral("Chausiku"), QStringLiteral("uid-other"));
    addOwned(QStringLiteral("Dotto"), QStringLiteral("uid-member"));
    const CustomersTableTable* table = &db().customersTable();
    // Reads past the providers and maps each row anew, so nothing kept from an earlier read can be
    // in the result.
    const auto fresh = [&] {
        const auto rows = run([table](Connection& c) {
            return c.select(*table,
                QStringLiteral("WHERE (created_by = 'uid-member' OR assigned_to_user_id = "
                               "'uid-member') AND is_deleted = 0 ORDER BY name, rowid"));
        });
        std::vector<Customer> out;
        for (const auto& row : rows)
            out.push_back(CustomerMapper::fromRow(row));
        return out;
    };
    // The member's names become Baraka, Dotto, Zuhura after the rename; Dotto, Zuhura once Baraka
    // is unassigned; Chausiku, Dotto, Zuhura; then Chausiku, Zuhura after the delete; and Amani,
    // Chausiku at the end. Ids keep the first name, so the last step finds its row under c-Amina
    // and none under c-Zuhura.
    const char* const steps[] = {
        "UPDATE customers SET balance = 700 WHERE id = 'c-Dotto'",
        "UPDATE customers SET name = 'Zuhura' WHERE id = 'c-Amina'",
        "UPDATE customers SET assigned_to_user_id = '' WHERE id = 'c-Baraka'",
        "UPDATE customers SET assigned_to_user_id = 'uid-member' WHERE id = 'c-Chausiku'",
        "UPDATE customers SET is_deleted = 1 WHERE id = 'c-Dotto'",
        "UPDATE customers SET phone = '0700', name = 'Amani' WHERE id = 'c-Zuhura' OR id = 'c-Amina'",
    };
    // This first call opens the subscription, so the lists compared in the loop come from updates.
    EXPECT_EQ(list(), fresh());
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        exec(QString::fromLatin1(sql));
        const std::vector<Customer> shown = list();
        EXPECT_EQ(shown, fresh());
        // Tests visibility by the customer's own rule as well, apart from the SQL condition in
        // fresh.
        for (const Customer& c : shown)
            EXPECT_TRUE(c.isVisibleTo(QStringLiteral("uid-member"))) << c.name().toStdString();
    }
}

} // namespace
