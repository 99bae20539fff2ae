/*
 * Drives BusinessLocationState through its public calls, with fetchers whose answers the tests
 * release by hand. FakePlaces turns a region or district request into a PendingFetch that stays
 * suspended until answerWith stores a list and signals it, while the Tanzanian table is answered
 * without waiting. That gap lets a test look at the loading state, answer requests out of order,
 * or destroy the state while a request is still open. The recorded calls also show which requests
 * were made and with what arguments. Work that open defers needs a turn of the event loop before
 * it can be checked. The last test covers filterNames, which needs no state.
 */
#include "features/onboarding/presentation/screens/business_location_state.h"

#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kivora {
namespace {

// One fetch held until the test answers it.
class PendingFetch : public QObject {
    Q_OBJECT
public:
    // The arguments of the request. The region stays empty for a request for regions, and for
    // districts it holds the region's code, such as "30", not its name.
    QString country;
    QString region;
    QList<GeoDivision> answer;
    // The list is stored before the signal is emitted, because the resumed fetcher reads it from
    // here as its result.
    void answerWith(QList<GeoDivision> list)
    {
        answer = std::move(list);
        emit answered();
        // The awaiting task resumes from the event loop.
        QCoreApplication::processEvents();
        // The second pass gives a turn to work that the first one queued, so callers can check the
        // state as soon as this returns.
        QCoreApplication::processEvents();
    }
signals:
    void answered();
};

// Fetchers whose answers the test gives, one call at a time.
struct FakePlaces {
    // Calls are kept in the order they were made, so a test picks one by index. The vector and the
    // waiting coroutine share ownership, so a call stays valid even when the state that asked for
    // it is gone.
    std::vector<std::shared_ptr<PendingFetch>> regionCalls;
    std::vector<std::shared_ptr<PendingFetch>> districtCalls;
    int tanzaniaCalls = 0;
    // Copied out when the table is fetched, so a test that wants another table must replace it
    // before calling open.
    DistrictTable tanzania = LookupService::builtInDistricts();

    // The lambdas hold a plain pointer to this object, which must therefore outlive every state
    // that may still call them. The captures live in the closure and not in the coroutine frame,
    // so the two waiting lambdas touch `this` only before co_await and afterwards read just their
    // local `call`.
    BusinessLocationState::Fetchers fetchers()
    {
        return {
            [this]() -> QCoro::Task<DistrictTable> {
                ++tanzaniaCalls;
                co_return tanzania;
            },
            [this](QString country) -> QCoro::Task<QList<GeoDivision>> {
                auto call = std::make_shared<PendingFetch>();
                call->country = country;
                // Recorded before the wait begins, so the request is visible to the test while it
                // is still unanswered.
                regionCalls.push_back(call);
                co_await qCoro(call.get(), &PendingFetch::answered);
                co_return call->answer;
            },
            [this](QString country, QString region) -> QCoro::Task<QList<GeoDivision>> {
                auto call = std::make_shared<PendingFetch>();
                call->country = country;
                call->region = region;
                districtCalls.push_back(call);
                co_await qCoro(call.get(), &PendingFetch::answered);
                co_return call->answer;
            },
        };
    }
};

// Two regions with a code and one without, so the same list serves both the fetched districts and
// the typed district.
const QList<GeoDivision> kenya {
    { QStringLiteral("Mombasa"), QStringLiteral("28") },
    { QStringLiteral("Nairobi"), QStringLiteral("30") },
    { QStringLiteral("Tana River"), std::nullopt },
};

// For work that open leaves to the event loop. Requests started by chooseCountry or chooseRegion
// are recorded at once and need no call to this.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The order of the members matters: `state` is built from `places`, and being declared last it is
// destroyed first, while the object its fetchers point to still exists.
class LocationStateTest : public ::testing::Test {
protected:
    FakePlaces places;
    BusinessLocationState state { places.fetchers() };
};

TEST_F(LocationStateTest, TanzaniaListsItsRegionsAndDistrictsInOrder)
{
    state.open(QStringLiteral("TZ"), QString(), QString());
    settle();
    EXPECT_EQ(places.tanzaniaCalls, 1);
    // Tanzania stays idle rather than ready, since its regions come from the table and no region
    // request is made.
    EXPECT_EQ(state.regionStatus(), GeoStatus::idle);
    const LocationRowView region = state.regionRow(false);
    EXPECT_FALSE(region.freeText);
    EXPECT_TRUE(region.enabled);
    EXPECT_EQ(region.placeholder, "Select region");
    const QStringList names = state.regionNames();
    ASSERT_EQ(names.size(), 31);
    EXPECT_EQ(names.first(), "Arusha");
    // An entry from the middle, so that the order is checked beyond the two ends.
    EXPECT_EQ(names.at(17), "Pemba North");
    EXPECT_EQ(names.last(), "Zanzibar West");
    EXPECT_FALSE(state.districtRow(false).enabled);
    // The argument selects Swahili when true and English when false.
    EXPECT_EQ(state.districtRow(true).placeholder, "Chagua mkoa kwanza");

    state.chooseRegion(QStringLiteral("Dar es Salaam"));
    // Ready without a turn of the event loop, because the districts are read from the table
    // already held.
    EXPECT_EQ(state.districtStatus(), GeoStatus::ready);
    // Districts keep the table's own order, Kinondoni before Kigamboni; they are not sorted as the
    // regions are.
    EXPECT_EQ(state.districtNames(),
        QStringList({ "Ilala", "Kinondoni", "Kigamboni", "Temeke", "Ubungo" }));
    EXPECT_TRUE(state.districtRow(false).enabled);
    EXPECT_EQ(state.districtRow(false).placeholder, "Select district");
    state.chooseDistrict(QStringLiteral("Temeke"));
    EXPECT_EQ(state.effectiveRegion(), "Dar es Salaam");
    EXPECT_EQ(state.effectiveDistrict(), "Temeke");

    // Another region drops the district already chosen.
    state.chooseRegion(QStringLiteral("Arusha"));
    EXPECT_EQ(state.effectiveDistrict(), "");
    EXPECT_TRUE(places.regionCalls.empty());
}

TEST_F(LocationStateTest, FetchedTanzanianMapSortsInPlainTextOrder)
{
    places.tanzania = { { QStringLiteral("apple"), { QStringLiteral("A1") } },
        { QStringLiteral("Zebra"), {} } };
    // An empty country code falls back to Tanzania, as the check of countryCode shows.
    state.open(QString(), QString(), QString());
    settle();
    EXPECT_EQ(state.countryCode(), "TZ");
    // Code-unit order puts capitals first; a locale-aware sort would not.
    EXPECT_EQ(state.regionNames(), QStringList({ "Zebra", "apple" }));
    state.chooseRegion(QStringLiteral("Zebra"));
    // A known region without districts gives an empty list, while a region missing from the table
    // gives no list at all. Callers can tell the two apart.
    EXPECT_EQ(state.districtNames(), QStringList());
    state.chooseRegion(QStringLiteral("Nowhere"));
    EXPECT_EQ(state.districtNames(), std::nullopt);
}

TEST_F(LocationStateTest, OtherCountryFetchesRegionsThenTheChosenRegionsDistricts)
{
    state.open(QStringLiteral("TZ"), QString(), QString());
    // The task is held but not awaited, which leaves the loading row open to inspection until the
    // answer is given.
    auto picking = state.chooseCountry(QStringLiteral("KE"));
    ASSERT_EQ(places.regionCalls.size(), 1u);
    EXPECT_EQ(places.regionCalls[0]->country, "KE");
    const LocationRowView loading = state.regionRow(false);
    EXPECT_TRUE(loading.loading);
    EXPECT_FALSE(loading.enabled);
    EXPECT_EQ(loading.placeholder, "Loading regions…");
    places.regionCalls[0]->answerWith(kenya);
    EXPECT_EQ(state.regionStatus(), GeoStatus::ready);
    EXPECT_EQ(state.regionNames(), QStringList({ "Mombasa", "Nairobi", "Tana River" }));
    EXPECT_EQ(state.country().name, "Kenya");

    state.chooseRegion(QStringLiteral("Nairobi"));
    ASSERT_EQ(places.districtCalls.size(), 1u);
    // The code from the region list is sent: "Nairobi" was listed with "30".
    EXPECT_EQ(places.districtCalls[0]->region, "30");
    EXPECT_EQ(state.districtRow(false).placeholder, "Loading districts…");
    places.districtCalls[0]->answerWith({ { QStringLiteral("Westlands"), std::nullopt } });
    EXPECT_EQ(state.districtStatus(), GeoStatus::ready);
    EXPECT_EQ(state.districtNames(), QStringList({ "Westlands" }));

    // A region without a code: the district is typed, the region stays a list.
    state.chooseRegion(QStringLiteral("Tana River"));
    // Still the one call made for Nairobi: without a code there is nothing to ask with, so no
    // request goes out.
    EXPECT_EQ(places.districtCalls.size(), 1u);
    EXPECT_FALSE(state.regionRow(false).freeText);
    EXPECT_TRUE(state.districtRow(false).freeText);
    EXPECT_TRUE(state.districtRow(false).enabled);
}

TEST_F(LocationStateTest, NoListsGiveTwoTypedFieldsUntilTanzaniaAgain)
{
    state.open(QStringLiteral("TZ"), QString(), QString());
    state.chooseCountry(QStringLiteral("BI"));
    // An empty answer is what switches both rows to typed text.
    places.regionCalls[0]->answerWith({});
    EXPECT_EQ(state.regionStatus(), GeoStatus::empty);
    EXPECT_EQ(state.districtStatus(), GeoStatus::empty);
    const LocationRowView region = state.regionRow(false);
    EXPECT_TRUE(region.freeText);
    EXPECT_EQ(region.placeholder, "Type your region");
    EXPECT_EQ(region.hint, "We couldn't load this country's regions — type it in.");
    EXPECT_EQ(state.districtRow(false).placeholder, "Choose a region first");
    EXPECT_FALSE(state.districtRow(false).enabled);

    state.setRegionText(QStringLiteral("  Gitega "));
    state.setDistrictText(QStringLiteral("   "));
    // The typed region alone enables the district row; the district text here is just blanks. The
    // effective values are trimmed, so "  Gitega " gives "Gitega" and the blanks give an empty
    // string.
    EXPECT_TRUE(state.districtRow(false).enabled);
    EXPECT_EQ(state.districtRow(true).placeholder, "Andika wilaya yako");
    EXPECT_EQ(state.effectiveRegion(), "Gitega");
    EXPECT_EQ(state.effectiveDistrict(), "");

    state.chooseCountry(QStringLiteral("TZ"));
    EXPECT_EQ(state.regionText(), "");
    EXPECT_EQ(state.districtText(), "");
    EXPECT_EQ(state.regionStatus(), GeoStatus::idle);
    EXPECT_FALSE(state.regionRow(false).freeText);
    EXPECT_FALSE(state.districtRow(false).freeText);
    EXPECT_EQ(state.effectiveRegion(), "");

    // The country already chosen changes nothing and fetches nothing.
    const int before = places.tanzaniaCalls;
    state.chooseRegion(QStringLiteral("Mara"));
    state.chooseCountry(QStringLiteral("TZ"));
    EXPECT_EQ(state.region(), "Mara");
    EXPECT_EQ(places.tanzaniaCalls, before);
}

TEST_F(LocationStateTest, OpeningElsewhere)
{
    // Restored texts show as typed, without a fetch.
    state.open(QStringLiteral("KE"), QStringLiteral("Nairobi"), QStringLiteral("Westlands"));
    settle();
    EXPECT_TRUE(places.regionCalls.empty());
    EXPECT_TRUE(state.regionRow(false).freeText);
    EXPECT_EQ(state.regionText(), "Nairobi");
    EXPECT_EQ(state.effectiveDistrict(), "Westlands");

    // Nothing restored: loading at once, the fetch after the current event.
    BusinessLocationState fresh(places.fetchers());
    fresh.open(QStringLiteral("UG"), QString(), QString());
    EXPECT_EQ(fresh.regionStatus(), GeoStatus::loading);
    EXPECT_TRUE(places.regionCalls.empty());
    settle();
    ASSERT_EQ(places.regionCalls.size(), 1u);
    EXPECT_EQ(places.regionCalls[0]->country, "UG");
}

TEST_F(LocationStateTest, LateListsAreDropped)
{
    state.open(QStringLiteral("TZ"), QString(), QString());
    state.chooseCountry(QStringLiteral("KE"));
    places.regionCalls[0]->answerWith(kenya);

    // The first region's districts arrive after the second region was chosen.
    state.chooseRegion(QStringLiteral("Mombasa"));
    state.chooseRegion(QStringLiteral("Nairobi"));
    ASSERT_EQ(places.districtCalls.size(), 2u);
    // Answered in reverse: index 1 is Nairobi, the current region, and index 0 is Mombasa, which
    // was left.
    places.districtCalls[1]->answerWith({ { QStringLiteral("Westlands"), std::nullopt } });
    places.districtCalls[0]->answerWith({ { QStringLiteral("Nyali"), std::nullopt } });
    EXPECT_EQ(state.region(), "Nairobi");
    EXPECT_EQ(state.districtNames(), QStringList({ "Westlands" }));

    // Regions of a country left meanwhile.
    state.chooseCountry(QStringLiteral("UG"));
    state.chooseCountry(QStringLiteral("RW"));
    // Index 0 was Kenya, 1 is Uganda and 2 is Rwanda. Answering Uganda must leave Rwanda loading
    // with no regions.
    ASSERT_EQ(places.regionCalls.size(), 3u);
    places.regionCalls[1]->answerWith(kenya);
    EXPECT_EQ(state.regionStatus(), GeoStatus::loading);
    EXPECT_TRUE(state.regions().isEmpty());
    places.regionCalls[2]->answerWith({});
    EXPECT_TRUE(state.regionFreeText());

    // Districts pending when the country changes.
    state.chooseCountry(QStringLiteral("KE"));
    // Index 3 is a second request for Kenya, made because the country was chosen again.
    places.regionCalls[3]->answerWith(kenya);
    state.chooseRegion(QStringLiteral("Nairobi"));
    state.chooseCountry(QStringLiteral("TZ"));
    places.districtCalls.back()->answerWith({ { QStringLiteral("Westlands"), std::nullopt } });
    EXPECT_EQ(state.districtStatus(), GeoStatus::idle);
    EXPECT_TRUE(state.districts().isEmpty());
}

TEST(LocationState, GoneBeforeItsFetchAnswers)
{
    FakePlaces places;
    auto state = std::make_unique<BusinessLocationState>(places.fetchers());
    state->open(QStringLiteral("TZ"), QString(), QString());
    state->chooseCountry(QStringLiteral("KE"));
    // Destroys the state while its request waits. `places` still owns the call, so the answer can
    // be signalled, and the test passes by reaching its end.
    state.reset();
    places.regionCalls[0]->answerWith(kenya);
    SUCCEED();
}

// The query is trimmed and matched anywhere in the name without regard to case, so "S" finds both
// "Arusha" and "Dar es Salaam". A blank query keeps the whole list. Accents count: "cote" does not
// find "Côte d'Ivoire".
TEST(LocationState, SheetSearch)
{
    const QStringList names { QStringLiteral("Arusha"), QStringLiteral("Dar es Salaam"),
        QStringLiteral("Côte d'Ivoire") };
    EXPECT_EQ(filterNames(names, QStringLiteral("dar")), QStringList({ "Dar es Salaam" }));
    EXPECT_EQ(filterNames(names, QStringLiteral(" DAR ")), QStringList({ "Dar es Salaam" }));
    EXPECT_EQ(filterNames(names, QStringLiteral("   ")), names);
    EXPECT_EQ(filterNames(names, QStringLiteral("cote")), QStringList());
    EXPECT_EQ(filterNames(names, QStringLiteral("S")), QStringList({ "Arusha", "Dar es Salaam" }));
}

} // namespace
} // namespace kivora

#include "business_location_state_test.moc"
