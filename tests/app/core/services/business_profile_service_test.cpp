/*
 * Checks how a user's business profile is cached as JSON in the preferences store and read back.
 * The fixture installs an in-memory store as the shared instance, so tests can compare the stored
 * text, plant damaged text or make writes fail. Profiles go in through cacheProfile and come back
 * through loadCachedProfile, with the user id as part of the key. The last test covers the
 * separate notifier that tells listeners about an update.
 */
#include "core/data/memory_preferences_store.h"
#include "core/services/business_profile_service.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

// The store is new for each test and is taken out of the shared instance afterwards, so no cached
// profile carries over.
class BusinessProfileServiceTest : public ::testing::Test {
protected:
    void SetUp() override { PreferencesStore::setInstance(prefs); }
    void TearDown() override { PreferencesStore::setInstance(nullptr); }
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
};

TEST_F(BusinessProfileServiceTest, StoresTheProfileInItsFormatKeepingNumbersExact)
{
    // The shop mixes value kinds on purpose. The null logoUrl and the nested map and list are left
    // out of the stored text, and so is employees, although it is a plain number.
    const QVariantMap shop { { QStringLiteral("id"), QStringLiteral("b1") },
        { QStringLiteral("businessName"), QStringLiteral("Mama Duka") },
        { QStringLiteral("logoUrl"), QVariant() },
        { QStringLiteral("workingHours"),
            QVariantMap { { QStringLiteral("mon"), QStringLiteral("8-5") } } },
        { QStringLiteral("phone"), QStringLiteral("+255700000001") },
        { QStringLiteral("hasWebsite"), false }, { QStringLiteral("employees"), 4 },
        { QStringLiteral("x"), qlonglong(12) }, { QStringLiteral("linkedin"), 2.5 },
        { QStringLiteral("facebook"), QVariantList { QStringLiteral("a") } } };
    // Values of the wrong type are replaced, not converted: the number 7 becomes an empty string
    // and the text "true" becomes false. Missing fields get an empty string, and the list entry
    // that is not a map is dropped.
    const QVariantMap profile { { QStringLiteral("selectedBusinessId"), QStringLiteral("b1") },
        { QStringLiteral("defaultContext"), 7 },
        { QStringLiteral("isTeamMember"), QStringLiteral("true") },
        { QStringLiteral("businesses"), QVariantList { shop, QStringLiteral("not a map") } } };
    waitForTask(BusinessProfileService::cacheProfile(QStringLiteral("u1"), profile));
    // The whole text is compared, so field order matters as well. Whole numbers must stay whole,
    // 12 and not 12.0, while 2.5 keeps its fraction.
    EXPECT_EQ(prefs->getString(QStringLiteral("business_profile_cache_v1_u1")),
        QStringLiteral(R"({"selectedBusinessId":"b1","defaultContext":"","defaultAccountType":"",)"
                       R"("isTeamMember":false,"businessId":"","businesses":[{"id":"b1",)"
                       R"("businessName":"Mama Duka","phone":"+255700000001","hasWebsite":false,)"
                       R"("x":12,"linkedin":2.5}]})"));
    const std::optional<OrderedMap> loaded
        = waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("u1")));
    ASSERT_TRUE(loaded);
    // A QVariantMap sorts its keys and would put businessId first. The loaded map keeps the stored
    // order.
    EXPECT_EQ(loaded->keys().first(), QStringLiteral("selectedBusinessId"));
    EXPECT_EQ(loaded->value(QStringLiteral("businesses")).toList().size(), 1);
}

TEST_F(BusinessProfileServiceTest, UsersKeepSeparateCopiesAndBadCopiesReadAsNone)
{
    waitForTask(BusinessProfileService::cacheProfile(
        QStringLiteral("u1"), { { QStringLiteral("businessId"), QStringLiteral("one") } }));
    waitForTask(BusinessProfileService::cacheProfile(
        QStringLiteral("u2"), { { QStringLiteral("businessId"), QStringLiteral("two") } }));
    EXPECT_EQ(waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("u1")))
                  ->value(QStringLiteral("businessId")),
        QStringLiteral("one"));
    EXPECT_EQ(waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("u2")))
                  ->value(QStringLiteral("businessId")),
        QStringLiteral("two"));

    // Valid JSON that is not an object, empty text and broken JSON all read as no profile, the
    // same as a user who has nothing stored.
    for (const char* stored : { "[1,2]", "", "{broken" }) {
        // Writes straight to the store under the service's own key, since cacheProfile would not
        // produce such text.
        prefs->setString(QStringLiteral("business_profile_cache_v1_u3"), QString::fromUtf8(stored));
        EXPECT_FALSE(waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("u3"))))
            << stored;
    }
    EXPECT_FALSE(waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("nobody"))));
}

TEST_F(BusinessProfileServiceTest, AFailedWriteKeepsTheEarlierCopyAndRaisesNothing)
{
    waitForTask(BusinessProfileService::cacheProfile(
        QStringLiteral("u1"), { { QStringLiteral("businessId"), QStringLiteral("one") } }));
    // The store refuses writes from here on. The failure must stay inside cacheProfile, and "one"
    // must survive because the old copy is not removed before the new one is written.
    prefs->setFailWrites(true);
    EXPECT_NO_THROW(waitForTask(BusinessProfileService::cacheProfile(
        QStringLiteral("u1"), { { QStringLiteral("businessId"), QStringLiteral("two") } })));
    prefs->setFailWrites(false);
    EXPECT_EQ(waitForTask(BusinessProfileService::loadCachedProfile(QStringLiteral("u1")))
                  ->value(QStringLiteral("businessId")),
        QStringLiteral("one"));
}

// Two calls in a row give two signals, although nothing changed between them.
TEST(BusinessProfileNotifierTest, NotifyUpdatedTellsListenersEachTime)
{
    int calls = 0;
    const auto connection = QObject::connect(
        &BusinessProfileService::updatedNotifier(), &ValueNotifierBase::changed, [&] { ++calls; });
    BusinessProfileService::notifyUpdated();
    BusinessProfileService::notifyUpdated();
    EXPECT_EQ(calls, 2);
    // The notifier outlives this test while the lambda refers to a local counter, so the
    // connection has to be cut before returning.
    QObject::disconnect(connection);
}

} // namespace
} // namespace kivora
