
/*
 * Runs the main shell against an in-process cloud, a database file and preferences in memory, and
 * checks its bars, panel, switcher, banner, tour and animations. The fixture builds the provider
 * container and a router first; a test then puts a shell on an overlay host. With show() the shell
 * gets a plain label as its child; with showRouted() the app's own routes build both shell and
 * page. Checks read the shell's state, widgets found by object name and the router's location,
 * while spinUntil runs the event loop for late work. Process-wide state is put back in TearDown.
 */
#include "business_cloud.h"

#include "config/app_router.h"
#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/platform/secure_storage_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/routing/router.h"
#include "core/services/connectivity_source.h"
#include "core/services/notification_service.h"
#include "core/services/online_guard.h"
#include "core/services/version_gate_service.h"
#include "core/sync/sync_providers.h"
#include "features/notifications/data/notification_aggregator.h"
#include "features/business/domain/business_entries.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shell/main_shell_page.h"
#include "shell/shell_widgets.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"
#include "shared/routing/router_view.h"
#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/utils/value_notifier.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "links_plugin.h"
#include "messenger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class MainShellPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        // The tours read the process's store: this test's own, with tours off unless a test
        // turns them on.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs_, [](PreferencesStore*) {}));
        prefs_.setBool(TourKeys::autoStartDisabled, true);
        // Marked as offered, so a new shell starts no tour by itself; the tour tests set this back
        // to false and also remove the key above.
        MainShellPage::setTourOfferedForTesting(true);
        // timing() hands out a reference to shared values, so a copy is kept here and written back
        // in TearDown.
        savedTiming_ = PageTour::timing();
        PageTour::timing().retryMs = 0;
        PageTour::timing().firstStepDelayMs = 0;
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-a"));
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        connection_ = std::make_shared<TestConnection>();
        // The factory stays set after the test, so it holds the connection by a shared pointer of
        // its own and not through the fixture.
        auto connection = connection_;
        OnlineGuard::setConnectivitySourceFactory([connection] { return connection; });
        // overrides() reads cloud_, db_ and connection_, so these have to exist by now.
        container_ = std::make_unique<ProviderContainer>(overrides());
        Router::Options routerOptions;
        routerOptions.startLocation = QStringLiteral("/");
        // These routes are built without a container and no view shows them: the router gives the
        // shell a location and takes the places it goes to.
        router_ = std::make_unique<Router>(buildAppRoutes(), routerOptions);
        router_->go(QStringLiteral("/"));
        // What the shell shows depends on the member's permissions, so a test does not begin until
        // they are loaded.
        ASSERT_TRUE(spinUntil([this] { return container_->read(permissionsLoadedProvider); }, 10000));
    }
    void TearDown() override
    {
        // The widgets go first, because they use the routers and the container; the database and
        // the cloud stay until the container has been taken down.
        host_.reset();
        routed_.reset();
        container_.reset();
        // A condition that is never true makes spinUntil a plain wait, here 50 ms in which work
        // still queued can finish before the database closes.
        spinUntil([] { return false; }, 50);
        db_->close();
        router_.reset();
        cloud_.reset();
        NotificationService::unreadCountNotifier().setValue(0);
        MotionService::reducedMotionNotifier().setValue(false);
        PageTour::remove();
        PageTour::timing() = savedTiming_;
        // The instance was set with a deleter that does nothing, since prefs_ belongs to the
        // fixture; it is cleared so that nothing reads prefs_ after it has gone.
        PreferencesStore::setInstance(nullptr);
    }

    // Builds and disposals of the notices' activator.
    std::shared_ptr<std::pair<int, int>> activations_ = std::make_shared<std::pair<int, int>>();

    std::vector<Override> overrides()
    {
        std::vector<Override> list = cloud_->overrides();
        list.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        list.push_back(preferencesStoreProvider.overrideWithValue(&prefs_));
        list.push_back(connectivitySourceProvider.overrideWithValue(
            std::shared_ptr<ConnectivitySource>(connection_)));
        // The badges here follow the count these tests set; the notices' own count would
        // overwrite it whenever its first read lands. The shell keeps this alive (tested below).
        auto activations = activations_;
        // The counts are held through a shared pointer, so a late disposal still has somewhere to
        // write.
        list.push_back(notificationAggregatorActivatorProvider.overrideWith([activations](Ref ref) {
            ++activations->first;
            ref.onDispose([activations] { ++activations->second; });
            return std::monostate {};
        }));
        return list;
    }

    // Builds a new host and shell on each call; a test may call it again, and the earlier host
    // with its shell is then destroyed, so pointers found in it must not be kept. It returns once
    // the shell has its three businesses, so it does not suit a test that removes one.
    MainShellPage& show(QSize size)
    {
        host_ = std::make_unique<OverlayHost>();
        auto* child = new QLabel(QStringLiteral("Routed page"));
        child->setObjectName(QStringLiteral("routedChild"));
        child->setAlignment(Qt::AlignCenter);
        shell_ = new MainShellPage(*container_, *router_, child);
        host_->setPage(shell_);
        host_->resize(size);
        host_->show();
        QApplication::setActiveWindow(host_.get());
        spinUntil([this] { return shell_->businesses().size() == 3; }, 10000);
        QCoreApplication::processEvents();
        return *shell_;
    }
    // The app's routes over this container, gone to `location` and shown at 420 x 800 through a
    // router view; the router outlives the host.
    Router& showRouted(const QString& location)
    {
        Router::Options options;
        options.startLocation = QStringLiteral("/");
        // Given the container, the routes build the shell themselves, so shell_ is not set on this
        // path and tests look the shell up in the host.
        routed_ = std::make_unique<Router>(buildAppRoutes(container_.get()), options);
        routed_->go(location);
        host_ = std::make_unique<OverlayHost>();
        host_->setPage(new RouterView(*routed_));
        host_->resize(420, 800);
        host_->show();
        return *routed_;
    }
    template <class W = QWidget> W* find(const QString& name)
    {
        // Returns null when there is no such widget, which the tests use to tell that a panel or
        // sheet has closed.
        return host_->findChild<W*>(name);
    }
    void snapshot(const QString& name)
    {
        spinUntil([] { return false; }, 400); // overlays finish coming in
        const QString folder = QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR);
        QDir().mkpath(folder);
        host_->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
    QString current() { return container_->read(currentBusinessIdProvider).valueOr(QString()); }

    std::unique_ptr<BusinessCloud> cloud_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<TestConnection> connection_;
    MemoryPreferencesStore prefs_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Router> routed_; // the app's routes over this container, for showRouted
    std::unique_ptr<OverlayHost> host_;
    // The page of the latest show(); it is not valid once that host is reset or replaced.
    MainShellPage* shell_ = nullptr;
    PageTour::Timing savedTiming_;
};

TEST_F(MainShellPageTest, BottomBarAndLiftFollowTheResponsiveRule)
{
    MainShellPage& shell = show(QSize(839, 900));
    // The bar goes away when the window is at least 840 wide and at least 500 high: 840 by 500 has
    // none, while 839 by 900 is too narrow and 900 by 499 too low, so both keep it.
    const struct {
        QSize size;
        bool bar;
    } cases[] = { { QSize(839, 900), true }, { QSize(840, 500), false }, { QSize(900, 499), true },
        { QSize(1280, 800), false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        host_->resize(c.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(shell.bottomBarShown(), c.bar);
        EXPECT_EQ(find(QStringLiteral("shellBottomBar"))->isVisible(), c.bar);
        // The lift is what pages keep free at the bottom, 84 with the bar and 0 without it.
        EXPECT_EQ(shell.lift(), c.bar ? 84.0 : 0.0);
    }
}

TEST_F(MainShellPageTest, BarSelectsTheSectionAndGoesWhereItsItemsPoint)
{
    show(QSize(420, 800));
    snapshot(QStringLiteral("shell_narrow"));
    EXPECT_EQ(shell_->destinations().size(), 4u);
    EXPECT_EQ(shell_->selectedIndex(), 0);
    router_->go(QStringLiteral("/sales"));
    QCoreApplication::processEvents();
    // The selection follows the router, so going to a place in code moves it as a tap does.
    EXPECT_EQ(shell_->selectedIndex(), 1);
    // The item's key, its label and its path differ: customers, Clients and /crm.
    auto* clients = find<QToolButton>(QStringLiteral("navItem_customers"));
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->accessibleName(), QStringLiteral("Clients"));
    QTest::mouseClick(clients, Qt::LeftButton);
    EXPECT_EQ(router_->location(), QStringLiteral("/crm"));
    EXPECT_EQ(shell_->selectedIndex(), 3);
}

TEST_F(MainShellPageTest, TheDotSitsOverTheSelectedItemAndPagesOffTheBarLightNone)
{
    show(QSize(420, 800));
    QWidget* dot = find(QStringLiteral("navSelectionDot"));
    ASSERT_NE(dot, nullptr);
    const struct {
        const char* location;
        const char* item; // the item under the dot; none for a page that is not on the bar
    } cases[] = { { "/sales", "navItem_sales" }, { "/inventory", "navItem_inventory" },
        { "/businesses", nullptr }, { "/crm", "navItem_customers" }, { "/cashflow", nullptr },
        { "/", "navItem_home" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        router_->go(QString::fromLatin1(c.location));
        QCoreApplication::processEvents();
        // Items replaced by the shell may still wait for deleteLater, which processEvents() does
        // not run from here; freeing them keeps findChildren() from returning an old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QToolButton* item = nullptr;
        for (QToolButton* b : shell_->findChildren<QToolButton*>()) {
            if (b->objectName().startsWith(QStringLiteral("navItem_")) && b->isVisible() && b->isChecked())
                item = b;
        }
        if (!c.item) {
            EXPECT_EQ(shell_->selectedIndex(), -1);
            EXPECT_EQ(item, nullptr) << "a page off the bar lights no item";
            EXPECT_FALSE(dot->isVisible());
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->objectName(), QString::fromLatin1(c.item));
        EXPECT_TRUE(dot->isVisible());
        const QPoint top = item->mapTo(shell_, QPoint(item->width() / 2, 0));
        // The dot's centre is 11 px above the item's top edge, over its middle, with 1 px allowed
        // for rounding.
        const QPointF centre = QRectF(dot->geometry()).center();
        EXPECT_NEAR(centre.x(), top.x(), 1.0);
        EXPECT_NEAR(centre.y(), top.y() - 11, 1.0);
    }
}

TEST_F(MainShellPageTest, PicturesAtEverySizeInBothLanguages)
{
    const struct {
        const char* suffix;
        QSize size;
        AppLanguage language;
    } cases[] = {
        { "en_420x800", { 420, 800 }, AppLanguage::english }, { "sw_420x800", { 420, 800 }, AppLanguage::swahili },
        { "en_1280x720", { 1280, 720 }, AppLanguage::english }, { "sw_1280x720", { 1280, 720 }, AppLanguage::swahili },
        { "en_1920x1080", { 1920, 1080 }, AppLanguage::english },
        { "sw_1920x1080", { 1920, 1080 }, AppLanguage::swahili },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The language is set before the shell is built, so its texts are made in that language
        // from the start.
        LocalizationService::languageNotifier().setValue(c.language);
        show(c.size);
        const QString suffix = QString::fromLatin1(c.suffix);
        router_->go(QStringLiteral("/sales"));
        // The pictures are saved for looking at; the checks here are limited to the selection and
        // the panel.
        snapshot(QStringLiteral("shell_sales_") + suffix);
        EXPECT_EQ(shell_->selectedIndex(), 1);
        router_->go(QStringLiteral("/businesses"));
        snapshot(QStringLiteral("shell_off_bar_") + suffix);
        EXPECT_EQ(shell_->selectedIndex(), -1);
        router_->go(QStringLiteral("/"));
        shell_->openNavigationPanel();
        snapshot(QStringLiteral("shell_panel_") + suffix);
        ASSERT_NE(find(QStringLiteral("navigationPanel")), nullptr);
        PageTour::remove();
        // The host goes at the end of each round, so an open panel does not stay into the next
        // size.
        host_.reset();
        spinUntil([] { return false; }, 50);
    }
    // The language is process-wide, so it is put back for the tests that follow.
    LocalizationService::resetForTesting();
}

TEST_F(MainShellPageTest, KeyboardReachesMenuSwitcherAndBar)
{
    show(QSize(420, 800));
    auto* menu = find<QToolButton>(QStringLiteral("menuButton"));
    ASSERT_NE(menu, nullptr);
    menu->setFocus();
    QStringList order;
    // The name is noted before Tab is pressed, so the first entry is the menu button itself and
    // six rounds cover six stops.
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.mid(0, 6),
        (QStringList { "menuButton", "businessSwitcherButton", "navItem_home", "navItem_sales",
            "navItem_inventory", "navItem_customers" }));

    auto* sales = find<QToolButton>(QStringLiteral("navItem_sales"));
    sales->setFocus();
    QTest::keyClick(sales, Qt::Key_Space);
    EXPECT_EQ(router_->location(), QStringLiteral("/sales"));

    // A count of 150 is cut to 99+ in the badge, while the accessible name keeps the real number
    // for screen readers.
    NotificationService::unreadCountNotifier().setValue(150);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    auto* panel = find(QStringLiteral("navigationPanel"));
    ASSERT_NE(panel, nullptr);
    auto* notifications = find<QAbstractButton>(QStringLiteral("panelEntry_notifications"));
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->property("badgeText").toString(), QStringLiteral("99+"));
    EXPECT_TRUE(notifications->accessibleName().contains(QStringLiteral("150")));
    snapshot(QStringLiteral("shell_panel"));
    // Escape goes to the widget that has focus, or to the panel if none has.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) == nullptr; }, 3000));
    // Focus returns to the button that opened the panel; it is waited for, as it may come after
    // the panel is gone.
    EXPECT_TRUE(spinUntil([menu] { return menu->hasFocus(); }, 3000));
}

TEST_F(MainShellPageTest, SwitcherShowsTheActiveBusinessAndADoubleTapSwitchesToTheNext)
{
    show(QSize(1280, 800));
    // Tours are allowed and the journey is primed first, so that the checks at the end show the
    // switch itself has stopped both.
    prefs_.remove(TourKeys::autoStartDisabled);
    OnboardingJourney::prime();
    snapshot(QStringLiteral("shell_wide"));
    auto* pill = find<QPushButton>(QStringLiteral("businessSwitcherButton"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Duka"));
    EXPECT_TRUE(pill->isEnabled());

    // A single click opens the sheet to choose from; the double click further down switches
    // without a choice.
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("businessSwitcherSheet")) != nullptr; }, 3000));
    EXPECT_NE(find(QStringLiteral("activeBusinessCheck")), nullptr);
    snapshot(QStringLiteral("shell_switcher"));
    QTest::keyClick(find(QStringLiteral("businessSwitcherSheet")), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("businessSwitcherSheet")) == nullptr; }, 3000));

    // biz-a is active, so the next one is biz-b. The id, the route, the name on the pill and the
    // engine's config may each change at a different moment, so each is waited for.
    QTest::mouseDClick(pill, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-b"); }, 10000));
    EXPECT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/sales"); }, 10000));
    EXPECT_TRUE(spinUntil([pill] { return pill->accessibleName() == QStringLiteral("Kariakoo"); }, 10000));
    // The engine follows the new business.
    EXPECT_TRUE(spinUntil([this] {
        return container_->read(syncServiceProvider)->config().businessId == QStringLiteral("biz-b");
    }, 10000));
    // After a switch no tour starts by itself, and the journey has ended.
    EXPECT_EQ(prefs_.getBool(TourKeys::autoStartDisabled), true);
    EXPECT_FALSE(OnboardingJourney::isInProgress());
}

TEST_F(MainShellPageTest, PanelWidthFollowsTheWindow)
{
    show(QSize(1000, 700));
    const struct {
        // At 300 px the panel takes 216, which is 72% of the window; the same share of 1000 would
        // be 720, and there the panel stops at 300.
        int window;
        int panel;
    } cases[] = { { 300, 216 }, { 1000, 300 } };
    for (const auto& c : cases) {
        host_->resize(c.window, 700);
        shell_->openNavigationPanel();
        ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) != nullptr; }, 3000));
        // Read as soon as the panel exists, while it is still to the left of the window. The check
        // relies on reduced motion being off.
        EXPECT_LT(find(QStringLiteral("navigationPanel"))->x(), 0) << "slides in from the left";
        // Long enough for the slide to end before the final place is measured.
        spinUntil([] { return false; }, 400);
        QWidget* panel = find(QStringLiteral("navigationPanel"));
        EXPECT_EQ(panel->width(), c.panel);
        // Slid into place at the window's left edge, full height.
        EXPECT_EQ(panel->mapTo(host_.get(), QPoint()), QPoint(0, 0));
        EXPECT_EQ(panel->height(), 700);
        if (c.window == 1000)
            snapshot(QStringLiteral("shell_panel_wide"));
        OverlayEntry::closeOf(find(QStringLiteral("navigationPanel")));
        // The old panel has to be gone before the next round, or find() would return it with its
        // old width.
        ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) == nullptr; }, 3000));
    }
}

TEST_F(MainShellPageTest, LongPressOnASlotReassignsIt)
{
    // The hold time comes from the platform's style hints, and 150 ms is added below to be past
    // it.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    // The cases share prefs_, and the last one writes an override; placed earlier, it would leave
    // the next shell with reports already on the bar.
    const struct {
        const char* what;
        QPoint move; // from the press, upward negative
        QString slot1;
    } cases[] = {
        { "20 px up: nothing", QPoint(0, -20), QString() },
        { "sideways past 56 px: nothing", QPoint(60, -300), QString() },
        { "300 px up: the top row", QPoint(0, -300), QStringLiteral("reports") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(QSize(420, 800));
        auto* stock = find<QToolButton>(QStringLiteral("navItem_inventory"));
        ASSERT_NE(stock, nullptr);
        // The positions are relative to the pressed button, so a negative y is above it on the
        // screen.
        const QPoint at = stock->rect().center();
        QTest::mousePress(stock, Qt::LeftButton, {}, at);
        spinUntil([] { return false; }, hold + 150);
        // The picker stays in the tree when closed, so its visibility is checked, not its
        // presence.
        ASSERT_TRUE(find(QStringLiteral("navSlotPicker"))->isVisible());
        if (c.slot1 == QLatin1String("reports"))
            QTest::mouseMove(stock, at + QPoint(0, -150));
        // The pointer first goes 60 px sideways at 40 px up; after that, 300 px up picks nothing,
        // though the same height without the sideways move picks the top row.
        if (c.move.x() != 0)
            QTest::mouseMove(stock, at + QPoint(c.move.x(), -40));
        QTest::mouseMove(stock, at + c.move);
        if (c.slot1 == QLatin1String("reports"))
            snapshot(QStringLiteral("shell_slot_picker"));
        QTest::mouseRelease(stock, Qt::LeftButton, {}, at + c.move);
        QCoreApplication::processEvents();
        EXPECT_FALSE(find(QStringLiteral("navSlotPicker"))->isVisible());
        // No stored override reads as an empty string here, which is what the cases that change
        // nothing expect.
        EXPECT_EQ(prefs_.getString(QStringLiteral("nav_slot_override_1")).value_or(QString()), c.slot1);
        // Slot 1 is the third item of the bar, index 2 in destinations().
        const QString onBar = shell_->destinations().at(2).key;
        EXPECT_EQ(onBar, c.slot1.isEmpty() ? QStringLiteral("inventory") : c.slot1);
        // A long press is no tap.
        EXPECT_EQ(router_->location(), QStringLiteral("/"));
    }
}

TEST_F(MainShellPageTest, OfflineShowsItsBadgeOnTheSwitcher)
{
    show(QSize(420, 800));
    auto* badge = find<QLabel>(QStringLiteral("connectionBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    // The new kind is read when the stream provider is built again, hence the invalidate that
    // follows.
    connection_->kinds_ = { QStringLiteral("none") };
    container_->invalidate(connectivityStreamProvider);
    ASSERT_TRUE(spinUntil([badge] { return badge->isVisible(); }, 5000));
    EXPECT_EQ(badge->text(), QStringLiteral("Offline"));
    snapshot(QStringLiteral("shell_offline"));
    connection_->kinds_ = { QStringLiteral("wifi") };
    container_->invalidate(connectivityStreamProvider);
    EXPECT_TRUE(spinUntil([badge] { return !badge->isVisible(); }, 5000));
}

TEST_F(MainShellPageTest, UpdateBannerLaterKeepsThatVersionAwayAndUpdateOpensOnlyHttps)
{
    show(QSize(420, 800));
    // The links plugin on a messenger of its own, with the desktop's opener faked.
    auto opened = std::make_shared<QList<QUrl>>();
    engine::Messenger messenger;
    plugins::LinksPlugin links(messenger.handle(), [opened](const QUrl& url) {
        opened->append(url);
        return true;
    });
    shell_->setLinksClient(std::make_shared<LinksClient>(&messenger));
    auto nag = [](const QString& version, const QString& link) {
        VersionGateStatus s;
        s.tier = VersionGateTier::softNag;
        s.recommendedVersion = version;
        s.updateUrlWindows = link;
        return s;
    };
    VersionGateService::statusNotifier().setValue(nag(QStringLiteral("1.4.0"), QString()));
    ASSERT_TRUE(shell_->updateBannerShown());
    snapshot(QStringLiteral("shell_update_banner"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("updateLaterButton")), Qt::LeftButton);
    EXPECT_FALSE(shell_->updateBannerShown());
    EXPECT_EQ(prefs_.getString(QStringLiteral("update_banner_dismissed_version")), QStringLiteral("1.4.0"));
    // Later is remembered by version, so 1.4.0 stays away even when its status now brings a link.
    VersionGateService::statusNotifier().setValue(nag(QStringLiteral("1.4.0"), QStringLiteral("https://x.example/a")));
    EXPECT_FALSE(shell_->updateBannerShown());

    const struct {
        const char* link;
        int opens;
    } cases[] = { { "http://evil.example/kivora.exe", 0 }, { "https://kivora.example/update", 1 } };
    // Versions 1.5.0 and 1.6.0 differ from the dismissed 1.4.0 and from each other, so the banner
    // comes back for each case.
    int version = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        opened->clear();
        VersionGateService::statusNotifier().setValue(
            nag(QStringLiteral("1.%1.0").arg(version++), QLatin1String(c.link)));
        ASSERT_TRUE(shell_->updateBannerShown());
        QTest::mouseClick(find<QPushButton>(QStringLiteral("updateNowButton")), Qt::LeftButton);
        EXPECT_FALSE(shell_->updateBannerShown());
        spinUntil([&] { return opened->size() == c.opens; }, c.opens ? 3000 : 200);
        EXPECT_EQ(opened->size(), c.opens);
        for (const QUrl& url : *opened)
            EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    }
    // The status is shared by the process; it is cleared so the next shell starts without a
    // banner.
    VersionGateService::statusNotifier().setValue(VersionGateStatus::allClear());
}

TEST_F(MainShellPageTest, OneBusinessMakesTheSwitcherInert)
{
    // The two are removed before the shell is built. show() is not used below, because it waits
    // for three businesses.
    waitForTask(cloud_->doc(QStringLiteral("businesses/biz-b")).remove());
    waitForTask(cloud_->doc(QStringLiteral("businesses/biz-c")).remove());
    host_ = std::make_unique<OverlayHost>();
    shell_ = new MainShellPage(*container_, *router_, new QLabel);
    host_->setPage(shell_);
    host_->resize(420, 800);
    host_->show();
    ASSERT_TRUE(spinUntil([this] { return shell_->businesses().size() == 1; }, 10000));
    auto* pill = find<QPushButton>(QStringLiteral("businessSwitcherButton"));
    EXPECT_FALSE(pill->isEnabled());
    // A disabled button takes no clicks; the wait that follows gives a switch started by mistake
    // time to appear.
    QTest::mouseDClick(pill, Qt::LeftButton);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(current(), QStringLiteral("biz-a"));
}

TEST_F(MainShellPageTest, ASectionsDarkHeaderStartsBelowTheTopBar)
{
    // A section page as the router builds it: made first, placed in the shell afterwards.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Businesses"));
    auto* trailing = new HeaderIconButton(QStringLiteral("search"), QStringLiteral("Search"));
    auto* header = new DarkHeaderShell(title, trailing,
        new HeaderStatsPill({ HeaderPillStat { QStringLiteral("Businesses"), QStringLiteral("3"), Qt::black } }));
    column->addWidget(header);
    column->addStretch(1);
    host_ = std::make_unique<OverlayHost>();
    shell_ = new MainShellPage(*container_, *router_, page);
    host_->setPage(shell_);
    host_->resize(1280, 800);
    host_->show();
    QCoreApplication::processEvents();
    const QRect bar = find(QStringLiteral("shellTopBar"))->geometry();
    for (QWidget* w : { static_cast<QWidget*>(title), static_cast<QWidget*>(trailing) }) {
        // The points are mapped into the shell, so they can be compared with the top bar's
        // geometry.
        const QPoint top = w->mapTo(shell_, QPoint(0, 0));
        EXPECT_GE(top.y(), bar.bottom()) << w->metaObject()->className();
    }
    // The navy block still reaches the page's top, behind the bar.
    EXPECT_EQ(header->mapTo(shell_, QPoint(0, 0)).y(), 0);
    snapshot(QStringLiteral("shell_dark_header"));
}

TEST_F(MainShellPageTest, SalesThroughTheRouterSitsInTheShellBelowTheTopBar)
{
    showRouted(QStringLiteral("/sales"));
    // The page is looked for by name and waited for, as it may be built after go() returns.
    ASSERT_TRUE(spinUntil([this] { return host_->findChild<QWidget*>(QStringLiteral("salesScreen")); }, 5000));
    auto* shell = host_->findChild<MainShellPage*>();
    ASSERT_NE(shell, nullptr);
    QCoreApplication::processEvents();
    const QRect bar = shell->findChild<QWidget*>(QStringLiteral("shellTopBar"))->geometry();
    auto* title = host_->findChild<QWidget*>(QStringLiteral("salesTitleLabel"));
    ASSERT_TRUE(title);
    EXPECT_GE(title->mapTo(shell, QPoint(0, 0)).y(), bar.bottom());
    EXPECT_TRUE(host_->findChild<QWidget*>(QStringLiteral("salesHistoryListView")));
    host_.reset();
}

TEST_F(MainShellPageTest, InventoryThroughTheRouterSitsBetweenTheBars)
{
    showRouted(QStringLiteral("/inventory"));
    ASSERT_TRUE(spinUntil([this] { return host_->findChild<QWidget*>(QStringLiteral("inventoryScreen")); }, 5000));
    auto* shell = host_->findChild<MainShellPage*>();
    ASSERT_NE(shell, nullptr);
    // The add button may become visible later than the page itself, so it is waited for on its
    // own.
    ASSERT_TRUE(spinUntil([this] {
        auto* add = host_->findChild<QWidget*>(QStringLiteral("addProductButton"));
        return add && add->isVisible();
    }, 5000));
    QCoreApplication::processEvents();
    const QRect top = shell->findChild<QWidget*>(QStringLiteral("shellTopBar"))->geometry();
    auto* title = host_->findChild<QWidget*>(QStringLiteral("inventoryTitleLabel"));
    ASSERT_TRUE(title);
    EXPECT_GE(title->mapTo(shell, QPoint(0, 0)).y(), top.bottom());
    auto* bottom = shell->findChild<QWidget*>(QStringLiteral("shellBottomBar"));
    auto* add = host_->findChild<QWidget*>(QStringLiteral("addProductButton"));
    ASSERT_TRUE(bottom && bottom->isVisible()); // a narrow window has the bottom bar
    // The button is lifted clear of the bar once the shell has laid out (slower under sanitizers).
    (void)spinUntil([&] {
        return add->mapTo(shell, QPoint(0, add->height())).y() <= bottom->mapTo(shell, QPoint(0, 0)).y();
    }, 3000);
    // The bottom edge of the button must be at or above the top edge of the bar. It is checked
    // again here, because the wait before it drops its result.
    EXPECT_LE(add->mapTo(shell, QPoint(0, add->height())).y(), bottom->mapTo(shell, QPoint(0, 0)).y());
    EXPECT_TRUE(host_->findChild<QWidget*>(QStringLiteral("productListView")));
    host_.reset();
}

// A section left for another is freed once the new one has been painted (the idle program
// keeps only the page it shows); opened again, it is built anew and comes back whole.
TEST_F(MainShellPageTest, ALeftSectionIsFreedAndComesBackWholeWhenReopened)
{
    Router& router = showRouted(QStringLiteral("/inventory"));
    // Null both for a widget that is missing and for one that is hidden, so a page built but not
    // yet shown does not count.
    const auto visible = [this](const char* name) {
        auto* w = host_->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisible() ? w : nullptr;
    };
    ASSERT_TRUE(spinUntil([&] { return visible("addProductButton") != nullptr; }, 5000));
    // The pointer turns null when the page is deleted, which hiding it would not do.
    QPointer<QWidget> first = host_->findChild<QWidget*>(QStringLiteral("inventoryScreen"));
    ASSERT_TRUE(first);
    // What the page shows: its named widgets that are visible.
    const auto shown = [](QWidget* page) {
        QStringList names;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && w->isVisible())
                names << w->objectName();
        // Sorted, so two builds of the page compare equal whatever the order of their children.
        names.sort();
        return names;
    };
    QCoreApplication::processEvents();
    const QStringList before = shown(first);
    ASSERT_TRUE(before.contains(QStringLiteral("inventoryTitleLabel")));

    router.go(QStringLiteral("/sales"));
    ASSERT_TRUE(spinUntil([&] { return visible("salesTitleLabel") != nullptr; }, 5000));
    EXPECT_TRUE(spinUntil([&] { return first.isNull(); }, 3000)) << "the stock page went";
    EXPECT_EQ(host_->findChild<QWidget*>(QStringLiteral("inventoryScreen")), nullptr);

    router.go(QStringLiteral("/inventory"));
    ASSERT_TRUE(spinUntil([&] { return visible("addProductButton") != nullptr; }, 5000));
    QWidget* again = host_->findChild<QWidget*>(QStringLiteral("inventoryScreen"));
    ASSERT_NE(again, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(again), before);
    auto* shell = host_->findChild<MainShellPage*>();
    ASSERT_NE(shell, nullptr);
    const QRect top = shell->findChild<QWidget*>(QStringLiteral("shellTopBar"))->geometry();
    EXPECT_GE(visible("inventoryTitleLabel")->mapTo(shell, QPoint(0, 0)).y(), top.bottom());
    EXPECT_TRUE(spinUntil([&] { return !host_->findChild<QWidget*>(QStringLiteral("salesScreen")); }, 3000))
        << "and the sales page went in its turn";
    host_.reset();
}

// Taps the centre of the tour's hole once the current step is measured.
void tapTourHole()
{
    // The hole is empty until the step's target has been measured, and its centre is in the
    // overlay's own coordinates, which is what mouseClick needs.
    ASSERT_TRUE(spinUntil([] { return PageTour::current() && PageTour::current()->hole(); }, 3000));
    TourOverlay* tour = PageTour::current();
    // The overlay gets the click, not the item below it; the location checks after a tap show that
    // the item was worked too.
    QTest::mouseClick(tour, Qt::LeftButton, {}, tour->hole()->center().toPoint());
    QCoreApplication::processEvents();
}

TEST_F(MainShellPageTest, AnOwnersFirstShellOffersTheTourOnTheDashboardThenTheCashFlowHint)
{
    // Two things hold a tour back in this fixture, the offered flag and the disabled key, and both
    // are cleared here.
    MainShellPage::setTourOfferedForTesting(false);
    prefs_.remove(TourKeys::autoStartDisabled);
    // Starting on /debt makes the move to the dashboard something the test can see.
    router_->go(QStringLiteral("/debt"));
    show(QSize(420, 800));
    ASSERT_TRUE(spinUntil([] { return PageTour::current() && PageTour::current()->hole(); }, 5000));
    EXPECT_EQ(router_->location(), QStringLiteral("/")) << "the tour is offered on the dashboard";
    // The key is already stored while the first step is showing, not when the tour ends.
    EXPECT_EQ(prefs_.getBool(TourKeys::mainShell), true);
    snapshot(QStringLiteral("shell_tour_narrow"));

    // Each tap works the highlighted item and moves on: the sales, stock and clients items,
    // Home, then the menu button, which opens the panel.
    const char* const went[] = { "/sales", "/inventory", "/crm", "/" };
    for (const char* path : went) {
        SCOPED_TRACE(path);
        tapTourHole();
        EXPECT_EQ(router_->location(), QLatin1String(path));
    }
    EXPECT_EQ(PageTour::current()->currentStep().target, ShellLogic::tourMenu);
    tapTourHole();
    // No cash account yet: the journey starts at cash flow and the hint points at its entry.
    ASSERT_TRUE(spinUntil([] {
        // While the panel opens there may be no tour, or one whose step is not measured yet, so
        // current() is tested first, then the hole, then the target.
        return PageTour::current() && PageTour::current()->hole()
            && PageTour::current()->currentStep().target == ShellLogic::tourCashflowMenuItem;
    }, 5000));
    EXPECT_NE(find(QStringLiteral("navigationPanel")), nullptr);
    EXPECT_TRUE(OnboardingJourney::isAt(QStringLiteral("/cashflow")));
    EXPECT_EQ(prefs_.getBool(TourKeys::menuCashflowHint), true);
    snapshot(QStringLiteral("shell_tour_cashflow_hint"));
    tapTourHole();
    EXPECT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/cashflow"); }, 3000));
    EXPECT_FALSE(PageTour::isShowing());
}

TEST_F(MainShellPageTest, TheTourIsOfferedOncePerRunAndNotWithoutTheBar)
{
    MainShellPage::setTourOfferedForTesting(false);
    prefs_.remove(TourKeys::autoStartDisabled);
    show(QSize(1280, 800)); // wide: no bar, so no first target
    // No tour is expected, so the full 300 ms go by; a tour that did start would end the wait
    // early and fail the next check.
    spinUntil([] { return PageTour::isShowing(); }, 300);
    EXPECT_FALSE(PageTour::isShowing());
    EXPECT_FALSE(prefs_.getBool(TourKeys::mainShell).has_value()) << "tried again on another run";
    // The second shell is narrow enough to have the bar, so what stops the tour is the memory of
    // the first attempt, though that one showed nothing.
    show(QSize(420, 800)); // a new shell in the same run
    spinUntil([] { return PageTour::isShowing(); }, 300);
    EXPECT_FALSE(PageTour::isShowing());

    // The settings screen's replay ignores the keys; on a wide window only the menu step has
    // its target.
    host_->resize(1280, 800);
    // Off the dashboard, so the check below shows that the replay goes there by itself.
    router_->go(QStringLiteral("/sales"));
    MainShellPage::replayOnboardingTour();
    ASSERT_TRUE(spinUntil([] { return PageTour::current() && PageTour::current()->hole(); }, 3000));
    EXPECT_EQ(router_->location(), QStringLiteral("/"));
    EXPECT_EQ(PageTour::current()->stepCount(), 1);
    snapshot(QStringLiteral("shell_tour_wide"));
    // The replay does not write the key either, so the offer on a later run is still open.
    EXPECT_FALSE(prefs_.getBool(TourKeys::mainShell).has_value());
}

TEST_F(MainShellPageTest, AnimationsShowTheirEndStateAtOnceUnderReducedMotion)
{
    for (const bool reduced : { false, true }) {
        SCOPED_TRACE(reduced);
        MotionService::reducedMotionNotifier().setValue(reduced);
        show(QSize(420, 800));
        NotificationService::unreadCountNotifier().setValue(3);
        EXPECT_TRUE(shell_->bellShown());
        EXPECT_EQ(shell_->bellPulsing(), !reduced);
        // With motion on, the pulse changes the opacity, so its value is fixed only without it.
        if (reduced)
            EXPECT_EQ(shell_->bellOpacity(), 1.0);

        // A new section: the glyphs scale, the labels change colour and the dot fades in over
        // 200 ms, or at once.
        EXPECT_EQ(shell_->selectionTransition(), 1.0);
        router_->go(QStringLiteral("/sales"));
        QCoreApplication::processEvents();
        if (reduced) {
            EXPECT_EQ(shell_->selectionTransition(), 1.0);
        } else {
            EXPECT_LT(shell_->selectionTransition(), 1.0);
            EXPECT_TRUE(spinUntil([this] { return shell_->selectionTransition() == 1.0; }, 3000));
        }
        EXPECT_TRUE(find(QStringLiteral("navSelectionDot"))->isVisible());

        // A sheet collapses the bar: at once under reduced motion, else over 280 ms.
        sheetOpenNotifier().setValue(1);
        if (reduced) {
            EXPECT_EQ(shell_->barHeightFactor(), 0.0);
            EXPECT_EQ(shell_->lift(), 0.0);
        } else {
            // Read at once, early in the 280 ms, when more than half the height is still there.
            EXPECT_GT(shell_->barHeightFactor(), 0.5) << "collapsing, not gone yet";
            ASSERT_TRUE(spinUntil([this] { return shell_->barHeightFactor() == 0; }, 3000));
            EXPECT_EQ(shell_->lift(), 0.0);
        }
        EXPECT_FALSE(find(QStringLiteral("shellBottomBar"))->isVisible());
        sheetOpenNotifier().setValue(0);
        ASSERT_TRUE(spinUntil([this] { return shell_->barHeightFactor() == 1; }, 3000));
        // The lift comes back with the height: 84 at a factor of 1, 0 at a factor of 0.
        EXPECT_EQ(shell_->lift(), 84.0);
        EXPECT_TRUE(find(QStringLiteral("shellBottomBar"))->isVisible());
        if (reduced)
            snapshot(QStringLiteral("shell_reduced_motion"));

        // A badge on its own, outside the shell; setState() takes offline first and syncing
        // second, as the two calls show.
        ConnectionBadge badge;
        badge.setState(false, true);
        EXPECT_EQ(badge.spinning(), !reduced) << "the sync glyph turns only with motion";
        badge.setState(true, false);
        EXPECT_FALSE(badge.spinning()) << "offline has no glyph";
        // The count goes back to 0 so that the next round's shell starts with the bell hidden.
        NotificationService::unreadCountNotifier().setValue(0);
        EXPECT_FALSE(shell_->bellShown());
    }
    // Turning reduced motion on stops a pulse already running.
    MotionService::reducedMotionNotifier().setValue(false);
    NotificationService::unreadCountNotifier().setValue(2);
    ASSERT_TRUE(shell_->bellPulsing());
    MotionService::reducedMotionNotifier().setValue(true);
    EXPECT_FALSE(shell_->bellPulsing());
    EXPECT_EQ(shell_->bellOpacity(), 1.0);
}

TEST_F(MainShellPageTest, PanelGroupsItsEntriesAndTheSelectedOneReachesTheEdge)
{
    MotionService::reducedMotionNotifier().setValue(true);
    // /reports/vat lies below /reports, and the entry for reports counts as selected for it.
    router_->go(QStringLiteral("/reports/vat"));
    show(QSize(420, 800));
    shell_->openNavigationPanel();
    ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) != nullptr; }, 3000));
    for (const char* section : { "panelSection_FINANCE", "panelSection_TEAM", "panelSection_SETTINGS" })
        EXPECT_NE(find(QLatin1String(section)), nullptr) << section;
    EXPECT_EQ(find(QStringLiteral("navigationPanelRoleTag")), nullptr) << "an owner has no role tag";
    auto* list = find(QStringLiteral("navigationPanelList"));
    auto* reports = find<QAbstractButton>(QStringLiteral("panelEntry_reports"));
    auto* debt = find<QAbstractButton>(QStringLiteral("panelEntry_debt"));
    ASSERT_NE(reports, nullptr);
    ASSERT_NE(debt, nullptr);
    // QRect::right() is the last column inside, hence the + 1. The selected entry runs from 22 to
    // the list's edge, the other from 12 to 12 short of it.
    EXPECT_EQ(reports->geometry().right() + 1, list->width()) << "the selected entry reaches the edge";
    EXPECT_EQ(reports->x(), 22);
    EXPECT_EQ(debt->x(), 12);
    EXPECT_EQ(debt->geometry().right() + 1, list->width() - 12);
    EXPECT_EQ(reports->accessibleName(), QString::fromUtf8("Financial reports \xE2\x80\x94 P&L, Balance Sheet, VAT"));
    EXPECT_NE(find(QStringLiteral("panelEntry_businesses")), nullptr);
    snapshot(QStringLiteral("shell_panel_groups"));

    // An entry closes the panel, then opens its section.
    QTest::mouseClick(debt, Qt::LeftButton);
    // Closed without an animation, from outside the event loop: its deletion is run here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) == nullptr; }, 3000));
    EXPECT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/debt"); }, 3000));
}

TEST_F(MainShellPageTest, TheRoutersBackActionReachesTheShell)
{
    Router::Options options;
    options.startLocation = QStringLiteral("/");
    Router router(buildAppRoutes(container_.get()), options);
    router.go(QStringLiteral("/debt"));
    host_ = std::make_unique<OverlayHost>();
    auto* view = new RouterView(router);
    host_->setPage(view);
    host_->resize(420, 800);
    host_->show();
    auto* shell = host_->findChild<MainShellPage*>();
    ASSERT_NE(shell, nullptr);
    qint64 now = 10'000'000;
    // Time is moved by hand through now, so the test needs no real waiting between presses.
    shell->setClock([&now] { return now; });
    int leaves = 0;
    QObject::connect(&router, &Router::leaveRequested, [&leaves] { ++leaves; });
    const auto back = [view] {
        // The keys go to the router view, not the shell, so the back action has to travel from
        // there to the shell.
        QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
    };

    // A page pushed over a section is popped first; the shell then takes the section home.
    router.push(QStringLiteral("/settings"));
    back();
    EXPECT_EQ(router.location(), QStringLiteral("/debt"));
    back();
    EXPECT_EQ(router.location(), QStringLiteral("/"));
    // The first press on the dashboard only starts the time window. The next comes 2,500,000
    // later, too late, and starts it anew; the third follows by 1,000,000 and asks to leave. The
    // leaves column is the running total.
    const struct {
        qint64 after;
        int leaves;
    } presses[] = { { 0, 0 }, { 2'500'000, 0 }, { 1'000'000, 1 } };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.after);
        now += p.after;
        back();
        EXPECT_EQ(leaves, p.leaves);
        EXPECT_EQ(router.location(), QStringLiteral("/"));
    }
    // The view and the shell use this test's local router and clock, so the host has to go before
    // they do; TearDown would be too late.
    host_.reset();
}

TEST_F(MainShellPageTest, ACashierSeesTheRoleTagOnlyTheirEntriesAndNeverTheTour)
{
    MainShellPage::setTourOfferedForTesting(false);
    prefs_.remove(TourKeys::autoStartDisabled);
    TeamMember::Fields cashier;
    cashier.id = QStringLiteral("m-1");
    cashier.name = QStringLiteral("Neema");
    cashier.role = TeamRole::cashier;
    // The common overrides are taken again and the cashier's put after them, for a container that
    // replaces the one from SetUp before a shell uses it.
    std::vector<Override> list = overrides();
    list.push_back(permissionsLoadedProvider.overrideWithValue(true));
    list.push_back(permissionServiceProvider.overrideWithValue(
        PermissionService::forMember({ AppPermission::viewSales, AppPermission::createSale }, DataScope::all)));
    list.push_back(currentMemberProvider.overrideWithValue(std::optional<TeamMember>(TeamMember(cashier))));
    container_ = std::make_unique<ProviderContainer>(std::move(list));
    router_->go(QStringLiteral("/sales"));
    show(QSize(420, 800));
    spinUntil([] { return PageTour::isShowing(); }, 300);
    EXPECT_FALSE(PageTour::isShowing()) << "a team member never gets the navigation tour";
    EXPECT_EQ(router_->location(), QStringLiteral("/sales")) << "nor is taken to the dashboard for it";
    shell_->openNavigationPanel();
    ASSERT_TRUE(spinUntil([this] { return find(QStringLiteral("navigationPanel")) != nullptr; }, 3000));
    auto* tag = find<QLabel>(QStringLiteral("navigationPanelRoleTag"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), QStringLiteral("Cashier"));
    // The cashier holds two sales permissions and nothing on finance or team, so those groups have
    // no heading in the panel; settings still has one.
    EXPECT_EQ(find(QStringLiteral("panelSection_FINANCE")), nullptr);
    EXPECT_EQ(find(QStringLiteral("panelSection_TEAM")), nullptr);
    EXPECT_NE(find(QStringLiteral("panelSection_SETTINGS")), nullptr);
    EXPECT_EQ(find(QStringLiteral("panelEntry_businesses")), nullptr);
    snapshot(QStringLiteral("shell_panel_cashier"));
}


TEST_F(MainShellPageTest, NoticesAreKeptRunningForAsLongAsTheShellLives)
{
    // Nothing has built the activator before a shell exists, so the one build counted later is the
    // shell's own.
    EXPECT_EQ(activations_->first, 0);
    show(QSize(420, 800));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations_->first, 1);
    EXPECT_EQ(activations_->second, 0);
    host_.reset();
    // The disposal may come after the shell's destruction, from the event loop, so it is waited
    // for.
    spinUntil([this] { return activations_->second == 1; }, 2000);
    EXPECT_EQ(activations_->second, 1);
}

} // namespace
} // namespace kivora::test
