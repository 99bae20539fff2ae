/*
 * Rounds, formats and parses doubles with std::to_chars and std::from_chars, which ignore the
 * locale. For decimals, round() cuts and carries the shortest digits as text and reads the result
 * back. fixed() rounds through round() before it prints, and grouped() and compact() build on
 * fixed(), so they agree on the last digit. The parsers all end in parseFinite(), which yields a
 * finite number or none.
 */
#include "core/utils/money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace kivora {

namespace {

std::optional<double> fromChars(const std::string& s)
{
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole string: "12abc" stops at the a and gives none. A value out
    // of a double's range reports an error, and the last test refuses "inf" and "nan".
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Shortest round-trip digits of |value| (no leading zeros) and the decimal exponent of the
// first digit: 2.675 gives ("2675", 0), 0.05 gives ("5", -2).
std::pair<std::string, int> shortestDigits(double magnitude)
{
    std::array<char, 64> buf {};
    const auto res = std::to_chars(
        buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
    const std::string text(buf.data(), res.ptr);
    const auto e = text.find('e');
    std::string digits;
    // Scientific form has one digit before the point, so dropping the point leaves the exponent
    // tied to the first digit: 1234.5 is written 1.2345e+03 and gives "12345" and 3.
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    const int exponent = std::stoi(text.substr(e + 1));
    return { digits, exponent };
}

// Adds one to a string of decimal digits.
void increment(std::string& digits)
{
    // Carries from the last digit leftwards: 199 becomes 200. If every digit is a 9, the loop runs
    // out with zeros only and a 1 goes in front: 99 becomes 100.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

QString groupDigits(const QString& plain)
{
    // The sign is set aside so that it is not counted as a digit; otherwise -123 would come out as
    // "-,123".
    const bool negative = plain.startsWith(u'-');
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype dot = body.indexOf(u'.');
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot);
    QString out;
    out.reserve(intPart.size() + intPart.size() / 3 + fraction.size() + 1);
    for (qsizetype i = 0; i < intPart.size(); ++i) {
        // A comma precedes a digit when the digits from it to the end are a multiple of three: in
        // 1234567 that is at i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            out += u',';
        out += intPart[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + out + fraction;
}

} // namespace

double Money::round(double amount, int decimals)
{
    if (!std::isfinite(amount) || amount == 0.0)
        return 0.0;
    // To whole shillings the shortest decimal form decides as the binary value does: a half
    // (k + 0.5) is exact in binary below 2^52, so a value below it never reads as k.5 or more,
    // and above 2^52 every value is whole. Reports round every sale's VAT so: this takes no text.
    if (decimals == 0) {
        // std::round(-0.3) is -0.0; the next line turns it into a plain 0.
        const double whole = std::round(amount);
        return whole == 0.0 ? 0.0 : whole;
    }
    const double magnitude = std::fabs(amount);
    const auto [digits, exponent] = shortestDigits(magnitude);
    // The number of leading digits that survive. For 2.675 at two decimals it is 0 + 1 + 2 = 3:
    // "267" stays and the 5 after it rounds up. For 0.05 at one decimal it is -2 + 1 + 1 = 0: no
    // digit stays, yet the 5 still decides and gives 0.1.
    const int kept = exponent + 1 + decimals;
    // Nothing lies beyond the wanted decimals, so the value goes back bit for bit.
    if (kept >= static_cast<int>(digits.size()))
        return amount;
    double result = 0.0;
    // A negative count means the first digit lies too far right to matter: 0.009 at one decimal
    // gives -1 and the result 0.
    if (kept >= 0) {
        std::string prefix = digits.substr(0, static_cast<std::size_t>(kept));
        if (prefix.empty())
            prefix = "0";
        if (digits[static_cast<std::size_t>(kept)] >= '5')
            increment(prefix);
        // "268e-2" is parsed as one number, which gives the double nearest to 2.68 without the
        // error of a division.
        result = fromChars(prefix + "e" + std::to_string(-decimals)).value_or(0.0);
    }
    if (result == 0.0)
        return 0.0;
    return amount < 0 ? -result : result;
}

QString Money::fixed(double amount, int decimals)
{
    decimals = std::clamp(decimals, 0, 20);
    // Rounding comes before printing because to_chars decides on the binary value and would show
    // 2.675 as 2.67.
    const double r = round(amount, decimals);
    // Room for the longest case: a sign, 309 digits, a point and 20 decimals.
    std::array<char, 400> buf {};
    const auto res
        = std::to_chars(buf.data(), buf.data() + buf.size(), r, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return QStringLiteral("0");
    QString text = QString::fromLatin1(buf.data(), res.ptr - buf.data());
    // A value that rounds to zero shows without a sign.
    if (text.startsWith(u'-') && r == 0.0)
        text.remove(0, 1);
    return text;
}

QString Money::grouped(double amount, int decimals)
{
    return groupDigits(fixed(amount, decimals));
}

namespace {

// Shortest round-trip text in the C locale: fixed notation across the money range, exponent
// form far outside it.
std::size_t shortestChars(double value, char* buffer, std::size_t size)
{
    const double magnitude = std::fabs(value);
    // These bounds keep fixed notation short: below 1e21 there are at most 21 digits before the
    // point, so the text fits the space doubleChars() leaves.
    const bool fixedForm = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto res = std::to_chars(buffer, buffer + size, value,
        fixedForm ? std::chars_format::fixed : std::chars_format::scientific);
    if (res.ec != std::errc())
        return 0;
    return static_cast<std::size_t>(res.ptr - buffer);
}

} // namespace

QString Money::numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    std::array<char, 64> buf {};
    return QString::fromLatin1(
        buf.data(), static_cast<qsizetype>(shortestChars(value, buf.data(), buf.size())));
}

std::size_t Money::doubleChars(double value, char* buffer, std::size_t size)
{
    // A lone '0' stands both for a value that is not finite and for a buffer under 32 characters.
    // No terminator is written; only the returned length marks the end.
    if (!std::isfinite(value) || size < 32) {
        if (size == 0)
            return 0;
        buffer[0] = '0';
        return 1;
    }
    // Two characters are held back for the ".0" below, which 1500 needs and 1500.5 or 1e+21 does
    // not.
    std::size_t n = shortestChars(value, buffer, size - 2);
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i)
        if (buffer[i] == '.' || buffer[i] == 'e')
            plain = false;
    if (plain) {
        buffer[n++] = '.';
        buffer[n++] = '0';
    }
    return n;
}

QString Money::doubleText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    std::array<char, 64> buf {};
    return QString::fromLatin1(
        buf.data(), static_cast<qsizetype>(doubleChars(value, buf.data(), buf.size())));
}

std::optional<double> Money::parseFinite(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    std::string s;
    s.reserve(static_cast<std::size_t>(t.size()));
    for (const QChar c : t) {
        // Refused before the cast to char, which would cut the code unit down to a different
        // character.
        if (c.unicode() > 127)
            return std::nullopt;
        s += static_cast<char>(c.unicode());
    }
    std::size_t start = 0;
    if (s[0] == '+' || s[0] == '-')
        start = 1;
    // Only digits or a point may follow the sign: from_chars would also take "inf" and "nan",
    // and a second sign.
    if (start >= s.size()
        || !(std::isdigit(static_cast<unsigned char>(s[start])) || s[start] == '.'))
        return std::nullopt;
    // A leading point needs a digit after it: ".5" passes, "." and ".e5" do not.
    if (s[start] == '.'
        && (start + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[start + 1]))))
        return std::nullopt;
    // from_chars accepts a minus but no plus, so only the plus is cut off.
    const std::string body = s[0] == '+' ? s.substr(1) : s;
    return fromChars(body);
}

double Money::parseOr(QStringView text, double fallback)
{
    return parseFinite(text).value_or(fallback);
}

double Money::parseTyped(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    // "1,500.50" is read as 1500.5. A minus is dropped too, so the result is never negative, and
    // "1.2.3" keeps both points, does not parse and gives 0.
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept += c;
    return parseOr(kept, 0.0);
}

double Money::finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

QString Money::compact(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    const double size = std::abs(amount);
    // The sign depends on the rounded size, so -0.4 shows as 0 and -0.5 as -1.
    const QString sign = amount < 0 && round(size) != 0 ? QStringLiteral("-") : QString();
    if (size >= 1'000'000)
        return sign + fixed(size / 1'000'000, 1) + QLatin1Char('M');
    if (size >= 1'000) {
        // Rounded before the comparison, so 99,960 becomes 100.0 and takes the whole-thousands
        // form, 100K.
        const double thousands = round(size / 1'000, 1);
        if (thousands >= 100)
            return sign + fixed(size / 1'000, 0) + QLatin1Char('K');
        QString text = fixed(thousands, 1);
        // Only thousands drop a zero decimal: 3,000 reads 3K, but one million reads 1.0M.
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return sign + text + QLatin1Char('K');
    }
    return sign + fixed(size, 0);
}

} // namespace kivora
