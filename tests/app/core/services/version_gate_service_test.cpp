// The version gate: version texts, the verdict of the cloud document read from the stand-in,
// and the status kept on every failure.

#include "cloud_admin.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/services/call_timer.h"
#include "core/services/version_gate_service.h"
#include "firestore_value.h"
#include "wait_for_task.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

using Version = VersionGateService::Version;

// The input is a QVariant because a document field may hold something other than text, or nothing.
// No expected value means unreadable.
struct ParseCase {
    QVariant value;
    std::optional<Version> expected;
};

// Fires only when the test says so.
class ManualTimer final : public CallTimer {
public:
    // Notes the delay and keeps the callback without running it. The context object is not used.
    void start(std::chrono::milliseconds delay, QObject*, std::function<void()> fire) override
    {
        delays.push_back(delay);
        pending.push_back(std::move(fire));
    }
    // The list is moved out first, because a callback may call start() and grow it during the
    // loop. Callbacks added that way wait for the next fireAll().
    void fireAll()
    {
        auto fires = std::move(pending);
        pending.clear();
        for (auto& f : fires) {
            f();
        }
    }
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> pending;
};

} // namespace

TEST(VersionGateParse, ReadsThreeNumbersAsThePartsAllow)
{
    // Surrounding space is dropped and reading stops at the first part that does not begin with a
    // digit; what is missing counts as 0. So "2.x.5" gives 2.0.0, not 2.0.5, and "1.5-beta" keeps
    // its 5. A fourth number is ignored. Without a leading digit in the first part there is no
    // version, and a number is refused even where its text would be readable.
    const std::vector<ParseCase> cases {
        { QStringLiteral("1.3.2+10"), Version { 1, 3, 2 } },
        { QStringLiteral(" 1.4 "), Version { 1, 4, 0 } },
        { QStringLiteral("2"), Version { 2, 0, 0 } },
        { QStringLiteral("2.x.5"), Version { 2, 0, 0 } },
        { QStringLiteral("1.5-beta"), Version { 1, 5, 0 } },
        { QStringLiteral("1.3.10 build"), Version { 1, 3, 10 } },
        { QStringLiteral("1.2.3.4"), Version { 1, 2, 3 } },
        { QStringLiteral("v1.2"), std::nullopt },
        { QStringLiteral("-1.2"), std::nullopt },
        { QStringLiteral(""), std::nullopt },
        { QStringLiteral("   "), std::nullopt },
        { QVariant(2), std::nullopt },
        { QVariant(), std::nullopt },
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(VersionGateService::parseVersion(c.value), c.expected) << c.value.toString().toStdString();
    }
    // Compared as text, "1.3.10" would come before "1.3.2".
    EXPECT_LT(VersionGateService::compare({ 1, 3, 2 }, { 1, 3, 10 }), 0);
    EXPECT_GT(VersionGateService::compare({ 2, 0, 0 }, { 1, 9, 9 }), 0);
    EXPECT_EQ(VersionGateService::compare({ 1, 3, 2 }, { 1, 3, 2 }), 0);
    EXPECT_EQ(VersionGateService::format({ 1, 3, 10 }), QStringLiteral("1.3.10"));
}

// Runs the gate against a local cloud server with a temporary data folder and a signed-in client,
// so document reads take the real path. Version, timer and document source are static settings of
// the service, replaced for each test.
class VersionGateOnStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        // Comes after start(), which the base URL depends on.
        client_ = std::make_unique<test::CloudClientSet>(server_->baseUrl());
        client_->signIn(QStringLiteral("gate@example.com"));
        // Reset first, because a later reset would undo the settings that follow.
        VersionGateService::resetForTesting();
        VersionGateService::setDocuments(&client_->documents());
        // Read through the fixture at each check, so a test can change the version between checks.
        VersionGateService::setVersionSource([this] { return ownVersion_; });
        timer_ = std::make_shared<ManualTimer>();
        VersionGateService::setTimer(timer_);
    }
    void TearDown() override
    {
        // The service holds a pointer into the client, and the client talks to the server, so they
        // go in that order.
        VersionGateService::resetForTesting();
        client_.reset();
        server_.reset();
    }

    // Writes the gate document with `fields` (REST-encoded), or deletes it when empty.
    void writeGate(const QJsonObject& fields)
    {
        bool ok = false;
        server_->withAdmin([&](cloud::CloudAdmin& admin) {
            const QString name = admin.documentName(QStringLiteral("platform_config/version_gate"));
            // The update names no field mask, so the new fields replace the whole document. The
            // tier cases depend on it: a minimum left over from the case before would change the
            // next verdict.
            ok = admin.commit(QJsonArray { QJsonObject {
                { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"), name },
                        { QStringLiteral("fields"), fields } } } } });
        });
        ASSERT_TRUE(ok);
    }

    // The published status, which can differ from what a failed or late check would have given.
    VersionGateStatus status() const { return VersionGateService::statusNotifier().value(); }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<test::CloudClientSet> client_;
    std::shared_ptr<ManualTimer> timer_;
    QString ownVersion_ = QStringLiteral("1.3.2+10");
};

namespace {
QJsonObject text(const char* s)
{
    return cloud::value::string(QString::fromUtf8(s));
}
} // namespace

// An empty recommended value means the status must carry none.
struct TierCase {
    const char* name;
    const char* own;
    QJsonObject fields;
    VersionGateTier tier;
    std::optional<QString> recommended;
};

TEST_F(VersionGateOnStandIn, TiersFromTheDocument)
{
    // Only a version below the minimum is blocked; an equal one passes. In "minimumFirst", 1.3.2
    // is below both 1.4 and 2.0.0: the block wins, yet the recommendation is still carried. An
    // unreadable minimum counts as none, so "x1.9" blocks nobody, and "1.5-beta" is reported in
    // its normal form, 1.5.0. When the app's own version cannot be read, the verdict is ok even
    // against a minimum of 9.0.0.
    const std::vector<TierCase> cases {
        { "equalPasses", "1.3.2+10", { { "minSupportedVersion", text("1.3.2") } }, VersionGateTier::ok, {} },
        { "minimumFirst", "1.3.2",
            { { "minSupportedVersion", text("1.4") }, { "recommendedVersion", text("2.0.0") } },
            VersionGateTier::hardBlock, QStringLiteral("2.0.0") },
        { "numbersNotTexts", "1.3.2", { { "recommendedVersion", text("1.3.10") } },
            VersionGateTier::softNag, QStringLiteral("1.3.10") },
        { "letterMinimumIsNone", "1.3.2",
            { { "minSupportedVersion", text("x1.9") }, { "recommendedVersion", text("1.5-beta") } },
            VersionGateTier::softNag, QStringLiteral("1.5.0") },
        { "neitherField", "1.3.2", { { "messageEn", text("hello") } }, VersionGateTier::ok, {} },
        { "ownUnreadable", "dev", { { "minSupportedVersion", text("9.0.0") } }, VersionGateTier::ok, {} },
    };
    for (const TierCase& c : cases) {
        SCOPED_TRACE(c.name);
        ownVersion_ = QString::fromUtf8(c.own);
        writeGate(c.fields);
        const VersionGateStatus s = test::waitForTask(VersionGateService::check());
        EXPECT_EQ(s.tier, c.tier);
        EXPECT_EQ(s.recommendedVersion, c.recommended);
    }
}

TEST_F(VersionGateOnStandIn, BlockCarriesTheTextsAndLinkAndAMissingDocumentIsAllClear)
{
    // Nothing has been written yet, so this check finds no document.
    EXPECT_EQ(test::waitForTask(VersionGateService::check()), VersionGateStatus::allClear());
    writeGate({ { "minSupportedVersion", text("2.0.0") }, { "messageEn", text("Please update") },
        { "updateUrlWindows", text("https://example.com/kivora") } });
    test::waitForTask(VersionGateService::initialize());
    EXPECT_EQ(status().tier, VersionGateTier::hardBlock);
    EXPECT_EQ(status().messageEn, QStringLiteral("Please update"));
    // A text the document lacks comes back empty and does not fail the check.
    EXPECT_EQ(status().messageSw, QString());
    EXPECT_EQ(status().updateUrl(), QStringLiteral("https://example.com/kivora"));
    // One entry only: initialize() sets the time limit, while the direct check() above started no
    // timer.
    EXPECT_EQ(timer_->delays, (std::vector<std::chrono::milliseconds> { std::chrono::milliseconds(6000) }));
}

TEST_F(VersionGateOnStandIn, FailuresKeepThePreviousStatus)
{
    // A nag is the useful starting point: it differs from the initial all-clear and from the block
    // that each later document would cause, so both a reset and a wrongly accepted answer would
    // show.
    writeGate({ { "recommendedVersion", text("9.0.0") } });
    test::waitForTask(VersionGateService::initialize());
    ASSERT_EQ(status().tier, VersionGateTier::softNag);

    // A message of the wrong type fails the check.
    writeGate({ { "minSupportedVersion", text("9.0.0") }, { "messageEn", cloud::value::integer(3) } });
    test::waitForTask(VersionGateService::initialize());
    EXPECT_EQ(status().tier, VersionGateTier::softNag);
    // The link is for another platform than the one tested above, and its wrong type still fails
    // the whole check.
    writeGate({ { "minSupportedVersion", text("9.0.0") }, { "updateUrlIOS", cloud::value::boolean(true) } });
    test::waitForTask(VersionGateService::initialize());
    EXPECT_EQ(status().tier, VersionGateTier::softNag);

    // The time limit: the answer comes later than the limit and is not used.
    writeGate({ { "minSupportedVersion", text("9.0.0") } });
    // Long enough that the answer is still on its way when the limit is fired by hand.
    server_->switches().setDelayMs(400);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await VersionGateService::initialize();
        done = true;
    };
    run();
    // Shows that the call is really waiting. Otherwise the timer would have nothing to cut short.
    ASSERT_FALSE(done);
    timer_->fireAll();
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(status().tier, VersionGateTier::softNag);
    // Keeps the event loop running for 700 ms, well past the 400 ms delay, so the late answer has
    // time to arrive. The condition is never true, so its result is ignored.
    test::spinUntil([] { return false; }, 700);
    EXPECT_EQ(status().tier, VersionGateTier::softNag) << "the late answer is dropped";
    server_->switches().setDelayMs(0);
}
