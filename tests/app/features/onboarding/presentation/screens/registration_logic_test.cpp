/*
 * Checks the rules behind the registration forms as plain function calls, with no widget, notifier
 * or service involved. The tests pass an input struct or a few flags to static functions and
 * compare the returned errors, steps or texts; the one function with an effect, write(), is given
 * a recorder so that its calls can be compared as a list. Where a function takes a language flag,
 * true gives the Swahili text and false the English one. The tests share no state and can run in
 * any order.
 */
#include "features/onboarding/presentation/screens/business_details_logic.h"
#include "features/onboarding/presentation/screens/new_user_info_logic.h"
#include "features/onboarding/presentation/screens/pin_setup_logic.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Records the setter calls as "name=value" in call order.
class RecordingWriter : public BusinessDetailsWriter {
public:
    // Compared as a whole list, so a missing, extra or reordered call fails the test just as a
    // wrong value does.
    QStringList calls;
    void setBusinessName(const QString& v) override { calls << "businessName=" + v; }
    void setBusinessType(const QString& v) override { calls << "businessType=" + v; }
    void setBusinessCountry(const QString& v) override { calls << "businessCountry=" + v; }
    void setBusinessRegion(const QString& v) override { calls << "businessRegion=" + v; }
    void setBusinessDistrict(const QString& v) override { calls << "businessDistrict=" + v; }
    void setCity(const QString& v) override { calls << "city=" + v; }
    void setWebsiteUrl(const QString& v) override { calls << "websiteUrl=" + v; }
    // The flag is written as a number, so true is recorded as "hasWebsite=1" and false as
    // "hasWebsite=0"; the expected lists rely on that form.
    void setHasWebsite(bool v) override { calls << QStringLiteral("hasWebsite=%1").arg(v); }
    void setWebsiteInterest(bool v) override
    {
        calls << QStringLiteral("websiteInterest=%1").arg(v);
    }
};

TEST(BusinessDetailsLogic, WritesInOrderWithCityOnlyForARegion)
{
    // The name is printed on failure, since the two rows are otherwise hard to tell apart in the
    // output.
    struct Case {
        const char* name;
        BusinessDetailsInput input;
        QStringList expected;
    };
    // In the first row the region "Dar es Salaam" is written twice, as the region and then as the
    // city. In the second row the empty region and district are still written, which clears older
    // values, while setCity is not called at all. hasWebsite follows the trimmed address: "   "
    // becomes "" and gives 0.
    const QList<Case> cases {
        { "full form, trimmed name and website",
            { QStringLiteral("  Mama Shop "), QStringLiteral("retail"), QStringLiteral("TZ"),
                QStringLiteral("Dar es Salaam"), QStringLiteral("Temeke"),
                QStringLiteral("  https://mama.shop "), true },
            { "businessName=Mama Shop", "businessType=retail", "businessCountry=TZ",
                "businessRegion=Dar es Salaam", "businessDistrict=Temeke", "city=Dar es Salaam",
                "websiteUrl=https://mama.shop", "hasWebsite=1", "websiteInterest=1" } },
        { "no region keeps the city; a website of spaces is none",
            { QStringLiteral("Duka"), QStringLiteral("bakery"), QStringLiteral("KE"), QString(),
                QString(), QStringLiteral("   "), false },
            { "businessName=Duka", "businessType=bakery", "businessCountry=KE", "businessRegion=",
                "businessDistrict=", "websiteUrl=", "hasWebsite=0", "websiteInterest=0" } },
    };
    for (const Case& c : cases) {
        // A new recorder for each row keeps the calls of one row out of the next comparison.
        RecordingWriter writer;
        BusinessDetailsLogic::write(c.input, writer);
        EXPECT_EQ(writer.calls, c.expected) << c.name;
    }
}

TEST(BusinessDetailsLogic, ChecksNameAndTypeTogether)
{
    // The type is left at its default here, so one check has to report both the blank name and the
    // missing type instead of stopping at the first.
    BusinessDetailsInput input;
    input.businessName = QStringLiteral("   ");
    BusinessDetailsCheck both = BusinessDetailsLogic::check(input, false);
    EXPECT_EQ(both.nameError, QStringLiteral("Business name is required."));
    EXPECT_TRUE(both.typeMissing);
    EXPECT_FALSE(both.passed());

    // The length is counted after trimming: " A " is three characters as typed but one once
    // trimmed, below the minimum of two. The type is set now, so the name is the sole reason for
    // refusal.
    input.businessName = QStringLiteral(" A ");
    input.businessType = QStringLiteral("retail");
    EXPECT_EQ(BusinessDetailsLogic::check(input, true).nameError,
        QStringLiteral("Jina la biashara lazima liwe na angalau herufi 2."));

    // Two letters is the lowest accepted length. The type "retail" is still set from the step
    // above, so nothing else can refuse the form.
    input.businessName = QStringLiteral("AB");
    EXPECT_TRUE(BusinessDetailsLogic::check(input, false).passed());
}

TEST(BusinessDetailsLogic, PendingWebsiteInterestOnlyWhenTicked)
{
    // A default input has the interest unticked, which is the case that must not set the pending
    // flag.
    BusinessDetailsInput input;
    EXPECT_FALSE(BusinessDetailsLogic::setsPendingWebsiteInterest(input));
    input.websiteInterest = true;
    EXPECT_TRUE(BusinessDetailsLogic::setsPendingWebsiteInterest(input));
}

TEST(BusinessDetailsLogic, GreetingKeepsItsSpellingAndFallsBackWithoutAName)
{
    // The greeting is compared letter for letter, so any change to its wording has to be made here
    // too. A null name is replaced by "there" in English and "wewe" in Swahili.
    EXPECT_EQ(BusinessDetailsLogic::greeting(QStringLiteral("Asha"), false), "Hellow Asha");
    EXPECT_EQ(BusinessDetailsLogic::greeting(QString(), false), "Hellow there");
    EXPECT_EQ(BusinessDetailsLogic::greeting(QStringLiteral("Asha"), true), "Habari Asha");
    EXPECT_EQ(BusinessDetailsLogic::greeting(QString(), true), "Habari wewe");
}

TEST(NewUserInfoLogic, RefusesAndTrims)
{
    struct Case {
        NewUserInfoInput input;
        bool swahili;
        // No value means that the field is accepted; an empty pair of braces in a row below stands
        // for that.
        std::optional<QString> first, last, email;
    };
    const QList<Case> cases {
        { { " A ", "Mushi", "a@b.co" }, false, "Name must be at least 2 characters.", {}, {} },
        { { "Asha", "Mu5hi", "a@b.co" }, false, {}, "Name must not contain numbers.", {} },
        { { "Asha", "Mushi", "" }, false, {}, {}, "Email is required." },
        { { "Asha", "Mushi", "a@b" }, true, {}, {}, "Ingiza anwani sahihi ya barua pepe." },
        { { "", "", "" }, true, "Jina linahitajika.", "Jina linahitajika.",
            "Barua pepe inahitajika." },
    };
    for (const Case& c : cases) {
        const NewUserInfoCheck check = NewUserInfoLogic::check(c.input, c.swahili);
        EXPECT_EQ(check.firstNameError, c.first) << c.input.firstName.toStdString();
        EXPECT_EQ(check.lastNameError, c.last) << c.input.lastName.toStdString();
        EXPECT_EQ(check.emailError, c.email) << c.input.email.toStdString();
        // Holds for the whole table because each row carries at least one error.
        EXPECT_FALSE(check.passed());
    }

    const NewUserInfoCheck good = NewUserInfoLogic::check(
        { QStringLiteral("  Asha "), QStringLiteral(" Mushi"), QStringLiteral(" asha@duka.tz ") },
        false);
    // Stops the test on a refusal, so the stored values are compared only for a form that passed.
    ASSERT_TRUE(good.passed());
    EXPECT_EQ(good.stored.firstName, "Asha");
    EXPECT_EQ(good.stored.lastName, "Mushi");
    EXPECT_EQ(good.stored.email, "asha@duka.tz");
}

TEST(PinSetupLogic, ChoosesTheStepFromTheFlags)
{
    // The three flags are the arguments of teamStep and teamBack in this order; both functions are
    // asked with the same flags, so that the step and its way back agree.
    struct Case {
        bool continued, verified, confirm;
        TeamSetupStep team;
        TeamBack back;
    };
    // The flags are weighed from left to right: without continued it is the card, then without
    // verified the code, and only then does confirm choose between the PIN and its confirmation.
    // Back from the code or the PIN leads to the card, not to the step before; back from the
    // confirmation leads to the PIN.
    const QList<Case> cases {
        { false, false, false, TeamSetupStep::card, TeamBack::toPhone },
        // The card wins over everything the screen remembers.
        { false, true, true, TeamSetupStep::card, TeamBack::toPhone },
        { true, false, false, TeamSetupStep::code, TeamBack::toCard },
        // An expired verification returns to the code with the confirm flag kept.
        { true, false, true, TeamSetupStep::code, TeamBack::toCard },
        { true, true, false, TeamSetupStep::pin, TeamBack::toCard },
        { true, true, true, TeamSetupStep::confirm, TeamBack::toPinStep },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinSetupLogic::teamStep(c.continued, c.verified, c.confirm), c.team);
        EXPECT_EQ(PinSetupLogic::teamBack(c.continued, c.verified, c.confirm), c.back);
    }

    // The owner's flow has no card, so verified comes first here. An unverified number gives the
    // code even with confirm set, and back then leaves for the business details; back stays inside
    // the screen only from the confirmation.
    EXPECT_EQ(PinSetupLogic::securityStep(false, true), SecurityStep::code);
    EXPECT_EQ(PinSetupLogic::securityStep(true, false), SecurityStep::setPin);
    EXPECT_EQ(PinSetupLogic::securityStep(true, true), SecurityStep::confirm);
    EXPECT_EQ(PinSetupLogic::securityBack(false, true), SecurityBack::toBusiness);
    EXPECT_EQ(PinSetupLogic::securityBack(true, false), SecurityBack::toBusiness);
    EXPECT_EQ(PinSetupLogic::securityBack(true, true), SecurityBack::toPinStep);
}

TEST(PinSetupLogic, ConfirmationAndMemberChecks)
{
    struct Case {
        const char* pin;
        const char* confirmation;
        bool matches;
    };
    // Two equal entries are not enough: "12" is too short and "12a4" holds a letter. The last row
    // has four characters that Unicode counts as digits, yet they are refused, so a general digit
    // test in place of 0 to 9 would fail here.
    for (const Case& c :
        QList<Case> { { "1234", "1234", true }, { "1234", "1235", false }, { "1234", "12", false },
            { "12", "12", false }, { "12a4", "12a4", false }, { "١٢٣٤", "١٢٣٤", false } }) {
        // The rows hold UTF-8 bytes, and the digits of the last row take two bytes each; the
        // conversion turns them into four characters.
        EXPECT_EQ(PinSetupLogic::confirmationMatches(
                      QString::fromUtf8(c.pin), QString::fromUtf8(c.confirmation)),
            c.matches)
            << c.pin << " / " << c.confirmation;
    }

    using R = PinSetupLogic::TeamPinRefusal;
    // With both entries wrong the e-mail is reported, so its check has to come before that of the
    // PIN.
    EXPECT_EQ(PinSetupLogic::teamPinRefusal(QString(), QStringLiteral("12")), R::email);
    EXPECT_EQ(
        PinSetupLogic::teamPinRefusal(QStringLiteral("m@d.tz"), QStringLiteral("12")), R::pin);
    // Spaces around the address do not refuse it, and "0000" counts as a PIN like any other four
    // digits.
    EXPECT_EQ(
        PinSetupLogic::teamPinRefusal(QStringLiteral(" m@d.tz "), QStringLiteral("0000")), R::none);
}

TEST(PinSetupLogic, InvitationTexts)
{
    // The first name given wins; when it is empty the second is used, trimmed. With neither the
    // result is empty, not a placeholder, unlike the business name, which becomes a dash.
    EXPECT_EQ(PinSetupLogic::memberName(QStringLiteral("Juma"), QStringLiteral("Ali")), "Juma");
    EXPECT_EQ(PinSetupLogic::memberName(QString(), QStringLiteral(" Ali ")), "Ali");
    EXPECT_EQ(PinSetupLogic::memberName(QString(), QString()), "");
    EXPECT_EQ(PinSetupLogic::cardBusinessName(QString()), QStringLiteral("—"));
    // Without a business name the sentence needs wording of its own, "a business" in English and
    // "biashara hii" in Swahili, so that no gap is left in it.
    EXPECT_TRUE(PinSetupLogic::startFreshText(QString(), false)
                    .startsWith("This number has a pending invitation to join a business. "));
    EXPECT_TRUE(PinSetupLogic::startFreshText(QString(), true)
                    .startsWith("Nambari hii ilipewa mwaliko kujiunga na biashara hii. "));
    // The text after the name is part of the check: it shows that the full stop and the space
    // before the next sentence survive the insertion.
    EXPECT_TRUE(PinSetupLogic::startFreshText(QStringLiteral("Duka Bora"), false)
                    .contains("to join Duka Bora. Creating"));
}

} // namespace
} // namespace kivora
