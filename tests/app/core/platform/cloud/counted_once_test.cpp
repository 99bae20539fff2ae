// Writes that move a count outside the sync engine, through a relay that loses a commit's
// reply: the caller hears "unavailable", repeats the call with its operation id, and the
// count moves once.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/data/context_firestore_repository.h"
#include "core/platform/cloud_exception.h"
#include "counting_relay.h"
#include "features/catalog/data/catalog_submission_service.h"
#include "wait_for_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class CountedOnceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        relay_ = std::make_unique<CountingRelay>(server_->baseUrl());
        clients_ = std::make_unique<CloudClientSet>(relay_->url());
        uid_ = clients_->signIn(QStringLiteral("owner@example.com"));
        waitForTask(docs().doc(QStringLiteral("businesses/b1"))
                        .set({ { "ownerUid", uid_ }, { "businessName", "Duka" }, { "staffCount", 0 } }));
    }
    void TearDown() override
    {
        clients_.reset();
        relay_.reset();
        server_.reset();
    }

    CloudDocuments& docs() { return clients_->documents(); }
    qint64 number(const QString& path, const QString& field)
    {
        return waitForTask(docs().doc(path).get()).value(field).toLongLong();
    }

    // Runs `call` with its reply lost, then again; the code the first run ended with.
    QString lostThenRepeated(const std::function<void()>& call)
    {
        relay_->loseCommitReplies(1);
        QString code = QStringLiteral("(no error)");
        try {
            call();
        } catch (const CloudException& e) {
            code = e.code();
        }
        call();
        return code;
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<CountingRelay> relay_;
    std::unique_ptr<CloudClientSet> clients_;
    QString uid_;
};

TEST_F(CountedOnceTest, AMemberAddedAgainAfterALostReplyIsCountedOnce)
{
    const ContextFirestoreRepository repo(docs());
    const ResolvedFinanceContext b1 { "b1" };
    const QString operation = QStringLiteral("op-member-1");
    QStringList ids;
    const QString first = lostThenRepeated([&] {
        ids << waitForTask(repo.addTeamMember(b1, { { "name", "Asha" } }, operation)).id();
    });
    EXPECT_EQ(first, QStringLiteral("unavailable"));
    EXPECT_EQ(ids, QStringList { operation });
    EXPECT_EQ(number("businesses/b1", "staffCount"), 1);
    // Repeated once more after a reply that did arrive: still one.
    waitForTask(repo.addTeamMember(b1, { { "name", "Asha" } }, operation));
    EXPECT_EQ(number("businesses/b1", "staffCount"), 1);
    EXPECT_EQ(waitForTask(docs().collection("businesses/b1/staff").get()).size(), 1);
    // A new addition counts.
    const DocumentReference other = waitForTask(repo.addTeamMember(b1, { { "name", "Baraka" } }));
    EXPECT_NE(other.id(), operation);
    EXPECT_EQ(number("businesses/b1", "staffCount"), 2);
}

TEST_F(CountedOnceTest, ASubmissionRepeatedAfterALostReplyIsCountedOnce)
{
    const CatalogSubmissionService service(docs());
    struct Case {
        const char* name;
        std::function<void(const QString& operation)> submit;
        QString document;
    };
    const std::vector<Case> cases {
        { "category",
            [&](const QString& op) {
                waitForTask(service.submitCategory("restaurant", "Restaurant", "Soda", uid_, op));
            },
            "catalog_community_submissions/c_soda_restaurant" },
        { "product",
            [&](const QString& op) {
                waitForTask(service.submitProduct(
                    "retail", "Retail", "", "Kalamu", "b1", uid_, "pcs", op));
            },
            "catalog_community_submissions/p_kalamu_retail" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The first submission creates the document, the second updates it: both repeated.
        for (int n = 1; n <= 2; ++n) {
            const QString operation = QStringLiteral("op-%1-%2").arg(k.name).arg(n);
            EXPECT_EQ(lostThenRepeated([&] { k.submit(operation); }), QStringLiteral("unavailable"));
            EXPECT_EQ(number(k.document, "submissionCount"), n);
        }
        // Without an operation id every call is a submission of its own.
        k.submit(QString());
        EXPECT_EQ(number(k.document, "submissionCount"), 3);
    }
}

} // namespace
} // namespace kivora::test
