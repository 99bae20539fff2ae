/*
 * Runs the sales providers in a real provider container over the fixture's database, with the
 * user, the rights, the clock and the cloud-facing providers replaced. The tests record sales,
 * store them as if pulled from another device or edit rows by SQL, let the events settle and then
 * read the sales list. Besides the values they compare the data pointers of the maps, which tells
 * a map that was kept from one that was converted again. The last test changes the rights and the
 * user through two state providers and checks that the role, the operation context and the sales
 * scope follow.
 */
#include "sale_fixture.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/daos/invoice_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "features/sales/data/sales_providers.h"
#include "ledger/documents/sale_map.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Held as state rather than as a fixed override, so a test can sign the user out midway by setting
// nullopt. The current user id and the tenant owner both watch it and therefore change together.
const StateProvider<std::optional<QString>> testUid(QStringLiteral("salesTestUid"),
    [](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); });
// Starts with the owner's rights; RoleAndScope swaps in a member's to make the role recompute.
const StateProvider<PermissionService> testRights(
    QStringLiteral("salesTestRights"), [](Ref) { return PermissionService::owner(); });

// The container keeps a raw pointer to the fixture's database, so it has to be built after the
// fixture is up and be gone before the fixture is torn down.
class SalesProvidersTest : public SaleTest {
public:
    void SetUp() override
    {
        // Must come first: the database address and the clock used in the overrides are taken from
        // the fixture.
        SaleTest::SetUp();
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        // The sync service and the context repository are null and the cloud documents are a
        // default object, so the sales the tests see come from what they wrote to the database
        // themselves.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                // The builder may run after SetUp has returned, so it holds the database pointer
                // and the clock by value instead of referring to the locals.
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([](Ref ref) { return ref.watch(testUid); }),
            tenantOwnerUidProvider.overrideWith([](Ref ref) { return ref.watch(testUid); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentMemberProvider.overrideWith(
                [](Ref, StreamSink<std::optional<TeamMember>>) {}), // never loads
            userProfileStreamProvider.overrideWith([](Ref, StreamSink<RoleProfile> sink) {
                // The spaces around the id are on purpose: RoleAndScope expects the scope to carry
                // b1 without them.
                sink.add(QVariantMap { { QStringLiteral("businessId"), QStringLiteral(" b1 ") } });
            }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
        });
    }
    void TearDown() override
    {
        // The subscriptions belong to the container and go first, then the container, and last the
        // database it points to.
        subscriptions.clear();
        container.reset();
        SaleTest::TearDown();
    }

    // Listens with an empty callback and stores the subscription, so the provider stays listened
    // to until TearDown and follows its sources between reads. The settle() call lets the first
    // value arrive.
    template <class P> void keep(const P& provider)
    {
        subscriptions.push_back(container->listen(provider, &owner, [](const auto&, const auto&) {}));
        settle();
    }

    std::unique_ptr<ProviderContainer> container;
    // Given to each listen call as the listener's object. It is declared before the subscriptions,
    // so it is destroyed after them.
    QObject owner;
    std::vector<Subscription> subscriptions;
};

TEST_F(SalesProvidersTest, SalesListFollowsRecordedSales)
{
    keep(salesInvoiceListProvider);
    // The fallback holds one empty map, so an empty list can only be a loaded one; a provider
    // still loading would return the fallback and fail here.
    EXPECT_TRUE(container->read(salesInvoiceListProvider).valueOr({ OrderedMap() }).isEmpty());

    SaleRecorder recorder;
    const SaleOutcome out = await(recorder.record(paidDraft(), container->read(saleRecordContextProvider)));
    ASSERT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
    settle();
    const auto maps = container->read(salesInvoiceListProvider).valueOr({});
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps[0].value("invoiceNumber").toString(), out.invoiceNumber);
    EXPECT_EQ(maps[0].value("totalAmount").toDouble(), 3500.0);
    EXPECT_EQ(maps[0].value("paymentAccountId").toString(), QStringLiteral("pm_cash"));
    EXPECT_EQ(maps[0].value("createdBy").toString(), QStringLiteral("uid-1"));
}

TEST_F(SalesProvidersTest, ANewSaleKeepsTheMapsOfTheOthersAndAChangedSaleGetsANewOne)
{
    // Kept listened to through the whole test: maps can be carried over from one list to the next
    // only while the provider lives on between the reads.
    keep(salesInvoiceListProvider);
    const auto record = [this] {
        SaleDraft draft = paidDraft();
        draft.lines = { line(soap, "Soap", 1, 500) }; // the shop has stock for three
        SaleRecorder recorder;
        const SaleOutcome out = await(recorder.record(draft, container->read(saleRecordContextProvider)));
        EXPECT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
        settle();
        return out;
    };
    record();
    record();
    // This copy also keeps the old maps' storage allocated, so a map built later cannot land on
    // the same address and pass for a shared one.
    const auto before = container->read(salesInvoiceListProvider).valueOr({});
    ASSERT_EQ(before.size(), 2);
    record();
    const auto after = container->read(salesInvoiceListProvider).valueOr({});
    ASSERT_EQ(after.size(), 3);
    // the two older sales share their maps with the list before: nothing was converted again
    int shared = 0;
    // Compares each old map with each new one, so the order of the lists does not matter. Of the 2
    // × 3 = 6 pairs exactly two may match. A map converted again would hold equal entries at
    // another address and not be counted.
    for (const OrderedMap& old : before)
        for (const OrderedMap& now : after)
            if (now.entries().constData() == old.entries().constData())
                ++shared;
    EXPECT_EQ(shared, 2);

    // a changed row is converted anew: the list shows the change
    const QString id = after.back().value("id").toString();
    exec("UPDATE invoices SET status = 'cancelled', updated_at = updated_at + 1 WHERE id = ?", { id });
    // Restarts the stream, so the check also covers a list that is read again and must not bring
    // back the old map of the changed row.
    container->invalidate(saleMapStreamProvider);
    settle();
    const auto changed = container->read(salesInvoiceListProvider).valueOr({});
    // Without this flag the test would pass if the sale had dropped out of the list, as no status
    // would be compared at all.
    bool found = false;
    for (const OrderedMap& m : changed)
        if (m.value("id").toString() == id) {
            found = true;
            EXPECT_EQ(m.value("status").toString(), QStringLiteral("cancelled"));
        }
    EXPECT_TRUE(found);
}

// A sale as another device stores it, created `daysAgo` days before the clock.
Invoice pulledSale(const QString& id, int daysAgo, double total, QList<QString> lineNames)
{
    Invoice::Fields f;
    f.id = id;
    f.customerName = QStringLiteral("Neema");
    f.invoiceNumber = QStringLiteral("INV-") + id;
    // Counts back from 10 March 2025 at 09:00, so daysAgo = 3 gives 2025-03-07T09:00:00.000.
    f.date = QDateTime(QDate(2025, 3, 10).addDays(-daysAgo), QTime(9, 0)).toString(Qt::ISODateWithMs);
    f.status = QStringLiteral("paid");
    f.total = total;
    f.subtotal = total;
    f.amountPaid = total;
    for (const QString& name : lineNames) {
        InvoiceItem::Fields line;
        // The line id is the sale id and the name, such as pulled-1-Rice, so the names within one
        // sale must differ.
        line.id = id + QStringLiteral("-") + name;
        line.name = name;
        line.quantity = 1;
        // Splits the total evenly: 3000 over Rice and Salt makes 1500 each. With no names the loop
        // does not run, so nothing is divided by zero.
        line.unitPrice = total / double(lineNames.size());
        line.total = line.unitPrice;
        f.items.append(InvoiceItem(line));
    }
    return Invoice(f);
}

// Applies a row of changes to one database and checks two things after each: the list equals one
// built from nothing, and the sales the change did not touch still have their old maps. The steps
// build on each other, as pulled-2 has to be stored before its lines can be deleted, so their
// order matters.
TEST_F(SalesProvidersTest, TheListReReadAfterEachChangeIsTheListReadAfresh)
{
    keep(salesInvoiceListProvider);
    const auto record = [this] {
        SaleDraft draft = paidDraft();
        draft.lines = { line(soap, "Soap", 1, 500) };
        SaleRecorder recorder;
        const SaleOutcome out = await(recorder.record(draft, container->read(saleRecordContextProvider)));
        EXPECT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
        return out.invoiceId;
    };
    const InvoiceDao* dao = &db().invoiceDao();
    AppDatabase* database = &db();
    const QString shop = QString::fromLatin1(kShop);
    // Stores a sale as synced with a creation time of its own. The flag stored is true only where
    // pulled-1 is written a second time, over the row that is already there.
    const auto pull = [&](const Invoice& invoice, qint64 createdAtMs, bool stored) {
        run([&, database](Connection& c) {
            LocalInvoiceRepository(*database, shop)
                .upsert(c, invoice, createdAtMs, 1, QStringLiteral("synced"), createdAtMs, createdAtMs, stored);
        });
    };
    // The yardstick: reads the rows straight from the table and converts every one of them, with
    // no earlier list to lean on.
    const auto fresh = [&] {
        return run([dao, shop](Connection& c) {
            // Deleted rows are left out and the newest creation comes first. The lists are
            // compared as a whole, so a wrong order fails as well as a wrong map.
            const auto rows = c.select(dao->invoicesTable(),
                QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"), { shop });
            QList<OrderedMap> maps;
            for (const Invoice& invoice : LocalInvoiceRepository::hydrate(c, *dao, rows))
                maps.append(SaleMap::fromInvoice(invoice));
            return maps;
        });
    };
    const qint64 day = 24 * 3600 * 1000;
    const qint64 now = time.clock()() / 1000; // the clock tells microseconds
    const QString first = record();
    const QString second = record();
    pull(pulledSale(QStringLiteral("pulled-1"), 3, 3000, { QStringLiteral("Rice"), QStringLiteral("Salt") }), now - 3 * day, false);
    settle();

    // One change and the ids whose maps may differ afterwards. Sales that appear or vanish need no
    // entry, because the loop passes over a sale without an earlier map and does not meet one that
    // is gone.
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList changed; // the sales whose maps are made anew
    };
    // The lambdas capture by reference and run in the loop below, so whatever they name must be
    // declared before this table.
    const Step steps[] = {
        { "a recorded sale", [&] { record(); }, {} },
        { "a sale pulled from another device, made two days ago",
            [&] { pull(pulledSale(QStringLiteral("pulled-2"), 2, 1200, { QStringLiteral("Tea") }), now - 2 * day, false); },
            { QStringLiteral("pulled-2") } },
        { "a row changed without its change time",
            [&] { exec("UPDATE invoices SET status = 'cancelled' WHERE id = ?", { first }); }, { first } },
        { "lines changed, the row not",
            [&] { exec("UPDATE invoice_items SET quantity = quantity + 1, total = total * 2 WHERE invoice_id = ?", { second }); },
            { second } },
        { "a pulled sale stored again with other lines",
            [&] { pull(pulledSale(QStringLiteral("pulled-1"), 3, 3000, { QStringLiteral("Oil") }), now - 3 * day, true); },
            { QStringLiteral("pulled-1") } },
        { "every line of a sale gone", [&] { exec("DELETE FROM invoice_items WHERE invoice_id = ?", { QStringLiteral("pulled-2") }); },
            { QStringLiteral("pulled-2") } },
        { "a sale deleted", [&] { exec("UPDATE invoices SET is_deleted = 1 WHERE id = ?", { first }); }, {} },
        { "three hundred sales at once",
            [&] {
                // Stores all 300 in a single run, which makes the list take in a large batch at
                // once. Creation times rise by 1 ms from five days back, so the order among these
                // sales is fixed.
                run([&, database](Connection& c) {
                    const LocalInvoiceRepository repo(*database, shop);
                    for (int i = 0; i < 300; ++i)
                        repo.upsert(c, pulledSale(QStringLiteral("bulk-%1").arg(i), 5, 100 + i, { QStringLiteral("Soap") }),
                            now - 5 * day + i, 1, QStringLiteral("synced"), now, now, false);
                });
            },
            {} },
    };
    for (const Step& step : steps) {
        // Taken before the change and held until the pointers have been compared, for the same
        // reason as in the test above.
        const QList<OrderedMap> before = container->read(salesInvoiceListProvider).valueOr({});
        step.change();
        settle();
        const QList<OrderedMap> after = container->read(salesInvoiceListProvider).valueOr({});
        EXPECT_EQ(after, fresh()) << step.what;
        // every other sale kept its map: nothing else was converted again
        for (const OrderedMap& m : after) {
            const QString id = m.value("id").toString();
            const auto old = std::find_if(before.begin(), before.end(),
                [&id](const OrderedMap& b) { return b.value("id").toString() == id; });
            // A sale that was not listed before has no map to share, and one named in the step is
            // expected to get a new one.
            if (old == before.end() || step.changed.contains(id))
                continue;
            EXPECT_EQ(m.entries().constData(), old->entries().constData()) << step.what << " " << id.toStdString();
        }
    }
}

TEST_F(SalesProvidersTest, RoleAndScope)
{
    EXPECT_EQ(container->read(currentUserRoleProvider), QStringLiteral("owner"));
    // The role text follows the rights and not the user, who stays uid-1: an owner's rights read
    // as owner, rights made for a member read as member.
    testRights.set(*container, PermissionService::forMember({ AppPermission::createSale }, DataScope::all));
    settle();
    EXPECT_EQ(container->read(currentUserRoleProvider), QStringLiteral("member"));

    const InvoiceOperationContext operations = container->read(invoiceOperationContextProvider);
    EXPECT_EQ(operations.businessId, QString::fromLatin1(kShop));
    EXPECT_EQ(operations.role, QStringLiteral("member"));
    // Checks only that both are set; neither is called here.
    EXPECT_TRUE(operations.audit && operations.syncNow);

    // Holds the profile stream open, so its business id is there when the scope is resolved.
    keep(userProfileStreamProvider);
    const auto scope = await(resolveSalesScope(*container));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->context.businessId, QStringLiteral("b1"));
    EXPECT_EQ(scope->uid, QStringLiteral("uid-1"));

    // Without a user there is no scope, although the profile with its business id is still
    // listened to.
    testUid.set(*container, std::nullopt);
    settle();
    EXPECT_FALSE(await(resolveSalesScope(*container)));
}

} // namespace
