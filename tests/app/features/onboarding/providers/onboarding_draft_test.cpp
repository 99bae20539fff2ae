/*
 * Checks that a half-finished registration can be saved, read back and cleared. The service writes
 * to an in-memory store held by the fixture, and the static loadDraft reads that same store.
 * GoogleTest builds a new fixture for each test, so each starts with no draft.
 */
#include "core/data/memory_preferences_store.h"
#include "features/onboarding/data/services/onboarding_service.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

struct DraftFixture : ::testing::Test {
    MemoryPreferencesStore prefs;
    // The service reaches `prefs` through a callback that returns a reference; `prefs` is declared
    // first and so outlives it.
    OnboardingService service { nullptr, [this]() -> PreferencesStore& { return prefs; },
        AuditLogService(CloudDocuments()) };
};

using OnboardingDraftTest = DraftFixture;

TEST_F(OnboardingDraftTest, SavedDraftResumesWithItsFieldsButNoPin)
{
    OnboardingState s;
    s.currentStep = OnboardingStep::pinSetup;
    s.phone = QStringLiteral("0712345678");
    s.businessName = QStringLiteral("Duka");
    s.businessCountry = QStringLiteral("KE");
    s.hasWebsite = true;
    s.pin = QStringLiteral("1234");
    s.otpPinId = QStringLiteral("p1");
    test::waitForTask(service.saveDraft(s));
    const auto draft = OnboardingService::loadDraft(prefs);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->step, OnboardingStep::pinSetup);
    EXPECT_EQ(draft->businessName, QStringLiteral("Duka"));
    EXPECT_EQ(draft->businessCountry, QStringLiteral("KE"));
    EXPECT_TRUE(draft->hasWebsite);
    // Looks through the stored values themselves, since a PIN could be written without showing in
    // the loaded draft.
    for (const QString& key : OnboardingService::draftKeys())
        EXPECT_NE(prefs.getString(key), QStringLiteral("1234")) << key.toStdString();

    test::waitForTask(service.clearDraft());
    EXPECT_FALSE(OnboardingService::loadDraft(prefs));
    for (const QString& key : OnboardingService::draftKeys())
        EXPECT_FALSE(prefs.contains(key)) << key.toStdString();
}

TEST_F(OnboardingDraftTest, UnknownStepOrNoCountry)
{
    prefs.setString(OnboardingService::draftStepKey, QStringLiteral("somewhere"));
    prefs.setString(QStringLiteral("vyra_ob_draft_biz_name"), QStringLiteral("Duka"));
    // An unknown step name voids the whole draft, even with a business name stored.
    EXPECT_FALSE(OnboardingService::loadDraft(prefs));
    prefs.setString(OnboardingService::draftStepKey, QStringLiteral("businessDetails"));
    const auto draft = OnboardingService::loadDraft(prefs);
    ASSERT_TRUE(draft);
    // With no country stored, the draft falls back to TZ.
    EXPECT_EQ(draft->businessCountry, QStringLiteral("TZ"));
    EXPECT_EQ(draft->businessName, QStringLiteral("Duka"));
}

} // namespace
} // namespace kivora
