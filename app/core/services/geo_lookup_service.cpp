/*
 * Looks up the regions of a country and the districts of a region by web request, keeping the
 * lists in memory and in the preferences. Both fetch methods check their codes, wrap the request
 * in a Fetcher and pass it to cachedFetch, which tries memory, then the stored text, then the
 * network. A stored list is returned at once while refresh renews it in the background. Bad codes,
 * missing configuration and failed requests all give an empty list, so callers cannot tell them
 * from a place without entries.
 */
#include "core/services/geo_lookup_service.h"

#include "core/data/preferences_store.h"
#include "core/platform/cloud_app.h"
#include "core/utils/ordered_json.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>

namespace kivora {

namespace {

GeoLookupService::Environment programEnvironment()
{
    GeoLookupService::Environment env;
    env.network = new QNetworkAccessManager(QCoreApplication::instance());
    env.baseUrl = [] { return CloudApp::instance().placesBaseUrl(); };
    env.apiKey = [] { return CloudApp::instance().placesApiKey(); };
    env.mayCarryCredentials
        = [](const QUrl& url) { return CloudApp::instance().mayCarryCredentials(url); };
    return env;
}

std::optional<GeoLookupService::Environment>& installed()
{
    static std::optional<GeoLookupService::Environment> env;
    return env;
}

std::shared_ptr<const GeoLookupService::Environment> currentEnvironment()
{
    // Each request takes its own copy at the start and keeps it, so replacing the environment
    // affects later requests only.
    if (installed()) {
        return std::make_shared<const GeoLookupService::Environment>(*installed());
    }
    static const std::shared_ptr<const GeoLookupService::Environment> program
        = std::make_shared<const GeoLookupService::Environment>(programEnvironment());
    return program;
}

// Keyed by the cleaned country code, such as "DE".
QHash<QString, QList<GeoDivision>>& regionMemory()
{
    static QHash<QString, QList<GeoDivision>> memory;
    return memory;
}

// Keyed by country and region together, such as "DE/BY", because a region code may occur in
// several countries.
QHash<QString, QList<GeoDivision>>& districtMemory()
{
    static QHash<QString, QList<GeoDivision>> memory;
    return memory;
}

// The object elements of a 200 reply holding a JSON array; anything else gives none.
QCoro::Task<QList<QJsonObject>> get(QStringList segments)
{
    const std::shared_ptr<const GeoLookupService::Environment> env = currentEnvironment();
    QUrl url = env->baseUrl();
    const QString key = env->apiKey();
    // Without an address or a key no request is made, and the lookup behaves as if nothing was
    // found.
    if (url.isEmpty() || !url.isValid() || key.isEmpty()) {
        co_return {};
    }
    QString path = url.path();
    // Dropping a final slash avoids a double one: "/v1/" with countries, DE and states becomes
    // "/v1/countries/DE/states".
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    for (const QString& segment : segments) {
        path += QLatin1Char('/') + segment;
    }
    url.setPath(path);
    if (!env->mayCarryCredentials(url)) {
        // The key would travel in the clear.
        co_return {};
    }
    QNetworkRequest request(url);
    request.setRawHeader("X-CSCAPI-KEY", key.toUtf8());
    QPointer<QNetworkReply> reply = env->network->get(request);
    // The limit covers the whole request. Aborting sets an error on the reply, so a timeout takes
    // the same way out as other network failures below.
    env->timer->start(GeoLookupService::requestLimit, reply.data(), [reply] {
        if (reply && reply->isRunning()) {
            reply->abort();
        }
    });
    co_await reply.data();
    if (!reply) {
        co_return {};
    }
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return {};
    }
    // Text that is not valid JSON gives a null document, which fails the array check and yields an
    // empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    QList<QJsonObject> objects;
    if (!doc.isArray()) {
        co_return objects;
    }
    for (const QJsonValue element : doc.array()) {
        if (element.isObject()) {
            objects.append(element.toObject());
        }
    }
    co_return objects;
}

// Gives trimmed text for strings and plain values, so the number 7 becomes "7"; null or missing
// values give an empty string.
QString textOf(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString().trimmed();
    }
    if (value.isUndefined() || value.isNull()) {
        return QString();
    }
    return value.toVariant().toString().trimmed();
}

// Entries without a name are skipped, and repeated names are kept. With withCode, an entry lacking
// "iso2" still goes in, only without a code.
QList<GeoDivision> divisionsOf(const QList<QJsonObject>& objects, bool withCode)
{
    QList<GeoDivision> out;
    for (const QJsonObject& o : objects) {
        GeoDivision d;
        d.name = textOf(o.value(QStringLiteral("name")));
        if (d.name.isEmpty()) {
            continue;
        }
        if (withCode) {
            const QString code = textOf(o.value(QStringLiteral("iso2")));
            if (!code.isEmpty()) {
                d.code = code;
            }
        }
        out.append(d);
    }
    GeoLookupService::sortByName(out);
    return out;
}

} // namespace

size_t qHash(const GeoDivision& division, size_t seed)
{
    // Whether a code exists is hashed separately, so that no code and an empty code feed different
    // input to the hash.
    return qHashMulti(
        seed, division.name, division.code.has_value(), division.code.value_or(QString()));
}

void GeoLookupService::setEnvironment(std::optional<Environment> environment)
{
    installed() = std::move(environment);
    // Lists from the previous environment must not answer for the new one. The copies in the
    // preferences are not removed and can still be served.
    regionMemory().clear();
    districtMemory().clear();
}

// Accepts one to three letters or digits and returns them in upper case, so "de" and "DE" share
// one cache entry; "" and "ABCD" give none. The result becomes part of the request path and of the
// cache keys.
std::optional<QString> GeoLookupService::cleanCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{1,3}$"));
    const QString upper = code.toUpper();
    if (!pattern.match(upper).hasMatch()) {
        return std::nullopt;
    }
    return upper;
}

void GeoLookupService::sortByName(QList<GeoDivision>& divisions)
{
    // Names differing only in case keep their incoming order. The comparison goes by character
    // code and not by language, so "Örebro" comes after "Zug".
    std::stable_sort(
        divisions.begin(), divisions.end(), [](const GeoDivision& a, const GeoDivision& b) {
            return a.name.toLower().compare(b.name.toLower(), Qt::CaseSensitive) < 0;
        });
}

QCoro::Task<QList<GeoDivision>> GeoLookupService::fetchRegions(QString countryCode)
{
    const std::optional<QString> country = cleanCode(countryCode);
    if (!country) {
        co_return {};
    }
    const QString c = *country;
    // The captures live in the lambda object and not in the coroutine it starts, so the Fetcher
    // must outlive its task; cachedFetch and refresh ensure this by holding it as a parameter
    // taken by value.
    Fetcher fetcher = [c]() -> QCoro::Task<QList<GeoDivision>> {
        const QStringList path { QStringLiteral("countries"), c, QStringLiteral("states") };
        const QList<QJsonObject> objects = co_await get(path);
        co_return divisionsOf(objects, true);
    };
    // The memory pointer stays valid across suspensions because it refers to a function-local
    // static.
    const QList<GeoDivision> result = co_await cachedFetch(
        QStringLiteral("geo_cache_regions_") + c, std::move(fetcher), c, &regionMemory());
    co_return result;
}

QCoro::Task<QList<GeoDivision>> GeoLookupService::fetchDistricts(
    QString countryCode, QString stateCode)
{
    const std::optional<QString> country = cleanCode(countryCode);
    const std::optional<QString> state = cleanCode(stateCode);
    if (!country || !state) {
        co_return {};
    }
    const QString c = *country;
    const QString s = *state;
    Fetcher fetcher = [c, s]() -> QCoro::Task<QList<GeoDivision>> {
        const QStringList path { QStringLiteral("countries"), c, QStringLiteral("states"), s,
            QStringLiteral("cities") };
        const QList<QJsonObject> objects = co_await get(path);
        // Districts are kept by name only, even if the reply has codes for them.
        co_return divisionsOf(objects, false);
    };
    const QList<GeoDivision> result
        = co_await cachedFetch(QStringLiteral("geo_cache_districts_") + c + QLatin1Char('_') + s,
            std::move(fetcher), c + QLatin1Char('/') + s, &districtMemory());
    co_return result;
}

QCoro::Task<QList<GeoDivision>> GeoLookupService::cachedFetch(QString prefsKey, Fetcher fetcher,
    QString memoryKey, QHash<QString, QList<GeoDivision>>* memory)
{
    // A hit here starts no refresh, so a key is renewed in the background only when its list is
    // first taken from the preferences.
    if (memory->contains(memoryKey)) {
        co_return memory->value(memoryKey);
    }
    std::optional<QList<GeoDivision>> stored;
    try {
        const std::optional<QString> text = PreferencesStore::instance().getString(prefsKey);
        if (text) {
            stored = decode(*text);
        }
    } catch (...) {
        stored.reset();
    }
    // An empty stored list counts as missing, and so does unreadable text, so both lead to a new
    // request.
    if (stored && !stored->isEmpty()) {
        // Stored before refresh starts, since that call begins to run immediately and its newer
        // list must be the one that remains.
        memory->insert(memoryKey, *stored);
        // The task is not awaited: it runs on by itself, and the caller gets the older list now. A
        // later call sees the renewed one.
        refresh(prefsKey, fetcher, memoryKey, memory);
        co_return *stored;
    }
    QList<GeoDivision> fetched;
    try {
        fetched = co_await fetcher();
    } catch (...) {
        fetched.clear();
    }
    // An empty result may mean a failed request, so it is not cached and the next call tries
    // again.
    if (!fetched.isEmpty()) {
        memory->insert(memoryKey, fetched);
        try {
            PreferencesStore::instance().setString(prefsKey, encode(fetched));
        } catch (...) {
            // The copy in memory serves this run.
        }
    }
    co_return fetched;
}

// Takes its arguments by value because it usually outlives the cachedFetch call that started it.
// Errors end here, as nobody awaits the task.
QCoro::Task<void> GeoLookupService::refresh(QString prefsKey, Fetcher fetcher, QString memoryKey,
    QHash<QString, QList<GeoDivision>>* memory)
{
    QList<GeoDivision> fetched;
    try {
        fetched = co_await fetcher();
    } catch (...) {
        co_return;
    }
    // A failed request also arrives as an empty list, which must not replace a good one.
    if (fetched.isEmpty()) {
        co_return;
    }
    memory->insert(memoryKey, fetched);
    try {
        PreferencesStore::instance().setString(prefsKey, encode(fetched));
    } catch (...) {
    }
}

QString GeoLookupService::encode(const QList<GeoDivision>& divisions)
{
    QVariantList list;
    for (const GeoDivision& d : divisions) {
        // The code key is written even when there is no code, because decode refuses an entry that
        // lacks it.
        list.append(OrderedMap { { QStringLiteral("name"), d.name },
            { QStringLiteral("code"), d.code ? QVariant(*d.code) : QVariant() } }
                        .toVariant());
    }
    return OrderedJson::text(QVariant(list));
}

// All or nothing: one entry that is not an object, or has a missing or wrongly typed name or code,
// rejects the whole text, and cachedFetch then asks the network.
std::optional<QList<GeoDivision>> GeoLookupService::decode(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return std::nullopt;
    }
    QList<GeoDivision> out;
    for (const QJsonValue element : doc.array()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject o = element.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue code = o.value(QStringLiteral("code"));
        // A missing key gives an undefined value, which is not null, so it fails this test; an
        // explicit null passes.
        if (!(name.isString() || name.isNull()) || !(code.isString() || code.isNull())) {
            return std::nullopt;
        }
        GeoDivision d;
        d.name = name.toString();
        if (code.isString()) {
            d.code = code.toString();
        }
        out.append(d);
    }
    return out;
}

} // namespace kivora
