/*
 * Checks how OnlineGuard decides whether the device is online and what it does when it is not. A
 * fake source supplies the connection kinds and a presenter callback records the notices, so a
 * test follows a call from the check to the message shown. The source factory, the presenter, the
 * preferences and the language are static state, set up again before each test.
 */
#include "core/services/online_guard.h"

#include "core/data/memory_preferences_store.h"
#include "core/services/localization_service.h"

#include <gtest/gtest.h>

#include "wait_for_task.h"

namespace kivora {
namespace {

class FakeConnectivity final : public ConnectivitySource {
public:
    QStringList kinds;
    bool fail = false;
    std::function<void()> beforeAnswer;

    QCoro::Task<QStringList> checkConnectivity() override
    {
        // Runs while the guard is waiting for its answer, which lets a test change the world in
        // the middle of a check.
        if (beforeAnswer)
            beforeAnswer();
        if (fail)
            throw std::runtime_error("monitor failed");
        co_return kinds;
    }
};

class OnlineGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalizationService::resetForTesting();
        PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
        source = std::make_shared<FakeConnectivity>();
        // Counts how often the guard asks for a source.
        OnlineGuard::setConnectivitySourceFactory([this] {
            ++created;
            return source;
        });
        OnlineGuard::setNoticePresenter([this](QObject* view, const QString& text) {
            shown.append({ view, text });
        });
    }
    void TearDown() override
    {
        OnlineGuard::setConnectivitySourceFactory({});
        OnlineGuard::setNoticePresenter({});
        PreferencesStore::setInstance(nullptr);
    }

    std::shared_ptr<FakeConnectivity> source;
    int created = 0;
    QList<std::pair<QObject*, QString>> shown;
};

TEST_F(OnlineGuardTest, OnlineWhenAnyConnectionIsNotNone)
{
    // An empty list counts as offline, and one kind other than "none" is enough: { "none",
    // "mobile" } is online.
    const struct {
        QStringList kinds;
        bool online;
    } cases[] = {
        { {}, false },
        { { "none" }, false },
        { { "none", "none" }, false },
        { { "wifi" }, true },
        { { "none", "mobile" }, true },
        { { "ethernet", "vpn" }, true },
    };
    for (const auto& c : cases) {
        source->kinds = c.kinds;
        EXPECT_EQ(test::waitForTask(OnlineGuard::isDeviceOnline()), c.online)
            << c.kinds.join(',').toStdString();
    }
    // Six checks, one source: the guard keeps the one it made first.
    EXPECT_EQ(created, 1);
}

TEST_F(OnlineGuardTest, OfflineShowsTheNoticeInTheCurrentLanguageAndGivesFalse)
{
    QObject view;
    source->kinds = { QStringLiteral("wifi") };
    EXPECT_TRUE(test::waitForTask(OnlineGuard::ensureOnline(&view)));
    EXPECT_TRUE(shown.isEmpty());

    source->kinds = { QStringLiteral("none") };
    EXPECT_FALSE(test::waitForTask(OnlineGuard::ensureOnline(&view)));
    // The language changes between two offline checks, so the second text shows that it is looked
    // up for each notice.
    test::waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    EXPECT_FALSE(test::waitForTask(OnlineGuard::ensureOnline(&view)));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).first, &view);
    EXPECT_EQ(shown.at(0).second,
        QStringLiteral("This action requires internet. Connect and try again."));
    EXPECT_EQ(shown.at(1).second,
        QStringLiteral("Hatua hii inahitaji intaneti. Unganisha mtandao kisha ujaribu tena."));
}

TEST_F(OnlineGuardTest, ViewClosedDuringTheCheckShowsNothing)
{
    auto* view = new QObject;
    // Deletes the view after ensureOnline has received the pointer but before the answer. The
    // guard has to notice this by itself, since resetting the local variable does not reach its
    // copy.
    source->beforeAnswer = [&view] {
        delete view;
        view = nullptr;
    };
    // No kinds are set, so the device counts as offline and a living view would have got the
    // notice.
    EXPECT_FALSE(test::waitForTask(OnlineGuard::ensureOnline(view)));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(OnlineGuardTest, MonitorErrorsReachTheCaller)
{
    source->fail = true;
    QObject view;
    EXPECT_THROW(test::waitForTask(OnlineGuard::ensureOnline(&view)), std::runtime_error);
    EXPECT_TRUE(shown.isEmpty());

    // Clearing the factory also drops the source made above; otherwise this check would throw
    // "monitor failed" again instead of ConnectivityUnavailableError.
    OnlineGuard::setConnectivitySourceFactory({});
    EXPECT_THROW(test::waitForTask(OnlineGuard::isDeviceOnline()), ConnectivityUnavailableError);
}

} // namespace
} // namespace kivora
