#pragma once

#include "core/services/lookup_service.h"
#include "features/business/domain/business_entries.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The reference lists the business form chooses from: the built-in ones until the fetched ones
// arrive.
struct BusinessLookups {
    QList<QVariantMap> types; // {"value", "en", "sw", "icon"}
    QList<CityNames> cities; // {"en", "sw"}
    DistrictTable districts; // region name -> districts

    static BusinessLookups builtIn();
};

// What the form edits, plus the values of the edited business it writes back unchanged.
struct BusinessFormValues {
    QString name;
    QString website;
    QString type; // a business type's "value"
    QString city; // an English city name; empty = none
    QString district; // empty = none
    QString logoUrl; // the current logo address; empty = none
    bool websiteInterest = false;

    QString phone;
    QString workingHours;
    QString facebook;
    QString instagram;
    QString tiktok;
    QString x;
    QString linkedin;
};

// The rules of the create-and-edit form of a business: its start values, what its selectors
// show, and the document a save merges into businesses/{id}.
class BusinessForm {
public:
    BusinessForm() = delete;

    // The value written when no business type is loaded.
    static inline const QString fallbackType = QStringLiteral("retail");

    static BusinessFormValues startValues(
        const std::optional<ManagedBusiness>& editing, const BusinessLookups& lookups);

    // Trimmed; empty gives none; "http://" or "https://" (exact case) is kept, anything else
    // gets "https://" in front.
    static std::optional<QString> normalizeOptionalUrl(const QString& text);

    // The type the selector shows: the one whose "value" is `value`, else the first; none
    // without types.
    static std::optional<QVariantMap> shownType(
        const QList<QVariantMap>& types, const QString& value);
    // A type's name in the language ("en" or "sw"), empty when it has none.
    static QString typeName(const std::optional<QVariantMap>& type, bool swahili);
    // A known icon name of the type's "icon", else the generic category icon.
    static QString typeIcon(const std::optional<QVariantMap>& type);

    // The city selector's value: the loaded city whose "en" is `city` (the first loaded city
    // when none is), in the language; the "en" name where there is no "sw".
    static QString cityLabel(const QList<CityNames>& cities, const QString& city, bool swahili);
    static QString cityName(const CityNames& city, bool swahili);
    // The districts the table lists under the city's name; none for a city that is no region.
    static QStringList districtsOf(const DistrictTable& table, const QString& city);

    // "displayName" of the profile, else its "name", else the account's display name; null when
    // none of them is there.
    static QVariant ownerName(
        const std::optional<QVariantMap>& profile, const QString& accountDisplayName);

    // The fields one save merges into businesses/{id}. `values` hold what the user entered (the
    // text fields untrimmed); `logoUrl` is the address to keep (the uploaded one or the current).
    static QVariantMap document(const BusinessFormValues& values, bool creating,
        const QString& uid, const QVariant& ownerName, const QString& logoUrl);

    // The picker search: lower-cased and trimmed query contained in any of the lower-cased
    // texts; an empty query matches everything.
    static bool matches(const QStringList& texts, const QString& query);
};

} // namespace kivora
