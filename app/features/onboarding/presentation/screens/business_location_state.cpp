/*
 * Keeps the chosen country, region and district and works out what their rows show. Tanzania
 * answers from an in-memory table that a fetch may replace, while other countries load regions and
 * then the districts of the chosen region through the injected fetchers. open() or chooseCountry()
 * comes first, then chooseRegion(), since each step clears or decides what lies below it. The two
 * status fields steer both the row views and which value counts, picked or typed. Slow answers are
 * checked after each await before they touch the state.
 */
#include "features/onboarding/presentation/screens/business_location_state.h"

#include "features/onboarding/presentation/screens/bilingual.h"
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kivora {

// The lambdas capture nothing and only forward to the services, so a caller can hand the
// constructor other callables with the same signatures and the rest of the class works unchanged.
BusinessLocationState::Fetchers BusinessLocationState::defaultFetchers()
{
    return Fetchers {
        [] { return LookupService::fetchDistricts(); },
        [](QString country) { return GeoLookupService::fetchRegions(std::move(country)); },
        [](QString country, QString regionCode) {
            return GeoLookupService::fetchDistricts(std::move(country), std::move(regionCode));
        },
    };
}

// Starting with the built-in table means regionNames() has Tanzanian regions before any fetch has
// run. Nothing is fetched until open() or chooseCountry().
BusinessLocationState::BusinessLocationState(Fetchers fetchers, QObject* parent)
    : QObject(parent)
    , fetchers_(std::move(fetchers))
    , districtMap_(LookupService::builtInDistricts())
{
}

void BusinessLocationState::open(
    const QString& country, const QString& region, const QString& district)
{
    // An empty stored country counts as Tanzania, so a new business starts with the table-backed
    // lists.
    countryCode_ = country.isEmpty() ? QStringLiteral("TZ") : country;
    region_ = region;
    district_ = district;
    // The stored names go into both the picked and the typed fields because the mode is settled
    // only below: effectiveRegion() and effectiveDistrict() read one or the other depending on the
    // status.
    regionText_ = region;
    districtText_ = district;
    regionStatus_ = GeoStatus::idle;
    districtStatus_ = GeoStatus::idle;
    if (isTz()) {
        loadTanzania(); // not awaited: the built-in table serves until it answers
    } else if (!region.isEmpty() || !district.isEmpty()) {
        // Restored texts of an earlier visit: shown as typed, nothing fetched.
        regionStatus_ = GeoStatus::empty;
        districtStatus_ = GeoStatus::empty;
    } else {
        // Set before the timer fires, so the region row already shows as loading. Passing this as
        // the timer's context drops the call if the object is destroyed first.
        regionStatus_ = GeoStatus::loading;
        QTimer::singleShot(0, this, [this] { loadRegions(countryCode_); });
    }
    emit changed();
}

// No check on the country is needed after the await: the table is read for lists only while isTz()
// holds, so an answer that arrives after a switch to another country changes no visible list.
QCoro::Task<void> BusinessLocationState::loadTanzania()
{
    QPointer<BusinessLocationState> self(this);
    // The callable is copied into the coroutine's own frame, so it outlives this object if that is
    // destroyed during the await. The other loaders do the same.
    auto fetch = fetchers_.tanzanianDistricts;
    DistrictTable table = co_await fetch();
    if (!self) {
        co_return;
    }
    districtMap_ = std::move(table);
    emit changed();
}

QCoro::Task<void> BusinessLocationState::chooseCountry(QString code)
{
    // Returning early for the current country keeps the picked region and district, which the
    // lines below would wipe.
    if (code.isEmpty() || code == countryCode_) {
        co_return;
    }
    countryCode_ = code;
    region_.clear();
    district_.clear();
    regions_.clear();
    districts_.clear();
    regionText_.clear();
    districtText_.clear();
    regionStatus_ = GeoStatus::idle;
    districtStatus_ = GeoStatus::idle;
    // Makes a district fetch still under way stale: one that noted request 4 finds 5 on its return
    // and drops its list. Region fetches need no counter, as they compare the country code.
    ++districtRequest_;
    emit changed();
    if (isTz()) {
        co_await loadTanzania();
    } else {
        co_await loadRegions(code);
    }
}

// Takes the code by value because it must survive the await and then be compared with the country
// chosen by that time.
QCoro::Task<void> BusinessLocationState::loadRegions(QString code)
{
    QPointer<BusinessLocationState> self(this);
    regionStatus_ = GeoStatus::loading;
    emit changed();
    auto fetch = fetchers_.regions;
    QList<GeoDivision> list = co_await fetch(code);
    // A list for a country that was left meanwhile is dropped.
    if (!self || code != countryCode_) {
        co_return;
    }
    regions_ = std::move(list);
    if (regions_.isEmpty()) {
        regionStatus_ = GeoStatus::empty;
        // Without a region list there is no region code to fetch districts by, so both rows turn
        // into typed fields together.
        districtStatus_ = GeoStatus::empty;
    } else {
        regionStatus_ = GeoStatus::ready;
    }
    emit changed();
}

// Turns the picked name into the lookup's region code and loads that region's districts. The old
// district is cleared first, as it belonged to the previous region, and the counter is bumped so
// that an earlier region's answer is ignored.
QCoro::Task<void> BusinessLocationState::chooseRegion(QString name)
{
    region_ = name;
    district_.clear();
    districtText_.clear();
    ++districtRequest_;
    if (isTz()) {
        // Ready at once: districtNames() finds the districts in the table by region name, with no
        // fetch.
        districtStatus_ = GeoStatus::ready;
        emit changed();
        co_return;
    }
    const auto match = std::find_if(regions_.cbegin(), regions_.cend(),
        [&name](const GeoDivision& d) { return d.name == name; });
    // A name that is not in the list and a region without a code both give an empty code, and the
    // district is then typed instead of picked. If two regions share a name, the first one's code
    // is used.
    const QString code = match != regions_.cend() ? match->code.value_or(QString()) : QString();
    if (code.isEmpty()) {
        districtStatus_ = GeoStatus::empty;
        emit changed();
        co_return;
    }
    emit changed();
    co_await loadDistricts(code);
}

QCoro::Task<void> BusinessLocationState::loadDistricts(QString regionCode)
{
    QPointer<BusinessLocationState> self(this);
    if (regionCode.isEmpty()) {
        districtStatus_ = GeoStatus::empty;
        emit changed();
        co_return;
    }
    // Noted before the await. If region A's fetch holds 1 and picking region B raises the counter
    // to 2, A's late list fails the comparison below and only B's is kept.
    const quint64 request = districtRequest_;
    districtStatus_ = GeoStatus::loading;
    emit changed();
    auto fetch = fetchers_.districts;
    QList<GeoDivision> list = co_await fetch(countryCode_, regionCode);
    // Another region (or country) chosen meanwhile: this list is not its districts.
    if (!self || request != districtRequest_) {
        co_return;
    }
    districts_ = std::move(list);
    districtStatus_ = districts_.isEmpty() ? GeoStatus::empty : GeoStatus::ready;
    emit changed();
}

void BusinessLocationState::chooseDistrict(const QString& name)
{
    district_ = name;
    emit changed();
}

void BusinessLocationState::setRegionText(const QString& text)
{
    // An unchanged text emits nothing, so a changed() handler that writes the same text back into
    // the field does not loop.
    if (text == regionText_) {
        return;
    }
    regionText_ = text;
    emit changed();
}

void BusinessLocationState::setDistrictText(const QString& text)
{
    if (text == districtText_) {
        return;
    }
    districtText_ = text;
    emit changed();
}

Country BusinessLocationState::country() const
{
    const Country* c = countryByCode(countryCode_);
    return c ? *c : Country { QStringLiteral("TZ"), QStringLiteral("Tanzania") };
}

// Typed text of spaces only trims to empty, so regionIsSet() is false for it and the district
// field stays disabled.
QString BusinessLocationState::effectiveRegion() const
{
    return regionFreeText() ? regionText_.trimmed() : region_;
}

QString BusinessLocationState::effectiveDistrict() const
{
    return districtFreeText() ? districtText_.trimmed() : district_;
}

QStringList BusinessLocationState::regionNames() const
{
    QStringList names;
    if (isTz()) {
        for (const RegionDistricts& r : districtMap_) {
            // The names are copied out and sorted, leaving districtMap_ in its own order. Fetched
            // regions below keep the order in which they arrived.
            names.append(r.region);
        }
        // Plain code-unit order, as the table is written; not the locale's collation.
        std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        return names;
    }
    for (const GeoDivision& d : regions_) {
        names.append(d.name);
    }
    return names;
}

// An empty optional means there is nothing to pick from, which differs from an empty list: outside
// Tanzania, a set region with no fetched districts gives the latter.
std::optional<QStringList> BusinessLocationState::districtNames() const
{
    if (region_.isEmpty()) {
        return std::nullopt;
    }
    if (isTz()) {
        for (const RegionDistricts& r : districtMap_) {
            if (r.region == region_) {
                return r.districts;
            }
        }
        return std::nullopt;
    }
    QStringList names;
    for (const GeoDivision& d : districts_) {
        names.append(d.name);
    }
    return names;
}

// Free text is tested first. Tanzania never matches it and leaves the status idle after open() or
// chooseCountry(), so it ends in the last branch with an enabled picker.
LocationRowView BusinessLocationState::regionRow(bool swahili) const
{
    LocationRowView row;
    row.label = bilingual(swahili, "Region", "Mkoa");
    if (regionFreeText()) {
        row.freeText = true;
        row.placeholder = bilingual(swahili, "Type your region", "Andika mkoa wako");
        row.hint = bilingual(swahili, "We couldn't load this country's regions — type it in.",
            "Hatukupata orodha ya mikoa kwa nchi hii — iandike mwenyewe.");
    } else if (regionStatus_ == GeoStatus::loading) {
        row.enabled = false;
        row.loading = true;
        row.placeholder = bilingual(swahili, "Loading regions…", "Inapakia mikoa…");
    } else {
        row.placeholder = bilingual(swahili, "Select region", "Chagua mkoa");
    }
    return row;
}

LocationRowView BusinessLocationState::districtRow(bool swahili) const
{
    LocationRowView row;
    row.label = bilingual(swahili, "District", "Wilaya");
    // Goes through effectiveRegion(), so a typed region unlocks the district row just as a picked
    // one does.
    const bool regionSet = regionIsSet();
    if (districtFreeText()) {
        row.freeText = true;
        row.enabled = regionSet;
        row.placeholder = regionSet
            ? bilingual(swahili, "Type your district", "Andika wilaya yako")
            : bilingual(swahili, "Choose a region first", "Chagua mkoa kwanza");
    } else if (!regionSet) {
        row.enabled = false;
        row.placeholder = bilingual(swahili, "Select region first", "Chagua mkoa kwanza");
    } else if (districtStatus_ == GeoStatus::loading) {
        row.enabled = false;
        row.loading = true;
        row.placeholder = bilingual(swahili, "Loading districts…", "Inapakia wilaya…");
    } else {
        row.placeholder = bilingual(swahili, "Select district", "Chagua wilaya");
    }
    return row;
}

QStringList filterNames(const QStringList& names, const QString& query)
{
    // For example, " ARU " becomes "aru" and finds "Arusha". Spaces inside the query are kept and
    // must match.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return names;
    }
    QStringList found;
    for (const QString& name : names) {
        if (name.toLower().contains(q)) {
            found.append(name);
        }
    }
    return found;
}

} // namespace kivora
