/*
 * Checks the product catalog from slug rules and row conversion up to the providers that feed the
 * app. The repository reads a database cache and fills it from a local cloud server, while entries
 * added by users go to the cache and, as submissions, to a separate collection. MasterCatalogTest
 * sets up the database, server, signed-in client and repository with a clock the tests can move;
 * CatalogProvidersTest adds a provider container on top. Set the business type there with
 * setType(), which also waits until both lists have stopped loading.
 */
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "dao_fixture.h"

#include "core/database/daos/master_catalog_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/utils/document_format_error.h"
#include "core/providers/client_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/catalog/data/catalog_submission_service.h"
#include "features/catalog/data/master_catalog_repository.h"
#include "features/catalog/domain/catalog_types.h"
#include "features/product/data/business_type_providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

TEST(CatalogSlugs, BothRulesAndTheirFallback)
{
    // Each run of other characters becomes one separator, and separators at the ends are dropped.
    // In the last case the accented letter, the blanks and the ampersand form a single run, so
    // "caf" and "bar" are joined by one dash.
    const std::tuple<QString, QChar, QString> cases[] = {
        { "Soft Drinks", u'-', "soft-drinks" },
        { "  soft   DRINKS!! ", u'_', "soft_drinks" },
        { "--Soft--drinks--", u'-', "soft-drinks" },
        { "Caf\u00e9 & Bar", u'-', "caf-bar" },
    };
    for (const auto& [text, sep, slug] : cases)
        EXPECT_EQ(CatalogTypes::slug(text, sep), slug) << text.toStdString();
    // A name without a-z or digits still gets a slug of its own, the same for both rules and
    // for the composed and decomposed forms of the name.
    const QString a = CatalogTypes::slug(QStringLiteral("\u00e9\u00e9"), u'-');
    // An "x" followed by twelve characters, 13 in all.
    EXPECT_TRUE(a.startsWith('x'));
    EXPECT_EQ(a.size(), 13);
    EXPECT_EQ(a, CatalogTypes::slug(QStringLiteral(" e\u0301e\u0301 "), u'_'));
    // Names that both reduce to nothing must not share a slug, or their documents would collide.
    EXPECT_NE(a, CatalogTypes::slug(QStringLiteral("\u0427\u0430\u0439"), u'-'));
    // The prefix, the underscore slug and the business type, so one name has a separate document
    // for each type.
    EXPECT_EQ(CatalogSubmissionService::categoryDocumentId("Soft Drinks", "restaurant"),
        "c_soft_drinks_restaurant");
}

TEST(CatalogTypesTable, PrimaryNames)
{
    EXPECT_EQ(CatalogTypes::primaryName("restaurant"), "Restaurant");
    EXPECT_EQ(CatalogTypes::namesFor("service").size(), 18);
    EXPECT_TRUE(CatalogTypes::namesFor("").isEmpty());
    EXPECT_EQ(CatalogOfflineException("pharmacy").text(),
        "CatalogOfflineException: no cached catalog for \"pharmacy\". Connect to the internet "
        "to load the product catalog.");
}

TEST(MasterCatalogRows, DocumentsToCacheRowsAndBack)
{
    // With no slug in the document its id takes that place, and a missing order counts as 0.
    const auto category = MasterCatalogRepository::categoryRow(
        "doc-1", { { "categoryName", "Snacks" } }, "retail", 5);
    EXPECT_EQ(category.categorySlug.value(), "doc-1");
    EXPECT_EQ(category.displayOrder.value(), 0);

    // Values of the wrong type fall back instead of failing: the brand string is no list and gives
    // "[]", and the text "true" is no boolean and gives 0. Barcodes are the exception, as the
    // number 6001 is kept as the text "6001". A missing unit becomes "Piece".
    const auto product = MasterCatalogRepository::productRow("p1",
        { { "productName", "Soda" }, { "brandNames", "Coca-Cola" }, { "categoryId", "drinks" },
            { "commonBarcodes", QVariantList { qint64(6001), "ABC" } },
            { "searchableKeywords", QVariantList { "pop" } }, { "prescriptionRequired", "true" },
            { "imageUrl", " http://img.example/soda.png " } },
        "retail", 5);
    EXPECT_EQ(product.unit.value(), "Piece");
    EXPECT_EQ(product.brandNames.value(), "[]");
    EXPECT_EQ(product.categorySlug.value(), "drinks");
    EXPECT_EQ(product.commonBarcodes.value(), R"(["6001","ABC"])");
    EXPECT_EQ(product.searchKeywords.value(), R"(["pop"])");
    EXPECT_EQ(product.prescriptionRequired.value(), 0);
    EXPECT_EQ(product.imageUrl.value(), ""); // only https pictures

    // The way back tolerates bad cache text: neither invalid JSON nor an object where an array
    // belongs throws, and both read as empty lists.
    MasterProductsTableData row;
    row.productName = "Soda";
    row.brandNames = "not json";
    row.commonBarcodes = R"(["ABC1"])";
    row.searchKeywords = R"({"a":1})";
    row.imageUrl = "https://img.example/s.png";
    const MasterProduct p = MasterCatalogRepository::toProduct(row);
    EXPECT_TRUE(p.brandNames.isEmpty());
    EXPECT_TRUE(p.searchKeywords.isEmpty());
    EXPECT_EQ(p.imageUrl, "https://img.example/s.png");
    // Names match in any case and by a part, so "SOD" finds "Soda".
    EXPECT_TRUE(p.matchesQuery("SOD"));
    EXPECT_FALSE(p.matchesQuery("abc")); // barcodes are compared as stored
    // Capitals in the query do not help either: "BC1" misses the stored "ABC1", while "1", which
    // has no case, finds it.
    EXPECT_TRUE(p.matchesQuery("BC1") == false && p.matchesQuery("1"));

    // The name is required, so a number there is an error and not something to replace with a
    // default.
    EXPECT_THROW(MasterCatalogRepository::categoryRow("x", { { "categoryName", 3 } }, "retail", 0),
        DocumentFormatError);
}

class MasterCatalogTest : public DaoTest {
protected:
    void SetUp() override
    {
        // The base goes first because db(), used for the repository below, comes from it.
        DaoTest::SetUp();
        ASSERT_TRUE(cloudDir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = cloudDir_.path();
        // The order matters: the clients need the address of a running server, and the repository
        // needs the clients' documents.
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        clients_ = std::make_unique<test::CloudClientSet>(server_->baseUrl());
        uid_ = clients_->signIn("owner@example.com");
        // The clock reads now_ at each call, so a test can age the cache by changing that field.
        repo_ = std::make_unique<MasterCatalogRepository>(
            db(), clients_->documents(), [this] { return now_; });
    }
    void TearDown() override
    {
        // The reverse of SetUp, so nothing outlives what it was built on.
        repo_.reset();
        clients_.reset();
        server_.reset();
        DaoTest::TearDown();
    }

    // Counts through the DAO and not the repository, because a repository read could itself fetch
    // and change the count.
    qint64 cachedCategories(const QString& type)
    {
        MasterCatalogDao* dao = &db().masterCatalogDao();
        return run([dao, type](Connection& c) { return dao->categoryCount(c, type); });
    }

    QTemporaryDir cloudDir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<test::CloudClientSet> clients_;
    std::unique_ptr<MasterCatalogRepository> repo_;
    QString uid_;
    // In milliseconds, and it moves only when a test moves it.
    qint64 now_ = 1'700'000'000'000;
};

TEST_F(MasterCatalogTest, FirstUseFillsTheCacheFromTheServedCatalog)
{
    // The cache starts empty, so this first call has to wait for the server and stores what it
    // gets.
    const auto categories = await(repo_->getCategoriesForType("pharmacy"));
    ASSERT_EQ(categories.size(), 3);
    EXPECT_EQ(categories[0].categoryName, "Pain Relief");
    EXPECT_EQ(categories[1].categorySlug, "antibiotics");
    const auto products = await(repo_->getProductsForType("pharmacy"));
    ASSERT_FALSE(products.isEmpty());
    EXPECT_EQ(products[0].productName, "Amoxicillin 500mg");
    // A product listed for two types is cached once under each.
    await(repo_->getProductsForType("wholesale"));
    await(repo_->getProductsForType("retail"));
    // Reads the table directly, to show what was stored and not what the repository would return.
    MasterCatalogDao* dao = &db().masterCatalogDao();
    const auto retail = run([dao](Connection& c) { return dao->getProductsForType(c, "retail"); });
    const auto wholesale
        = run([dao](Connection& c) { return dao->getProductsForType(c, "wholesale"); });
    EXPECT_TRUE(
        std::any_of(retail.begin(), retail.end(), [](auto& r) { return r.id == "soda_500ml"; }));
    EXPECT_TRUE(std::any_of(
        wholesale.begin(), wholesale.end(), [](auto& r) { return r.id == "soda_500ml"; }));
    // No catalog names: nothing fetched.
    EXPECT_TRUE(await(repo_->getCategoriesForType("")).isEmpty());
}

TEST_F(MasterCatalogTest, ExactlyADayOldIsStillFresh)
{
    // Fills the cache at the present now_, from which its age is counted.
    await(repo_->getCategoriesForType("retail"));
    EXPECT_EQ(repo_->backgroundRefreshes(), 0);
    // An age equal to the limit is still fresh. One millisecond more starts a refresh, so the
    // comparison is a strict one.
    now_ += MasterCatalogRepository::kFreshForMs;
    EXPECT_FALSE(await(repo_->getCategoriesForType("retail")).isEmpty());
    EXPECT_EQ(repo_->backgroundRefreshes(), 0);
    now_ += 1;
    // Stale rows are still returned at once, and the refresh runs behind the answer.
    EXPECT_FALSE(await(repo_->getCategoriesForType("retail")).isEmpty());
    EXPECT_EQ(repo_->backgroundRefreshes(), 1);
}

TEST_F(MasterCatalogTest, OfflineWithAnEmptyCacheNamesTheType)
{
    // Stopped before any load, so neither the cache nor the server has anything to offer.
    server_->stop();
    try {
        // If this returns normally, the next line records the failure. An exception of another
        // type would leave the test and fail it too.
        await(repo_->getCategoriesForType("restaurant"));
        ADD_FAILURE() << "no error";
    } catch (const CatalogOfflineException& e) {
        EXPECT_EQ(e.businessType(), "restaurant");
    }
}

TEST_F(MasterCatalogTest, CommunityCategoryIsCachedAndSubmittedNotWrittenToTheCatalog)
{
    // The name is trimmed but keeps its "!", while the ids use the slug: with dashes in the cached
    // row, with underscores in the submission document.
    const MasterCategory added
        = await(repo_->addCommunityCategory(uid_, "restaurant", "  Soft drinks! "));
    EXPECT_EQ(added.id, "soft-drinks_restaurant_community");
    EXPECT_EQ(added.categoryName, "Soft drinks!");
    // Only the added row: adding does not load the rest of the catalog.
    EXPECT_EQ(cachedCategories("restaurant"), 1);
    DocumentReference submission
        = clients_->documents().doc("catalog_community_submissions/c_soft_drinks_restaurant");
    // The submission can arrive after the add has returned, so it is polled for. A read that
    // throws counts as not there yet.
    ASSERT_TRUE(test::spinUntil([&] {
        try {
            return await(submission.get()).exists();
        } catch (...) {
            return false;
        }
    }));
    const auto first = await(submission.get());
    EXPECT_EQ(first.value("status"), "pending");
    EXPECT_EQ(first.value("submissionCount").toLongLong(), 1);
    EXPECT_EQ(first.value("businessTypeName"), "Restaurant");
    // The shared catalog itself stays untouched; the entry exists only in this cache and as a
    // submission.
    EXPECT_FALSE(
        await(clients_->documents().doc("master_categories/soft-drinks_restaurant_community").get())
            .exists());

    // The same name again, typed differently: the count rises, status stays.
    await(CatalogSubmissionService(clients_->documents())
              .submitCategory("restaurant", "Restaurant", "soft DRINKS", uid_));
    const auto second = await(submission.get());
    EXPECT_EQ(second.value("submissionCount").toLongLong(), 2);
    EXPECT_EQ(second.value("status"), "pending");
    EXPECT_EQ(second.value("createdAt"), first.value("createdAt"));

    // Without a business type there is no catalog to add to, and here that is an error, not a
    // silent skip.
    EXPECT_THROW(await(repo_->addCommunityCategory(uid_, "", "Soda")), std::exception);
}

TEST_F(MasterCatalogTest, SubmissionsNeedASignedInUidAndAName)
{
    CatalogSubmissionService service(clients_->documents());
    // These three calls lack a name, a uid and a business type in turn. Each is skipped without an
    // error, since await would pass an exception on.
    await(service.submitProduct("retail", "Retail", "", "   ", "", uid_, "pcs"));
    await(service.submitProduct("retail", "Retail", "", "Kalamu", "", "", "pcs"));
    await(repo_->submitCommunityProduct(uid_, "", "", "", "Kalamu", "pcs"));
    EXPECT_FALSE(
        await(clients_->documents().doc("catalog_community_submissions/p_kalamu_retail").get())
            .exists());
    // The same product with the type filled in is written, so the missing document above was not
    // due to a wrong path.
    await(repo_->submitCommunityProduct(uid_, "", "retail", "", "Kalamu", "pcs"));
    EXPECT_TRUE(
        await(clients_->documents().doc("catalog_community_submissions/p_kalamu_retail").get())
            .exists());
}

TEST_F(MasterCatalogTest, TheStandInKeepsTheCatalogAndSubmissionsHonest)
{
    CloudDocuments& docs = clients_->documents();
    // Turns the outcome of a task into text that can be compared: the cloud error code, or "ok".
    // The task is moved in and used up, and other kinds of exception pass through.
    const auto code = [](auto task) {
        try {
            await(std::move(task));
        } catch (const CloudException& e) {
            return e.code();
        }
        return QString("ok");
    };
    EXPECT_EQ(code(docs.doc("master_categories/x").set({ { "categoryName", "X" } })),
        "permission-denied");
    EXPECT_EQ(code(docs.doc("master_products/soda_500ml").remove()), "permission-denied");
    // The cases share one document. Refused writes leave nothing behind, so the proper submission,
    // placed last, is the one that creates it.
    const DocumentReference sub = docs.doc("catalog_community_submissions/p_x_retail");
    // An empty business id is accepted, so a user can submit without naming a business.
    const QVariantMap good { { "submittedByUid", uid_ }, { "submittedByBusinessId", "" },
        { "status", "pending" } };
    struct Case {
        const char* what;
        QVariantMap data;
        QString expected;
    };
    const Case cases[] = {
        { "someone else's uid",
            QVariantMap { { "submittedByUid", "other" }, { "submittedByBusinessId", "" },
                { "status", "pending" } },
            "permission-denied" },
        { "a business not of the caller",
            QVariantMap { { "submittedByUid", uid_ }, { "submittedByBusinessId", "biz-other" },
                { "status", "pending" } },
            "permission-denied" },
        { "approved by the client",
            QVariantMap { { "submittedByUid", uid_ }, { "submittedByBusinessId", "" },
                { "status", "approved" } },
            "permission-denied" },
        { "a proper submission", good, "ok" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(code(sub.set(c.data)), c.expected);
    }
    // The document exists by now, so these refusals come from the rules and not from a missing
    // target.
    EXPECT_EQ(code(sub.update({ { "status", "approved" } })), "permission-denied");
    EXPECT_EQ(code(sub.remove()), "permission-denied");
}


// The business type as the providers see it: none while it is still loading.
const StateProvider<std::optional<QString>> testType(
    QStringLiteral("catalogTestType"), [](Ref) { return std::optional<QString>(); });

class CatalogProvidersTest : public MasterCatalogTest {
protected:
    void SetUp() override
    {
        // The overrides below need the database and the clients that the base creates.
        MasterCatalogTest::SetUp();
        AppDatabase* database = &db();
        const CloudDocuments documents = clients_->documents();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            cloudDocumentsProvider.overrideWithValue(documents),
            currentBusinessTypeProvider.overrideWith([](Ref ref, StreamSink<QString> sink) {
                // With no type set nothing is sent, so the stream stays in its loading state. An
                // empty string is a value and is sent, which is how a business without a type
                // differs from one not yet known.
                if (const auto type = ref.watch(testType))
                    sink.add(*type);
            }),
        });
        // Both lists are listened to from the start, so a change of type reloads them without a
        // test having to read them first.
        subscriptions_.push_back(container_->listen(
            masterCategoriesProvider, &owner_, [](const auto&, const auto&) {}));
        subscriptions_.push_back(
            container_->listen(masterProductsProvider, &owner_, [](const auto&, const auto&) {}));
    }
    void TearDown() override
    {
        // Listeners go before the container, and the container before the database and clients its
        // overrides point to.
        subscriptions_.clear();
        container_.reset();
        MasterCatalogTest::TearDown();
    }

    // Returns when neither list is loading any more. A failed load counts as finished too, so a
    // test must check which of the two it got.
    void setType(const QString& type)
    {
        testType.set(*container_, type);
        settleUntil([this] { return !container_->read(masterCategoriesProvider).isLoading()
                                 && !container_->read(masterProductsProvider).isLoading(); });
    }
    template <class F> void settleUntil(F done)
    {
        // Stops after 200 rounds and reports nothing by itself; a list that is still loading shows
        // up in the checks that follow.
        for (int i = 0; i < 200 && !done(); ++i)
            settle();
    }

    std::unique_ptr<ProviderContainer> container_;
    QObject owner_;
    std::vector<Subscription> subscriptions_;
};

TEST_F(CatalogProvidersTest, TheListsFollowTheBusinessType)
{
    // The type is not known yet: the lists wait for it rather than reading as empty.
    settle();
    EXPECT_TRUE(container_->read(masterCategoriesProvider).isLoading());

    setType("pharmacy");
    // Kept as a copy so the retail list can be compared with it after the type has changed.
    const auto categories = container_->read(masterCategoriesProvider);
    ASSERT_TRUE(categories.isData());
    EXPECT_EQ(categories.valueOr({}).size(), 3);
    EXPECT_FALSE(container_->read(masterProductsProvider).valueOr({}).isEmpty());

    setType("retail");
    const auto retail = container_->read(masterCategoriesProvider).valueOr({});
    ASSERT_FALSE(retail.isEmpty());
    // Shows that the list was replaced and not left over from the earlier type.
    EXPECT_NE(retail[0].id, categories.valueOr({})[0].id);

    // A business without a type has no catalog.
    setType("");
    EXPECT_TRUE(container_->read(masterCategoriesProvider).isData());
    // The fallback holds one item on purpose: were there no value, it would be returned and the
    // check would fail. Only a real empty list passes.
    EXPECT_TRUE(container_->read(masterCategoriesProvider).valueOr({ MasterCategory() }).isEmpty());
    EXPECT_TRUE(container_->read(masterProductsProvider).valueOr({ MasterProduct() }).isEmpty());
}

TEST_F(CatalogProvidersTest, AFailedLoadReadsAsNoList)
{
    // The type is still unknown at this point, so nothing has been cached and the load that
    // follows has to fail.
    server_->stop();
    setType("restaurant");
    const auto categories = container_->read(masterCategoriesProvider);
    EXPECT_EQ(categories.kind(), AsyncValue<QList<MasterCategory>>::Kind::error);
    EXPECT_FALSE(categories.hasValue());
    // An error carries no value, so valueOr() returns its fallback and a caller that ignores the
    // error sees an empty list.
    EXPECT_TRUE(categories.valueOr({}).isEmpty());
    EXPECT_FALSE(container_->read(masterProductsProvider).hasValue());
}

} // namespace
