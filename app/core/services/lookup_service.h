#pragma once

#include "core/platform/document_snapshot.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

// One region of the district table with its districts, in the table's order.
struct RegionDistricts {
    QString region;
    QStringList districts;

    friend bool operator==(const RegionDistricts&, const RegionDistricts&) = default;
};
using DistrictTable = QList<RegionDistricts>;
// {"en", "sw"} names of a town or city.
using CityNames = QMap<QString, QString>;

// The reference lists of the business forms (Tanzanian districts, towns and cities, business
// types) from cloud documents, with the last good copy in the preferences for offline use and
// lists built into the program when neither is there. Never fails.
class LookupService {
public:
    LookupService() = delete;

    static QCoro::Task<DistrictTable> fetchDistricts();
    static QCoro::Task<QList<CityNames>> fetchCities();
    // {"value", "en", "sw", "icon"} per type.
    static QCoro::Task<QList<QVariantMap>> fetchBusinessTypes();

    // The icon's name when it is one of the known business-type icons, else "category".
    static QString iconFromName(const QString& name);

    static const DistrictTable& builtInDistricts();
    static const QList<CityNames>& builtInCities();
    static const QList<QVariantMap>& builtInBusinessTypes();
    static const QStringList& knownIconNames();

    // Reads a cloud document; the program's cloud database unless replaced (tests).
    using DocumentReader = std::function<QCoro::Task<DocumentSnapshot>(QString path)>;
    static void setDocumentReader(DocumentReader reader);

    static inline const QString districtsKey = QStringLiteral("lookup_cache_districts_v1");
    static inline const QString citiesKey = QStringLiteral("lookup_cache_cities_v1");
    static inline const QString businessTypesKey = QStringLiteral("lookup_cache_business_types_v1");

    // The stored forms (ordered JSON) and their readers; a reader gives none for text it does
    // not accept.
    static QString encodeDistricts(const DistrictTable& table);
    static std::optional<DistrictTable> decodeDistricts(const QString& text);
    static QString encodeList(const QVariantList& list);
    static std::optional<QList<CityNames>> decodeCities(const QString& text);
    static std::optional<QList<QVariantMap>> decodeBusinessTypes(const QString& text);
};

} // namespace kivora
