#pragma once

#include "finance_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"

#include <QDateTime>

namespace kivora::testing {

inline const StateProvider<QString> testBusinessId(
    QStringLiteral("testBusinessId"), [](Ref) { return QString(); });

// A container over the test database, with the current business set by hand and the device
// clock of the fixture.
class ProviderTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // 15 March 2026, local noon.
        *time.micros = QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        std::vector<Override> overrides {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusinessId)); }),
            cloudAuthProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWithValue(std::nullopt), // no auth to follow
            userProfileStreamProvider.overrideWithValue(std::nullopt),
            tenantOwnerUidProvider.overrideWithValue(std::nullopt),
        };
        for (Override& o : moreOverrides())
            overrides.push_back(std::move(o));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    void TearDown() override
    {
        container_.reset();
        FinanceTest::TearDown();
    }

    // A fixture's own start values (a signed-in user, say), after the ones above.
    virtual std::vector<Override> moreOverrides() { return {}; }

    ProviderContainer& c() { return *container_; }
    void setBusiness(const QString& id)
    {
        testBusinessId.set(c(), id);
        settle();
    }

    // Keeps an auto-disposed provider alive as a page would, until `owner` goes.
    template <class P> void follow(const P& provider, QObject* owner)
    {
        c().listen(provider, owner, [](const auto&, const auto&) {});
    }

    // The provider's data once it has some.
    template <class P> auto dataOf(const P& provider)
    {
        for (int i = 0; i < 50 && !c().read(provider).isData(); ++i)
            settle();
        const auto value = c().read(provider);
        EXPECT_TRUE(value.isData());
        using T = std::decay_t<decltype(*value.valueOrNull())>;
        return value.isData() ? *value.valueOrNull() : T {};
    }

    std::unique_ptr<ProviderContainer> container_;
};

} // namespace kivora::testing
