/*
 * Turns a business into the form's values and the form's values back into the map that a save
 * merges. startValues() fills the fields from the edited business, keeping only a type, city and
 * district that the loaded lists know. The selector helpers then look those values up again to get
 * the text and icon to show, and document() builds the fields to write. The functions keep no
 * state, so a result depends only on the arguments and the built-in rules.
 */
#include "features/business/domain/business_form.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

namespace {

// A missing key and a null value both come back as an empty string, so callers need one test only.
QString text(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

BusinessLookups BusinessLookups::builtIn()
{
    // The order follows the fields of BusinessLookups: types, cities, districts.
    return { LookupService::builtInBusinessTypes(), LookupService::builtInCities(),
        LookupService::builtInDistricts() };
}

// A new business gets only the preset type; the other fields keep their defaults. For an edited
// one, the city must be settled before the district, which is checked against that city's list.
BusinessFormValues BusinessForm::startValues(
    const std::optional<ManagedBusiness>& editing, const BusinessLookups& lookups)
{
    BusinessFormValues values;
    values.type = lookups.types.isEmpty() ? fallbackType : text(lookups.types.first(), "value");
    if (!editing)
        return values;
    const ManagedBusiness& b = *editing;
    values.name = b.name;
    values.website = b.websiteUrl;
    // The preset type stays unless the stored category is in the list. With types "retail" and
    // "food", a stored "food" is taken over, while an unlisted "other" leaves "retail".
    for (const QVariantMap& type : lookups.types) {
        if (text(type, "value") == b.category) {
            values.type = b.category;
            break;
        }
    }
    const QString city = b.placeOfBusiness.trimmed();
    for (const CityNames& c : lookups.cities) {
        if (c.value(QStringLiteral("en")) == city) {
            values.city = city;
            break;
        }
    }
    // A district is kept only under a city that was itself recognised, so the form doesn't start
    // with a district its own picker couldn't offer.
    const QString district = b.district.trimmed();
    if (!values.city.isEmpty() && !district.isEmpty()
        && districtsOf(lookups.districts, values.city).contains(district))
        values.district = district;
    values.logoUrl = b.logoUrl.trimmed();
    values.websiteInterest = b.websiteInterest;
    values.phone = b.phone;
    values.workingHours = b.workingHours;
    values.facebook = b.facebook;
    values.instagram = b.instagram;
    values.tiktok = b.tiktok;
    values.x = b.x;
    values.linkedin = b.linkedin;
    return values;
}

std::optional<QString> BusinessForm::normalizeOptionalUrl(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

// This decides only what is displayed; falling back to the first type doesn't change the form's
// own value.
std::optional<QVariantMap> BusinessForm::shownType(
    const QList<QVariantMap>& types, const QString& value)
{
    for (const QVariantMap& type : types) {
        if (text(type, "value") == value)
            return type;
    }
    if (types.isEmpty())
        return std::nullopt;
    return types.first();
}

QString BusinessForm::typeName(const std::optional<QVariantMap>& type, bool swahili)
{
    return type ? text(*type, swahili ? "sw" : "en") : QString();
}

QString BusinessForm::typeIcon(const std::optional<QVariantMap>& type)
{
    return LookupService::iconFromName(type ? text(*type, "icon") : QString());
}

QString BusinessForm::cityName(const CityNames& city, bool swahili)
{
    const QString sw = city.value(QStringLiteral("sw"));
    return swahili && !sw.isEmpty() ? sw : city.value(QStringLiteral("en"));
}

QString BusinessForm::cityLabel(const QList<CityNames>& cities, const QString& city, bool swahili)
{
    // No chosen city gives an empty label, not the first city, so the selector can show its hint.
    if (city.isEmpty())
        return {};
    for (const CityNames& c : cities) {
        if (c.value(QStringLiteral("en")) == city)
            return cityName(c, swahili);
    }
    return cities.isEmpty() ? QString() : cityName(cities.first(), swahili);
}

QStringList BusinessForm::districtsOf(const DistrictTable& table, const QString& city)
{
    for (const RegionDistricts& region : table) {
        if (region.region == city)
            return region.districts;
    }
    return {};
}

// Only null or missing entries are passed over: an empty "displayName" string is returned as it
// is, and "name" isn't tried.
QVariant BusinessForm::ownerName(
    const std::optional<QVariantMap>& profile, const QString& accountDisplayName)
{
    if (profile) {
        for (const char* key : { "displayName", "name" }) {
            const QVariant value = profile->value(QLatin1String(key));
            if (value.isValid() && !value.isNull())
                return value;
        }
    }
    return accountDisplayName.isEmpty() ? QVariant() : QVariant(accountDisplayName);
}

QVariantMap BusinessForm::document(const BusinessFormValues& values, bool creating,
    const QString& uid, const QVariant& owner, const QString& logoUrl)
{
    QVariantMap doc;
    // Leaves an empty value out of the map, so the merge doesn't touch the stored field.
    auto putIfAny = [&doc](const char* key, const QString& value) {
        if (!value.isEmpty())
            doc.insert(QLatin1String(key), value);
    };
    doc.insert(QStringLiteral("ownerUid"), uid);
    doc.insert(QStringLiteral("ownerName"), owner);
    doc.insert(QStringLiteral("businessName"), values.name.trimmed());
    doc.insert(QStringLiteral("businessCategory"), values.type);
    doc.insert(QStringLiteral("city"), values.city);
    putIfAny("district", values.district);
    putIfAny("phone", values.phone.trimmed());
    doc.insert(QStringLiteral("workingHours"), QString(values.workingHours.trimmed()));
    const QString website = values.website.trimmed();
    doc.insert(QStringLiteral("websiteUrl"), website);
    doc.insert(QStringLiteral("hasWebsite"), !website.isEmpty());
    doc.insert(QStringLiteral("websiteInterest"), values.websiteInterest);
    // A blank website is written as null here, while "websiteUrl" gets an empty string and
    // "hasWebsite" false.
    doc.insert(QStringLiteral("website"), website.isEmpty() ? QVariant() : QVariant(website));
    const std::pair<const char*, const QString*> links[]
        = { { "facebook", &values.facebook }, { "instagram", &values.instagram },
              { "tiktok", &values.tiktok } };
    // Blank links are left out; the others are written with a scheme in front.
    for (const auto& [key, link] : links) {
        if (const std::optional<QString> url = normalizeOptionalUrl(*link))
            doc.insert(QLatin1String(key), *url);
    }
    // Only an edit can carry these two, copied from the business by startValues().
    if (!creating) {
        putIfAny("x", values.x.trimmed());
        putIfAny("linkedin", values.linkedin.trimmed());
    }
    putIfAny("logoUrl", logoUrl.trimmed());
    doc.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    // Written on creation only, so a later edit leaves the creation time alone.
    if (creating)
        doc.insert(QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp());
    return doc;
}

bool BusinessForm::matches(const QStringList& texts, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    for (const QString& t : texts) {
        if (t.toLower().contains(q))
            return true;
    }
    return false;
}

} // namespace kivora
