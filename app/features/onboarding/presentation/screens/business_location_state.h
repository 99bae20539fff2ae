#pragma once

#include "core/services/geo_lookup_service.h"
#include "core/services/lookup_service.h"
#include "core/utils/countries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

// How far one fetched list has got. `empty` means no list could be had: the name is typed.
enum class GeoStatus { idle, loading, ready, empty };

// What one location row shows: a list row (tap to pick) or a free-text field.
struct LocationRowView {
    bool freeText = false;
    bool enabled = true;
    bool loading = false;
    QString label;
    // A list row's text when it has no value; a free-text field's hint.
    QString placeholder;
    // The grey line under the field, empty when none.
    QString hint;
};

// The country, region and district of a new business. Tanzania picks both from one map of
// region to districts; other countries fetch their regions, and a chosen region's districts,
// from the place lookup, and fall back to typing where a list cannot be had. Owned by the
// business details screen; its continuations do nothing once it is gone.
class BusinessLocationState : public QObject {
    Q_OBJECT
public:
    struct Fetchers {
        std::function<QCoro::Task<DistrictTable>()> tanzanianDistricts;
        std::function<QCoro::Task<QList<GeoDivision>>(QString country)> regions;
        std::function<QCoro::Task<QList<GeoDivision>>(QString country, QString regionCode)>
            districts;
    };
    // LookupService and GeoLookupService.
    static Fetchers defaultFetchers();

    explicit BusinessLocationState(Fetchers fetchers, QObject* parent = nullptr);

    // Sets up from the stored values and starts the fetch they need. A country other than
    // Tanzania with a stored region or district shows both as typed texts, without fetching;
    // without one its regions are fetched after the current event (the first frame).
    void open(const QString& country, const QString& region, const QString& district);

    // A picked country; the same country changes nothing.
    QCoro::Task<void> chooseCountry(QString code);
    // A picked region name; clears the district and, outside Tanzania, fetches its districts.
    QCoro::Task<void> chooseRegion(QString name);
    void chooseDistrict(const QString& name);
    // The free-text fields, as typed.
    void setRegionText(const QString& text);
    void setDistrictText(const QString& text);

    QString countryCode() const { return countryCode_; }
    // The chosen country, Tanzania when the code is unknown.
    Country country() const;
    QString region() const { return region_; }
    QString district() const { return district_; }
    QString regionText() const { return regionText_; }
    QString districtText() const { return districtText_; }
    GeoStatus regionStatus() const { return regionStatus_; }
    GeoStatus districtStatus() const { return districtStatus_; }
    const DistrictTable& districtMap() const { return districtMap_; }
    const QList<GeoDivision>& regions() const { return regions_; }
    const QList<GeoDivision>& districts() const { return districts_; }

    bool isTz() const { return countryCode_ == QStringLiteral("TZ"); }
    bool regionFreeText() const { return !isTz() && regionStatus_ == GeoStatus::empty; }
    bool districtFreeText() const { return !isTz() && districtStatus_ == GeoStatus::empty; }
    // What "Next" stores: the trimmed typed text in free-text mode, else the picked name.
    QString effectiveRegion() const;
    QString effectiveDistrict() const;
    bool regionIsSet() const { return !effectiveRegion().isEmpty(); }

    // The region sheet's names: Tanzania's regions in plain text order, else the fetched ones.
    QStringList regionNames() const;
    // The district sheet's names; none when no district can be picked now (no region, or a
    // Tanzanian region the map lacks).
    std::optional<QStringList> districtNames() const;

    LocationRowView regionRow(bool swahili) const;
    LocationRowView districtRow(bool swahili) const;

signals:
    // Any field above changed, typed texts included.
    void changed();

private:
    QCoro::Task<void> loadTanzania();
    QCoro::Task<void> loadRegions(QString code);
    QCoro::Task<void> loadDistricts(QString regionCode);

    Fetchers fetchers_;
    QString countryCode_ = QStringLiteral("TZ");
    QString region_;
    QString district_;
    DistrictTable districtMap_;
    QList<GeoDivision> regions_;
    QList<GeoDivision> districts_;
    GeoStatus regionStatus_ = GeoStatus::idle;
    GeoStatus districtStatus_ = GeoStatus::idle;
    QString regionText_;
    QString districtText_;
    // Bumped by every choice that makes an earlier district fetch stale.
    quint64 districtRequest_ = 0;
};

// The search of the region and district sheets: names whose lower-cased form contains the
// trimmed, lower-cased query, in list order; every name for an empty query.
QStringList filterNames(const QStringList& names, const QString& query);

} // namespace kivora
