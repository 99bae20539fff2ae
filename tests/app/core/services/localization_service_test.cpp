/*
 * Checks how the app language is read from preferences, changed, stored and announced. The service
 * keeps its state in statics, so SetUp resets it, installs an empty store and only then starts
 * recording notifications. Each recorded change also stores a title from the text table, which
 * shows whether the table was switched before observers were told. Tests compare three things that
 * must agree: the stored keys, the service's language and the locale of the generated texts.
 */
#include "core/services/localization_service.h"

#include "core/data/memory_preferences_store.h"
#include "i18n/gen/locale_settings.h"

#include <gtest/gtest.h>

#include "wait_for_task.h"

namespace kivora {
namespace {

// A fresh process: English, nothing chosen, an empty in-memory store installed.
class LocalizationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalizationService::resetForTesting();
        prefs = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs);
        // Connected after the reset, so the reset itself is not recorded. The observer member is
        // the context object, so the connection ends with the fixture and does not reach into a
        // destroyed test.
        QObject::connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed,
            &observer, [this] {
                notified.append(LocalizationService::languageNotifier().value());
                // Observers already see the table of the new language.
                tableTitles.append(LocalizationService::t().pinResetCode().title());
            });
    }
    void TearDown() override { PreferencesStore::setInstance(nullptr); }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    QObject observer;
    QList<AppLanguage> notified;
    QStringList tableTitles;
};

TEST_F(LocalizationServiceTest, StartsInEnglishWithNothingStored)
{
    test::waitForTask(LocalizationService::initializeWithPrefs(*prefs));
    EXPECT_EQ(LocalizationService::language(), AppLanguage::english);
    EXPECT_FALSE(LocalizationService::languageSelectedNotifier().value());
    EXPECT_EQ(LocaleSettings::currentLocale(), AppLocale::en);
    EXPECT_TRUE(notified.isEmpty());
}

TEST_F(LocalizationServiceTest, StoredCodesOtherThanExactlySwMeanEnglish)
{
    // Values are variants so that something other than text can be stored: the boolean true must
    // also lead to English. The match is exact, so upper case or a leading space is enough to miss
    // it.
    const struct {
        QVariant stored;
        AppLanguage expected;
    } cases[] = {
        { QStringLiteral("sw"), AppLanguage::swahili },
        { QStringLiteral("SW"), AppLanguage::english },
        { QStringLiteral("fr"), AppLanguage::english },
        { QStringLiteral(" sw"), AppLanguage::english },
        { QStringLiteral("en"), AppLanguage::english },
        { true, AppLanguage::english },
    };
    for (const auto& c : cases) {
        LocalizationService::resetForTesting();
        // A separate store is passed in, so the values must be read from the argument and not from
        // the installed instance.
        MemoryPreferencesStore store;
        store.setValue(QStringLiteral("app_language"), c.stored);
        // Set in every round, because the selection flag must be restored even when the stored
        // code is not recognised.
        store.setBool(QStringLiteral("language_selected"), true);
        test::waitForTask(LocalizationService::initializeWithPrefs(store));
        EXPECT_EQ(LocalizationService::language(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(LocaleSettings::currentLocale(),
            c.expected == AppLanguage::swahili ? AppLocale::sw : AppLocale::en);
        EXPECT_TRUE(LocalizationService::languageSelectedNotifier().value());
    }
}

TEST_F(LocalizationServiceTest, SetLanguageStoresBothKeysAndNotifiesOnlyOnChange)
{
    // English is already the language, so both keys are written and the selection flag turns true,
    // but no change is announced.
    test::waitForTask(LocalizationService::setLanguage(AppLanguage::english));
    EXPECT_EQ(prefs->getString(QStringLiteral("app_language")), QStringLiteral("en"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("language_selected")), true);
    EXPECT_TRUE(LocalizationService::languageSelectedNotifier().value());
    EXPECT_TRUE(notified.isEmpty());

    test::waitForTask(LocalizationService::setLanguage(AppLanguage::swahili));
    EXPECT_EQ(prefs->getString(QStringLiteral("app_language")), QStringLiteral("sw"));
    EXPECT_EQ(notified, QList<AppLanguage> { AppLanguage::swahili });
    // The Swahili title was read inside the notification, so the table had already been switched
    // by then.
    EXPECT_EQ(tableTitles, QStringList { QStringLiteral("Weka upya PIN yako") });
}

TEST_F(LocalizationServiceTest, ChangeLanguageLeavesSelectionAlone)
{
    test::waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    EXPECT_EQ(prefs->getString(QStringLiteral("app_language")), QStringLiteral("sw"));
    // Unlike setLanguage, this must not mark the language as chosen, neither in the store nor in
    // the notifier.
    EXPECT_FALSE(prefs->contains(QStringLiteral("language_selected")));
    EXPECT_FALSE(LocalizationService::languageSelectedNotifier().value());
    EXPECT_TRUE(LocalizationService::isSwahili());
    EXPECT_EQ(LocalizationService::t().locale(), AppLocale::sw);
    EXPECT_EQ(notified.size(), 1);

    // Choosing the current language again still writes once, but the count of notifications stays
    // at 1.
    const int writesBefore = prefs->writeCount();
    test::waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    EXPECT_EQ(prefs->writeCount(), writesBefore + 1);
    EXPECT_EQ(prefs->getString(QStringLiteral("app_language")), QStringLiteral("sw"));
    EXPECT_EQ(notified.size(), 1);

    test::waitForTask(LocalizationService::changeLanguage(AppLanguage::english));
    // Going back to English is a real change, so it adds a second entry after the Swahili one.
    EXPECT_EQ(notified, (QList<AppLanguage> { AppLanguage::swahili, AppLanguage::english }));
    EXPECT_EQ(LocalizationService::t().locale(), AppLocale::en);
}

TEST_F(LocalizationServiceTest, FailedWriteChangesNothingInMemory)
{
    // Both ways of changing the language must pass the write error on and leave language, flag,
    // locale and observers untouched, so memory does not get ahead of the store.
    prefs->setFailWrites(true);
    EXPECT_THROW(test::waitForTask(LocalizationService::setLanguage(AppLanguage::swahili)),
        PreferencesWriteError);
    EXPECT_THROW(test::waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili)),
        PreferencesWriteError);
    EXPECT_EQ(LocalizationService::language(), AppLanguage::english);
    EXPECT_FALSE(LocalizationService::languageSelectedNotifier().value());
    EXPECT_EQ(LocaleSettings::currentLocale(), AppLocale::en);
    EXPECT_TRUE(notified.isEmpty());
}

TEST_F(LocalizationServiceTest, TrPicksTheTextOfTheCurrentLanguage)
{
    // The first argument is the English text and the second the Swahili one; the same call gives
    // the other text once the language has changed.
    EXPECT_EQ(LocalizationService::tr(QStringLiteral("Save"), QStringLiteral("Hifadhi")),
        QStringLiteral("Save"));
    test::waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    EXPECT_EQ(LocalizationService::tr(QStringLiteral("Save"), QStringLiteral("Hifadhi")),
        QStringLiteral("Hifadhi"));
    // No fallback to English: an empty Swahili text stays empty.
    EXPECT_EQ(LocalizationService::tr(QStringLiteral("Save"), QString()), QString());
}

} // namespace
} // namespace kivora
