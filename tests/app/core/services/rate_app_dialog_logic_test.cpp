/*
 * Checks the state behind the rating dialog without building a widget: the tests choose, hover and
 * submit on a plain object and read back its texts, colours and star sizes. Two ratings are in
 * play, the chosen one and a preview that covers it while the pointer is over a star. Texts come
 * from the static localization service, so each test resets the language before it compares any.
 */
#include "shared/widgets/rate_app_dialog_logic.h"

#include "core/data/memory_preferences_store.h"
#include "core/services/localization_service.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using Logic = RateAppDialogLogic;

TEST(RateAppDialogLogicTest, ShownRatingFollowsThePreviewButTheButtonTheChoice)
{
    LocalizationService::resetForTesting();
    Logic logic;
    EXPECT_EQ(logic.emoji(), QStringLiteral("\U0001F49B"));
    EXPECT_EQ(logic.moodText(), QStringLiteral("Tap a star"));
    EXPECT_TRUE(logic.moodIsPlaceholder());
    EXPECT_FALSE(logic.mainButtonEnabled());
    EXPECT_EQ(logic.mainButtonText(), QStringLiteral("Choose your rating"));
    EXPECT_EQ(logic.badgeColor(), Logic::amber);
    EXPECT_EQ(logic.submit(), Logic::SubmitAction::none);

    // Choice and preview differ on purpose: emoji and mood must follow the 5, the main button the
    // 2.
    logic.choose(2);
    logic.hover(5);
    EXPECT_EQ(logic.emoji(), QStringLiteral("\U0001F929"));
    EXPECT_EQ(logic.moodText(), QStringLiteral("I love it!"));
    EXPECT_EQ(logic.mainButtonText(), QStringLiteral("Tell us what to improve"));
    EXPECT_EQ(logic.mainButtonStyle(), Logic::ButtonStyle::improve);
    EXPECT_TRUE(logic.starFilled(5));
    // With 5 shown, star 5 is the largest and star 3, below it, is slightly enlarged. Once the
    // preview ends, 2 is shown and star 3 falls back to 1.0.
    EXPECT_DOUBLE_EQ(logic.starScale(5), 1.22);
    EXPECT_DOUBLE_EQ(logic.starScale(3), 1.08);

    logic.unhover();
    // Ending the preview brings back the choice instead of clearing it.
    EXPECT_EQ(logic.shownRating(), 2);
    EXPECT_FALSE(logic.starFilled(3));
    EXPECT_DOUBLE_EQ(logic.starScale(3), 1.0);
    EXPECT_EQ(logic.badgeColor(), Logic::red);
}

TEST(RateAppDialogLogicTest, MoodsColoursAndActionsByRating)
{
    LocalizationService::resetForTesting();
    struct Case {
        int stars;
        const char* mood;
        quint32 colour;
        Logic::SubmitAction action;
        const char* button;
    };
    // The action and the button change between 3 and 4 stars, but the colour has steps of its own:
    // red up to 2, teal at 3, amber from 4.
    const Case cases[] = {
        { 1, "Not satisfied", Logic::red, Logic::SubmitAction::showThankYou,
            "Tell us what to improve" },
        { 2, "Could be better", Logic::red, Logic::SubmitAction::showThankYou,
            "Tell us what to improve" },
        { 3, "It's okay", Logic::teal, Logic::SubmitAction::showThankYou,
            "Tell us what to improve" },
        { 4, "I like it!", Logic::amber, Logic::SubmitAction::closeAndReview,
            "Share it on the store \U0001F389" },
        { 5, "I love it!", Logic::amber, Logic::SubmitAction::closeAndReview,
            "Share it on the store \U0001F389" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stars);
        Logic logic;
        logic.choose(c.stars);
        EXPECT_EQ(logic.moodText(), QString::fromUtf8(c.mood));
        EXPECT_EQ(logic.badgeColor(), c.colour);
        EXPECT_EQ(logic.mainButtonText(), QString::fromUtf8(c.button));
        EXPECT_EQ(logic.submit(), c.action);
        // Read after submit, and it must agree with the action returned: true for 1 to 3 stars,
        // false for 4 and 5.
        EXPECT_EQ(logic.thankYouShown(), c.stars <= 3);
    }
}

TEST(RateAppDialogLogicTest, SwahiliTexts)
{
    LocalizationService::resetForTesting();
    // Installed before the language changes, so nothing the change saves can reach real
    // preferences.
    PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
    QCoro::waitFor(LocalizationService::setLanguage(AppLanguage::swahili));
    Logic logic;
    EXPECT_EQ(logic.moodText(), QStringLiteral("Gusa nyota"));
    logic.choose(4);
    EXPECT_EQ(logic.mainButtonText(), QStringLiteral("Tuandikie dukani \U0001F389"));
    EXPECT_EQ(Logic::okText(), QStringLiteral("Sawa"));
    // Language and store are static, so both are put back for the tests that follow in this
    // process.
    LocalizationService::resetForTesting();
    PreferencesStore::setInstance(nullptr);
}

} // namespace
} // namespace kivora
