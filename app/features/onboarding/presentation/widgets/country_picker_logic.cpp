/*
 * Builds the fixed list of phone countries once and narrows country lists to what was typed in a
 * search field. Apart from that list no state is kept, so a filter's result depends on its
 * arguments alone. The filters return new lists and match by substring, with a stricter test for
 * the ISO code of a business country.
 */
#include "features/onboarding/presentation/widgets/country_picker_logic.h"

namespace kivora {

// Maps each letter to the regional indicator at the same place in the alphabet: "TZ" gives U+1F1F9
// (T is 19 after A) and U+1F1FF (Z is 25 after A), which fonts join into one flag. The code must
// hold only the letters A to Z, as other characters land outside that range; an empty code gives
// an empty string.
QString PhoneCountry::flagEmoji() const
{
    QString out;
    for (const QChar c : isoCode) {
        const char32_t symbol = 0x1F1E6 + (c.toUpper().unicode() - u'A');
        // The symbol lies above U+FFFF and takes two QChars, so a two-letter code gives a string
        // of size 4.
        out += QString::fromUcs4(&symbol, 1);
    }
    return out;
}

const QList<PhoneCountry>& CountryPickerLogic::phoneCountries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<PhoneCountry> list = [] {
        const char* rows[][3] = {
            { "Tanzania", "TZ", "+255" }, { "Kenya", "KE", "+254" }, { "Uganda", "UG", "+256" },
            { "Rwanda", "RW", "+250" }, { "Burundi", "BI", "+257" }, { "Ethiopia", "ET", "+251" },
            { "South Sudan", "SS", "+211" }, { "Somalia", "SO", "+252" }, { "Djibouti", "DJ", "+253" },
            { "Eritrea", "ER", "+291" }, { "Malawi", "MW", "+265" }, { "Zambia", "ZM", "+260" },
            { "Zimbabwe", "ZW", "+263" }, { "Mozambique", "MZ", "+258" }, { "Madagascar", "MG", "+261" },
            { "Botswana", "BW", "+267" }, { "Namibia", "NA", "+264" }, { "South Africa", "ZA", "+27" },
            { "Eswatini", "SZ", "+268" }, { "Lesotho", "LS", "+266" }, { "Nigeria", "NG", "+234" },
            { "Ghana", "GH", "+233" }, { "Senegal", "SN", "+221" }, { "Côte d'Ivoire", "CI", "+225" },
            { "Cameroon", "CM", "+237" }, { "DR Congo", "CD", "+243" }, { "Congo", "CG", "+242" },
            { "Angola", "AO", "+244" }, { "Sudan", "SD", "+249" }, { "Egypt", "EG", "+20" },
            { "Libya", "LY", "+218" }, { "Tunisia", "TN", "+216" }, { "Algeria", "DZ", "+213" },
            { "Morocco", "MA", "+212" }, { "Mauritania", "MR", "+222" }, { "Mali", "ML", "+223" },
            { "Burkina Faso", "BF", "+226" }, { "Niger", "NE", "+227" }, { "Chad", "TD", "+235" },
            { "Gabon", "GA", "+241" }, { "Mauritius", "MU", "+230" }, { "Benin", "BJ", "+229" },
            { "Togo", "TG", "+228" }, { "Seychelles", "SC", "+248" }, { "Comoros", "KM", "+269" },
            { "Cape Verde", "CV", "+238" }, { "Equatorial Guinea", "GQ", "+240" },
            { "Guinea", "GN", "+224" }, { "Guinea-Bissau", "GW", "+245" }, { "Liberia", "LR", "+231" },
            { "Sierra Leone", "SL", "+232" }, { "Gambia", "GM", "+220" },
            { "Central African Rep.", "CF", "+236" }, { "United Kingdom", "GB", "+44" },
            { "United States", "US", "+1" }, { "Canada", "CA", "+1" }, { "Germany", "DE", "+49" },
            { "France", "FR", "+33" }, { "Italy", "IT", "+39" }, { "Spain", "ES", "+34" },
            { "Portugal", "PT", "+351" }, { "Netherlands", "NL", "+31" }, { "Switzerland", "CH", "+41" },
            { "Sweden", "SE", "+46" }, { "Norway", "NO", "+47" }, { "Denmark", "DK", "+45" },
            { "Poland", "PL", "+48" }, { "India", "IN", "+91" }, { "China", "CN", "+86" },
            { "Japan", "JP", "+81" }, { "South Korea", "KR", "+82" }, { "Australia", "AU", "+61" },
            { "New Zealand", "NZ", "+64" }, { "Brazil", "BR", "+55" }, { "Argentina", "AR", "+54" },
            { "Mexico", "MX", "+52" }, { "UAE", "AE", "+971" }, { "Saudi Arabia", "SA", "+966" },
            { "Qatar", "QA", "+974" }, { "Turkey", "TR", "+90" },
        };
        QList<PhoneCountry> out;
        // The columns are name, ISO code, calling code, but PhoneCountry takes the calling code
        // second, hence row[2] before row[1]. Names are read as UTF-8 because of "Côte d'Ivoire".
        for (const auto& row : rows)
            out.append({ QString::fromUtf8(row[0]), QString::fromLatin1(row[2]), QString::fromLatin1(row[1]) });
        return out;
    }();
    return list;
}

QList<PhoneCountry> CountryPickerLogic::filterPhone(const QList<PhoneCountry>& all, const QString& query)
{
    const QString q = query.toLower().trimmed();
    if (q.isEmpty())
        return all;
    QList<PhoneCountry> out;
    for (const PhoneCountry& c : all) {
        // Calling codes have no letters, so they need no lower-casing. Both "255" and "+255" find
        // Tanzania; "ke" finds Kenya and also Turkey.
        if (c.name.toLower().contains(q) || c.dialCode.contains(q) || c.isoCode.toLower().contains(q))
            out.append(c);
    }
    return out;
}

QList<Country> CountryPickerLogic::filterBusiness(const QList<Country>& all, const QString& query)
{
    const QString q = query.toLower().trimmed();
    if (q.isEmpty())
        return all;
    QList<Country> out;
    for (const Country& c : all) {
        // The code has to match in full: "ke" finds the code KE, while "k" alone can only match
        // names.
        if (c.name.toLower().contains(q) || c.code.toLower() == q)
            out.append(c);
    }
    return out;
}

} // namespace kivora
