/*
 * Checks how LookupService chooses between a stored copy, a remote document and a built-in list
 * for districts, cities and business types. The fixture swaps in an in-memory preferences store
 * and a document reader backed by a map, so a test steers a fetch by filling documents, preloading
 * prefs or setting offline. Both replacements are process-wide static state, which is why SetUp
 * installs them and TearDown takes them out again. A fetch may answer from the stored copy and
 * refresh it afterwards, so a test of the refresh has to wait for the preferences to change.
 */
#include "core/data/memory_preferences_store.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_value_codec.h"
#include "core/services/lookup_service.h"
#include "fake_platform.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

// Builds a snapshot through the same channel form the code decodes, a CBOR map with path, exists
// and, when there is data, the encoded fields. With nullopt the data key is left out and exists is
// false, which stands for a document that is not there.
DocumentSnapshot snapshot(const QString& path, std::optional<QVariantMap> data)
{
    QCborMap value { { QStringLiteral("path"), path },
        { QStringLiteral("exists"), data.has_value() } };
    if (data)
        value.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(*data));
    return DocumentSnapshot::fromChannel(value);
}

class LookupServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferencesStore::setInstance(prefs);
        // The reader captures the fixture, so it sees changes a test makes to documents and
        // offline between fetches. TearDown must replace it before the fixture is destroyed.
        LookupService::setDocumentReader([this](QString path) -> QCoro::Task<DocumentSnapshot> {
            // Recorded before the offline check, so a read that fails is counted too.
            reads.append(path);
            if (offline)
                throw CloudException(QStringLiteral("unavailable"), QStringLiteral("offline"));
            std::optional<QVariantMap> data;
            if (documents.contains(path))
                data = documents.value(path);
            co_return snapshot(path, data);
        });
    }
    void TearDown() override
    {
        LookupService::setDocumentReader({});
        PreferencesStore::setInstance(nullptr);
    }

    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    QMap<QString, QVariantMap> documents;
    QStringList reads;
    bool offline = false;
};

TEST_F(LookupServiceTest, OfflineFirstRunGivesTheBuiltInListsInOrderAndStoresNothing)
{
    offline = true;
    const DistrictTable districts = waitForTask(LookupService::fetchDistricts());
    // Checks near both ends pin the order without repeating the list: index 29 is the last but one
    // of 31 regions.
    ASSERT_EQ(districts.size(), 31);
    EXPECT_EQ(districts.first().region, QStringLiteral("Arusha"));
    EXPECT_EQ(districts.first().districts.first(), QStringLiteral("Arusha City"));
    EXPECT_EQ(districts[29].region, QStringLiteral("Pemba North"));
    EXPECT_EQ(districts.last(),
        (RegionDistricts { QStringLiteral("Pemba South"),
            { QStringLiteral("Chake Chake"), QStringLiteral("Mkoani") } }));

    const QList<CityNames> cities = waitForTask(LookupService::fetchCities());
    ASSERT_EQ(cities.size(), 52);
    EXPECT_EQ(cities.first().value(QStringLiteral("en")), QStringLiteral("Dar es Salaam"));
    EXPECT_EQ(cities[50].value(QStringLiteral("sw")), QStringLiteral("Chake Chake"));
    EXPECT_EQ(cities.last(),
        (CityNames { { QStringLiteral("en"), QStringLiteral("Other") },
            { QStringLiteral("sw"), QStringLiteral("Nyingine") } }));

    const QList<QVariantMap> types = waitForTask(LookupService::fetchBusinessTypes());
    ASSERT_EQ(types.size(), 45);
    EXPECT_EQ(types.first().value(QStringLiteral("value")), QStringLiteral("Retail"));
    EXPECT_EQ(types.first().value(QStringLiteral("sw")), QStringLiteral("Uuzaji Rejareja"));
    EXPECT_EQ(types.first().value(QStringLiteral("icon")), QStringLiteral("store"));
    EXPECT_EQ(types.last().value(QStringLiteral("en")), QStringLiteral("Other"));
    EXPECT_EQ(types.last().value(QStringLiteral("icon")), QStringLiteral("category"));
    // In the built-in list the stored value is the English label itself, for example "Retail" for
    // both.
    for (const QVariantMap& t : types)
        EXPECT_EQ(t.value(QStringLiteral("value")), t.value(QStringLiteral("en")));

    // A built-in list written here would be taken for a stored copy by the next fetch, so falling
    // back must leave all three keys absent.
    EXPECT_FALSE(prefs->contains(LookupService::districtsKey));
    EXPECT_FALSE(prefs->contains(LookupService::citiesKey));
    EXPECT_FALSE(prefs->contains(LookupService::businessTypesKey));
}

TEST_F(LookupServiceTest, StoredDistrictsKeepTheirOrder)
{
    const DistrictTable table = LookupService::builtInDistricts();
    const QString text = LookupService::encodeDistricts(table);
    // The stored form is one JSON object, with regions as keys and their districts as arrays. The
    // raw text is checked because the order of the keys carries the order of the regions.
    EXPECT_TRUE(text.startsWith(QLatin1String(R"({"Arusha":["Arusha City",)")));
    // The table is a list, so equality also fails if a region merely changes place on the way
    // through the text.
    EXPECT_EQ(LookupService::decodeDistricts(text), table);
    prefs->setString(LookupService::districtsKey, text);
    // With the reader failing, the stored text is what can supply the table.
    offline = true;
    const DistrictTable read = waitForTask(LookupService::fetchDistricts());
    EXPECT_EQ(read.last().region, QStringLiteral("Pemba South"));
}

TEST_F(LookupServiceTest, RemoteListIsStoredAndAStoredCopyIsShownFirstThenRefreshed)
{
    // One usable city with a null Swahili name, and one entry that is not a map. The expected
    // result is a single city whose "sw" is an empty string, both in the answer and in the stored
    // JSON.
    documents.insert(QStringLiteral("lookups/cities"),
        { { QStringLiteral("items"),
            QVariantList { QVariantMap { { QStringLiteral("en"), QStringLiteral("Zanzibar") },
                               { QStringLiteral("sw"), QVariant() } },
                QStringLiteral("dropped") } } });
    const QList<CityNames> first = waitForTask(LookupService::fetchCities());
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().value(QStringLiteral("sw")), QString());
    EXPECT_EQ(prefs->getString(LookupService::citiesKey),
        QStringLiteral(R"([{"en":"Zanzibar","sw":""}])"));

    // The remote list changes while the old one is still stored, so the next fetch can show which
    // of the two it answers from.
    documents[QStringLiteral("lookups/cities")] = { { QStringLiteral("items"),
        QVariantList { QVariantMap { { QStringLiteral("en"), QStringLiteral("Moshi") },
            { QStringLiteral("sw"), QStringLiteral("Moshi") } } } } };
    const QList<CityNames> second = waitForTask(LookupService::fetchCities());
    EXPECT_EQ(second.first().value(QStringLiteral("en")), QStringLiteral("Zanzibar"));
    // The second fetch answers with Zanzibar and the refresh ends later, so the test polls the
    // store until Moshi arrives. Fetching a third time without this wait could still give the old
    // city.
    ASSERT_TRUE(test::spinUntil([&] {
        return prefs->getString(LookupService::citiesKey)->contains(QLatin1String("Moshi"));
    }));
    EXPECT_EQ(waitForTask(LookupService::fetchCities()).first().value(QStringLiteral("en")),
        QStringLiteral("Moshi"));
}

TEST_F(LookupServiceTest, UnusableDocumentsAndStoredTextFallBack)
{
    struct Case {
        const char* stored;
        QVariant items; // invalid: no document
    };
    // Business types: stored text that is not a list of objects is ignored; a document whose
    // items are not a list gives the built-in list.
    const Case cases[] = {
        { "not json", QVariant() },
        { R"({"value":"Retail"})", QVariant(QStringLiteral("Retail")) },
        { R"([1,2])", QVariantMap { { QStringLiteral("a"), 1 } } },
    };
    // Neither source is usable in these cases, so all 45 built-in types must come back. For
    // example, [1,2] is a valid JSON list but holds no objects, and an items value that is a map
    // is not a list either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        reads.clear();
        documents.clear();
        if (c.items.isValid())
            documents.insert(
                QStringLiteral("lookups/business_types"), { { QStringLiteral("items"), c.items } });
        prefs->setString(LookupService::businessTypesKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(waitForTask(LookupService::fetchBusinessTypes()).size(), 45);
        // Exactly one read shows that the bad stored text did not keep the fetch from asking for
        // the document.
        EXPECT_EQ(reads, QStringList { QStringLiteral("lookups/business_types") });
    }
    // A district value that is not a list becomes an empty list.
    documents.insert(QStringLiteral("lookups/districts"),
        { { QStringLiteral("items"),
            QVariantMap { { QStringLiteral("Mara"), QStringLiteral("Bunda") },
                { QStringLiteral("Geita"), QVariantList { QStringLiteral("Chato"), 5 } } } } });
    // The entries come back as Geita, then Mara, although Mara was inserted first, because
    // QVariantMap sorts by key. The number 5 becomes the text "5", while the bare string "Bunda"
    // is not wrapped into a list.
    const DistrictTable remote = waitForTask(LookupService::fetchDistricts());
    ASSERT_EQ(remote.size(), 2);
    EXPECT_EQ(remote[0],
        (RegionDistricts {
            QStringLiteral("Geita"), { QStringLiteral("Chato"), QStringLiteral("5") } }));
    EXPECT_EQ(remote[1], (RegionDistricts { QStringLiteral("Mara"), {} }));
}

TEST(LookupIconTest, KnownNamesOnlyAndCaseMatters)
{
    EXPECT_EQ(LookupService::knownIconNames().size(), 33);
    for (const QString& name : LookupService::knownIconNames())
        EXPECT_EQ(LookupService::iconFromName(name), name);
    // Near misses of a known name: wrong case, empty, and a trailing space. They all give
    // "category", so matching neither trims nor folds case.
    for (const char* other : { "Store", "", "category", "rocket", "store " })
        EXPECT_EQ(
            LookupService::iconFromName(QString::fromLatin1(other)), QStringLiteral("category"));
}

} // namespace
} // namespace kivora
