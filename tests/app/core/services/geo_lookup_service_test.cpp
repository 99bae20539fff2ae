/*
 * Checks the lookup of regions and districts: the requests sent, how answers are cleaned and
 * sorted, and when the memory and stored copies are used. The fixture installs an in-memory
 * preferences store and a static service environment, then clears both afterwards. Tests set a
 * canned reply, run a fetch to its end and compare the list, the recorded requests and the stored
 * keys. Failures show up as empty lists, not exceptions. A last test runs without the fixture
 * against a running cloud server and does its own setup and cleanup.
 */
#include "cloud_server.h"
#include "core/data/memory_preferences_store.h"
#include "core/services/geo_lookup_service.h"
#include "fake_platform.h"
#include "http_fakes.h"
#include "wait_for_task.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

// Keeps the order of the list, so comparing the result also checks the sorting.
QStringList names(const QList<GeoDivision>& divisions)
{
    QStringList out;
    for (const GeoDivision& d : divisions)
        out.append(d.name);
    return out;
}

class GeoLookupServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store goes in before the service environment, so a lookup finds this test's empty
        // store and no copies from an earlier test.
        PreferencesStore::setInstance(prefs);
        use(server.base() + QStringLiteral("/v1"));
    }
    void TearDown() override
    {
        GeoLookupService::setEnvironment(std::nullopt);
        PreferencesStore::setInstance(nullptr);
    }
    void use(const QString& base)
    {
        GeoLookupService::Environment env;
        env.network = &network;
        env.baseUrl = [base] { return QUrl(base); };
        env.apiKey = [] { return QStringLiteral("0123456789abcdef"); };
        // The key may go to any host over https, or to the loopback address over plain http, which
        // is what the canned server needs.
        env.mayCarryCredentials = [](const QUrl& url) {
            return url.scheme() == QLatin1String("https")
                || url.host() == QLatin1String("127.0.0.1");
        };
        env.timer = timer;
        GeoLookupService::setEnvironment(env);
    }

    // Shared with PreferencesStore, so a test can seed and inspect the same store the service
    // uses.
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    QNetworkAccessManager network;
    test::CannedHttpServer server;
    std::shared_ptr<test::ManualTimer> timer = std::make_shared<test::ManualTimer>();
};

TEST_F(GeoLookupServiceTest, RequestsCarryTheKeyAndAnswersAreCleanedAndSortedIgnoringCase)
{
    // Eight entries go in and five come out. The blank name, the empty name and the bare string
    // are dropped, and " Lindi " is trimmed.
    server.reply(200,
        R"([{"name":" Lindi ","iso2":"12"},{"name":"kigoma","iso2":" "},)"
        R"({"name":"Arusha","iso2":"01"},{"name":"   ","iso2":"99"},{"name":""},)"
        R"({"name":"arusha","iso2":"02"},"not an object",{"name":"Zanzibar","iso2":7}])");
    const QList<GeoDivision> regions
        = waitForTask(GeoLookupService::fetchRegions(QStringLiteral("tz")));
    ASSERT_EQ(server.requests.size(), 1);
    // The country was given as tz, so the code is put in upper case before the path is built.
    EXPECT_EQ(server.requests.first().path, "/v1/countries/TZ/states");
    EXPECT_EQ(server.requests.first().headers.value("x-cscapi-key"), "0123456789abcdef");
    // Sorting by character code would put kigoma after Zanzibar; ignoring case puts it before
    // Lindi. Arusha and arusha both stay, as they are separate entries.
    EXPECT_EQ(names(regions),
        (QStringList { QStringLiteral("Arusha"), QStringLiteral("arusha"), QStringLiteral("kigoma"),
            QStringLiteral("Lindi"), QStringLiteral("Zanzibar") }));
    EXPECT_EQ(regions[0].code, QStringLiteral("01"));
    // A code of blanks counts as no code, while the number 7 below is turned into text.
    EXPECT_EQ(regions[2].code, std::nullopt);
    EXPECT_EQ(regions[4].code, QStringLiteral("7"));

    // "TZ" is the same entry: answered from memory.
    EXPECT_EQ(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("TZ"))), regions);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(prefs->contains(QStringLiteral("geo_cache_regions_TZ")));
}

TEST_F(GeoLookupServiceTest, DistrictsHaveNamesOnly)
{
    server.reply(200, R"([{"name":"Moshi","iso2":"X"},{"name":"Hai"}])");
    // The region code 09 is text, so its leading zero must survive in both the path and the
    // storage key.
    const QList<GeoDivision> districts
        = waitForTask(GeoLookupService::fetchDistricts(QStringLiteral("tz"), QStringLiteral("09")));
    EXPECT_EQ(server.requests.first().path, "/v1/countries/TZ/states/09/cities");
    ASSERT_EQ(districts.size(), 2);
    // Hai comes first after sorting. Moshi had an iso2 value in the reply, yet its code must be
    // missing below.
    EXPECT_EQ(districts[0], (GeoDivision { QStringLiteral("Hai"), std::nullopt }));
    EXPECT_EQ(districts[1].code, std::nullopt);
    EXPECT_TRUE(prefs->contains(QStringLiteral("geo_cache_districts_TZ_09")));
}

TEST_F(GeoLookupServiceTest, BadCodesAreNeverRequested)
{
    // Covers empty text, a code of four characters, and characters that could change the path or
    // query, such as a slash, dots, a percent sign and a question mark. The last one is é in
    // UTF-8, so letters outside ASCII are refused too.
    for (const char* code : { "", "TZA1", "t/z", "..", "T Z", "T%2F", "?x", "\xC3\xA9" }) {
        EXPECT_TRUE(waitForTask(GeoLookupService::fetchRegions(QString::fromUtf8(code))).isEmpty())
            << code;
        // The country is valid here, so it is the region code that must be refused.
        EXPECT_TRUE(waitForTask(
            GeoLookupService::fetchDistricts(QStringLiteral("TZ"), QString::fromUtf8(code)))
                        .isEmpty())
            << code;
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(GeoLookupServiceTest, FailedAnswersGiveEmptyListsAndAreNotCached)
{
    struct Case {
        int status;
        const char* body;
    };
    // Two error statuses, an object where a list is expected, text that is not JSON, and a valid
    // but empty list. The last matters because it is not an error and still must not be cached.
    for (const Case c : { Case { 401, R"({"error":"Unauthorized"})" }, Case { 429, "slow down" },
             Case { 200, R"({"name":"Arusha"})" }, Case { 200, "not json" }, Case { 200, "[]" } }) {
        SCOPED_TRACE(c.body);
        server.reply(c.status, c.body);
        // Requests add up over the cases, so the two fetches are counted from here.
        const qsizetype before = server.requests.size();
        EXPECT_TRUE(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("KE"))).isEmpty());
        EXPECT_TRUE(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("KE"))).isEmpty());
        EXPECT_EQ(server.requests.size(), before + 2) << "an empty answer is asked for again";
        EXPECT_FALSE(prefs->contains(QStringLiteral("geo_cache_regions_KE")));
    }
}

TEST_F(GeoLookupServiceTest, AStoredCopyIsShownAtOnceAndRefreshedOncePerRun)
{
    // The stored form uses the key code where the server's reply uses iso2, and null stands for no
    // code.
    prefs->setString(QStringLiteral("geo_cache_regions_KE"),
        QStringLiteral(R"([{"name":"Mombasa","code":"28"},{"name":"Nairobi","code":null}])"));
    server.reply(200, R"([{"name":"Nakuru","iso2":"31"}])");
    const QList<GeoDivision> shown
        = waitForTask(GeoLookupService::fetchRegions(QStringLiteral("ke")));
    EXPECT_EQ(names(shown), (QStringList { QStringLiteral("Mombasa"), QStringLiteral("Nairobi") }));
    EXPECT_EQ(shown[1].code, std::nullopt);
    // The first fetch returned the stored names while the refresh was still under way. Waiting for
    // the stored text to change makes the next fetch see the new list.
    ASSERT_TRUE(test::spinUntil([&] {
        return prefs->getString(QStringLiteral("geo_cache_regions_KE"))
            ->contains(QLatin1String("Nakuru"));
    }));
    EXPECT_EQ(names(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("KE")))),
        QStringList { QStringLiteral("Nakuru") });
    EXPECT_EQ(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("KE"))).size(), 1);
    // Three fetches led to one request, the refresh, so a refreshed list is not asked for again.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(GeoLookupServiceTest, CorruptStoredTextIsIgnored)
{
    for (const char* stored :
        { "nonsense", R"({"name":"x"})", R"([{"name":1,"code":null}])", R"([["x"]])" }) {
        SCOPED_TRACE(stored);
        // Every round uses the same UG key, so the environment is cleared and installed again
        // first. An answer remembered from the round before would hide the corrupt text and the
        // test would prove nothing.
        GeoLookupService::setEnvironment(std::nullopt);
        use(server.base() + QStringLiteral("/v1"));
        prefs->setString(QStringLiteral("geo_cache_regions_UG"), QString::fromUtf8(stored));
        server.reply(200, R"([{"name":"Kampala","iso2":"102"}])");
        EXPECT_EQ(names(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("UG")))),
            QStringList { QStringLiteral("Kampala") });
    }
}

TEST_F(GeoLookupServiceTest, TimeLimitGivesAnEmptyList)
{
    server.hold();
    auto task = GeoLookupService::fetchRegions(QStringLiteral("RW"));
    // The limit is fired only after the request has arrived, so the fetch is cut off while waiting
    // for an answer.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests.isEmpty(); }));
    ASSERT_EQ(timer->pending.size(), 1u);
    EXPECT_EQ(timer->pending.front().delay, GeoLookupService::requestLimit);
    timer->fireAll();
    EXPECT_TRUE(waitForTask(std::move(task)).isEmpty());
}

TEST_F(GeoLookupServiceTest, TheKeyIsNeverSentInTheClearToAnotherHost)
{
    // Plain http to a host that is not loopback fails both halves of the fixture's credentials
    // rule.
    use(QStringLiteral("http://places.example.com/v1"));
    EXPECT_TRUE(waitForTask(GeoLookupService::fetchRegions(QStringLiteral("TZ"))).isEmpty());
    EXPECT_TRUE(timer->pending.empty()) << "no request was started";
}

// The stand-in's place list through the real paths.
TEST(GeoLookupAgainstStandInTest, RegionsAndDistrictsOfTheStandIn)
{
    PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
    QTemporaryDir dir;
    cloud::CloudServerOptions options;
    options.dataDir = dir.path();
    cloud::CloudServer server(options);
    ASSERT_TRUE(server.start());
    QNetworkAccessManager network;
    GeoLookupService::Environment env;
    env.network = &network;
    const QUrl base = QUrl(server.baseUrl().toString() + QStringLiteral("/v1"));
    env.baseUrl = [base] { return base; };
    env.apiKey = [] { return QStringLiteral("local"); };
    // Any address is allowed here, because the test is about the place data and not about where
    // the key may go.
    env.mayCarryCredentials = [](const QUrl&) { return true; };
    GeoLookupService::setEnvironment(env);
    const QList<GeoDivision> regions
        = waitForTask(GeoLookupService::fetchRegions(QStringLiteral("ke")));
    ASSERT_FALSE(regions.isEmpty());
    // Sorting a copy must change nothing, which shows that the list already came back in the
    // service's own order.
    QList<GeoDivision> sorted = regions;
    GeoLookupService::sortByName(sorted);
    EXPECT_EQ(sorted, regions);
    const auto nairobi = std::find_if(regions.begin(), regions.end(),
        [](const GeoDivision& d) { return d.name == QLatin1String("Nairobi City"); });
    // Must stop the test when the city is missing, since the iterator is dereferenced on the next
    // line.
    ASSERT_NE(nairobi, regions.end());
    const QList<GeoDivision> cities
        = waitForTask(GeoLookupService::fetchDistricts(QStringLiteral("KE"), *nairobi->code));
    EXPECT_TRUE(names(cities).contains(QStringLiteral("Karen")));
    // The environment points to the local network object, so it is cleared before that object goes
    // out of scope.
    GeoLookupService::setEnvironment(std::nullopt);
    PreferencesStore::setInstance(nullptr);
}

} // namespace
} // namespace kivora
