#pragma once

#include "core/services/call_timer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kivora {

// A region (with its short code) or a district (without) of a country.
struct GeoDivision {
    QString name;
    std::optional<QString> code;

    friend bool operator==(const GeoDivision&, const GeoDivision&) = default;
};

size_t qHash(const GeoDivision& division, size_t seed = 0);

// Regions and districts of countries from the place-lookup API. Answers are kept in memory for
// the run and in the preferences across runs; a stored answer is shown at once and fetched
// afresh in the background, once per run. Never fails: every problem gives an empty list.
class GeoLookupService {
public:
    GeoLookupService() = delete;

    static constexpr std::chrono::milliseconds requestLimit { 12000 };

    static QCoro::Task<QList<GeoDivision>> fetchRegions(QString countryCode);
    static QCoro::Task<QList<GeoDivision>> fetchDistricts(QString countryCode, QString stateCode);

    // A code usable in a request path: upper-cased, 1 to 3 letters or digits; else none.
    static std::optional<QString> cleanCode(const QString& code);
    // Name order: lower-cased names in code-unit order, equal ones kept in their order.
    static void sortByName(QList<GeoDivision>& divisions);

    struct Environment {
        QNetworkAccessManager* network = nullptr;
        std::function<QUrl()> baseUrl;
        std::function<QString()> apiKey;
        std::function<bool(const QUrl&)> mayCarryCredentials;
        std::shared_ptr<CallTimer> timer = CallTimer::system();
    };
    // Also forgets the answers held in memory.
    static void setEnvironment(std::optional<Environment> environment);

private:
    using Fetcher = std::function<QCoro::Task<QList<GeoDivision>>()>;
    static QCoro::Task<QList<GeoDivision>> cachedFetch(QString prefsKey, Fetcher fetcher,
        QString memoryKey, QHash<QString, QList<GeoDivision>>* memory);
    static QCoro::Task<void> refresh(QString prefsKey, Fetcher fetcher, QString memoryKey,
        QHash<QString, QList<GeoDivision>>* memory);
    static QString encode(const QList<GeoDivision>& divisions);
    static std::optional<QList<GeoDivision>> decode(const QString& text);
};

} // namespace kivora
