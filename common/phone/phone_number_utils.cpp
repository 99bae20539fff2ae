#include "phone/phone_number_utils.h"

#include "sign_in_domain_setting.h"

namespace kivora {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the person wrote the number in international form: its first "+" or digit is a "+".
bool writtenWithPlus(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('+'))
            return true;
        if (isAsciiDigit(c))
            return false;
    }
    return false;
}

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
    bool international = writtenWithPlus(text);
    if (digits.startsWith(QLatin1String("00"))) {
        digits.remove(0, 2);
        international = true;
    }
    if (digits.startsWith(QLatin1Char('0')))
        return QStringLiteral("255") + digits.mid(1);
    // Nine bare digits are a Tanzanian number without its zero; nine digits after a "+" or "00"
    // already carry some other country's code and must not gain a second one.
    if (digits.size() == 9 && !international)
        return QStringLiteral("255") + digits;
    return digits;
}

QString PhoneNumberUtils::display(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLetter() || c == QLatin1Char('@'))
            return text;
    }
    const QString canon = canonical(text);
    if (canon.size() < 8)
        return text;
    QString code;
    for (const QString& candidate : callingCodes()) {
        if (canon.startsWith(candidate) && canon.size() - candidate.size() >= 6) {
            code = candidate;
            break;
        }
    }
    const QString local = canon.mid(code.size());
    QStringList groups;
    for (qsizetype i = 0; i < local.size(); i += 3)
        groups << local.mid(i, 3);
    // A last group of one digit joins the one before it ("1234567" reads "123 4567").
    if (groups.size() > 1 && groups.last().size() == 1) {
        groups[groups.size() - 2] += groups.last();
        groups.removeLast();
    }
    const QString grouped = groups.join(QLatin1Char(' '));
    return code.isEmpty() ? QLatin1Char('+') + grouped
                          : QLatin1Char('+') + code + QLatin1Char(' ') + grouped;
}

QString PhoneNumberUtils::authEmailDomain()
{
    return QString::fromUtf8(build::authEmailDomain);
}

QString PhoneNumberUtils::authEmail(const QString& phone)
{
    return canonical(phone) + QLatin1Char('@') + authEmailDomain();
}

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
    // East Africa first: a number takes the first code it starts with.
    static const QStringList codes
        = QStringLiteral("255 254 256 250 257 211 251 252 253 291 265 260 263 258 261 267 264 "
                         "268 266 234 233 221 225 237 243 242 244 249 218 216 213 212 222 223 "
                         "226 227 235 241 230 229 228 248 269 238 240 224 245 231 232 220 236 "
                         "20 27")
              .split(QLatin1Char(' '));
    return codes;
}

} // namespace kivora
