/*
 * Checks when the app may ask for a rating and what happens once the user agrees to give one. The
 * fixture puts an in-memory store and a controllable environment behind the static
 * AppRatingService calls. A test records the first launch and some sales, moves the clock, and
 * then asks whether a prompt is due. The last fixture tests follow a review request to the in-app
 * review or, failing that, to the store page through a fake links channel.
 */
#include "core/data/memory_preferences_store.h"
#include "core/platform/links_client.h"
#include "core/services/app_rating_service.h"
#include "fake_platform.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using namespace std::chrono_literals;
using test::waitForTask;

// The clock runs in microseconds but the stored first launch is in milliseconds, so the store is
// expected to hold 1'750'000'000'000.
constexpr qint64 day1 = 1'750'000'000'000'000; // micros

class AppRatingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferencesStore::setInstance(prefs);
        AppRatingService::Environment env;
        // These lambdas read the fixture's members when they are called, so a test can change the
        // time or the review flags after set-up.
        env.clock = [this] { return now; };
        env.reviewAvailable = [this]() -> QCoro::Task<bool> {
            // The exception is raised inside the coroutine, so it reaches the service when it
            // awaits the answer.
            if (reviewFails)
                throw std::runtime_error("no review facility");
            co_return reviewAvailable;
        };
        env.requestReview = [this]() -> QCoro::Task<void> {
            ++reviewsRequested;
            co_return;
        };
        env.links = std::make_shared<LinksClient>(&messenger);
        env.storeProductId = QStringLiteral("9NKIVORA0001");
        AppRatingService::setEnvironment(env);
    }
    void TearDown() override
    {
        // The environment is static and its lambdas capture this fixture, so it must be cleared
        // before the fixture goes away.
        AppRatingService::setEnvironment(std::nullopt);
        PreferencesStore::setInstance(nullptr);
    }
    // Sets the time relative to day1, not to the previous call, and negative hours are allowed.
    // One hour is 3'600'000'000 microseconds, too large for a 32-bit int.
    void at(std::chrono::hours sinceDay1) { now = day1 + sinceDay1.count() * 3'600'000'000LL; }
    bool prompt() { return waitForTask(AppRatingService::shouldPrompt()); }
    bool returning() { return waitForTask(AppRatingService::shouldPromptReturningUser()); }
    void sales(int n)
    {
        for (int i = 0; i < n; ++i)
            waitForTask(AppRatingService::recordPositiveSignal());
    }

    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    engine::Messenger messenger;
    qint64 now = day1;
    bool reviewAvailable = false;
    bool reviewFails = false;
    int reviewsRequested = 0;
};

TEST_F(AppRatingServiceTest, NoPromptBeforeTwoDaysEvenWithManySales)
{
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    sales(10);
    EXPECT_FALSE(prompt());
    at(47h);
    EXPECT_FALSE(prompt());
    // The limit is inclusive: exactly 48 hours after the first launch is enough.
    at(48h);
    EXPECT_TRUE(prompt());
    // The first launch is never moved.
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    EXPECT_EQ(prefs->getInt(QStringLiteral("rating_first_launch_at")), day1 / 1000);
}

TEST_F(AppRatingServiceTest, PromptsAreSixtyDaysApartAndAtMostThree)
{
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    sales(3);
    struct Step {
        int day;
        bool expected;
        bool thenPrompt;
    };
    // Days count from 1, so day 3 is 48 hours after the first launch. Day 62 is 59 days after the
    // first prompt and too early, while day 63 is exactly 60. Day 400 is refused because three
    // prompts have been recorded.
    const Step steps[] = { { 3, true, true }, { 62, false, false }, { 63, true, true },
        { 123, true, true }, { 400, false, false } };
    for (const Step s : steps) {
        at(std::chrono::hours(24 * (s.day - 1)));
        EXPECT_EQ(prompt(), s.expected) << "day " << s.day;
        if (s.thenPrompt)
            waitForTask(AppRatingService::recordPrompted());
    }
    EXPECT_EQ(prefs->getInt(QStringLiteral("rating_prompt_count")), 3);
}

// Two sales are too few for the ordinary prompt, so it stays false at seven days while the
// returning-user prompt becomes due. One recorded prompt then ends the latter, even 200 days on.
TEST_F(AppRatingServiceTest, ReturningUserWithFewSalesIsAskedOnceAfterSevenDays)
{
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    sales(2);
    at(24h * 6);
    EXPECT_FALSE(prompt());
    EXPECT_FALSE(returning());
    at(24h * 7);
    EXPECT_FALSE(prompt());
    EXPECT_TRUE(returning());
    waitForTask(AppRatingService::recordPrompted());
    at(24h * 200);
    EXPECT_FALSE(returning());
}

TEST_F(AppRatingServiceTest, WithoutFirstLaunchOrWithTheClockSetBackNothingIsTrue)
{
    sales(5);
    at(24h * 30);
    EXPECT_FALSE(prompt());
    EXPECT_FALSE(returning());
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    // The first launch was recorded at day 30, so the time since then is now minus 60 days. A
    // negative span must not count as long enough.
    at(-24h * 30);
    EXPECT_FALSE(prompt());
    EXPECT_FALSE(returning());
}

TEST_F(AppRatingServiceTest, ReviewMarksRatedFirstAndUsesTheInAppReviewWhenThere)
{
    waitForTask(AppRatingService::recordFirstLaunchIfNeeded());
    sales(3);
    // Ten days and three sales would otherwise make the prompt due, so the false answer below
    // comes from the rated flag.
    at(24h * 10);
    reviewAvailable = true;
    waitForTask(AppRatingService::requestNativeReview());
    EXPECT_EQ(reviewsRequested, 1);
    EXPECT_EQ(prefs->getBool(QStringLiteral("rating_has_rated")), true);
    EXPECT_FALSE(prompt());
    EXPECT_FALSE(returning());
}

TEST_F(AppRatingServiceTest, WithoutInAppReviewTheStorePageOpensOnlyWhenItCan)
{
    QList<QString> launched;
    bool canLaunch = false;
    test::FakeChannel links(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            if (call.method == QLatin1String("canLaunch")) {
                result->success(canLaunch);
            } else {
                // Calls other than canLaunch are treated as a launch, and their url argument is
                // kept for the checks.
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
                result->success(true);
            }
        });
    // A failing availability check is handled like "not available", and the request moves on to
    // the store page. The rated flag is set even when that page cannot be opened.
    reviewFails = true;
    waitForTask(AppRatingService::requestNativeReview());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(prefs->getBool(QStringLiteral("rating_has_rated")), true);

    canLaunch = true;
    // The flag set by the first request does not block a second one, which now opens the page.
    waitForTask(AppRatingService::requestNativeReview());
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(
        launched.first(), QStringLiteral("ms-windows-store://review/?ProductId=9NKIVORA0001"));
    EXPECT_EQ(reviewsRequested, 0);
}

TEST(AppRatingStoreLinkTest, OnlyPlainProductIdsBuildALink)
{
    EXPECT_TRUE(AppRatingService::storeReviewUrl(QString()).isEmpty());
    // Characters such as & or / would alter the query or path of the link, so these ids give an
    // empty URL.
    EXPECT_TRUE(AppRatingService::storeReviewUrl(QStringLiteral("9N&x=1")).isEmpty());
    EXPECT_TRUE(AppRatingService::storeReviewUrl(QStringLiteral("../x")).isEmpty());
    EXPECT_FALSE(AppRatingService::storeReviewUrl(QStringLiteral("9NBLGGH4NNS1")).isEmpty());
}

} // namespace
} // namespace kivora
