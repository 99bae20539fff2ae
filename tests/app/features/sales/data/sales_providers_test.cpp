#include "sale_fixture.h"

#include "core/data/context_firestore_repository.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/sales/data/sales_providers.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

const StateProvider<std::optional<QString>> testUid(QStringLiteral("salesTestUid"),
    [](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); });
const StateProvider<PermissionService> testRights(
    QStringLiteral("salesTestRights"), [](Ref) { return PermissionService::owner(); });

class SalesProvidersTest : public SaleTest {
public:
    void SetUp() override
    {
        SaleTest::SetUp();
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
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
                sink.add(QVariantMap { { QStringLiteral("businessId"), QStringLiteral(" b1 ") } });
            }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
        });
    }
    void TearDown() override
    {
        subscriptions.clear();
        container.reset();
        SaleTest::TearDown();
    }

    template <class P> void keep(const P& provider)
    {
        subscriptions.push_back(container->listen(provider, &owner, [](const auto&, const auto&) {}));
        settle();
    }

    std::unique_ptr<ProviderContainer> container;
    QObject owner;
    std::vector<Subscription> subscriptions;
};

TEST_F(SalesProvidersTest, SalesListFollowsRecordedSales)
{
    keep(salesInvoiceListProvider);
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
    const auto before = container->read(salesInvoiceListProvider).valueOr({});
    ASSERT_EQ(before.size(), 2);
    record();
    const auto after = container->read(salesInvoiceListProvider).valueOr({});
    ASSERT_EQ(after.size(), 3);
    // the two older sales share their maps with the list before: nothing was converted again
    int shared = 0;
    for (const OrderedMap& old : before)
        for (const OrderedMap& now : after)
            if (now.entries().constData() == old.entries().constData())
                ++shared;
    EXPECT_EQ(shared, 2);

    // a changed row is converted anew: the list shows the change
    const QString id = after.back().value("id").toString();
    exec("UPDATE invoices SET status = 'cancelled', updated_at = updated_at + 1 WHERE id = ?", { id });
    container->invalidate(saleMapStreamProvider);
    settle();
    const auto changed = container->read(salesInvoiceListProvider).valueOr({});
    bool found = false;
    for (const OrderedMap& m : changed)
        if (m.value("id").toString() == id) {
            found = true;
            EXPECT_EQ(m.value("status").toString(), QStringLiteral("cancelled"));
        }
    EXPECT_TRUE(found);
}

TEST_F(SalesProvidersTest, RoleAndScope)
{
    EXPECT_EQ(container->read(currentUserRoleProvider), QStringLiteral("owner"));
    testRights.set(*container, PermissionService::forMember({ AppPermission::createSale }, DataScope::all));
    settle();
    EXPECT_EQ(container->read(currentUserRoleProvider), QStringLiteral("member"));

    const InvoiceOperationContext operations = container->read(invoiceOperationContextProvider);
    EXPECT_EQ(operations.businessId, QString::fromLatin1(kShop));
    EXPECT_EQ(operations.role, QStringLiteral("member"));
    EXPECT_TRUE(operations.audit && operations.syncNow);

    keep(userProfileStreamProvider);
    const auto scope = await(resolveSalesScope(*container));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->context.businessId, QStringLiteral("b1"));
    EXPECT_EQ(scope->uid, QStringLiteral("uid-1"));

    testUid.set(*container, std::nullopt);
    settle();
    EXPECT_FALSE(await(resolveSalesScope(*container)));
}

} // namespace
