/*
 * Runs the inventory providers in a real container over the fixture's database, with session,
 * rights, clock and catalogue replaced by test values. A test changes a state provider such as the
 * business or the rights, lets the container settle, then reads the rebuilt repository, list,
 * actions or context. Writes go through a repository and come back through the watched lists. The
 * action tests also look at the stored row and the sync queue, so a refusal must leave both
 * untouched. Reads belong after settling, since a change reaches the dependent providers only
 * then.
 */
#include "inventory_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_level.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_providers.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/data/product_map.h"
#include "features/product/data/business_type_providers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The overrides in SetUp watch these three providers, so setting one in a test acts like a change
// of session while the container is running.
const StateProvider<QString> testBusiness(
    QStringLiteral("inventoryTestBusiness"), [](Ref) { return QString::fromLatin1(kShop); });
const StateProvider<std::optional<QString>> testOwner(QStringLiteral("inventoryTestOwner"),
    [](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); });
const StateProvider<PermissionService> testRights(
    QStringLiteral("inventoryTestRights"), [](Ref) { return PermissionService::owner(); });

// Owns the container and the subscriptions of one test. The providers work on the base fixture's
// database and clock, so what a test writes directly through repo also shows up in the container.
class InventoryProvidersTest : public InventoryTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the overrides below capture its database and clock.
        InventoryTest::SetUp();
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                // The policy shares the fixture's clock, so advancing the test time also lengthens
                // the time spent offline.
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            currentUserIdProvider.overrideWithValue(QStringLiteral("uid-1")),
            tenantOwnerUidProvider.overrideWith([](Ref ref) { return ref.watch(testOwner); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusiness)); }),
            currentBusinessTypeProvider.overrideWithValue(QStringLiteral("retail")),
            masterCategoriesProvider.overrideWithValue({}),
            masterCatalogRepositoryProvider.overrideWithValue(nullptr),
        });
    }
    void TearDown() override
    {
        // Subscriptions go before the container they listen to, and the container before the base,
        // since its providers hold a plain pointer to the database.
        subscriptions.clear();
        container.reset();
        InventoryTest::TearDown();
    }

    // Listens with an empty callback until TearDown, so the provider stays active and follows
    // changes between reads. Settling at the end lets the first value arrive before the test goes
    // on.
    template <class P> void keep(const P& provider)
    {
        subscriptions.push_back(
            container->listen(provider, &owner, [](const auto&, const auto&) {}));
        settle();
    }

    // A list that is still loading, or failed without earlier data, also gives an empty result
    // here; tests that care check isData first.
    QList<QVariantMap> maps() { return container->read(inventoryItemListProvider).valueOr({}); }

    std::unique_ptr<ProviderContainer> container;
    QObject owner;
    std::vector<Subscription> subscriptions;
};

TEST_F(InventoryProvidersTest, TheRepositoryFollowsTheBusinessAndTheTenantOwner)
{
    keep(inventoryProvider);
    const auto first = container->read(inventoryRepositoryProvider);
    EXPECT_EQ(first->businessId(), kShop);

    // The repository does not expose the owner here, so a different instance is the sign that it
    // was rebuilt for the new one.
    testOwner.set(*container, QStringLiteral("uid-2"));
    settle();
    const auto afterOwner = container->read(inventoryRepositoryProvider);
    EXPECT_NE(afterOwner, first);

    // Without a business the lists are empty, even with items stored for another.
    await(repo->save(item("Unga", 4)));
    testBusiness.set(*container, QString());
    settle();
    EXPECT_TRUE(container->read(inventoryRepositoryProvider)->businessId().isEmpty());
    // The fallback holds one item, so a provider without a value fails this check instead of
    // passing as empty.
    EXPECT_TRUE(container->read(inventoryProvider).valueOr({ InventoryItem() }).empty());
}

TEST_F(InventoryProvidersTest, TheMapListFollowsTheItemsInTheirOrder)
{
    keep(inventoryItemListProvider);
    EXPECT_TRUE(container->read(inventoryItemListProvider).isData());
    EXPECT_TRUE(maps().isEmpty());

    const auto repository = container->read(inventoryRepositoryProvider);
    // Saved before "Chai" yet expected after it, which shows that the list is ordered by name and
    // not by insertion.
    const QString unga = await(repository->save(item("Unga", 10, "U1"))).id;
    await(repository->save(item("Chai", 2)));
    settle();
    ASSERT_EQ(maps().size(), 2);
    EXPECT_EQ(maps()[0].value("name"), "Chai");
    EXPECT_EQ(maps()[1].value("id"), unga);

    // A sale re-emits the list; the sold item's map changes, the other is the same map.
    const QVariantMap chai = maps()[0];
    await(repository->adjustQuantity(unga, -3));
    settle();
    ASSERT_EQ(maps().size(), 2);
    EXPECT_EQ(maps()[0], chai);
    EXPECT_EQ(parseStock(maps()[1].value("quantity")), 7);
    // The map from the list must equal one converted directly from the stored row, so no field may
    // lag behind the sale.
    EXPECT_EQ(maps()[1], ProductMap::fromItem(InventoryMapper::fromRow(row(unga))));
}

// Uses a container of its own in which the item stream is scripted by a number: 0 sends nothing, 1
// sends one item and 2 sends an error.
TEST_F(InventoryProvidersTest, LoadingAndErrorsOfTheItemsPassThrough)
{
    const StateProvider<int> phase(QStringLiteral("inventoryTestPhase"), [](Ref) { return 0; });
    ProviderContainer local({
        inventoryProvider.overrideWith(
            [&phase](Ref ref, StreamSink<std::vector<InventoryItem>> sink) {
                // Watching the phase reruns this function on each change, and the new run sends
                // the next event.
                const int p = ref.watch(phase);
                if (p == 1)
                    sink.add({ item("Unga", 1) });
                if (p == 2)
                    sink.addError(std::make_exception_ptr(std::runtime_error("disk")));
            }),
        inventoryRepositoryProvider.overrideWithValue(repo),
    });
    QObject scope;
    const Subscription s
        = local.listen(inventoryItemListProvider, &scope, [](const auto&, const auto&) {});
    // In phase 0 nothing has been sent, so the map list must report loading rather than an empty
    // list.
    EXPECT_TRUE(local.read(inventoryItemListProvider).isLoading());
    EXPECT_FALSE(local.read(inventoryItemListProvider).hasValue());

    phase.set(local, 1);
    settle();
    ASSERT_TRUE(local.read(inventoryItemListProvider).isData());
    EXPECT_EQ(local.read(inventoryItemListProvider).valueOr({}).size(), 1);

    // An error after data keeps the maps of that data.
    phase.set(local, 2);
    settle();
    const auto failed = local.read(inventoryItemListProvider);
    // The state is an error, yet valueOr still finds the one map from phase 1, so a screen can go
    // on showing the old list.
    EXPECT_EQ(failed.kind(), AsyncValue<QList<QVariantMap>>::Kind::error);
    EXPECT_EQ(failed.valueOr({}).size(), 1);
}

// Tries each combination of rights, connection and id against a freshly saved product, and
// compares the outcome, the message, the row's deletion mark and the queue.
TEST_F(InventoryProvidersTest, DeleteChecksTheRightBeforeWriting)
{
    // Messages are compared as text and the language is shared by the whole process, so it is set
    // first and put back to English at the end.
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    struct Case {
        const char* name;
        PermissionService rights;
        bool offlineTooLong;
        bool emptyId;
        ProductActionOutcome::Kind kind;
        const char* message;
        bool deleted;
    };
    // Holds the neighbouring stock rights but not deleteStock, so neither editing nor adding may
    // stand in for deleting.
    const PermissionService clerk
        = PermissionService::forMember({ AppPermission::viewInventory, AppPermission::editStock,
                                           AppPermission::addStock },
            DataScope::all);
    // Has deleteStock alone, so a failure in the offline and empty id cases cannot come from
    // missing rights.
    const PermissionService deleter
        = PermissionService::forMember({ AppPermission::deleteStock }, DataScope::all);
    const Case cases[] = {
        { "without deleteStock", clerk, false, false, ProductActionOutcome::Kind::Refused,
            "You do not have permission for this.", false },
        { "nobody", PermissionService::nobody(), false, false,
            ProductActionOutcome::Kind::Refused, "You do not have permission for this.", false },
        { "offline too long", deleter, true, false, ProductActionOutcome::Kind::Failed,
            "Failed to delete. Try again.", false },
        { "no id", deleter, false, true, ProductActionOutcome::Kind::Ignored, "", false },
        { "a member with deleteStock", deleter, false, false, ProductActionOutcome::Kind::Done,
            "Product deleted", true },
        { "the owner", PermissionService::owner(), false, false,
            ProductActionOutcome::Kind::Done, "Product deleted", true },
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const QString id = await(repo->save(item(QString::fromUtf8(t.name), 3))).id;
        // The save has queued an entry of its own; clearing it leaves the count below to the
        // removal alone.
        exec("DELETE FROM sync_queue");
        testRights.set(*container, t.rights);
        if (t.offlineTooLong) {
            auto* policy = container->read(offlinePolicyProvider);
            await(policy->initialize());
            await(policy->markOffline());
            // Goes one hour past the 48 hours for which offline writes are accepted.
            time.advance(49 * kHourMicros);
        }
        settle();
        // Read after settling, so that the actions carry the rights of this case.
        const ProductActions actions = container->read(productActionsProvider);
        const ProductActionOutcome out = await(actions.remove(t.emptyId ? QString() : id));
        EXPECT_EQ(out.kind, t.kind);
        EXPECT_EQ(out.message, QString::fromUtf8(t.message));
        // A removal marks the row and keeps it in the table, so it can still be read here.
        EXPECT_EQ(row(id).isDeleted, t.deleted ? 1 : 0);
        const auto queued = entries();
        // Fatal on a mismatch, because queued[0] is read next and must exist.
        ASSERT_EQ(queued.size(), t.deleted ? 1u : 0u);
        if (t.deleted) {
            EXPECT_EQ(queued[0].operation, outbox::op::remove);
            EXPECT_EQ(queued[0].entityId, id);
        }
        if (t.offlineTooLong) {
            // The policy lives as long as the container, so without this the following cases would
            // be refused as offline too.
            await(container->read(offlinePolicyProvider)->markOnline());
            settle();
        }
    }

    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    testRights.set(*container, clerk);
    settle();
    // No product has the id "x", and still the answer is the refusal: rights are checked before
    // the product is looked up.
    EXPECT_EQ(await(container->read(productActionsProvider).remove(QStringLiteral("x"))).message,
        "Huna ruhusa ya kufanya hili.");
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
}

// Covers the two limits on handing a product to a member: editStock is required, and the write
// must leave the stock figure alone.
TEST_F(InventoryProvidersTest, ReassignChecksTheRightAndKeepsTheStock)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    // May add products but not edit them, which is not enough to reassign.
    const PermissionService adder
        = PermissionService::forMember({ AppPermission::viewInventory, AppPermission::addStock },
            DataScope::all);
    const PermissionService editor
        = PermissionService::forMember({ AppPermission::editStock }, DataScope::all);
    InventoryItem service = item(QStringLiteral("Haircut"), 0, {}, QStringLiteral("service"));
    const QString id = await(repo->save(service)).id;
    const QString stocked = await(repo->save(item(QStringLiteral("Soap"), 10))).id;
    // Drops the entries of the two saves, so the empty queue below proves that the refused call
    // wrote nothing.
    exec("DELETE FROM sync_queue");

    testRights.set(*container, adder);
    settle();
    ProductActionOutcome out = await(container->read(productActionsProvider)
                                         .reassign(id, QStringLiteral("m-1"), QStringLiteral("2026-01-01T10:00:00.000")));
    EXPECT_EQ(out.kind, ProductActionOutcome::Kind::Refused);
    EXPECT_EQ(out.message, "You do not have permission for this.");
    EXPECT_TRUE(entries().empty());

    testRights.set(*container, editor);
    settle();
    // Fetched again after the change of rights.
    const ProductActions actions = container->read(productActionsProvider);
    // An unknown id and an empty one both end as Ignored, with no message needed and nothing
    // queued.
    EXPECT_EQ(await(actions.reassign(QStringLiteral("missing"), QStringLiteral("m-1"), {})).kind,
        ProductActionOutcome::Kind::Ignored);
    EXPECT_EQ(await(actions.reassign({}, QStringLiteral("m-1"), {})).kind,
        ProductActionOutcome::Kind::Ignored);
    EXPECT_TRUE(entries().empty());

    // A sale on another device meanwhile: the reassignment must not write the old stock back.
    await(repo->adjustQuantity(stocked, -4));
    exec("DELETE FROM sync_queue");
    out = await(actions.reassign(stocked, QStringLiteral("m-1"), QStringLiteral("2026-01-01T10:00:00.000")));
    EXPECT_EQ(out.kind, ProductActionOutcome::Kind::Done);
    // 10 saved less 4 sold is 6. Writing back the item as it was first saved would have restored
    // 10.
    EXPECT_DOUBLE_EQ(row(stocked).quantity, 6);
    const auto queued = entries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, outbox::op::update);
    // The stock is kept out of the queued update as well, so sending it cannot overwrite the
    // figure elsewhere.
    EXPECT_FALSE(queued[0].payload.contains(QStringLiteral("currentStock")));
    const auto stored = await(repo->getById(stocked));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->assignedToUserId(), "m-1");

    exec("DELETE FROM sync_queue");
    // An empty member id is a valid request that clears the assignment, unlike an empty product
    // id.
    EXPECT_EQ(await(actions.reassign(id, QString(), {})).kind, ProductActionOutcome::Kind::Done);
    EXPECT_EQ(await(repo->getById(id))->assignedToUserId(), "");

    // Refused offline after 48 hours: the core's failure, nothing written.
    exec("DELETE FROM sync_queue");
    auto* policy = container->read(offlinePolicyProvider);
    await(policy->initialize());
    await(policy->markOffline());
    time.advance(49 * kHourMicros);
    settle();
    out = await(container->read(productActionsProvider).reassign(id, QStringLiteral("m-2"), {}));
    // Failed, not Refused: the editor's rights are sufficient, and it is the write itself that was
    // turned down.
    EXPECT_EQ(out.kind, ProductActionOutcome::Kind::Failed);
    EXPECT_EQ(out.message, "Failed to update. Try again.");
    EXPECT_TRUE(entries().empty());
    await(policy->markOnline());
}

// The save and production contexts bundle repository, user, business, rights and current items for
// an operation. Each must reflect the session at the moment it is read.
TEST_F(InventoryProvidersTest, OperationContextsCarryTheSession)
{
    // Both contexts are kept alive so that the saved item and the later change of rights reach
    // them.
    keep(productSaveContextProvider);
    keep(productionContextProvider);
    const auto repository = container->read(inventoryRepositoryProvider);
    await(repository->save(item("Unga", 5, "U1")));
    settle();

    const ProductSaveContext save = container->read(productSaveContextProvider);
    EXPECT_EQ(save.inventory, repository);
    EXPECT_EQ(save.uid, "uid-1");
    EXPECT_EQ(save.businessId, kShop);
    EXPECT_EQ(save.businessType, "retail");
    ASSERT_EQ(save.currentItems.size(), 1u);
    EXPECT_EQ(save.currentItems[0].name(), "Unga");
    // The context takes its time from the test clock, not from the system.
    EXPECT_EQ(save.now().toMSecsSinceEpoch(), time.millis());

    testRights.set(*container,
        PermissionService::forMember({ AppPermission::adjustStock }, DataScope::all));
    settle();
    const ProductionContext production = container->read(productionContextProvider);
    EXPECT_EQ(production.inventory, repository);
    EXPECT_TRUE(production.can(AppPermission::adjustStock));
    EXPECT_FALSE(production.can(AppPermission::manageExpenses));
    // The save context follows the same change of rights as the production context.
    EXPECT_FALSE(container->read(productSaveContextProvider).can(AppPermission::addStock));

    // A save through the context is refused for the member, and writes nothing.
    ProductFormInput input;
    input.name = QStringLiteral("Sukari");
    input.sellText = QStringLiteral("1500");
    input.stockText = QStringLiteral("4");
    // The input has a name, a price and a stock, so the refusal comes from the missing addStock
    // right.
    ProductSave op;
    const auto out = await(op.save(input, container->read(productSaveContextProvider)));
    EXPECT_EQ(out.kind, ProductSaveOutcome::Kind::Refused);
    // The one row is "Unga" from the start of the test.
    EXPECT_EQ(count("inventory_items"), 1);
}

} // namespace
