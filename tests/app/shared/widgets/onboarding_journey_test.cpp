/*
 * Checks a guided journey whose current stop lives in the shared PreferencesStore, so both tests
 * run on an in-memory store of their own. A test primes the journey at "/cashflow" and then calls
 * advanceFrom, which stores the next stop at once and passes its path to a callback after a delay.
 */
#include "core/data/memory_preferences_store.h"
#include "shared/widgets/tour/onboarding_journey.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

class OnboardingJourneyTest : public ::testing::Test {
protected:
    void SetUp() override { PreferencesStore::setInstance(store_); }
    void TearDown() override { PreferencesStore::setInstance(nullptr); }
    std::shared_ptr<MemoryPreferencesStore> store_ = std::make_shared<MemoryPreferencesStore>();
    QWidget screen_;
};

TEST_F(OnboardingJourneyTest, WalksCashFlowStockSalesThenEnds)
{
    QStringList went;
    const auto go = [&](const QString& path) { went << path; };
    EXPECT_FALSE(OnboardingJourney::isInProgress());
    OnboardingJourney::prime();
    EXPECT_TRUE(OnboardingJourney::isAt("/cashflow"));
    OnboardingJourney::advanceFrom(&screen_, "/cashflow", QString("/inventory"), go);
    EXPECT_TRUE(OnboardingJourney::isAt("/inventory")) << "stored before the delay";
    EXPECT_TRUE(went.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return went.size() == 1; }, 3000));
    OnboardingJourney::advanceFrom(&screen_, "/inventory", QString("/sales"), go);
    EXPECT_TRUE(QTest::qWaitFor([&] { return went.size() == 2; }, 3000));
    // With no next stop the journey ends straight away. The wait that follows gives a stray third
    // callback time to arrive before the visited paths are compared.
    OnboardingJourney::advanceFrom(&screen_, "/sales", std::nullopt, go);
    EXPECT_FALSE(OnboardingJourney::isInProgress());
    QTest::qWait(600);
    EXPECT_EQ(went, QStringList({ "/inventory", "/sales" }));
}

TEST_F(OnboardingJourneyTest, AnotherStopOrAGoneScreenChangesNothing)
{
    int went = 0;
    OnboardingJourney::prime();
    OnboardingJourney::advanceFrom(&screen_, "/inventory", QString("/sales"), [&](auto) { ++went; });
    OnboardingJourney::advanceFrom(nullptr, "/cashflow", QString("/inventory"), [&](auto) { ++went; });
    // Checking the counter at once would prove nothing, because a callback that had been scheduled
    // would still be waiting out its delay.
    QTest::qWait(600);
    EXPECT_TRUE(OnboardingJourney::isAt("/cashflow"));
    EXPECT_EQ(went, 0);
    OnboardingJourney::end();
    EXPECT_FALSE(OnboardingJourney::isInProgress());
}

} // namespace
} // namespace kivora
