// The sign-in screens' rules as tables: number composition, country searches, masking,
// countdown and lockout texts, local numbers, cards, views, card widths and link parsing.
#include "features/auth/domain/reset_link.h"
#include "features/auth/presentation/screens/login_logic.h"
#include "features/onboarding/presentation/screens/phone_entry_logic.h"
#include "features/onboarding/presentation/screens/pin_login_logic.h"
#include "features/onboarding/presentation/widgets/country_picker_logic.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "features/security/presentation/screens/pin_lock_logic.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivora;
using namespace std::chrono_literals;

namespace {

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

QStringList names(const QList<PhoneCountry>& list)
{
    QStringList out;
    for (const PhoneCountry& c : list)
        out << c.name;
    return out;
}

QStringList names(const QList<Country>& list)
{
    QStringList out;
    for (const Country& c : list)
        out << c.name;
    return out;
}

} // namespace

TEST(PhoneEntryLogic, ComposesTheInternationalNumber)
{
    struct Case {
        const char* typed;
        const char* dial;
        const char* expected;
    } cases[] = {
        { "712 345 678", "+255", "+255712345678" },
        { "0712 345 678", "+255", "+255712345678" },
        { "(0712)-345-678", "+255", "+255712345678" },
        { "00 254 712 345 678", "+254", "+254712345678" },
        { "254 712 345 678", "+254", "+254712345678" },
        { "+254712345678", "+254", "+254712345678" },
        { "0712345678", "+254", "+254712345678" },
        { "1234567", "+254", "+2541234567" },
        { "  0044 20 7946 0000 ", "+44", "+442079460000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneEntryLogic::composeNumber(u8(c.typed), u8(c.dial)), u8(c.expected)) << c.typed;
}

TEST(PhoneEntryLogic, FieldTakesOnlyDigitsAndSeparators)
{
    EXPECT_EQ(PhoneEntryLogic::filterTyped(u8("+255 (712)-abc 3")), u8("255 (712)- 3"));
    EXPECT_EQ(PhoneEntryLogic::filterTyped(u8("٧١٢")), QString());
}

TEST(PhoneEntryLogic, PrefillPicksTheFirstMatchingCallingCode)
{
    const PhoneCountry& tz = CountryPickerLogic::tanzania();
    struct Case {
        const char* stored;
        const char* iso;
        const char* field;
    } cases[] = {
        { "+255712345678", "TZ", "712345678" },
        { "+14155550100", "US", "4155550100" },
        { "+254712345678", "KE", "712345678" },
        { "0712345678", "TZ", "0712345678" },
        { "", "TZ", "" },
    };
    for (const Case& c : cases) {
        const PhoneEntryLogic::Prefill p = PhoneEntryLogic::prefill(u8(c.stored), tz);
        EXPECT_EQ(p.country.isoCode, u8(c.iso)) << c.stored;
        EXPECT_EQ(p.fieldText, u8(c.field)) << c.stored;
    }
    EXPECT_EQ(PhoneEntryLogic::hintFor(u8("+255")), u8("7XX XXX XXX"));
    EXPECT_EQ(PhoneEntryLogic::hintFor(u8("+254")), u8("XXX XXX XXX"));
}

TEST(CountryPicker, PhoneSearches)
{
    const QList<PhoneCountry>& all = CountryPickerLogic::phoneCountries();
    ASSERT_EQ(all.size(), 80);
    EXPECT_EQ(names(CountryPickerLogic::filterPhone(all, u8("255"))), QStringList { u8("Tanzania") });
    EXPECT_EQ(names(CountryPickerLogic::filterPhone(all, u8("+1"))),
        (QStringList { u8("United States"), u8("Canada") }));
    const QList<PhoneCountry> ones = CountryPickerLogic::filterPhone(all, u8("1"));
    EXPECT_EQ(ones.size(), 20);
    EXPECT_EQ(ones.front().name, u8("Ethiopia"));
    EXPECT_EQ(names(CountryPickerLogic::filterPhone(all, u8("ke"))), (QStringList { u8("Kenya"), u8("Turkey") }));
    EXPECT_TRUE(CountryPickerLogic::filterPhone(all, u8("uk")).isEmpty());
    EXPECT_EQ(names(CountryPickerLogic::filterPhone(all, u8("  TZ "))),
        (QStringList { u8("Tanzania"), u8("Switzerland") }));
    EXPECT_TRUE(CountryPickerLogic::filterPhone(all, u8("cote")).isEmpty());
    EXPECT_EQ(names(CountryPickerLogic::filterPhone(all, u8("ivoire"))), QStringList { u8("Côte d'Ivoire") });
    EXPECT_EQ(CountryPickerLogic::filterPhone(all, u8("   ")), all);
    EXPECT_EQ(all.front().flagEmoji(), u8("🇹🇿"));
}

TEST(CountryPicker, BusinessSearches)
{
    const QList<Country>& all = countries();
    EXPECT_EQ(names(CountryPickerLogic::filterBusiness(all, u8("tz"))),
        (QStringList { u8("Tanzania"), u8("Switzerland") }));
    EXPECT_TRUE(CountryPickerLogic::filterBusiness(all, u8("255")).isEmpty());
    EXPECT_EQ(names(CountryPickerLogic::filterBusiness(all, u8("uk"))), QStringList { u8("Ukraine") });
    EXPECT_EQ(names(CountryPickerLogic::filterBusiness(all, u8(" ZA "))),
        (QStringList { u8("Tanzania"), u8("Kazakhstan"), u8("Mozambique"), u8("South Africa"), u8("Zambia") }));
    EXPECT_EQ(CountryPickerLogic::filterBusiness(all, QString()).size(), all.size());
}

TEST(OtpVerifyBody, MasksAndCountsDown)
{
    struct Mask {
        const char* phone;
        const char* shown;
    } masks[] = {
        { "1234", "1234" },
        { "+12 3", "+12 3" },
        { "+255 712 345 678", "+••••••••5678" },
        { "255712345678", "+••••••••5678" },
        { "12345", "+•2345" },
    };
    for (const Mask& m : masks)
        EXPECT_EQ(OtpVerifyBody::maskPhone(u8(m.phone)), u8(m.shown)) << m.phone;
    EXPECT_EQ(OtpVerifyBody::resendLabel(180, false), u8("Resend code in 3:00"));
    EXPECT_EQ(OtpVerifyBody::resendLabel(65, false), u8("Resend code in 1:05"));
    EXPECT_EQ(OtpVerifyBody::resendLabel(9, true), u8("Tuma tena baada ya 0:09"));
    EXPECT_EQ(OtpVerifyBody::resendLabel(0, false), u8("Resend code"));
    EXPECT_EQ(OtpVerifyBody::resendLabel(0, true), u8("Tuma tena msimbo"));
}

TEST(PinDotsInput, BoxSizesFollowTheWidth)
{
    const PinDotsInput::Geometry six = PinDotsInput::geometryFor(420, 6);
    EXPECT_DOUBLE_EQ(six.slot, 70);
    EXPECT_DOUBLE_EQ(six.margin, 7);
    EXPECT_DOUBLE_EQ(six.side, 56);
    EXPECT_NEAR(six.dot, 9.352, 1e-9);
    const PinDotsInput::Geometry narrow = PinDotsInput::geometryFor(180, 6);
    EXPECT_DOUBLE_EQ(narrow.margin, 3);
    EXPECT_DOUBLE_EQ(narrow.side, 36);
    EXPECT_DOUBLE_EQ(narrow.dot, 6.012);
    const PinDotsInput::Geometry wide = PinDotsInput::geometryFor(800, 4);
    EXPECT_DOUBLE_EQ(wide.side, 60);
    EXPECT_DOUBLE_EQ(wide.dot, 10);
    EXPECT_EQ(asciiDigits(u8("1٢3a4")), u8("134"));
}

TEST(OnboardingLayout, CardWidthAndWideRule)
{
    struct Width {
        double window;
        double card;
    } widths[] = { { 840, 380 }, { 1000, 420 }, { 1200, 480 }, { 2000, 480 } };
    for (const Width& w : widths)
        EXPECT_DOUBLE_EQ(OnboardingLayout::wideCardWidth(QSizeF(w.window, 900)), w.card) << w.window;
    struct Wide {
        QSizeF window;
        bool wide;
    } rules[] = { { { 840, 500 }, true }, { { 839, 900 }, false }, { { 840, 499 }, false }, { { 900, 499 }, false },
        { { 1280, 800 }, true } };
    for (const Wide& r : rules)
        EXPECT_EQ(OnboardingLayout::isWide(r.window), r.wide) << r.window.width() << "x" << r.window.height();
}

TEST(LoginLogic, LocalNumbersAndLockoutTexts)
{
    struct Local {
        const char* typed;
        const char* local;
    } locals[] = {
        { "+255 712 345 678", "712345678" },
        { "0712345678", "712345678" },
        { "712345678", "712345678" },
        { "25571234567", "25571234567" },
        { "071234567", "071234567" },
    };
    for (const Local& l : locals)
        EXPECT_EQ(LoginLogic::normalizeLocalPhone(u8(l.typed)), u8(l.local)) << l.typed;
    struct Lockout {
        std::chrono::milliseconds left;
        const char* text;
    } lockouts[] = { { 29'400ms, "29s" }, { 0ms, "0s" }, { 59'900ms, "59s" }, { 60s, "1 min" }, { 90s, "2 min" },
        { 300s, "5 min" }, { 241s, "5 min" } };
    for (const Lockout& l : lockouts)
        EXPECT_EQ(LoginLogic::formatLockout(l.left), u8(l.text)) << l.left.count();
    EXPECT_EQ(LoginLogic::lockoutMessage(29s, false), u8("Too many attempts. Try again in 29s."));
    EXPECT_EQ(LoginLogic::lockoutMessage(90s, true), u8("Majaribio mengi sana. Jaribu tena baada ya 2 min."));
}

TEST(PinLockLogic, LockoutLines)
{
    EXPECT_EQ(PinLockLogic::lockoutLine(29'500ms, false), u8("Too many attempts. Try again in 29s"));
    EXPECT_EQ(PinLockLogic::lockoutLine(300s, false), u8("Too many attempts. Try again in 5 min"));
    EXPECT_EQ(PinLockLogic::lockoutLine(241s, false), u8("Too many attempts. Try again in 5 min"));
    EXPECT_EQ(PinLockLogic::lockoutLine(59'900ms, true), u8("Majaribio mengi sana. Jaribu tena baada ya sekunde 59"));
    EXPECT_EQ(PinLockLogic::lockoutLine(90s, true), u8("Majaribio mengi sana. Jaribu tena baada ya dakika 2"));
    EXPECT_DOUBLE_EQ(PinLockLogic::shakeOffset(0), 12);
    EXPECT_DOUBLE_EQ(PinLockLogic::shakeOffset(0.5), 0);
}

TEST(PinLoginLogic, ViewsAndBusyState)
{
    EXPECT_EQ(PinLoginLogic::viewFor(true, false), PinLoginLogic::View::code);
    EXPECT_EQ(PinLoginLogic::viewFor(true, true), PinLoginLogic::View::pin);
    EXPECT_EQ(PinLoginLogic::viewFor(false, false), PinLoginLogic::View::pin);
    EXPECT_TRUE(PinLoginLogic::isBusy(true, false, true));
    EXPECT_TRUE(PinLoginLogic::isBusy(false, true, false));
    EXPECT_FALSE(PinLoginLogic::isBusy(false, true, true));
    EXPECT_EQ(PinLoginLogic::greeting(u8("Amina"), false), u8("Welcome back, Amina 👋"));
    EXPECT_EQ(PinLoginLogic::greeting(QString(), true), u8("Karibu tena 👋"));
}

TEST(PinLoginLogic, BusinessCards)
{
    const QList<LoginBusiness> two { { u8("b1"), u8("duka la amina"), u8("Retail"), QString() },
        { u8("b2"), u8("  "), QString(), u8("https://example.com/logo.png") } };
    const QList<BusinessCardModel> cards = PinLoginLogic::cards(two, u8("b1"), u8("duka la amina"), u8("Retail"),
        QString(), u8("owner"), false);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0].selected);
    EXPECT_TRUE(cards[0].tappable);
    EXPECT_EQ(cards[0].initial, u8("D"));
    EXPECT_FALSE(cards[1].selected);
    EXPECT_EQ(cards[1].initial, u8("K"));
    EXPECT_EQ(cards[1].role, u8("owner"));
    for (const BusinessCardModel& c :
        PinLoginLogic::cards(two, u8("b1"), u8("x"), QString(), QString(), QString(), true))
        EXPECT_FALSE(c.tappable);
    const QList<BusinessCardModel> one = PinLoginLogic::cards({}, u8("b9"), u8("Shop"), u8("Cafe"), u8("l"), u8("r"), false);
    ASSERT_EQ(one.size(), 1);
    EXPECT_FALSE(one[0].tappable);
    EXPECT_TRUE(PinLoginLogic::cards({}, u8("b9"), QString(), QString(), QString(), QString(), false).isEmpty());
    EXPECT_FALSE(PinLoginLogic::showsHeading({ two[0] }));
}

TEST(ResetLink, AcceptsOnlyTheExactShape)
{
    const QString token = u8("AbCdEf0123456789_-xy");
    struct Case {
        QString link;
        bool accepted;
    } cases[] = {
        { u8("kivora://reset-pin?token=") + token, true },
        { u8("KIVORA://reset-pin?token=") + token, true },
        { u8("kivora://reset-pin/?token=") + token, true },
        { u8("https://reset-pin?token=") + token, false },
        { u8("kivora://other?token=") + token, false },
        { u8("kivora://user@reset-pin?token=") + token, false },
        { u8("kivora://reset-pin:99?token=") + token, false },
        { u8("kivora://reset-pin?token=") + token + u8("#x"), false },
        { u8("kivora://reset-pin/extra?token=") + token, false },
        { u8("kivora://reset-pin?token=") + token + u8("&token=") + token, false },
        { u8("kivora://reset-pin?token=") + token + u8("&x=1"), false },
        { u8("kivora://reset-pin?token=short"), false },
        { u8("kivora://reset-pin?token=") + QString(129, u'a'), false },
        { u8("kivora://reset-pin?token=abc%27def0123456789"), false },
        { u8("kivora://reset-pin"), false },
        { u8("--reset-pin"), false },
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = ResetLink::tokenOf(c.link, u8("kivora"));
        EXPECT_EQ(got.has_value(), c.accepted) << c.link.toStdString();
        if (c.accepted)
            EXPECT_EQ(*got, token);
    }
    EXPECT_EQ(ResetLink::startLocation({ u8("kivora"), u8("--x"), u8("kivora://reset-pin?token=") + token }, u8("kivora")),
        u8("/reset-pin?token=") + token);
    EXPECT_FALSE(ResetLink::startLocation({ u8("--x"), u8("https://reset-pin?token=") + token }, u8("kivora")));
}

TEST(HelpLink, PrefillsTheMessageAsAUriComponent)
{
    const QUrl url = HelpLink::url(u8("Hello Kivora Help Desk, I need help."));
    EXPECT_EQ(url.scheme(), u8("https"));
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(u8("text=Hello%20Kivora%20Help%20Desk%2C%20I%20need%20help.")))
        << url.toString(QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(QUrlQuery(url).queryItemValue(u8("text"), QUrl::FullyDecoded), u8("Hello Kivora Help Desk, I need help."));
}

TEST(RemoteImageLoader, OnlyHttpsAddressesAreFetched)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://cdn.example.com/logo.png", true },
        { "http://cdn.example.com/logo.png", false },
        { "file:///etc/passwd", false },
        { "https://user:secret@cdn.example.com/logo.png", false },
        { "https:///logo.png", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteImageLoader::isAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}
