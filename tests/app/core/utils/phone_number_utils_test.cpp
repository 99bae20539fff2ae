/*
 * Sets the expected results for reducing phone numbers, however they are typed, to one canonical
 * digit string, and for the lookup variants, display text and sign-in email that go with it. The
 * canonical form ties these together: "0712 345 678" becomes 255712345678, which heads its
 * variants, is grouped for display and forms the local part of the email. Table-driven suites
 * cover the first two functions, plain tests the others.
 */
#include "phone/phone_number_utils.h"

#include <gtest/gtest.h>

#include <QSet>

namespace kivora {
namespace {

struct CanonicalCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the struct. Without it a failing row could be printed as raw bytes.
void PrintTo(const CanonicalCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class Canonical : public ::testing::TestWithParam<CanonicalCase> { };

TEST_P(Canonical, ReducesToOneForm)
{
    EXPECT_EQ(PhoneNumberUtils::canonical(QString::fromUtf8(GetParam().input)).toStdString(),
        GetParam().expected)
        << GetParam().input;
}

// "0712 345 678" is stripped to its digits and the leading zero is replaced by 255. Ten bare
// digits such as 7123456789 are left alone. A plus counts as an international mark only before the
// first digit: "(+1)" qualifies, but in "12 +3456789" it does not, so those nine digits get 255.
// In the last row the foreign digit is dropped, leaving 072345678 and so 25572345678.
INSTANTIATE_TEST_SUITE_P(PhoneNumberUtils, Canonical,
    ::testing::Values(CanonicalCase { "", "" }, CanonicalCase { "no digits", "" },
        CanonicalCase { "0", "255" },
        // The double zero goes first, then the remaining leading zero becomes 255.
        CanonicalCase { "0000", "2550" }, CanonicalCase { "0712 345 678", "255712345678" },
        CanonicalCase { "00255712345678", "255712345678" },
        CanonicalCase { "+255 712-345-678", "255712345678" },
        CanonicalCase { "712 345 678", "255712345678" },
        CanonicalCase { "+0712345678", "255712345678" },
        CanonicalCase { "7123456789", "7123456789" },
        // Nine bare digits are taken as Tanzanian, whatever country they belong to.
        CanonicalCase { "812345678", "255812345678" },
        CanonicalCase { "12 +3456789", "255123456789" },
        CanonicalCase { "+254 712 345 678", "254712345678" },
        // Nine digits written after "+" or "00" already carry their country's code.
        CanonicalCase { "+246 123 456", "246123456" },
        CanonicalCase { "(+1) 234 567 89", "123456789" },
        CanonicalCase { "00246123456", "246123456" },
        // Only ASCII digits count: other scripts' digits would change the number.
        CanonicalCase { "٠٧١٢٣٤٥٦٧٨", "" }, CanonicalCase { "07١2345678", "25572345678" }));

struct VariantsCase {
    const char* input;
    QStringList expected;
};

void PrintTo(const VariantsCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class LookupVariants : public ::testing::TestWithParam<VariantsCase> { };

TEST_P(LookupVariants, ListsDistinctFormsInOrder)
{
    // Comparing whole lists checks the order as well as the content, so a change in which form
    // comes first fails here.
    EXPECT_EQ(
        PhoneNumberUtils::lookupVariants(QString::fromUtf8(GetParam().input)), GetParam().expected)
        << GetParam().input;
}

// For "0712 345 678" the list holds the canonical number, the digits as typed, each also with a
// plus, and then the local part 712345678. The local form with a zero equals the typed digits, so
// it is not repeated. In the next row the typed digits already are canonical, which leaves four
// entries. The +1 number gets no local forms.
INSTANTIATE_TEST_SUITE_P(PhoneNumberUtils, LookupVariants,
    ::testing::Values(VariantsCase { "", {} }, VariantsCase { "call me", {} },
        VariantsCase { "0712 345 678",
            { "255712345678", "+255712345678", "0712345678", "+0712345678", "712345678" } },
        VariantsCase {
            "+255712345678", { "255712345678", "+255712345678", "712345678", "0712345678" } },
        VariantsCase { "00254712345678",
            { "254712345678", "+254712345678", "00254712345678", "+00254712345678", "712345678",
                "0712345678" } },
        // A code followed by five digits or fewer has no local part.
        VariantsCase { "25512345", { "25512345", "+25512345" } },
        VariantsCase { "0000", { "2550", "+2550", "0000", "+0000" } },
        // Two-digit code 20: two digits dropped for the local forms.
        VariantsCase { "+20 1234 5678", { "2012345678", "+2012345678", "12345678", "012345678" } },
        VariantsCase { "+20 12345", { "2012345", "+2012345" } },
        VariantsCase { "+20 123456", { "20123456", "+20123456", "123456", "0123456" } },
        VariantsCase { "+1 415 555 0100", { "14155550100", "+14155550100" } }));

TEST(PhoneNumberUtils, DisplayGroupsTheNumberAsPeopleReadIt)
{
    // The last group takes any extra digit, so thirteen digits end in "6789". Input that is too
    // short or not a number, such as an email address, comes back unchanged.
    const struct {
        const char* input;
        const char* shown;
    } cases[] = {
        { "255712345678", "+255 712 345 678" },
        { "+255 712-345-678", "+255 712 345 678" },
        { "0712345678", "+255 712 345 678" },
        { "254712345678", "+254 712 345 678" },
        { "2557123456789", "+255 712 345 6789" },
        { "owner@example.com", "owner@example.com" },
        { "1234", "1234" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneNumberUtils::display(QString::fromUtf8(c.input)), QString::fromUtf8(c.shown)) << c.input;
}

TEST(PhoneNumberUtils, AuthEmailIsCanonicalNumberAtTheSignInDomain)
{
    const QString domain = PhoneNumberUtils::authEmailDomain();
    // The expected emails below are built from this value, so an empty domain would let them match
    // with nothing after the "@".
    ASSERT_FALSE(domain.isEmpty());
    EXPECT_FALSE(domain.contains(QLatin1Char('@')));
    EXPECT_EQ(PhoneNumberUtils::authEmail(QStringLiteral("0712 345 678")),
        QStringLiteral("255712345678@") + domain);
    // The plus has to reach the canonical step; without it these nine digits would gain a 255 in
    // front.
    EXPECT_EQ(PhoneNumberUtils::authEmail(QStringLiteral("+246 123 456")),
        QStringLiteral("246123456@") + domain);
}

TEST(PhoneNumberUtils, CallingCodesStartWithEastAfrica)
{
    const QStringList& codes = PhoneNumberUtils::callingCodes();
    // This stops the test on a wrong size, since index 51 below means the last two entries only in
    // a list of 53.
    ASSERT_EQ(codes.size(), 53);
    EXPECT_EQ(codes.mid(0, 5), (QStringList { "255", "254", "256", "250", "257" }));
    EXPECT_EQ(codes.mid(51), (QStringList { "20", "27" }));
    // A set drops duplicates, so equal sizes prove the codes distinct.
    EXPECT_EQ(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size());
}

} // namespace
} // namespace kivora
