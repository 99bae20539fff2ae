#pragma once

#include "core/utils/countries.h"

#include <QList>
#include <QString>

namespace kivora {

// A country a mobile number can belong to: its English name, calling code ("+255") and ISO
// code ("TZ"). The flag is drawn from the ISO code.
struct PhoneCountry {
    QString name;
    QString dialCode;
    QString isoCode;
    // The pair of regional-indicator symbols of the ISO code.
    QString flagEmoji() const;
    friend bool operator==(const PhoneCountry&, const PhoneCountry&) = default;
};

// The searches of the two country pickers: the phone one (name, calling code or ISO code
// contains the query) and the business one (name contains it or the ISO code equals it). The
// query is lower-cased and trimmed; an empty one gives the whole list; order is kept.
class CountryPickerLogic {
public:
    CountryPickerLogic() = delete;

    // The 80 countries of the phone entry, Tanzania first; the United States before Canada
    // (both "+1").
    static const QList<PhoneCountry>& phoneCountries();
    static const PhoneCountry& tanzania() { return phoneCountries().front(); }

    static QList<PhoneCountry> filterPhone(const QList<PhoneCountry>& all, const QString& query);
    static QList<Country> filterBusiness(const QList<Country>& all, const QString& query);
};

} // namespace kivora
