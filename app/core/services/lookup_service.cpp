/*
 * Fetches three lookup lists along one path: a public fetch method describes its list in a
 * ListKind, and cachedFetch tries the stored text, then the cloud document, then the built-in
 * list. A usable stored copy is returned without waiting, while a refresh stores a newer copy for
 * later fetches. Remote and decoded data are brought to the same types, so the result does not
 * show which source answered. Errors from the remote read and from reading or writing the
 * preferences are absorbed on the way.
 */
#include "core/services/lookup_service.h"

#include "core/data/preferences_store.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/document_reference.h"
#include "core/utils/ordered_json.h"

namespace kivora {

namespace {

// Empty until setDocumentReader fills it; while it is empty, documents are read from
// CloudDocuments.
LookupService::DocumentReader& reader()
{
    static LookupService::DocumentReader r;
    return r;
}

QCoro::Task<DocumentSnapshot> readDocument(QString path)
{
    if (reader()) {
        const DocumentSnapshot snapshot = co_await reader()(path);
        co_return snapshot;
    }
    const DocumentReference ref = CloudDocuments::instance().doc(path);
    const DocumentSnapshot snapshot = co_await ref.get();
    co_return snapshot;
}

// What cachedFetch needs to know about one list. The fields are filled by position, so their order
// matters to the three fetch methods. An empty optional from remote or decode means there is no
// usable answer, whereas an empty list is a valid one: a cloud list without items is stored and
// shown, and the built-in list is not used.
template <typename T> struct ListKind {
    QString prefsKey;
    std::function<QCoro::Task<std::optional<T>>()> remote;
    std::function<std::optional<T>(const QString&)> decode;
    std::function<QString(const T&)> encode;
    T builtIn;
};

// Any error of the remote read gives none.
template <typename T>
QCoro::Task<std::optional<T>> fetchRemoteSafely(
    std::function<QCoro::Task<std::optional<T>>()> fetch)
{
    try {
        const std::optional<T> result = co_await fetch();
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The fresh copy is used from the next fetch on.
template <typename T> QCoro::Task<void> refreshInBackground(ListKind<T> kind)
{
    const std::optional<T> fresh = co_await fetchRemoteSafely<T>(kind.remote);
    if (!fresh) {
        co_return;
    }
    try {
        // Nobody awaits this task, so an error of the write has to end here.
        PreferencesStore::instance().setString(kind.prefsKey, kind.encode(*fresh));
    } catch (...) {
    }
}

template <typename T> QCoro::Task<T> cachedFetch(ListKind<T> kind)
{
    std::optional<QString> text;
    try {
        text = PreferencesStore::instance().getString(kind.prefsKey);
    } catch (...) {
        text.reset();
    }
    if (text) {
        const std::optional<T> stored = kind.decode(*text);
        // Text that does not decode counts as absent, and a successful fetch below then overwrites
        // it.
        if (stored) {
            // Not awaited: a QCoro task starts at once and runs on after its object is dropped. It
            // takes its own copy of kind, because this coroutine ends on the next line. Each fetch
            // that finds a usable stored copy starts another refresh.
            refreshInBackground<T>(kind);
            co_return *stored;
        }
    }
    const std::optional<T> fetched = co_await fetchRemoteSafely<T>(kind.remote);
    if (!fetched) {
        co_return kind.builtIn;
    }
    try {
        PreferencesStore::instance().setString(kind.prefsKey, kind.encode(*fetched));
    } catch (...) {
        // Shown all the same; stored by a later fetch.
    }
    co_return *fetched;
}

// Makes text of simple values, so the number 5 becomes "5"; a null or missing value gives a null
// string.
QString asText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return value.toString();
}

QCoro::Task<std::optional<DistrictTable>> remoteDistricts()
{
    const DocumentSnapshot doc = co_await readDocument(QStringLiteral("lookups/districts"));
    const QVariant items = doc.data().value(QStringLiteral("items"));
    // A missing "items" yields an invalid variant, which fails the type test as well.
    if (!doc.exists() || items.typeId() != QMetaType::QVariantMap) {
        co_return std::nullopt;
    }
    DistrictTable table;
    const QVariantMap regions = items.toMap();
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
        RegionDistricts r { it.key(), {} };
        // A region whose value is not a list is kept without districts: Mara with the value 5
        // gives Mara and an empty list.
        if (it->typeId() == QMetaType::QVariantList || it->typeId() == QMetaType::QStringList) {
            for (const QVariant& d : it->toList()) {
                r.districts.append(asText(d));
            }
        }
        table.append(r);
    }
    co_return table;
}

// The object elements of the document's "items" list; none when the document or the list is
// missing, an error when "items" is something else.
QCoro::Task<std::optional<QList<QVariantMap>>> remoteObjects(QString path)
{
    const DocumentSnapshot doc = co_await readDocument(path);
    if (!doc.exists() || !doc.data().contains(QStringLiteral("items"))) {
        co_return std::nullopt;
    }
    const QVariant items = doc.data().value(QStringLiteral("items"));
    if (items.typeId() != QMetaType::QVariantList) {
        // fetchRemoteSafely turns this into none, so the message does not reach the caller of a
        // fetch.
        throw std::runtime_error("The list's items are not a list.");
    }
    QList<QVariantMap> out;
    for (const QVariant& element : items.toList()) {
        // Elements of another type are dropped: two objects and a stray string give two entries.
        if (element.typeId() == QMetaType::QVariantMap) {
            out.append(element.toMap());
        }
    }
    co_return out;
}

QCoro::Task<std::optional<QList<CityNames>>> remoteCities()
{
    const std::optional<QList<QVariantMap>> objects
        = co_await remoteObjects(QStringLiteral("lookups/cities"));
    if (!objects) {
        co_return std::nullopt;
    }
    QList<CityNames> out;
    for (const QVariantMap& o : *objects) {
        CityNames names;
        for (auto it = o.cbegin(); it != o.cend(); ++it) {
            // Every value becomes text here, because decodeCities refuses the whole stored list
            // when one value is not a string.
            names.insert(it.key(), asText(*it));
        }
        out.append(names);
    }
    co_return out;
}

QCoro::Task<std::optional<QList<QVariantMap>>> remoteBusinessTypes()
{
    const std::optional<QList<QVariantMap>> objects
        = co_await remoteObjects(QStringLiteral("lookups/business_types"));
    co_return objects;
}

// A parsed JSON value with OrderedMaps turned into plain maps.
QVariant plain(const QVariant& value)
{
    return OrderedJson::toPlainVariant(value);
}

} // namespace

void LookupService::setDocumentReader(DocumentReader r)
{
    // An empty function brings back the reads from the cloud.
    reader() = std::move(r);
}

QString LookupService::iconFromName(const QString& name)
{
    // The match is exact and case-sensitive, so "Store" gives "category".
    return knownIconNames().contains(name) ? name : QStringLiteral("category");
}

QString LookupService::encodeDistricts(const DistrictTable& table)
{
    OrderedMap map;
    for (const RegionDistricts& r : table) {
        // An OrderedMap is used because a QVariantMap would sort the regions by name.
        map.insert(r.region, r.districts);
    }
    return OrderedJson::text(map);
}

std::optional<DistrictTable> LookupService::decodeDistricts(const QString& text)
{
    const std::optional<OrderedMap> map = OrderedJson::parseObject(text.toUtf8());
    if (!map) {
        return std::nullopt;
    }
    DistrictTable table;
    for (const OrderedMap::Entry& entry : map->entries()) {
        // Stricter than the remote read: one region without a list rejects the whole text, and
        // cachedFetch then turns to the cloud. Text written by encodeDistricts passes, since it
        // puts a list under each region.
        if (entry.second.typeId() != QMetaType::QVariantList) {
            return std::nullopt;
        }
        RegionDistricts r { entry.first, {} };
        for (const QVariant& d : entry.second.toList()) {
            r.districts.append(asText(d));
        }
        table.append(r);
    }
    return table;
}

QString LookupService::encodeList(const QVariantList& list)
{
    return OrderedJson::text(QVariant(list));
}

std::optional<QList<CityNames>> LookupService::decodeCities(const QString& text)
{
    const QVariant parsed = OrderedJson::parse(text.toUtf8());
    if (parsed.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QList<CityNames> out;
    for (const QVariant& element : parsed.toList()) {
        if (element.typeId() != qMetaTypeId<OrderedMap>()) {
            return std::nullopt;
        }
        CityNames names;
        const OrderedMap object = element.value<OrderedMap>();
        for (const OrderedMap::Entry& e : object.entries()) {
            if (e.second.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            names.insert(e.first, e.second.toString());
        }
        out.append(names);
    }
    return out;
}

std::optional<QList<QVariantMap>> LookupService::decodeBusinessTypes(const QString& text)
{
    const QVariant parsed = OrderedJson::parse(text.toUtf8());
    if (parsed.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QList<QVariantMap> out;
    for (const QVariant& element : parsed.toList()) {
        if (element.typeId() != qMetaTypeId<OrderedMap>()) {
            return std::nullopt;
        }
        // Made a plain map so that stored entries have the same type as remote ones. The values
        // inside are not checked.
        out.append(plain(element).toMap());
    }
    return out;
}

QCoro::Task<DistrictTable> LookupService::fetchDistricts()
{
    ListKind<DistrictTable> kind { districtsKey, remoteDistricts, decodeDistricts, encodeDistricts,
        builtInDistricts() };
    const DistrictTable table = co_await cachedFetch(std::move(kind));
    co_return table;
}

QCoro::Task<QList<CityNames>> LookupService::fetchCities()
{
    ListKind<QList<CityNames>> kind { citiesKey, remoteCities, decodeCities,
        [](const QList<CityNames>& cities) {
            QVariantList list;
            for (const CityNames& c : cities) {
                // Each city is rebuilt as a QVariantMap of its texts, which decodeCities later
                // reads back as one JSON object.
                QVariantMap m;
                for (auto it = c.cbegin(); it != c.cend(); ++it) {
                    m.insert(it.key(), it.value());
                }
                list.append(m);
            }
            return encodeList(list);
        },
        builtInCities() };
    const QList<CityNames> cities = co_await cachedFetch(std::move(kind));
    co_return cities;
}

QCoro::Task<QList<QVariantMap>> LookupService::fetchBusinessTypes()
{
    ListKind<QList<QVariantMap>> kind { businessTypesKey, remoteBusinessTypes, decodeBusinessTypes,
        [](const QList<QVariantMap>& types) {
            QVariantList list;
            for (const QVariantMap& t : types) {
                list.append(t);
            }
            return encodeList(list);
        },
        builtInBusinessTypes() };
    const QList<QVariantMap> types = co_await cachedFetch(std::move(kind));
    co_return types;
}

} // namespace kivora
