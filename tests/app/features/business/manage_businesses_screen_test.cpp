
#include "business_cloud.h"

#include "core/database/app_database.h"
#include "core/platform/secure_storage_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/providers/session_providers.h"
#include "core/services/connectivity_source.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/business/domain/business_entries.h"
#include "features/business/domain/manage_businesses_logic.h"
#include "features/business/presentation/manage_businesses_screen.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class SwitchableConnection : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        QStringList kinds = kinds_;
        co_return kinds;
    }
    QStringList kinds_ { QStringLiteral("wifi") };
};

TEST(ManageBusinessesLogicTest, ListingByConnection)
{
    auto b = [](const char* id) {
        ManagedBusiness m;
        m.id = QLatin1String(id);
        return m;
    };
    const std::vector<ManagedBusiness> all { b("a"), b("b"), b("c") };
    auto ids = [](const std::vector<ManagedBusiness>& list) {
        QStringList out;
        for (const auto& m : list)
            out << m.id;
        return out;
    };
    const struct {
        std::optional<QString> active;
        bool online;
        QStringList listed;
    } cases[] = { { QStringLiteral("b"), true, { "b", "a", "c" } },
        { QStringLiteral("b"), false, { "b" } }, { QStringLiteral("z"), true, { "a", "b", "c" } },
        { QStringLiteral("z"), false, { "a", "b", "c" } } };
    for (const auto& c : cases)
        EXPECT_EQ(ids(ManageBusinessesLogic::listed(all, c.active, c.online)), c.listed);
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, QStringLiteral("a"), QStringLiteral("a")), QStringLiteral("b"));
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, QStringLiteral("a"), QStringLiteral("c")), QStringLiteral("a"));
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, std::nullopt, QStringLiteral("c")), QString());
}

class ManageBusinessesScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
        server_ = cloud_->server.get();
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        auto connection = connection_;
        OnlineGuard::setConnectivitySourceFactory([connection] { return connection; });
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(
            std::shared_ptr<ConnectivitySource>(connection_)));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        currentIds_ = container_->listen(
            currentBusinessIdProvider, nullptr, [](const auto&, const auto&) {}, false);
        ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-b"); }, 10000));
    }
    void TearDown() override
    {
        host_.reset();
        currentIds_.close();
        container_.reset();
        spinUntil([] { return false; }, 50);
        db_->close();
        cloud_.reset();
    }
    ManageBusinessesScreen& show()
    {
        host_ = std::make_unique<OverlayHost>();
        screen_ = new ManageBusinessesScreen(*container_);
        host_->setPage(screen_);
        host_->resize(420, 800);
        host_->show();
        EXPECT_TRUE(spinUntil([this] { return screen_->isLoaded() && !screen_->listed().empty(); }, 10000));
        return *screen_;
    }
    QString toastText()
    {
        QWidget* toast = AppNotification::current();
        if (!toast)
            return {};
        QStringList texts;
        for (QLabel* l : toast->findChildren<QLabel*>())
            texts << l->text();
        return texts.join(u'|');
    }
    void snapshot(const QString& name)
    {
        spinUntil([] { return false; }, 400);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    QStringList listedIds()
    {
        QStringList out;
        for (const auto& b : screen_->listed())
            out << b.id;
        return out;
    }
    QString current() { return container_->read(currentBusinessIdProvider).valueOr(QString()); }

    std::unique_ptr<BusinessCloud> cloud_;
    cloud::CloudServer* server_ = nullptr;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<SwitchableConnection> connection_ = std::make_shared<SwitchableConnection>();
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<OverlayHost> host_;
    ManageBusinessesScreen* screen_ = nullptr;
    Subscription currentIds_;
};

TEST_F(ManageBusinessesScreenTest, ListsTheActiveBusinessFirstAndOnlyItOffline)
{
    show();
    EXPECT_EQ(listedIds(), (QStringList { "biz-b", "biz-a", "biz-c" }));
    snapshot(QStringLiteral("manage_businesses"));
    connection_->kinds_ = { QStringLiteral("none") };
    container_->invalidate(connectivityStreamProvider);
    ASSERT_TRUE(spinUntil([this] { return listedIds() == QStringList { "biz-b" }; }, 5000));
    EXPECT_NE(host_->findChild<QWidget*>(QStringLiteral("offlineBusinessBanner")), nullptr);
    EXPECT_EQ(screen_->all().size(), 3u);
    snapshot(QStringLiteral("manage_businesses_offline"));
    // Nothing changes while offline.
    QTest::mouseDClick(host_->findChild<QPushButton*>(QStringLiteral("businessRow_biz-b")), Qt::LeftButton);
    screen_->switchToBusiness(QStringLiteral("biz-a"));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
}

TEST_F(ManageBusinessesScreenTest, ADoubleTapMakesAnotherBusinessActive)
{
    show();
    QTest::mouseDClick(host_->findChild<QPushButton*>(QStringLiteral("businessRow_biz-c")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-c"); }, 10000));
    ASSERT_TRUE(spinUntil([this] { return listedIds().value(0) == QStringLiteral("biz-c"); }, 10000));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Switched to Mto wa Mbu Lodge.")));
}

TEST_F(ManageBusinessesScreenTest, DeletingReportsFailureAndMovesTheSelectionOnSuccess)
{
    show();
    server_->switches().setOffline(true); // the device still reports a connection
    screen_->deleteBusiness(QStringLiteral("biz-b"));
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        confirm = host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"));
        return confirm != nullptr;
    }, 5000));
    snapshot(QStringLiteral("manage_businesses_delete"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return toastText().contains(QStringLiteral("Could not delete business. Please try again.")); }, 10000));
    EXPECT_EQ(screen_->all().size(), 3u);
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
    server_->switches().setOffline(false);
    ASSERT_TRUE(spinUntil([this] {
        return host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")) == nullptr;
    }, 5000));

    screen_->deleteBusiness(QStringLiteral("biz-b"));
    ASSERT_TRUE(spinUntil([&] {
        confirm = host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"));
        return confirm != nullptr && confirm->isVisible();
    }, 5000));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return screen_->all().size() == 2u; }, 10000));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Business deleted.")));
    EXPECT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-a"); }, 10000));
    EXPECT_EQ(listedIds().value(0), QStringLiteral("biz-a"));
}

} // namespace
} // namespace kivora::test
