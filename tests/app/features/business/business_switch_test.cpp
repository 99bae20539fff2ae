
/*
 * Drives the business switch service against a scriptable cloud server and checks that the places
 * recording the active business agree afterwards. A test arranges delays, lost replies or an
 * offline server, asks for a switch or a deletion and waits for the reported outcome. It then
 * reads the current id, the pending override, the role cache and the user document back. The
 * outcome alone is not enough, because a write reported as failed or timed out may still land.
 * Faults must be lifted before the user document is read, since that read insists on an answer
 * from the server.
 */
#include "business_cloud.h"

#include "core/platform/cloud_exception.h"
#include "core/platform/secure_storage_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/domain/business_entries.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class BusinessSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-a"));
        server_ = cloud_->server.get();
        uid_ = cloud_->uid;
        container_ = std::make_unique<ProviderContainer>(cloud_->overrides());
        // Held open for the whole test, so the provider keeps a listener between the one-off reads
        // that current() makes.
        currentIds_ = container_->listen(
            currentBusinessIdProvider, nullptr, [](const auto&, const auto&) {}, false);
        // The id arrives asynchronously. Tests pass current() as the business being left, so it
        // has to be biz-a before they begin.
        ASSERT_TRUE(settlesOn(QStringLiteral("biz-a")));
    }
    void TearDown() override
    {
        // The subscription goes before the container it listens in, and the container before the
        // cloud whose overrides it was built from.
        currentIds_.close();
        container_.reset();
        cloud_.reset();
    }

    DocumentReference doc(const QString& path) { return cloud_->doc(path); }
    BusinessSwitchService& service() { return *container_->read(businessSwitchServiceProvider); }
    // Gives an empty string while there is no value yet, which lets settlesOn() poll through
    // loading.
    QString current() { return container_->read(currentBusinessIdProvider).valueOr(QString()); }
    // Gone for the owner too: a missing business is refused rather than reported missing.
    bool businessExists(const QString& id)
    {
        try {
            // A CloudException of whatever cause counts as absence, so a false result means
            // "deleted" only while the server can be reached.
            return waitForTask(doc(QStringLiteral("businesses/") + id).get()).exists();
        } catch (const CloudException&) {
            return false;
        }
    }
    bool settlesOn(const QString& id, int ms = 10000)
    {
        return spinUntil([&] { return current() == id; }, ms);
    }
    // The word override is special only after a declarator, so it is a legal function name here.
    // An empty optional means that no switch is pending.
    std::optional<QString> override() { return container_->read(pendingBusinessIdOverrideProvider); }
    QString cachedId()
    {
        const RoleCacheService cache = container_->read(roleCacheServiceProvider);
        return waitForTask(cache.loadBusinessId(uid_)).value_or(QString());
    }
    QString selected()
    {
        // The local cache could echo a write that the server never accepted, so the snapshot must
        // come from the server.
        server_->switches().failNthRequest(0);
        const DocumentSnapshot s = waitForTask(doc(QStringLiteral("users/") + uid_).get());
        EXPECT_FALSE(s.isFromCache());
        return s.value(QStringLiteral("selectedBusinessId")).toString();
    }
    BusinessChange switchTo(const QString& id, std::chrono::milliseconds limit = std::chrono::seconds(15))
    {
        return waitForTask(service().switchTo(id, current(), limit));
    }

    std::unique_ptr<BusinessCloud> cloud_;
    // Not owned: it points into cloud_ and changes with every SetUp().
    cloud::CloudServer* server_ = nullptr;
    std::unique_ptr<ProviderContainer> container_;
    Subscription currentIds_;
    QString uid_;
};

TEST_F(BusinessSwitchTest, OutcomesKeepDeviceRoleCacheAndUserDocumentTogether)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        // Runs after the fixture has settled on biz-a, so the fault meets the switch and not the
        // start-up.
        std::function<void(cloud::CloudSwitches&)> arrange;
        std::chrono::milliseconds limit;
        BusinessChange reported;
        // Where device, role cache and user document end up.
        QString finalId;
        // True when the write lands although the caller was told otherwise; lateSwitchLanded must
        // then fire once.
        bool lateLanding;
    };
    // In the last row a delay of 700 ms meets a limit of 150 ms: the caller hears timedOut with
    // biz-a still shown, and biz-b takes over when the write lands.
    const std::vector<Case> cases = {
        { "accepted", [](cloud::CloudSwitches&) {}, 15s, BusinessChange::done,
            QStringLiteral("biz-b"), false },
        { "server unreachable", [](cloud::CloudSwitches& s) { s.setOffline(true); },
            15s, BusinessChange::failed, QStringLiteral("biz-a"), false },
        // The client sends a commit again once after a lost reply; losing both hides a
        // selection that landed.
        { "reply lost after the commit", [](cloud::CloudSwitches& s) { s.dropReplyAfterCommit(2); },
            15s, BusinessChange::failed, QStringLiteral("biz-b"), true },
        { "slower than the limit, then landed", [](cloud::CloudSwitches& s) { s.setDelayMs(700); },
            150ms, BusinessChange::timedOut, QStringLiteral("biz-b"), true },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // GoogleTest wraps the fixture around the whole test, not around each row. Without this
        // restart a row would begin with the biz-b its predecessor selected.
        TearDown();
        SetUp();
        // Created after the restart, because the service belongs to the new container, and before
        // the switch, so that an early signal is counted too.
        QSignalSpy landed(&service(), &BusinessSwitchService::lateSwitchLanded);
        k.arrange(server_->switches());
        const BusinessChange outcome = switchTo(QStringLiteral("biz-b"), k.limit);
        EXPECT_EQ(outcome, k.reported);
        if (k.reported == BusinessChange::timedOut) {
            // Until the fate of the write is known, the business shown before stays.
            EXPECT_EQ(current(), QStringLiteral("biz-a"));
            EXPECT_EQ(cachedId(), QStringLiteral("biz-a"));
        }
        server_->switches().setDelayMs(0);
        server_->switches().setOffline(false);
        // The late landing is what moves the device to biz-b, so it is awaited before the final
        // ids are compared.
        if (k.lateLanding)
            ASSERT_TRUE(spinUntil([&] { return landed.count() == 1; }, 10000));
        ASSERT_TRUE(settlesOn(k.finalId));
        EXPECT_EQ(cachedId(), k.finalId);
        EXPECT_EQ(selected(), k.finalId);
        EXPECT_FALSE(service().isBusy());
        if (!k.lateLanding && k.reported != BusinessChange::done) {
            // Applies to the unreachable server: the override is withdrawn some time after the
            // failure is reported, hence the wait. No late landing may be announced for a write
            // that never arrived.
            ASSERT_TRUE(spinUntil([&] { return !override(); }, 10000));
            EXPECT_EQ(landed.count(), 0);
        }
    }
}

TEST_F(BusinessSwitchTest, AlreadyActiveWritesNothing)
{
    // A write that stamps updatedAt would make the two reads differ, even if it selected the same
    // business again.
    const QVariant before = waitForTask(doc(QStringLiteral("users/") + uid_).get())
                                .value(QStringLiteral("updatedAt"));
    EXPECT_EQ(switchTo(QStringLiteral("biz-a")), BusinessChange::alreadyActive);
    EXPECT_EQ(waitForTask(doc(QStringLiteral("users/") + uid_).get()).value(QStringLiteral("updatedAt")),
        before);
    EXPECT_FALSE(override());
}

TEST_F(BusinessSwitchTest, OneChangeAtATime)
{
    server_->switches().setDelayMs(200);
    QSignalSpy busy(&service(), &BusinessSwitchService::busyChanged);
    // Deliberately not awaited. The service must be busy as soon as the call returns, and the 200
    // ms delay keeps it so while the next two calls are refused.
    auto first = service().switchTo(QStringLiteral("biz-b"), current());
    EXPECT_TRUE(service().isBusy());
    EXPECT_EQ(waitForTask(service().switchTo(QStringLiteral("biz-c"), current())),
        BusinessChange::busy);
    // Switching and deleting share one busy state, so a deletion is refused during a switch as
    // well.
    EXPECT_EQ(waitForTask(service().deleteBusiness(QStringLiteral("biz-c"), QString())),
        BusinessChange::busy);
    EXPECT_EQ(waitForTask(std::move(first)), BusinessChange::done);
    server_->switches().setDelayMs(0);
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
    EXPECT_EQ(cachedId(), QStringLiteral("biz-b"));
    EXPECT_EQ(selected(), QStringLiteral("biz-b"));
    // The two refused calls must not emit the signal, or listeners would see the service go idle
    // while the first switch still runs.
    EXPECT_EQ(busy.count(), 2); // on, then off
}

TEST_F(BusinessSwitchTest, ANewerSwitchDecidesOverALateOne)
{
    using namespace std::chrono_literals;
    QSignalSpy landed(&service(), &BusinessSwitchService::lateSwitchLanded);
    server_->switches().setDelayMs(600);
    // The write needs about 600 ms and the caller gives up after 100 ms. The timeout also ends the
    // busy state, otherwise the next switch would report busy.
    EXPECT_EQ(switchTo(QStringLiteral("biz-b"), 100ms), BusinessChange::timedOut);
    server_->switches().setDelayMs(0);
    // The slow write to biz-b is still on its way when the user picks biz-c.
    EXPECT_EQ(switchTo(QStringLiteral("biz-c")), BusinessChange::done);
    // The condition is never true, so this runs the event loop for the full 1200 ms, twice the
    // delay of the first write, giving its late reply time to arrive and be ignored.
    spinUntil([] { return false; }, 1200);
    EXPECT_EQ(landed.count(), 0);
    EXPECT_EQ(current(), QStringLiteral("biz-c"));
    EXPECT_EQ(cachedId(), QStringLiteral("biz-c"));
}

TEST_F(BusinessSwitchTest, DeletingTheActiveBusinessMovesEverythingToTheNewActiveOne)
{
    ASSERT_EQ(switchTo(QStringLiteral("biz-b")), BusinessChange::done);

    // A deletion that cannot reach the server must change nothing: the business, the selection and
    // the current id are all checked before the retry.
    server_->switches().setOffline(true);
    EXPECT_EQ(waitForTask(service().deleteBusiness(QStringLiteral("biz-b"), QStringLiteral("biz-a"))),
        BusinessChange::failed);
    server_->switches().setOffline(false);
    EXPECT_TRUE(businessExists(QStringLiteral("biz-b")));
    EXPECT_EQ(selected(), QStringLiteral("biz-b"));
    EXPECT_EQ(current(), QStringLiteral("biz-b"));

    EXPECT_EQ(waitForTask(service().deleteBusiness(QStringLiteral("biz-b"), QStringLiteral("biz-a"))),
        BusinessChange::done);
    EXPECT_FALSE(businessExists(QStringLiteral("biz-b")));
    const DocumentSnapshot user = waitForTask(doc(QStringLiteral("users/") + uid_).get());
    EXPECT_EQ(user.value(QStringLiteral("selectedBusinessId")).toString(), QStringLiteral("biz-a"));
    // The default context names the business too, so it has to move with the selection or it would
    // point at a deleted one.
    EXPECT_EQ(user.value(QStringLiteral("defaultContext")).toString(), QStringLiteral("business:biz-a"));
    EXPECT_EQ(override(), QStringLiteral("biz-a"));
    EXPECT_TRUE(settlesOn(QStringLiteral("biz-a")));
    EXPECT_EQ(cachedId(), QStringLiteral("biz-a"));

    // Deleting another business leaves the selection where it is.
    EXPECT_EQ(waitForTask(service().deleteBusiness(QStringLiteral("biz-c"), QStringLiteral("biz-a"))),
        BusinessChange::done);
    EXPECT_EQ(current(), QStringLiteral("biz-a"));
}

TEST_F(BusinessSwitchTest, IdsThatAreNotOnePathSegmentAreRefused)
{
    // An id becomes one segment of a document path; with a slash, "a/b" would address something
    // deeper than a business.
    for (const QString& id : { QStringLiteral("a/b"), QStringLiteral(""), QStringLiteral("..") }) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(switchTo(id), BusinessChange::failed);
        EXPECT_EQ(waitForTask(service().deleteBusiness(id, QStringLiteral("biz-a"))),
            BusinessChange::failed);
    }
    // Six refused calls, a switch and a deletion for each id, leave the server's selection
    // untouched.
    EXPECT_EQ(selected(), QStringLiteral("biz-a"));
}

} // namespace
} // namespace kivora::test
