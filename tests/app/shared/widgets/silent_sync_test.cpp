// The refresh action of the list screens against the in-process cloud stand-in.
#include "sync_seed.h"

#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

// The container's syncServiceProvider is overridden with the device's own engine, so a refresh
// from the screen runs the same engine whose pulledCount() a test can read afterwards.
class SilentSyncTest : public SyncEngineTest {
protected:
    void SetUp() override
    {
        SyncEngineTest::SetUp();
        host_ = std::make_unique<OverlayHost>();
        host_->resize(400, 700);
        host_->setPage(new QWidget);
        host_->show();
        // The engine is started before the container is built, because the override takes the
        // value enginePointer() has at that moment.
        device().startEngine(business());
        container_ = std::make_unique<ProviderContainer>(
            std::vector<Override> { syncServiceProvider.overrideWithValue(device().enginePointer()) });
    }
    void TearDown() override
    {
        // Container and host go before the base fixture's teardown, since the container still
        // refers to the engine of its device.
        container_.reset();
        host_.reset();
        SyncEngineTest::TearDown();
    }
    // The text of the toast on screen, or none.
    std::optional<QString> toast() const
    {
        QWidget* card = AppNotification::current();
        if (!card)
            return std::nullopt;
        QStringList texts;
        for (QLabel* label : card->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        // The non-empty labels are joined with a bar, so an icon label would come along with the
        // message; the tests therefore look for a part of the text, not the whole.
        return texts.join(QLatin1Char('|'));
    }

    std::unique_ptr<OverlayHost> host_;
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(SilentSyncTest, TheToastSaysWhatTheSyncBrought)
{
    // Nothing new since the engine's first cycle.
    test::waitForTask(triggerSilentSync(host_->page(), *container_));
    ASSERT_TRUE(toast());
    EXPECT_TRUE(toast()->contains(QStringLiteral("Already up to date."))) << toast()->toStdString();

    // A second device adds a customer.
    Device& other = addDevice();
    other.startEngine(business());
    seed::saveCustomer(other, seed::customer(QStringLiteral("c9"), QStringLiteral("Asha")), business());
    // The second device syncs first, so that the customer is on the server when the first device's
    // refresh asks for changes.
    other.sync();
    test::waitForTask(triggerSilentSync(host_->page(), *container_));
    ASSERT_TRUE(toast());
    EXPECT_TRUE(toast()->contains(QStringLiteral("Updated with the latest changes."))) << toast()->toStdString();
    EXPECT_GE(device().engine().pulledCount(), 1);

    // The stand-in goes away: the cycle fails and says so.
    server().stop();
    test::waitForTask(triggerSilentSync(host_->page(), *container_));
    ASSERT_TRUE(toast());
    EXPECT_TRUE(toast()->contains(QStringLiteral("Couldn't refresh — check your connection.")))
        << toast()->toStdString();
}

TEST_F(SilentSyncTest, NoToastWhenTheScreenIsGone)
{
    auto* screen = new QWidget(host_->page());
    auto task = triggerSilentSync(screen, *container_);
    // The widget is deleted between the making of the task and the wait for its end, so the
    // refresh finishes with its screen gone.
    delete screen;
    test::waitForTask(std::move(task));
    EXPECT_FALSE(toast());
}

} // namespace
} // namespace kivora::testing
