/*
 * Runs the onboarding validators over tables of inputs and compares the exact text a person would
 * see. A row of the main table carries the validator itself as a Check, so one test body serves
 * phone, PIN, e-mail, name and business name, and runs each row in English and then in Swahili.
 * The team phone check takes no language and therefore has a smaller table of its own. Phone
 * normalisation returns a number instead of an error and is checked in a plain loop.
 */
#include "features/onboarding/domain/validators/onboarding_validator.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kivora {
namespace {

using Check = std::function<std::optional<QString>(const QString&, bool)>;

// One row: the input, then the English and the Swahili text expected (null: accepted).
struct Row {
    // Becomes the end of the test's name through rowName, so it has to be unique within its suite
    // and consist of letters, digits or underscores.
    const char* name;
    Check check;
    // UTF-8, so rows can hold digits of other scripts and accented letters.
    const char* input;
    const char* english;
    const char* swahili;
};

// Without this generator the tests would be numbered, and a failure would not say which case it
// was.
std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// GoogleTest finds this by argument type and prints the input on failure; otherwise it would show
// the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << '"' << row.input << '"';
}

class ValidatorTable : public ::testing::TestWithParam<Row> { };

TEST_P(ValidatorTable, GivesTheTextOfTheFirstFailingRule)
{
    const Row& row = GetParam();
    const QString input = QString::fromUtf8(row.input);
    for (const bool swahili : { false, true }) {
        const char* expected = swahili ? row.swahili : row.english;
        const std::optional<QString> got = row.check(input, swahili);
        if (!expected) {
            // The streamed text is evaluated only when the expectation fails, and then got holds a
            // value, so the dereference is valid.
            EXPECT_FALSE(got.has_value()) << "swahili=" << swahili << ": " << got->toStdString();
        } else {
            // Fatal, because the next line dereferences got.
            ASSERT_TRUE(got.has_value()) << "swahili=" << swahili;
            EXPECT_EQ(got->toStdString(), expected) << "swahili=" << swahili;
        }
    }
}

// Adapts the validator with three parameters to the two of a Check. The lambda keeps the pointer
// and not a copy, so pass a string literal or something that lives as long.
Check phoneWith(const char* dialCode)
{
    return [dialCode](const QString& number, bool swahili) {
        return OnboardingValidator::validateInternationalPhone(
            number, QString::fromLatin1(dialCode), swahili);
    };
}

// These validators already take the text and the language flag, so they fit a Check without an
// adapter.
const Check pin = &OnboardingValidator::validatePin;
const Check email = &OnboardingValidator::validateEmail;
const Check name = &OnboardingValidator::validateName;
const Check business = &OnboardingValidator::validateBusinessName;

// Expected texts shared by several rows, in pairs of English and Swahili. They repeat the wording
// of the validator on purpose, so a changed message fails here.
constexpr const char* tzEn = "Enter a valid Tanzania mobile number (e.g. 712 345 678).";
constexpr const char* tzSw = "Ingiza namba sahihi ya simu ya Tanzania (mfano 712 345 678).";
constexpr const char* phoneEn = "Enter a valid phone number.";
constexpr const char* phoneSw = "Ingiza namba sahihi ya simu.";
constexpr const char* pinLenEn = "PIN must be exactly 4 digits.";
constexpr const char* pinLenSw = "PIN lazima iwe tarakimu 4 tu.";
constexpr const char* pinDigitsEn = "PIN must contain digits only.";
constexpr const char* pinDigitsSw = "PIN lazima iwe nambari tu, bila herufi.";
constexpr const char* emailEn = "Enter a valid email address.";
constexpr const char* emailSw = "Ingiza anwani sahihi ya barua pepe.";

// Spaces, hyphens and brackets are dropped first, so " - ( ) " counts as empty. With exactly
// "+255" a leading 0 goes too and nine digits starting with 6 or 7 must remain: 0712 345 678
// becomes 712345678. Other codes, including "255" without the plus, need 7 to 15 digits after
// leading zeros: 001234567 leaves seven and passes, 0123456 leaves six and fails. Digits of other
// scripts are refused.
INSTANTIATE_TEST_SUITE_P(InternationalPhone, ValidatorTable,
    ::testing::Values(Row { "Empty", phoneWith("+255"), "", "Phone number is required.",
                          "Namba ya simu inahitajika." },
        Row { "OnlySeparators", phoneWith("+254"), " - ( ) ", "Phone number is required.",
            "Namba ya simu inahitajika." },
        Row { "TzLocalWithSpaces", phoneWith("+255"), "0712 345 678", nullptr, nullptr },
        Row { "TzNineDigitsSix", phoneWith("+255"), "(655)-345-678", nullptr, nullptr },
        Row { "TzStartsWithEight", phoneWith("+255"), "812345678", tzEn, tzSw },
        Row { "TzEightDigits", phoneWith("+255"), "71234567", tzEn, tzSw },
        Row { "TzTenDigits", phoneWith("+255"), "7123456789", tzEn, tzSw },
        Row { "TzLetter", phoneWith("+255"), "71234567a", tzEn, tzSw },
        Row { "TzArabicIndicDigits", phoneWith("+255"), "٧١٢٣٤٥٦٧٨", tzEn, tzSw },
        Row { "TzRuleNeedsExactDialCode", phoneWith("255"), "812345678", nullptr, nullptr },
        Row { "OtherNineDigits", phoneWith("+254"), "812345678", nullptr, nullptr },
        Row { "OtherSixDigits", phoneWith("+254"), "123456", phoneEn, phoneSw },
        Row { "OtherSevenAfterZeros", phoneWith("+44"), "001234567", nullptr, nullptr },
        Row { "OtherSixAfterZeros", phoneWith("+44"), "0123456", phoneEn, phoneSw },
        Row { "OtherFifteen", phoneWith("+1"), "123456789012345", nullptr, nullptr },
        Row { "OtherSixteen", phoneWith("+1"), "1234567890123456", phoneEn, phoneSw }),
    rowName);

// The PIN is taken as typed: " 123" has four characters, passes the length rule and fails on
// digits, whereas trimming would have given the length text. Leading zeros count, and only ASCII
// digits are accepted.
INSTANTIATE_TEST_SUITE_P(Pin, ValidatorTable,
    ::testing::Values(Row { "Valid", pin, "0042", nullptr, nullptr },
        Row { "Empty", pin, "", pinLenEn, pinLenSw },
        Row { "ThreeDigits", pin, "123", pinLenEn, pinLenSw },
        Row { "FiveDigits", pin, "12345", pinLenEn, pinLenSw },
        Row { "Letter", pin, "12a4", pinDigitsEn, pinDigitsSw },
        Row { "LeadingSpaceNotTrimmed", pin, " 123", pinDigitsEn, pinDigitsSw },
        Row { "ArabicIndicDigits", pin, "١٢٣٤", pinDigitsEn, pinDigitsSw },
        Row { "FullWidthDigits", pin, "１２３４", pinDigitsEn, pinDigitsSw }),
    rowName);

// Blanks around the address are trimmed, blanks inside it are refused, the no-break space
// included. The part after the single @ needs a point with something before it, so asha@.tz fails.
INSTANTIATE_TEST_SUITE_P(Email, ValidatorTable,
    ::testing::Values(Row { "Valid", email, " asha@duka.co.tz ", nullptr, nullptr },
        Row { "Empty", email, "   ", "Email is required.", "Barua pepe inahitajika." },
        Row { "NoPointAfterAt", email, "asha@duka", emailEn, emailSw },
        Row { "PointOnlyBeforeAt", email, "asha.m@duka", emailEn, emailSw },
        Row { "Space", email, "asha m@duka.tz", emailEn, emailSw },
        Row { "NoBreakSpace", email, "asha\u00a0m@duka.tz", emailEn, emailSw },
        Row { "TwoAts", email, "a@b@duka.tz", emailEn, emailSw },
        Row { "EmptyDomainPart", email, "asha@.tz", emailEn, emailSw }),
    rowName);

// Trimming comes before counting: " A " is one character and too short, and two spaces count as
// empty. Accented letters are as good as plain ones.
INSTANTIATE_TEST_SUITE_P(Name, ValidatorTable,
    ::testing::Values(Row { "TwoLetters", name, "Jo", nullptr, nullptr },
        Row { "Empty", name, "  ", "Name is required.", "Jina linahitajika." },
        Row { "OneLetterAfterTrim", name, " A ", "Name must be at least 2 characters.",
            "Jina lazima liwe na angalau herufi 2." },
        Row { "Digit", name, "Asha 2", "Name must not contain numbers.",
            "Jina halitakiwi kuwa na nambari." },
        Row { "Accented", name, "Zoë", nullptr, nullptr }),
    rowName);

// Unlike a person's name, a business name may contain digits; trimming and the minimum of two
// characters are the same.
INSTANTIATE_TEST_SUITE_P(BusinessName, ValidatorTable,
    ::testing::Values(Row { "WithDigits", business, "Duka 24", nullptr, nullptr },
        Row {
            "Empty", business, "", "Business name is required.", "Jina la biashara linahitajika." },
        Row { "OneLetter", business, " X", "Business name must be at least 2 characters.",
            "Jina la biashara lazima liwe na angalau herufi 2." }),
    rowName);

struct PhoneRow {
    const char* input;
    const char* error; // null: accepted
};

void PrintTo(const PhoneRow& row, std::ostream* os)
{
    *os << '"' << row.input << '"';
}

class TeamPhone : public ::testing::TestWithParam<PhoneRow> { };

// Covers the phone check that knows no dial code and answers in English alone.
TEST_P(TeamPhone, CountsEightToFifteenDigits)
{
    const auto got = OnboardingValidator::validatePhone(QString::fromUtf8(GetParam().input));
    if (!GetParam().error) {
        EXPECT_FALSE(got.has_value()) << got->toStdString();
    } else {
        // A wrongly accepted number shows up as an empty string that differs from the expected
        // text, so no separate check for a value is needed.
        EXPECT_EQ(got.value_or(QString()).toStdString(), GetParam().error);
    }
}

// Eight digits pass, seven and sixteen lie just outside the range. "+abc" has no digits yet is not
// empty, so it gets the range text and not the one for a missing number.
INSTANTIATE_TEST_SUITE_P(OnboardingValidator, TeamPhone,
    ::testing::Values(PhoneRow { "(071) 234-5678", nullptr },
        PhoneRow { "+255 712 345 678", nullptr }, PhoneRow { "12345678", nullptr },
        PhoneRow { "", "Phone number is required." },
        PhoneRow { " ( ) ", "Phone number is required." },
        PhoneRow { "1234567", "Enter a valid phone number (8–15 digits)." },
        PhoneRow { "1234567890123456", "Enter a valid phone number (8–15 digits)." },
        PhoneRow { "+abc", "Enter a valid phone number (8–15 digits)." }));

// Separators are removed, then the start decides: a plus stays, 00 becomes a plus, a single 0
// becomes +255, and bare digits get a plus in front. So 00254-712-345678 gives +254712345678, and
// 0712 345 678 gives +255712345678.
TEST(OnboardingValidator, NormalisePhone)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        { "0712 345 678", "+255712345678" },
        { "00254-712-345678", "+254712345678" },
        { "255712345678", "+255712345678" },
        { "+255 (712) 345 678", "+255712345678" },
        { "+44 20 7946 0000", "+442079460000" },
    };
    // The input is added to the message because all cases share one test name.
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingValidator::normalisePhone(QString::fromUtf8(c.input)).toStdString(),
            c.expected)
            << c.input;
}

} // namespace
} // namespace kivora
