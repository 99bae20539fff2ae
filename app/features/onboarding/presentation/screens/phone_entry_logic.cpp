/*
 * Turns typed text into an international number and, the other way round, splits a stored number
 * into a country and the text for the field. The functions work from their arguments and the
 * country list and keep nothing between calls.
 */
#include "features/onboarding/presentation/screens/phone_entry_logic.h"

namespace kivora {

namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'(' || c == u')';
}

} // namespace

QString PhoneEntryLogic::composeNumber(const QString& typed, const QString& dialCode)
{
    QString text;
    for (const QChar c : typed.trimmed()) {
        if (!isSeparator(c))
            text.append(c);
    }
    // The prefix must go before the code's digits are compared: with "+255", "00255712345678"
    // becomes "255712345678" here and "712345678" below.
    if (text.startsWith(QStringLiteral("00")))
        text = text.mid(2);
    if (text.startsWith(u'+'))
        text = text.mid(1);
    QString dialDigits;
    for (const QChar c : dialCode) {
        if (c >= u'0' && c <= u'9')
            dialDigits.append(c);
    }
    if (!dialDigits.isEmpty() && text.startsWith(dialDigits))
        text = text.mid(dialDigits.size());
    // If nothing but zeros is left, the result is the calling code alone; rejecting such input is
    // left to the caller.
    int zeros = 0;
    while (zeros < text.size() && text.at(zeros) == u'0')
        ++zeros;
    return dialCode + text.mid(zeros);
}

QString PhoneEntryLogic::filterTyped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u' ' || c == u'-' || c == u'(' || c == u')')
            out.append(c);
    }
    return out;
}

PhoneEntryLogic::Prefill PhoneEntryLogic::prefill(
    const QString& storedPhone, const PhoneCountry& current)
{
    Prefill result { current, QString() };
    if (storedPhone.isEmpty())
        return result;
    // The first match ends the search, so the list's order decides between codes that begin alike.
    for (const PhoneCountry& c : CountryPickerLogic::phoneCountries()) {
        if (storedPhone.startsWith(c.dialCode)) {
            result.country = c;
            result.fieldText = storedPhone.mid(c.dialCode.size());
            break;
        }
    }
    if (result.fieldText.isEmpty())
        result.fieldText = storedPhone;
    return result;
}

QString PhoneEntryLogic::hintFor(const QString& dialCode)
{
    return dialCode == QLatin1String("+255") ? QStringLiteral("7XX XXX XXX")
                                             : QStringLiteral("XXX XXX XXX");
}

} // namespace kivora
