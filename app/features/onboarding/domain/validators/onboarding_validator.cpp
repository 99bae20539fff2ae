/*
 * Checks what is typed into the onboarding forms and brings phone numbers into international form.
 * Each check cleans its input first where separators or outer blanks are allowed, then tests from
 * coarse to fine and returns the text of the first failure. The phone functions share strip, the
 * name and e-mail checks trim, and the PIN is taken exactly as typed. Nothing is stored between
 * calls.
 */
#include "features/onboarding/domain/validators/onboarding_validator.h"

#include <QRegularExpression>

#include <algorithm>

namespace kivora {

namespace {

// QChar::isDigit would also accept digits of other scripts, so the range is compared directly.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// True for an empty text, so callers test the length as well.
bool allAsciiDigits(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

qsizetype countAsciiDigits(const QString& text)
{
    return std::count_if(text.cbegin(), text.cend(), isAsciiDigit);
}

QString pick(bool swahili, const char* english, const char* kiswahili)
{
    return QString::fromUtf8(swahili ? kiswahili : english);
}

} // namespace

QString OnboardingValidator::strip(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only these separators go; a "+" or a letter stays and is seen by the later tests.
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')'))
            continue;
        out.append(c);
    }
    return out;
}

std::optional<QString> OnboardingValidator::validateInternationalPhone(
    const QString& number, const QString& dialCode, bool swahili)
{
    QString rest = strip(number);
    if (rest.isEmpty())
        return pick(swahili, "Phone number is required.", "Namba ya simu inahitajika.");
    // Leading zeros are dropped because the dial code replaces them: "0712 345 678" becomes
    // "712345678", nine digits. A number of zeros only becomes empty and fails the length tests
    // below.
    qsizetype zeros = 0;
    while (zeros < rest.size() && rest.at(zeros) == QLatin1Char('0'))
        ++zeros;
    rest.remove(0, zeros);
    if (dialCode == QLatin1String("+255")) {
        // The length is tested first, since at(0) must not be reached with an empty string.
        const bool valid = rest.size() == 9 && allAsciiDigits(rest)
            && (rest.at(0) == QLatin1Char('6') || rest.at(0) == QLatin1Char('7'));
        if (!valid)
            return pick(swahili, "Enter a valid Tanzania mobile number (e.g. 712 345 678).",
                "Ingiza namba sahihi ya simu ya Tanzania (mfano 712 345 678).");
        return std::nullopt;
    }
    // Other countries: a length check only; the entry field admits digits and separators.
    if (rest.size() < 7 || rest.size() > 15)
        return pick(swahili, "Enter a valid phone number.", "Ingiza namba sahihi ya simu.");
    return std::nullopt;
}

std::optional<QString> OnboardingValidator::validatePin(const QString& pin, bool swahili)
{
    // "123" stops here, while "12a4" has the right length and gets the digits-only text below.
    if (pin.size() != 4)
        return pick(swahili, "PIN must be exactly 4 digits.", "PIN lazima iwe tarakimu 4 tu.");
    if (!allAsciiDigits(pin))
        return pick(
            swahili, "PIN must contain digits only.", "PIN lazima iwe nambari tu, bila herufi.");
    return std::nullopt;
}

std::optional<QString> OnboardingValidator::validateEmail(const QString& email, bool swahili)
{
    const QString text = email.trimmed();
    if (text.isEmpty())
        return pick(swahili, "Email is required.", "Barua pepe inahitajika.");
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.match(text).hasMatch())
        return pick(swahili, "Enter a valid email address.", "Ingiza anwani sahihi ya barua pepe.");
    return std::nullopt;
}

std::optional<QString> OnboardingValidator::validateName(const QString& name, bool swahili)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return pick(swahili, "Name is required.", "Jina linahitajika.");
    if (text.size() < 2)
        return pick(swahili, "Name must be at least 2 characters.",
            "Jina lazima liwe na angalau herufi 2.");
    // Only digits are refused, so hyphens and apostrophes pass.
    if (countAsciiDigits(text) > 0)
        return pick(swahili, "Name must not contain numbers.", "Jina halitakiwi kuwa na nambari.");
    return std::nullopt;
}

std::optional<QString> OnboardingValidator::validateBusinessName(const QString& name, bool swahili)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return pick(swahili, "Business name is required.", "Jina la biashara linahitajika.");
    // Unlike a person's name, a business name may hold digits, as in "Duka 24".
    if (text.size() < 2)
        return pick(swahili, "Business name must be at least 2 characters.",
            "Jina la biashara lazima liwe na angalau herufi 2.");
    return std::nullopt;
}

std::optional<QString> OnboardingValidator::validatePhone(const QString& phone)
{
    const QString text = strip(phone);
    if (text.isEmpty())
        return QStringLiteral("Phone number is required.");
    // Counts digits rather than characters, so the "+" of "+255712345678" is left out and the
    // count is 12.
    const qsizetype digits = countAsciiDigits(text);
    if (digits < 8 || digits > 15)
        return QStringLiteral("Enter a valid phone number (8–15 digits).");
    return std::nullopt;
}

QString OnboardingValidator::normalisePhone(const QString& phone)
{
    const QString text = strip(phone);
    if (text.startsWith(QLatin1Char('+')))
        return text;
    // Must come before the single-zero case: "00254712345678" becomes "+254712345678" here, but
    // would become "+2550254712345678" there.
    if (text.startsWith(QLatin1String("00")))
        return QLatin1Char('+') + text.mid(2);
    if (text.startsWith(QLatin1Char('0')))
        return QStringLiteral("+255") + text.mid(1);
    // What is left is taken to start with its country code already. Empty input comes out as a
    // bare "+".
    return QLatin1Char('+') + text;
}

} // namespace kivora
