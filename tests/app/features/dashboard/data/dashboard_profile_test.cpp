// The home page's profile: its cache, the daily fetch through the stand-in, a failed fetch
// and overlapping ones; and the website request with its chat links.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "sync_fixture.h"

#include "core/constants/deployment_links.h"
#include "core/data/memory_preferences_store.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/business_profile_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/dashboard/data/dashboard_profile_cache.h"
#include "features/dashboard/data/dashboard_profile_loader.h"
#include "features/dashboard/data/website_request_service.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;
using Outcome = DashboardProfileLoader::RefreshOutcome;

namespace {

// 86,400,000 ms, the age at which a cached profile is due for a new fetch.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// The container's current business follows this value, so a test switches business by setting it.
// It starts empty, which means no current business, and then a change of business cannot make a
// fetch due.
inline const StateProvider<QString> currentBusiness(
    QStringLiteral("testCurrentBusiness"), [](Ref) { return QString(); });

// Runs the loader and the website request against a server started in a temporary directory, with
// a signed-in client and preferences held in memory. Tests seed documents through the client, run
// the code under test, then read the preferences, the outcome or the stored documents. The clock
// moves only when a test advances it, so stamps can be compared exactly.
class DashboardProfileTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // server that answers. TearDown still runs, and resetting the pointers that were not
        // filled does no harm.
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        client = std::make_unique<kivora::test::CloudClientSet>(server->baseUrl());
        uid = client->signIn(QStringLiteral("owner@example.com"));
        // The same store is set as the process-wide instance and given to the container below, so
        // code that reads it either way sees the same values.
        PreferencesStore::setInstance(prefs);
        // A raw pointer into the client set, which therefore has to outlive the container.
        CloudAuth* auth = &client->auth();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            cloudAuthProvider.overrideWithValue(auth),
            cloudDocumentsProvider.overrideWithValue(client->documents()),
            preferencesStoreProvider.overrideWithValue(prefs.get()),
            syncClockProvider.overrideWithValue(time.clock()),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(currentBusiness)); }),
        });
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the container points into the client, and the client
        // talks to the server.
        container.reset();
        client.reset();
        server.reset();
        // Without this, the next test could still reach this one's preferences through the
        // process-wide instance.
        PreferencesStore::setInstance(nullptr);
        SyncTest::TearDown();
    }

    // Writes a user with two businesses. The spaces around the name and the logo address are there
    // to show which values are trimmed. The selected business is b2, the second one, so code that
    // simply took the first would show "Duka b1" and fail.
    void seedOwner()
    {
        await(client->documents().doc(QStringLiteral("users/") + uid).set({
            { QStringLiteral("displayName"), QStringLiteral("  Asha Mwita ") },
            { QStringLiteral("selectedBusinessId"), QStringLiteral("b2") } }));
        for (const char* id : { "b1", "b2" }) {
            // The user document lists no businesses; these documents point back to the user
            // through ownerUid.
            await(client->documents().doc(QStringLiteral("businesses/") + QLatin1String(id)).set({
                { QStringLiteral("ownerUid"), uid },
                { QStringLiteral("businessName"), QStringLiteral("Duka ") + QLatin1String(id) },
                { QStringLiteral("logoUrl"), QStringLiteral(" https://img.example/%1.png ").arg(QLatin1String(id)) } }));
        }
    }

    // A new cache object for each call, over the same preferences. What the loader has stored is
    // therefore seen here, and what a test stores is seen by the loader.
    DashboardProfileCache cache() { return DashboardProfileCache(*prefs); }

    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<kivora::test::CloudClientSet> client;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::unique_ptr<ProviderContainer> container;
    QString uid;
};

TEST_F(DashboardProfileTest, AFetchIsDueByAgeBusinessOrForce)
{
    const qint64 now = time.millis();
    struct Case {
        const char* name;
        // Age of the last fetch in milliseconds; without a value no stamp is written at all.
        std::optional<qint64> fetchedAgo;
        // The business the cached profile belongs to; null leaves the key out.
        const char* cachedBusiness;
        const char* current;
        bool force;
        bool due;
    };
    // The limit is inclusive: 86,340,000 ms is not due and 86,400,000 ms is. A change of business
    // makes a copy one second old due, but only when both ids are known: an empty current one or
    // no cached one does not count as a change. Force overrides the age.
    const Case cases[] = {
        { "never fetched", std::nullopt, nullptr, "b1", false, true },
        { "23 h 59 min ago", kDayMs - 60'000, "b1", "b1", false, false },
        { "24 h ago", kDayMs, "b1", "b1", false, true },
        { "forced", 1000, "b1", "b1", true, true },
        { "another business", 1000, "b1", "b2", false, true },
        { "no current business", 1000, "b1", "", false, false },
        { "nothing cached", 1000, nullptr, "b2", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the stamp and the business id of the case before, which would otherwise
        // decide this one too.
        prefs->clear();
        if (c.fetchedAgo)
            cache().stampFetched(now - *c.fetchedAgo);
        if (c.cachedBusiness)
            prefs->setString(DashboardProfileCache::businessIdKey, QString::fromLatin1(c.cachedBusiness));
        EXPECT_EQ(cache().needsFetch(c.force, QString::fromLatin1(c.current), now), c.due);
    }
}

TEST_F(DashboardProfileTest, AFetchShowsCachesAndStampsTheProfile)
{
    seedOwner();
    DashboardProfileLoader loader(*container);
    // With an empty cache this still yields a profile, one without a business name, so the two
    // checks below differ on purpose.
    loader.loadCached();
    ASSERT_TRUE(loader.profile());
    EXPECT_FALSE(DashboardProfileCache::businessName(loader.profile())); // nothing cached yet
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    EXPECT_EQ(DashboardProfileCache::businessName(loader.profile()), QStringLiteral("Duka b2"));
    EXPECT_EQ(DashboardProfileCache::businessLogoUrl(loader.profile()), QStringLiteral("https://img.example/b2.png"));
    // The display name is stored as it came, spaces included, while the business name and the logo
    // address are trimmed first.
    EXPECT_EQ(prefs->getString(DashboardProfileCache::displayNameKey), QStringLiteral("  Asha Mwita "));
    EXPECT_EQ(prefs->getString(DashboardProfileCache::businessNameKey), QStringLiteral("Duka b2"));
    EXPECT_EQ(prefs->getString(DashboardProfileCache::businessIdKey), QStringLiteral("b2"));
    EXPECT_EQ(prefs->getString(DashboardProfileCache::logoUrlKey), QStringLiteral("https://img.example/b2.png"));
    // The test clock has not moved since the fetch, so the stamp matches to the millisecond.
    EXPECT_EQ(cache().fetchedAt(), time.millis());
    // The user's id is kept beside the profile so that another user on the same device is not
    // greeted by this name.
    EXPECT_EQ(prefs->getString(DashboardProfileCache::profileUidKey), uid);

    // The next start draws the cached copy, and waits a day before fetching again.
    DashboardProfileLoader next(*container);
    next.loadCached();
    EXPECT_EQ(DashboardProfileCache::businessName(next.profile()), QStringLiteral("Duka b2"));
    // 23 hours is below the limit of 24 and no current business is set yet, so neither age nor
    // business asks for a fetch.
    time.advance(23 * kHourMicros);
    EXPECT_EQ(await(next.maybeRefresh()), Outcome::fresh);
    // The cache belongs to b2. Moving to b1 makes the same 23-hour-old copy due at once.
    currentBusiness.set(*container, QStringLiteral("b1"));
    EXPECT_EQ(await(next.maybeRefresh()), Outcome::fetched);
}

// Another member used this till a minute ago, in the same business: their name is not the one
// greeted, and the signed-in user's profile is fetched at once.
TEST_F(DashboardProfileTest, AnotherUsersCachedProfileIsNotShown)
{
    seedOwner();
    prefs->setString(DashboardProfileCache::displayNameKey, QStringLiteral("Amina Juma"));
    prefs->setString(DashboardProfileCache::businessNameKey, QStringLiteral("Duka b2"));
    prefs->setString(DashboardProfileCache::businessIdKey, QStringLiteral("b2"));
    prefs->setString(DashboardProfileCache::profileUidKey, QStringLiteral("someone-else"));
    // One minute old and with no current business set, so neither age nor business makes a fetch
    // due. What is left is the stored user id, which is not the signed-in one.
    cache().stampFetched(time.millis() - 60'000);
    DashboardProfileLoader loader(*container);
    loader.loadCached();
    ASSERT_TRUE(loader.profile());
    // The personal name is held back while the business name, which the next check reads, is still
    // shown.
    EXPECT_FALSE(DashboardProfileCache::storedDisplayName(loader.profile()));
    EXPECT_EQ(DashboardProfileCache::businessName(loader.profile()), QStringLiteral("Duka b2"));
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    EXPECT_EQ(DashboardProfileCache::storedDisplayName(loader.profile()), QStringLiteral("  Asha Mwita "));
    EXPECT_EQ(prefs->getString(DashboardProfileCache::profileUidKey), uid);
    // Now the cache is theirs: fresh for a day.
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fresh);
    // A copy stored without its holder is fetched once to learn it.
    prefs->remove(DashboardProfileCache::profileUidKey);
    // The copy is not yet a day old, so the missing user id alone makes it due. The fetch writes
    // the id again, and the second call finds a fresh copy.
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fresh);
}

// No document is seeded for the user. The fetch still succeeds with an empty list of businesses
// and is stamped, so a user without a document does not cause a new fetch at each start.
TEST_F(DashboardProfileTest, AMissingUserDocumentStillCountsAsFetched)
{
    DashboardProfileLoader loader(*container);
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    ASSERT_TRUE(loader.profile());
    EXPECT_EQ(loader.profile()->value(QStringLiteral("businesses")).toList().size(), 0);
    EXPECT_EQ(cache().fetchedAt(), time.millis());
    EXPECT_FALSE(prefs->contains(DashboardProfileCache::businessNameKey));
}

TEST_F(DashboardProfileTest, AFailedFetchKeepsWhatIsShownAndStampsNothing)
{
    seedOwner();
    // Yesterday's copy, on a device that cannot reach the server now.
    prefs->setString(DashboardProfileCache::businessNameKey, QStringLiteral("Duka la Jana"));
    // One millisecond past the limit, so a fetch is due without force, now and again after the
    // failure.
    cache().stampFetched(time.millis() - kDayMs - 1);
    const qint64 stamped = cache().fetchedAt();
    DashboardProfileLoader loader(*container);
    loader.loadCached();
    // A copy taken before the failing fetch, to compare the whole profile and not just the name.
    const std::optional<QVariantMap> shown = loader.profile();
    server->switches().setOffline(true);
    int changes = 0;
    // Connected after loadCached(), so a signal from loading the cache would not be counted.
    QObject::connect(&loader, &DashboardProfileLoader::profileChanged, [&changes] { ++changes; });
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::failed);
    EXPECT_EQ(loader.profile(), shown);
    EXPECT_EQ(DashboardProfileCache::businessName(loader.profile()), QStringLiteral("Duka la Jana"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(cache().fetchedAt(), stamped); // so the next refresh tries again
    EXPECT_EQ(prefs->getString(DashboardProfileCache::businessNameKey), QStringLiteral("Duka la Jana"));

    // The old stamp was kept, so the same unforced call is due again and now succeeds.
    server->switches().setOffline(false);
    EXPECT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    EXPECT_EQ(DashboardProfileCache::businessName(loader.profile()), QStringLiteral("Duka b2"));
}

// Takes the place of the loader's own fetch, with a chosen delay. The name is taken by value
// because the coroutine is suspended while it sleeps, and a reference to the caller's string could
// be gone by the time it resumes.
QCoro::Task<QVariantMap> answerAfter(int ms, QString name)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return QVariantMap { { QStringLiteral("displayName"), name } };
}

// Both tasks are already running when they come in, as a QCoro task starts when it is created.
// Waiting for them one after the other therefore does not change which answers first; a result
// that is ready early waits in its task.
QCoro::Task<std::pair<Outcome, Outcome>> both(QCoro::Task<Outcome> a, QCoro::Task<Outcome> b)
{
    const Outcome first = co_await std::move(a);
    const Outcome second = co_await std::move(b);
    co_return std::pair { first, second };
}

TEST_F(DashboardProfileTest, OfOverlappingFetchesTheNewestStartedWins)
{
    struct Case {
        const char* name;
        int olderMs;
        int newerMs;
    };
    // Both orders of arrival are tried, since the rule is about which fetch started last and not
    // which one answered last.
    for (const Case& c : { Case { "older answers last", 150, 10 }, Case { "older answers first", 10, 150 } }) {
        SCOPED_TRACE(c.name);
        prefs->clear();
        int calls = 0;
        // Calls are counted as they start, so the first gets the older fetch's delay and name
        // whichever answers first.
        DashboardProfileLoader loader(*container, [&calls, c](QString) {
            return ++calls == 1 ? answerAfter(c.olderMs, QStringLiteral("Old business owner"))
                                : answerAfter(c.newerMs, QStringLiteral("New"));
        });
        QStringList shown;
        QObject::connect(&loader, &DashboardProfileLoader::profileChanged, [&] {
            shown << DashboardProfileCache::storedDisplayName(loader.profile()).value_or(QString());
        });
        // Forced, so that both calls fetch whatever the cache says. The second starts while the
        // first still sleeps.
        auto older = loader.maybeRefresh(true);
        auto newer = loader.maybeRefresh(true);
        const auto [a, b] = await(both(std::move(older), std::move(newer)));
        // Holds in the second case too: the older answer comes after 10 ms, with the newer still
        // 140 ms away, and is dropped because a newer fetch has begun. The old name is thus never
        // shown, not even briefly, and the signal comes once.
        EXPECT_EQ(a, Outcome::superseded);
        EXPECT_EQ(b, Outcome::fetched);
        EXPECT_EQ(shown, QStringList { QStringLiteral("New") });
        EXPECT_EQ(prefs->getString(DashboardProfileCache::displayNameKey), QStringLiteral("New"));
    }
}

TEST_F(DashboardProfileTest, TheBusinessProfileSignalForcesAFetch)
{
    int calls = 0;
    DashboardProfileLoader loader(*container, [&calls](QString) { ++calls; return answerAfter(0, QStringLiteral("A")); });
    ASSERT_EQ(await(loader.maybeRefresh()), Outcome::fetched);
    ASSERT_EQ(await(loader.maybeRefresh()), Outcome::fresh);
    // The call above has just shown the copy to be fresh, so an unforced refresh would not fetch.
    // A second call proves that the signal forces one.
    BusinessProfileService::notifyUpdated();
    kivora::test::spinUntil([&calls] { return calls == 2; }, 5000);
    EXPECT_EQ(calls, 2);
}

TEST_F(DashboardProfileTest, SignedOutNothingChanges)
{
    await(client->auth().signOut());
    DashboardProfileLoader loader(*container);
    loader.loadCached();
    const auto shown = loader.profile();
    // Force does not get past a missing sign-in: the profile stays as loaded, and the stamp stays
    // at 0, which stands for never fetched.
    EXPECT_EQ(await(loader.maybeRefresh(true)), Outcome::signedOut);
    EXPECT_EQ(loader.profile(), shown);
    EXPECT_EQ(cache().fetchedAt(), 0);
}

TEST_F(DashboardProfileTest, SavingSkipsEmptyValuesAndKeepsEarlierOnes)
{
    prefs->setString(DashboardProfileCache::displayNameKey, QStringLiteral("Asha"));
    prefs->setString(DashboardProfileCache::businessNameKey, QStringLiteral("Duka"));
    // A present empty display name stops the search: "name" is not written either.
    cache().save({ { QStringLiteral("displayName"), QString() }, { QStringLiteral("name"), QStringLiteral("Other") },
        { QStringLiteral("businesses"), QVariantList { QVariantMap { { QStringLiteral("businessName"), QStringLiteral("  ") },
                                           { QStringLiteral("name"), QStringLiteral("  ") } } } } });
    EXPECT_EQ(prefs->getString(DashboardProfileCache::displayNameKey), QStringLiteral("Asha"));
    // Both name fields hold nothing but spaces, so they count as empty and the earlier name stays.
    EXPECT_EQ(prefs->getString(DashboardProfileCache::businessNameKey), QStringLiteral("Duka"));
    // The business in the map has no id, so no key is written for it.
    EXPECT_FALSE(prefs->contains(DashboardProfileCache::businessIdKey));
    // An unknown selected id falls back to the first business.
    const QVariantMap profile { { QStringLiteral("selectedBusinessId"), QStringLiteral("zz") },
        { QStringLiteral("businesses"), QVariantList { QVariantMap { { QStringLiteral("id"), QStringLiteral("a") },
                                           { QStringLiteral("name"), QStringLiteral(" First ") } },
                                           QVariantMap { { QStringLiteral("id"), QStringLiteral("b") } } } } };
    // No business has the id "zz", so "a" is taken. It has no businessName, so its " First " is
    // used, trimmed.
    EXPECT_EQ(DashboardProfileCache::businessName(profile), QStringLiteral("First"));
    // The chosen business "a" carries no logo address, and so there is none.
    EXPECT_FALSE(DashboardProfileCache::businessLogoUrl(profile));
}

// ---- The website request.

struct Launches {
    QList<QUrl> urls;
    std::vector<bool> answers; // in order; false once they run out
    bool fail = false;
};

// The launcher shares ownership of the record, so the test can read it after the service has run.
WebsiteRequestService::Launcher launcherFor(std::shared_ptr<Launches> l)
{
    return [l](QUrl url) -> QCoro::Task<bool> {
        // Recorded before the failure below, so a test can see that a link was tried even when the
        // launcher throws.
        l->urls << url;
        // Inside a coroutine the exception is kept in the task and comes out where the caller
        // awaits it.
        if (l->fail)
            throw std::runtime_error("no program for the link");
        // The address was just added, so the first call reads answer 0. With { false, true } the
        // first link is refused, the second opens and a third would be refused.
        const size_t i = size_t(l->urls.size() - 1);
        co_return i < l->answers.size() && l->answers[i];
    };
}

// Full decoding turns %2B back into a plus sign and %0A into a line break, so the result can be
// compared with the text that went in.
QString textOf(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

TEST_F(DashboardProfileTest, ChatLinksCarryTheTextExactly)
{
    // Characters that a query would misread: a bare & ends the value, and a bare + is read as a
    // space by many servers.
    const QString text = QStringLiteral("Jina: A+B & C\nAsante.");
    const QUrl chat = DeploymentLinks::supportChatLink(text);
    const QUrl api = DeploymentLinks::supportApiLink(text);
    for (const QUrl& url : { chat, api }) {
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("A%2BB%20%26%20C%0AAsante.")));
        EXPECT_EQ(textOf(url), text);
    }
    // The short form carries the phone number in its path; the other has a fixed path and carries
    // the number as its first parameter.
    EXPECT_EQ(chat.path(), QStringLiteral("/") + DeploymentLinks::supportPhone());
    EXPECT_EQ(api.query(QUrl::FullyEncoded).section(u'&', 0, 0), QStringLiteral("phone=") + DeploymentLinks::supportPhone());
    EXPECT_EQ(api.path(), QStringLiteral("/send"));
}

TEST_F(DashboardProfileTest, TheMessageInBothLanguages)
{
    // The arguments come as business, type, notes, person, phone and the Swahili flag, which is
    // not the order of the lines in the message.
    EXPECT_EQ(WebsiteRequestService::buildMessage(QStringLiteral("Duka"), QStringLiteral("Retail"),
                  QStringLiteral("Online shop"), QStringLiteral("Asha"), QStringLiteral("0712"), false),
        QStringLiteral("Hello Orvanta Technologies Team,\n\nI would like assistance creating a website for my "
                       "business.\n\nName: Asha\nBusiness: Duka\nBusiness Type: Retail\nPhone: 0712\n\n"
                       "Additional Notes:\nOnline shop\n\nThank you."));
    // An empty value drops its whole line, heading included. The person's line stays because
    // messageName() gives a general title when there is no name.
    EXPECT_EQ(WebsiteRequestService::buildMessage({}, {}, {},
                  WebsiteRequestService::messageName({}, true), {}, true),
        QStringLiteral("Habari Timu ya Orvanta Technologies,\n\nNingependa msaada wa kuunda tovuti kwa biashara "
                       "yangu.\n\nJina: Mmiliki wa Biashara\n\nAsante."));
    // The account's number stands in only when the profile has no "phone".
    EXPECT_EQ(WebsiteRequestService::detailsOf({}, QStringLiteral("+255712")).phone, QStringLiteral("+255712"));
    EXPECT_EQ(WebsiteRequestService::detailsOf({ { QStringLiteral("phone"), QStringLiteral(" 0788 ") } },
                  QStringLiteral("+255712"))
                  .phone,
        QStringLiteral("0788"));
}

TEST_F(DashboardProfileTest, ARequestIsStoredAndTheChatOpened)
{
    // The name stands under "name" and the business inside the user document. Type and phone are
    // left out, to follow missing values into the message and the stored request.
    await(client->documents().doc(QStringLiteral("users/") + uid).set({
        { QStringLiteral("name"), QStringLiteral(" Asha ") },
        { QStringLiteral("businesses"), QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral(" Duka ") } } } } }));
    auto launches = std::make_shared<Launches>();
    launches->answers = { false, true }; // the short form refused, the API form opened
    const WebsiteRequestService service(*container, launcherFor(launches));
    const auto outcome = await(service.submit(QStringLiteral("  I sell 2+2 shirts "), false));
    EXPECT_TRUE(outcome.signedIn);
    EXPECT_TRUE(outcome.written);
    EXPECT_TRUE(outcome.linkOpened);
    // Two attempts, because the first was refused; a first link that opens leaves no need for the
    // second.
    ASSERT_EQ(launches->urls.size(), 2);
    // Building the short link again from its own text must give the same address, which shows that
    // this form was tried first.
    EXPECT_EQ(launches->urls[0], DeploymentLinks::supportChatLink(textOf(launches->urls[0])));
    EXPECT_EQ(launches->urls[1].path(), QStringLiteral("/send"));
    EXPECT_TRUE(textOf(launches->urls[1]).endsWith(QStringLiteral("Additional Notes:\nI sell 2+2 shirts\n\nThank you.")));
    EXPECT_FALSE(textOf(launches->urls[1]).contains(QStringLiteral("Business Type")));

    // The request is stored under the user's id, so there is one document per user.
    const QVariantMap doc = await(client->documents().doc(QStringLiteral("websiteRequests/") + uid).get()).data();
    EXPECT_EQ(doc.value(QStringLiteral("uid")).toString(), uid);
    EXPECT_EQ(doc.value(QStringLiteral("personName")).toString(), QStringLiteral("Asha"));
    EXPECT_EQ(doc.value(QStringLiteral("businessName")).toString(), QStringLiteral("Duka"));
    EXPECT_EQ(doc.value(QStringLiteral("businessType")).toString(), QString());
    EXPECT_EQ(doc.value(QStringLiteral("phone")).toString(), QString());
    // Trimmed as in the message, with the plus sign intact.
    EXPECT_EQ(doc.value(QStringLiteral("notes")).toString(), QStringLiteral("I sell 2+2 shirts"));
    EXPECT_EQ(doc.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_TRUE(doc.value(QStringLiteral("requestedAt")).isValid());
}

TEST_F(DashboardProfileTest, WhatReachedAnyoneIsTold)
{
    struct Case {
        const char* name;
        std::vector<bool> answers;
        bool launcherThrows;
        int failRequest; // the n-th request from now answered 503; 0 none
        bool written;
        bool linkOpened;
    };
    // Request 1 is the profile read and request 2 is the write. Failing 2 leaves the request
    // unwritten, yet the link is still tried; failing 1 costs the profile's values and nothing
    // else. A launcher that throws counts as a link that did not open, and the exception does not
    // reach the caller.
    const Case cases[] = {
        { "both links refused", { false, false }, false, 0, true, false },
        { "no program for links", {}, true, 0, true, false },
        { "write refused", { true }, false, 2, false, true },
        { "nothing reached anyone", { false, false }, false, 2, false, false },
        // The profile read fails: the request goes on without its values.
        { "profile unreadable", { true }, false, 1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto launches = std::make_shared<Launches>();
        launches->answers = c.answers;
        launches->fail = c.launcherThrows;
        const WebsiteRequestService service(*container, launcherFor(launches));
        if (c.failRequest)
            server->switches().failNthRequest(c.failRequest);
        const auto outcome = await(service.submit({}, true));
        // Turns the switch off again, so that a failure left over from this case cannot hit a
        // request of the next.
        server->switches().failNthRequest(0);
        EXPECT_TRUE(outcome.signedIn);
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.linkOpened, c.linkOpened);
        // Stops the test before urls[0] is read from an empty list.
        ASSERT_FALSE(launches->urls.isEmpty());
        // No user document is seeded here, so the general title stands in for the name, whether or
        // not the profile read failed.
        EXPECT_TRUE(textOf(launches->urls[0]).contains(QStringLiteral("Jina: Mmiliki wa Biashara")));
    }
}

TEST_F(DashboardProfileTest, SignedOutNothingIsWrittenOrSent)
{
    await(client->auth().signOut());
    auto launches = std::make_shared<Launches>();
    // The launcher records its calls, so an empty list below shows that no link was even tried.
    const WebsiteRequestService service(*container, launcherFor(launches));
    const auto outcome = await(service.submit(QStringLiteral("notes"), false));
    EXPECT_FALSE(outcome.signedIn);
    EXPECT_TRUE(launches->urls.isEmpty());
}

TEST_F(DashboardProfileTest, ThePendingOfferFlag)
{
    EXPECT_FALSE(WebsiteRequestService::pendingInterest(*prefs));
    prefs->setBool(WebsiteRequestService::pendingKey, true);
    EXPECT_TRUE(WebsiteRequestService::pendingInterest(*prefs));
    // Clearing removes the key and does not store false; a missing key already reads as no pending
    // offer.
    WebsiteRequestService::clearPendingInterest(*prefs);
    EXPECT_FALSE(prefs->contains(WebsiteRequestService::pendingKey));
}

} // namespace
