/*
 * Compares the English and Swahili translation tables with literal text and with each other.
 * Entries are reached in two ways, by dotted key through operator[] and by typed members such as
 * pinResetCode(), and the tests check that both give the same text. buildSync hands out one table
 * for a named locale, while setLocaleSync changes the table that t() returns for the whole
 * process. The last test therefore depends on the order of its own calls and ends on English.
 */
#include "i18n/gen/locale_settings.h"
#include "i18n/gen/translations_sw.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

const Translations& english()
{
    return LocaleSettings::buildSync(AppLocale::en);
}

const Translations& swahili()
{
    return LocaleSettings::buildSync(AppLocale::sw);
}

TEST(Translations, ParameterisedEntriesInsertTheirArguments)
{
    // Each row holds one key with the arguments it needs and the full expected sentence in both
    // languages, so an argument that is dropped or put in the wrong place shows up as a text
    // difference.
    const struct {
        const char* key;
        QVariantMap args;
        const char* english;
        const char* swahili;
    } cases[] = {
        { "pinResetCode.resendIn", { { "seconds", 30 } }, "Send a new code in 30s",
            "Tuma namba mpya baada ya sekunde 30" },
        { "pinResetCode.wrongCode", { { "count", 2 } }, "That code is incorrect. 2 attempts left.",
            "Namba si sahihi. Umebakiza majaribio 2." },
        { "pinResetCode.sentTo", { { "phone", "+255 7•• ••• 678" } },
            "Enter the 6-digit code we sent by SMS to +255 7•• ••• 678.",
            "Weka namba ya siri ya tarakimu 6 tuliyotuma kwa SMS kwenda +255 7•• ••• 678." },
        { "pinResetCode.sentToBoth", { { "phone", "+255…678" }, { "email", "a•••@duka.tz" } },
            "Enter the 6-digit code we sent by SMS to +255…678 and by email to a•••@duka.tz.",
            "Weka namba ya siri ya tarakimu 6 tuliyotuma kwa SMS kwenda +255…678 na kwa barua "
            "pepe kwenda a•••@duka.tz." },
    };
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const TranslationEntry en = english()[key];
        const TranslationEntry sw = swahili()[key];
        // These are assertions, not expectations, because the lines below call the entry as a
        // function.
        ASSERT_TRUE(en.isFunction()) << c.key;
        ASSERT_TRUE(sw.isFunction()) << c.key;
        EXPECT_EQ(en(c.args), QString::fromUtf8(c.english));
        EXPECT_EQ(sw(c.args), QString::fromUtf8(c.swahili));
        // With an empty map the named argument is missing, and the entry must throw rather than
        // return a sentence with a gap in it.
        EXPECT_THROW(en(QVariantMap {}), std::invalid_argument) << c.key;
    }
    // The typed member takes the number directly instead of through a map, and must fill the same
    // Swahili sentence as the keyed lookup.
    EXPECT_EQ(swahili().pinResetCode().resendIn(45),
        QStringLiteral("Tuma namba mpya baada ya sekunde 45"));
}

TEST(Translations, UnknownKeysAreNullInBothTables)
{
    // Only a full dotted path finds an entry: "pinResetCode" and "app" are just the first parts of
    // real keys, and "title" is just the last part of one.
    for (const char* key : { "pinResetCode", "pinResetCode.missing", "app", "", "title" }) {
        EXPECT_TRUE(english()[QString::fromLatin1(key)].isNull()) << key;
        EXPECT_TRUE(swahili()[QString::fromLatin1(key)].isNull()) << key;
    }
    // A plain text entry is found but takes no arguments, so calling it as a function throws as
    // well.
    EXPECT_THROW(
        english()[QStringLiteral("pinResetCode.title")](QVariantMap {}), std::invalid_argument);
}

TEST(Translations, FlatLookupMatchesTypedMembersAndEveryKeyHasSwahili)
{
    // A pointer to member lets one row be called on both tables, which ties the key to the typed
    // member in each language.
    const struct {
        const char* key;
        QString (TranslationsPinResetCode::*member)() const;
    } plain[] = {
        { "pinResetCode.title", &TranslationsPinResetCode::title },
        { "pinResetCode.sentGeneric", &TranslationsPinResetCode::sentGeneric },
        { "pinResetCode.codeLabel", &TranslationsPinResetCode::codeLabel },
        { "pinResetCode.codeError", &TranslationsPinResetCode::codeError },
        { "pinResetCode.newPinLabel", &TranslationsPinResetCode::newPinLabel },
        { "pinResetCode.confirmPinLabel", &TranslationsPinResetCode::confirmPinLabel },
        { "pinResetCode.pinMismatch", &TranslationsPinResetCode::pinMismatch },
        { "pinResetCode.submit", &TranslationsPinResetCode::submit },
        { "pinResetCode.resend", &TranslationsPinResetCode::resend },
        { "pinResetCode.resent", &TranslationsPinResetCode::resent },
        { "pinResetCode.wrongCodeNoCount", &TranslationsPinResetCode::wrongCodeNoCount },
        { "pinResetCode.expired", &TranslationsPinResetCode::expired },
        { "pinResetCode.tooManyAttempts", &TranslationsPinResetCode::tooManyAttempts },
        { "pinResetCode.failed", &TranslationsPinResetCode::failed },
        { "pinResetCode.sendFailed", &TranslationsPinResetCode::sendFailed },
        { "pinResetCode.backToLogin", &TranslationsPinResetCode::backToLogin },
    };
    for (const auto& p : plain) {
        const QString key = QString::fromLatin1(p.key);
        const TranslationEntry en = english()[key];
        const TranslationEntry sw = swahili()[key];
        ASSERT_TRUE(en.isText() && sw.isText()) << p.key;
        EXPECT_EQ(en.text(), (english().pinResetCode().*p.member)());
        EXPECT_EQ(sw.text(), (swahili().pinResetCode().*p.member)());
        // Equal text in both tables is taken as a missing translation. A string that is rightly
        // the same in both cannot be listed here, which is why app.name is checked separately
        // below.
        EXPECT_NE(en.text(), sw.text()) << p.key << " has no Swahili text";
    }
    EXPECT_EQ(english()[QStringLiteral("app.name")].text(), QStringLiteral("Kivora"));
    EXPECT_EQ(swahili()[QStringLiteral("app.name")].text(), QStringLiteral("Kivora"));
}

TEST(LocaleSettings, SwitchesTheCurrentTable)
{
    // QList equality compares order too, so English must come first.
    EXPECT_EQ(
        AppLocaleUtils::supportedLocales(), (QList<AppLocale> { AppLocale::en, AppLocale::sw }));
    LocaleSettings::setLocaleSync(AppLocale::sw);
    EXPECT_EQ(LocaleSettings::t().locale(), AppLocale::sw);
    EXPECT_EQ(LocaleSettings::t().pinResetCode().submit(), QStringLiteral("Weka upya PIN"));
    // Switching back proves the change works in both directions and leaves English as the current
    // table for later tests in this process.
    LocaleSettings::setLocaleSync(AppLocale::en);
    EXPECT_EQ(LocaleSettings::t().pinResetCode().submit(), QStringLiteral("Reset PIN"));
}

} // namespace
} // namespace kivora
