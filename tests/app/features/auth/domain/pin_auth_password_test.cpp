/*
 * Covers how a phone number and a PIN become a sign-in password, and where the pepper and affix
 * for that come from. The number is made canonical, hashed together with the PIN under the
 * secrets, and the encoded hash follows the affix. Secrets given by the build take precedence over
 * those from the environment, and unusable ones raise PinAuthConfigError. One test changes
 * process-wide environment variables, so its steps depend on their order.
 */
#include "features/auth/domain/pin_auth_password.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// The pepper has five parts joined by "::" and 41 characters in total; the affix is an upper-case
// letter, a lower-case letter, a digit and a symbol. The refused rows further down each break one
// of these rules.
const PinAuthSecrets testSecrets { QStringLiteral("Kivora::login::v1::2024::0123456789abcdef"),
    QStringLiteral("Ab3$") };

struct PasswordCase {
    const char* phone;
    const char* pin;
    const char* expected; // HMAC-SHA256 computed outside this code base
};

void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << '"' << c.phone << "\" " << '"' << c.pin << '"';
}

class PasswordTable : public ::testing::TestWithParam<PasswordCase> { };

TEST_P(PasswordTable, MatchesIndependentlyComputedValue)
{
    const PasswordCase& c = GetParam();
    const QString password = buildAuthPasswordFromPin(
        QString::fromUtf8(c.phone), QString::fromUtf8(c.pin), testSecrets);
    EXPECT_EQ(password.toStdString(), c.expected);
    // A SHA-256 result has 32 bytes, which is 44 characters in Base64 including one "=". Without
    // that padding 43 remain, and the affix adds 4.
    EXPECT_EQ(password.size(), 47);
    EXPECT_FALSE(password.contains(QLatin1Char('=')));
}

// These strings fix the derivation itself: a change to the canonical number, the hashed text or
// the encoding would give users a different password for the same PIN. An empty phone or PIN still
// yields a value here and is not refused.
INSTANTIATE_TEST_SUITE_P(PinAuthPassword, PasswordTable,
    ::testing::Values(
        PasswordCase { "255712345678", "1234", "Ab3$Vqs-HaYjwQ15oCg6YhKYE3DSB1fPNSzob6x0Cma2D14" },
        PasswordCase {
            "+255 712 345 678", "1234", "Ab3$Vqs-HaYjwQ15oCg6YhKYE3DSB1fPNSzob6x0Cma2D14" },
        // Local and short forms reduce to the same canonical number.
        PasswordCase { "0712-345-678", "1234", "Ab3$Vqs-HaYjwQ15oCg6YhKYE3DSB1fPNSzob6x0Cma2D14" },
        PasswordCase {
            "00255712345678", "1234", "Ab3$Vqs-HaYjwQ15oCg6YhKYE3DSB1fPNSzob6x0Cma2D14" },
        PasswordCase { "255712345678", "0000", "Ab3$PN_0kfL7fSEv2rhHxHdTRocDuWYczlx5C-ZR6LWlqrI" },
        PasswordCase { "+254712345678", "4321", "Ab3$sCRBEX3aOaOXHbpIIMd0ytggbW9nCg4mrK1PuS7dKQE" },
        // Nine digits after another country's code keep that code.
        PasswordCase { "+246 123456", "9876", "Ab3$aytYP5FgeNZTKAkeh6wBnandTblwz4NpXgWYKL9voBs" },
        PasswordCase { "", "1234", "Ab3$Pi3XRdL9G7imNCrT3nLJgkESCwiDG3A9W4wISEH6c8g" },
        PasswordCase { "255712345678", "", "Ab3$JO9jJiWh6kRzp8cJfeGlAi1O8neeys9ZufN_QeK1DYE" }));

TEST(PinAuthPassword, PlusAndBareDigitsGiveOnePassword)
{
    // None of these has nine digits, since nine bare digits would gain 255 while the same digits
    // after a plus would not.
    for (const char* number : { "255712345678", "254700111222", "2468123456" }) {
        const QString bare = QString::fromLatin1(number);
        EXPECT_EQ(
            buildAuthPasswordFromPin(QLatin1Char('+') + bare, QStringLiteral("2580"), testSecrets),
            buildAuthPasswordFromPin(bare, QStringLiteral("2580"), testSecrets))
            << number;
    }
}

TEST(PinAuthPassword, DigitsOfOtherScriptsAreNotPhoneDigits)
{
    // Arabic-Indic digits look like digits to Unicode but are not part of any stored number.
    const QString arabicIndic = QString::fromUtf8("٠٧١٢٣٤٥٦٧٨");
    EXPECT_NE(buildAuthPasswordFromPin(arabicIndic, QStringLiteral("1234"), testSecrets),
        buildAuthPasswordFromPin(
            QStringLiteral("0712345678"), QStringLiteral("1234"), testSecrets));
    // With every digit dropped the number is empty, so the result equals that of an empty phone.
    EXPECT_EQ(buildAuthPasswordFromPin(arabicIndic, QStringLiteral("1234"), testSecrets),
        buildAuthPasswordFromPin(QString(), QStringLiteral("1234"), testSecrets));
}

TEST(PinAuthSecrets, BuildValueWinsOverEnvironment)
{
    const QString other = QStringLiteral("Kivora::other::v2::2025::fedcba9876543210");
    // The first pair stands for the build and the second for the environment; both are complete
    // here, so only precedence decides.
    const auto fromBuild = PinAuthSecrets::resolve(
        testSecrets.pepper, testSecrets.affix, other, QStringLiteral("Zz9!"));
    EXPECT_EQ(fromBuild.pepper, testSecrets.pepper);
    EXPECT_EQ(fromBuild.affix, testSecrets.affix);

    const auto fromEnvironment
        = PinAuthSecrets::resolve(QString(), QString(), other, QStringLiteral("Zz9!"));
    EXPECT_EQ(fromEnvironment.pepper, other);
    EXPECT_EQ(fromEnvironment.affix, QStringLiteral("Zz9!"));
}

struct BadSecrets {
    const char* pepper;
    const char* affix;
};

// Secrets of tests are not secret; printed so that a failing row is easy to find.
void PrintTo(const BadSecrets& c, std::ostream* os)
{
    *os << '"' << c.pepper << "\" \"" << c.affix << '"';
}

class RefusedSecrets : public ::testing::TestWithParam<BadSecrets> { };

TEST_P(RefusedSecrets, StopWithClearErrorThatHidesTheValues)
{
    const QString pepper = QString::fromUtf8(GetParam().pepper);
    const QString affix = QString::fromUtf8(GetParam().affix);
    try {
        // The environment pair is left empty so that nothing can stand in for the bad build
        // values.
        PinAuthSecrets::resolve(pepper, affix, QString(), QString());
        FAIL() << "accepted";
    } catch (const PinAuthConfigError& error) {
        const QString message = QString::fromUtf8(error.what());
        // The message has to name the setting, so that whoever configures the program knows what
        // to supply.
        EXPECT_TRUE(message.contains(QLatin1String("KIVORA_PIN_"))) << error.what();
        // Every string contains the empty string, so an empty pepper would fail this check without
        // any leak.
        if (!pepper.isEmpty()) {
            EXPECT_FALSE(message.contains(pepper));
        }
        if (affix.size() > 1) {
            EXPECT_FALSE(message.contains(affix));
        }
    }
}

// Several rows isolate a single rule. "loginxyzw" replaces "login::v1" with the same number of
// characters, so the length is still 41 and only the check of the parts can refuse it. "Ab3$%"
// starts with a valid affix but has five characters, which shows that the whole text must match
// and not just its beginning.
INSTANTIATE_TEST_SUITE_P(PinAuthSecrets, RefusedSecrets,
    ::testing::Values(BadSecrets { "", "" },
        BadSecrets { "Kivora::login::v1::2024::0123456789abcdef", "" }, BadSecrets { "", "Ab3$" },
        // 40 characters, upper-case hex, a missing part, a bad version tag.
        BadSecrets { "Kivora::login::v1::2024::0123456789abcde", "Ab3$" },
        BadSecrets { "Kivora::login::v1::2024::0123456789ABCDEF", "Ab3$" },
        BadSecrets { "Kivora::loginxyzw::2024::0123456789abcdef", "Ab3$" },
        BadSecrets { "Kivora::login::vv::2024::0123456789abcdef", "Ab3$" },
        // Affix out of its order or length.
        BadSecrets { "Kivora::login::v1::2024::0123456789abcdef", "aB3$" },
        BadSecrets { "Kivora::login::v1::2024::0123456789abcdef", "Ab3x" },
        BadSecrets { "Kivora::login::v1::2024::0123456789abcdef", "Ab3$%" }));

TEST(PinAuthPassword, UnconfiguredBuildThrowsInsteadOfUsingAnEmptyPepper)
{
    // This test binary is built like the program; with secrets supplied neither way the
    // configured derivation must refuse where the back end is not the embedded stand-in (an
    // emulator here, which also keeps the test from making secrets in the real data folder).
    qunsetenv("KIVORA_PIN_PEPPER");
    qunsetenv("KIVORA_PIN_AFFIX");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:1");
    // Secrets built into the binary would make the refusal below impossible to test, so in that
    // case the test is skipped.
    try {
        (void)PinAuthSecrets::configured();
        GTEST_SKIP() << "this build carries PIN secrets";
    } catch (const PinAuthConfigError&) {
    }
    // The form without a secrets argument looks them up itself, and the error must pass through to
    // the caller.
    EXPECT_THROW(buildAuthPasswordFromPin(QStringLiteral("255712345678"), QStringLiteral("1234")),
        PinAuthConfigError);
    qunsetenv("FIRESTORE_EMULATOR_HOST");

    // The same call now has to succeed, so the earlier failure must not be remembered. The
    // expected text matches the first row of the table, which ties both forms of the function
    // together.
    qputenv("KIVORA_PIN_PEPPER", testSecrets.pepper.toUtf8());
    qputenv("KIVORA_PIN_AFFIX", testSecrets.affix.toUtf8());
    EXPECT_EQ(buildAuthPasswordFromPin(QStringLiteral("255712345678"), QStringLiteral("1234")),
        QStringLiteral("Ab3$Vqs-HaYjwQ15oCg6YhKYE3DSB1fPNSzob6x0Cma2D14"));
    // The environment belongs to the whole process, so values left here would reach later tests in
    // the same binary.
    qunsetenv("KIVORA_PIN_PEPPER");
    qunsetenv("KIVORA_PIN_AFFIX");
}

} // namespace
} // namespace kivora
