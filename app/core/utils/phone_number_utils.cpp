/*
 * Reduces phone numbers, however they were typed, to one digits-only form, and builds sign-in
 * addresses and lookup lists from it. Everything starts from digitsOnly; canonical then adds or
 * keeps a country code, and lookupVariants works outwards from that result to the other spellings
 * a stored number may have. The functions keep no state apart from a constant table of calling
 * codes.
 */
#include "core/utils/phone_number_utils.h"

#include "sign_in_domain_setting.h"

namespace kivora {

namespace {

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the person wrote the number in international form: its first "+" or digit is a "+".
bool writtenWithPlus(const QString& text)
{
    // Scanning stops at the first "+" or digit, so "(+255) 712" counts as international while
    // "0712+5" does not.
    for (const QChar c : text) {
        if (c == QLatin1Char('+'))
            return true;
        if (isAsciiDigit(c))
            return false;
    }
    return false;
}

// Keeps the first occurrence, so the order of the calls is the order of the list.
void appendOnce(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

QString PhoneNumberUtils::digitsOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            out.append(c);
    }
    return out;
}

QString PhoneNumberUtils::canonical(const QString& text)
{
    QString digits = digitsOnly(text);
    // Must be asked of the original text, because digitsOnly has already dropped the "+".
    bool international = writtenWithPlus(text);
    // "00" is read as a written-out "+": 00255712345678 becomes 255712345678.
    if (digits.startsWith(QLatin1String("00"))) {
        digits.remove(0, 2);
        international = true;
    }
    // A leading zero is replaced by the default country code: 0712345678 becomes 255712345678.
    if (digits.startsWith(QLatin1Char('0')))
        return QStringLiteral("255") + digits.mid(1);
    // Nine bare digits are a Tanzanian number without its zero; nine digits after a "+" or "00"
    // already carry some other country's code and must not gain a second one.
    if (digits.size() == 9 && !international)
        return QStringLiteral("255") + digits;
    // Other lengths pass unchanged, and text without digits gives an empty string.
    return digits;
}

QString PhoneNumberUtils::authEmailDomain()
{
    return QString::fromUtf8(build::authEmailDomain);
}

QString PhoneNumberUtils::authEmail(const QString& phone)
{
    return canonical(phone) + QLatin1Char('@') + authEmailDomain();
}

// For 0712345678 the list is 255712345678, +255712345678, 0712345678, +0712345678 and 712345678;
// the zero-led local form is already present by then and is not added twice. Text without digits
// gives an empty list.
QStringList PhoneNumberUtils::lookupVariants(const QString& phone)
{
    const QString digits = digitsOnly(phone);
    const QString canon = canonical(phone);
    QStringList variants;
    if (!canon.isEmpty()) {
        appendOnce(variants, canon);
        appendOnce(variants, QLatin1Char('+') + canon);
    }
    if (!digits.isEmpty()) {
        appendOnce(variants, digits);
        appendOnce(variants, QLatin1Char('+') + digits);
    }
    // The first code that fits ends the search. At least six digits must remain after it.
    for (const QString& code : callingCodes()) {
        // Too short after the code to be a subscriber number: try the next code.
        if (!canon.startsWith(code) || canon.size() <= code.size() + 5)
            continue;
        const QString local = canon.mid(code.size());
        appendOnce(variants, local);
        appendOnce(variants, QLatin1Char('0') + local);
        break;
    }
    return variants;
}

const QStringList& PhoneNumberUtils::callingCodes()
{
    static const QStringList codes = {
        QStringLiteral("255"), QStringLiteral("254"), QStringLiteral("256"),
        QStringLiteral("250"), QStringLiteral("257"), QStringLiteral("211"),
        QStringLiteral("251"), QStringLiteral("252"), QStringLiteral("253"),
        QStringLiteral("291"), QStringLiteral("265"), QStringLiteral("260"),
        QStringLiteral("263"), QStringLiteral("258"), QStringLiteral("261"),
        QStringLiteral("267"), QStringLiteral("264"), QStringLiteral("268"),
        QStringLiteral("266"), QStringLiteral("234"), QStringLiteral("233"),
        QStringLiteral("221"), QStringLiteral("225"), QStringLiteral("237"),
        QStringLiteral("243"), QStringLiteral("242"), QStringLiteral("244"),
        QStringLiteral("249"), QStringLiteral("218"), QStringLiteral("216"),
        QStringLiteral("213"), QStringLiteral("212"), QStringLiteral("222"),
        QStringLiteral("223"), QStringLiteral("226"), QStringLiteral("227"),
        QStringLiteral("235"), QStringLiteral("241"), QStringLiteral("230"),
        QStringLiteral("229"), QStringLiteral("228"), QStringLiteral("248"),
        QStringLiteral("269"), QStringLiteral("238"), QStringLiteral("240"),
        QStringLiteral("224"), QStringLiteral("245"), QStringLiteral("231"),
        QStringLiteral("232"), QStringLiteral("220"), QStringLiteral("236"),
        QStringLiteral("20"), QStringLiteral("27"),
    };
    return codes;
}

} // namespace kivora
