
/*
 * Tests how a user's businesses are listed, switched, searched and deleted, first as plain list
 * logic and then on the real screen. The fixture joins a local cloud server, a database file and a
 * controllable connection through provider overrides, so a change made on the server or the
 * connection reaches the screen by the normal provider path. Tests prepare server documents first,
 * call show() to build the screen and wait for its load, then act on widgets and spin until the
 * result appears. Teardown has to take the pieces down in a set order, because the screen uses the
 * container and the container uses the database.
 */
#include "../../core/services/http_fakes.h"
#include "business_cloud.h"

#include "core/database/app_database.h"
#include "core/platform/secure_storage_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/connectivity_source.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/business/domain/business_entries.h"
#include "features/business/domain/manage_businesses_logic.h"
#include "features/business/presentation/manage_businesses_screen.h"
#include "features/business/presentation/widgets/business_logo_view.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// With a known active business, online puts it first and keeps the rest in order, while offline
// leaves it alone in the list. An active id that matches nothing, "z" here, gives the full list
// unchanged in both cases.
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
    // Deleting the active "a" moves on to "b", the first one left. Deleting "c" leaves the active
    // "a" as it is, and with no active business none is chosen although two remain.
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, QStringLiteral("a"), QStringLiteral("a")), QStringLiteral("b"));
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, QStringLiteral("a"), QStringLiteral("c")), QStringLiteral("a"));
    EXPECT_EQ(ManageBusinessesLogic::newActiveAfterDelete(all, std::nullopt, QStringLiteral("c")), QString());
}

class ManageBusinessesScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        // Comes first because the server, the database directory and the base overrides are all
        // taken from it. Its argument is the business that starts out active.
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
        server_ = cloud_->server.get();
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        // The factory is kept in static state and can outlive this fixture, so it holds its own
        // shared pointer instead of capturing this. The guard and the provider then read the same
        // connection object.
        auto connection = connection_;
        OnlineGuard::setConnectivitySourceFactory([connection] { return connection; });
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(
            std::shared_ptr<ConnectivitySource>(connection_)));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        // A listener with nothing to do, held for the whole test so that current() reads a
        // provider that is being watched.
        currentIds_ = container_->listen(
            currentBusinessIdProvider, nullptr, [](const auto&, const auto&) {}, false);
        // The id arrives asynchronously. Waiting here lets each test start from a known active
        // business, biz-b.
        ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-b"); }, 10000));
    }
    void TearDown() override
    {
        // The screen was built on *container_, so the host and its widgets go before the
        // container.
        host_.reset();
        currentIds_.close();
        container_.reset();
        // The condition is never true, so this just spins for 50 ms, giving work that is still
        // under way a chance to end before the database closes.
        spinUntil([] { return false; }, 50);
        // The file lies in the directory of cloud_, so it is closed before cloud_ is reset.
        db_->close();
        cloud_.reset();
    }
    // Builds a fresh host and screen and returns once the first load is in. Documents a test wants
    // to see from the start must be written before this call.
    ManageBusinessesScreen& show(QSize size = { 420, 800 }, bool withBusinesses = true)
    {
        host_ = std::make_unique<OverlayHost>();
        screen_ = new ManageBusinessesScreen(*container_);
        host_->setPage(screen_);
        host_->resize(size);
        host_->show();
        // Loaded and filled as expected: with withBusinesses true, empty() must be false, and with
        // false it must be true. An early, still empty list therefore does not pass for the loaded
        // one.
        EXPECT_TRUE(spinUntil([&] { return screen_->isLoaded() && screen_->listed().empty() != withBusinesses; }, 10000));
        return *screen_;
    }
    // The shown one: a replaced list stays hidden until its deferred delete.
    template <typename T = QWidget> T* visible(const QString& name = {})
    {
        // Without a name the type alone decides, which is how the grid and the empty state are
        // found. isVisibleTo() asks about visibility relative to the host, so a widget inside a
        // hidden parent is passed over.
        for (T* w : host_->findChildren<T*>(name)) {
            if (w->isVisibleTo(host_.get()))
                return w;
        }
        return nullptr;
    }
    // Ids after the search filter, in display order; listedIds() gives them as the connection
    // allows, before any search.
    QStringList shownIds()
    {
        QStringList out;
        for (const auto& b : screen_->shown())
            out << b.id;
        return out;
    }
    // A logo for biz-a from this machine, and one for biz-c from an address a logo may not come from.
    void giveLogos()
    {
        // A small picture painted in memory, so the test needs no image file.
        QImage image(96, 96, QImage::Format_RGB32);
        image.fill(QColor(0x1A, 0x6E, 0x8A));
        QPainter p(&image);
        p.fillRect(24, 24, 48, 48, QColor(0xFF, 0xC1, 0x07));
        // Painting has to end before the image is encoded below.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        logos_.route("/logo-a.png", 200, bytes, "image/png");
        // The trailing true merges this one field into the document; biz-a keeps its other fields,
        // such as the city its tile shows later.
        waitForTask(cloud_->doc(QStringLiteral("businesses/biz-a"))
                        .set({ { QStringLiteral("logoUrl"), logos_.base() + QStringLiteral("/logo-a.png") } }, true));
        waitForTask(cloud_->doc(QStringLiteral("businesses/biz-c"))
                        .set({ { QStringLiteral("logoUrl"), QStringLiteral("http://192.0.2.1/logo-c.png") } }, true));
    }
    // Rows and tiles load their pictures through different classes, so both are checked, hidden
    // widgets included. With no logo widgets at all it is true as well, so a caller that has just
    // changed the layout must also wait for the widget it wants.
    bool logosSettled()
    {
        for (BusinessLogoView* v : host_->findChildren<BusinessLogoView*>()) {
            if (v->state() == BusinessLogoView::State::loading)
                return false;
        }
        for (PosTile* t : host_->findChildren<PosTile*>()) {
            if (t->picture()->state() == RemotePicture::State::loading)
                return false;
        }
        return true;
    }
    // Changing kinds_ alone is not enough: invalidating the stream provider makes it start again
    // and pick up the new kinds. Returns when isOnlineProvider has turned false, though the screen
    // may need a little longer to follow.
    void goOffline()
    {
        connection_->kinds_ = { QStringLiteral("none") };
        container_->invalidate(connectivityStreamProvider);
        ASSERT_TRUE(spinUntil([this] { return !container_->read(isOnlineProvider); }, 5000));
    }
    QString toastText() { return shownToastText(); }
    void snapshot(const QString& name)
    {
        // Spins for 400 ms so that pending layout and drawing get into the picture. The image is
        // only saved, not compared with anything.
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
    // Empty while the provider has no value, so the waits can compare it without a separate check.
    QString current() { return container_->read(currentBusinessIdProvider).valueOr(QString()); }

    std::unique_ptr<BusinessCloud> cloud_;
    // Borrowed from cloud_, and invalid once that is reset.
    cloud::CloudServer* server_ = nullptr;
    std::unique_ptr<AppDatabase> db_;
    // Created with the fixture, so it exists before SetUp hands it out; tests change its kinds_ to
    // go offline.
    std::shared_ptr<TestConnection> connection_ = std::make_shared<TestConnection>();
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<OverlayHost> host_;
    // Borrowed: the host takes the screen as its page, so this pointer is good only as long as
    // host_.
    ManageBusinessesScreen* screen_ = nullptr;
    Subscription currentIds_;
    CannedHttpServer logos_;
};

TEST_F(ManageBusinessesScreenTest, ListsTheActiveBusinessFirstAndOnlyItOffline)
{
    show();
    EXPECT_EQ(listedIds(), (QStringList { "biz-b", "biz-a", "biz-c" }));
    snapshot(QStringLiteral("manage_businesses"));
    connection_->kinds_ = { QStringLiteral("none") };
    container_->invalidate(connectivityStreamProvider);
    // Waits on the list itself, not only on the provider, because the screen follows the change a
    // moment later.
    ASSERT_TRUE(spinUntil([this] { return listedIds() == QStringList { "biz-b" }; }, 5000));
    EXPECT_NE(host_->findChild<QWidget*>(QStringLiteral("offlineBusinessBanner")), nullptr);
    // Being offline narrows what is listed, not what was loaded.
    EXPECT_EQ(screen_->all().size(), 3u);
    snapshot(QStringLiteral("manage_businesses_offline"));
    // Nothing changes while offline.
    QTest::mouseDClick(host_->findChild<QPushButton*>(QStringLiteral("businessRow_biz-b")), Qt::LeftButton);
    // biz-a has no row to tap offline, so the method is called directly to show that it refuses by
    // itself.
    screen_->switchToBusiness(QStringLiteral("biz-a"));
    // Checking that nothing happens needs time in which it could have happened.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
}

TEST_F(ManageBusinessesScreenTest, ADoubleTapMakesAnotherBusinessActive)
{
    show();
    QTest::mouseDClick(host_->findChild<QPushButton*>(QStringLiteral("businessRow_biz-c")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-c"); }, 10000));
    // The active id and the order of the list change separately, so each has its own wait.
    // value(0) gives an empty string for an empty list, where at(0) would assert.
    ASSERT_TRUE(spinUntil([this] { return listedIds().value(0) == QStringLiteral("biz-c"); }, 10000));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Switched to Mto wa Mbu Lodge.")));
}

TEST_F(ManageBusinessesScreenTest, DeletingReportsFailureAndMovesTheSelectionOnSuccess)
{
    show();
    server_->switches().setOffline(true); // the device still reports a connection
    // This only opens the confirmation; the delete starts when its button is clicked.
    screen_->deleteBusiness(QStringLiteral("biz-b"));
    QPushButton* confirm = nullptr;
    // The pointer is stored from inside the condition, so the widget that ended the wait is the
    // one clicked later.
    ASSERT_TRUE(spinUntil([&] {
        confirm = host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"));
        return confirm != nullptr;
    }, 5000));
    snapshot(QStringLiteral("manage_businesses_delete"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return toastText().contains(QStringLiteral("Could not delete business. Please try again.")); }, 10000));
    // A failed delete must leave both the list and the active business as they were.
    EXPECT_EQ(screen_->all().size(), 3u);
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
    server_->switches().setOffline(false);
    // The first dialog has to be gone, or the search for the second button could find the old one.
    ASSERT_TRUE(spinUntil([this] {
        return host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")) == nullptr;
    }, 5000));

    screen_->deleteBusiness(QStringLiteral("biz-b"));
    ASSERT_TRUE(spinUntil([&] {
        confirm = host_->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"));
        // Also waits until the button is visible, since the click that follows has to land on it.
        return confirm != nullptr && confirm->isVisible();
    }, 5000));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return screen_->all().size() == 2u; }, 10000));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Business deleted.")));
    // biz-a and biz-c are left, and the first of them becomes active.
    EXPECT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-a"); }, 10000));
    EXPECT_EQ(listedIds().value(0), QStringLiteral("biz-a"));
}

// Follows one screen through resizes in both directions and a lost connection, checking that the
// layout, the logos and the offline list stay in step.
TEST_F(ManageBusinessesScreenTest, RowsOnANarrowWindowTilesOnAWideOne)
{
    // Before show(), so the first load already brings both logo URLs.
    giveLogos();
    show();
    // The sizes sit on either side of both limits: 839 wide or 499 high still gives rows, while
    // 840 by 500 gives tiles. The last case has to stay 1280 wide, because the column count and
    // tile checks after the loop rely on it.
    const struct {
        QSize size;
        bool tiles;
    } cases[] = { { { 420, 800 }, false }, { { 839, 900 }, false }, { { 900, 499 }, false },
        { { 840, 500 }, true }, { { 1280, 800 }, true } };
    for (const auto& c : cases) {
        host_->resize(c.size);
        // A short spin so the layout can change after the resize.
        spinUntil([] { return false; }, 30);
        EXPECT_EQ(screen_->isWideLayout(), c.tiles) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(visible<PosTileGrid>() != nullptr, c.tiles);
        EXPECT_EQ(visible<QPushButton>(QStringLiteral("businessRow_biz-a")) != nullptr, !c.tiles);
    }
    ASSERT_TRUE(spinUntil([this] { return logosSettled(); }, 10000));
    // 1280 wide less the margins: ceil(1248 / 204) columns.
    EXPECT_EQ(visible<PosTileGrid>()->columns(), 7);
    auto* active = visible<PosTile>(QStringLiteral("businessTile_biz-b"));
    auto* withLogo = visible<PosTile>(QStringLiteral("businessTile_biz-a"));
    auto* refusedLogo = visible<PosTile>(QStringLiteral("businessTile_biz-c"));
    ASSERT_TRUE(active && withLogo && refusedLogo);
    EXPECT_TRUE(active->spec().selected);
    EXPECT_EQ(active->spec().footer, QStringLiteral("Active business"));
    EXPECT_EQ(withLogo->spec().footer, QStringLiteral("Double-tap to switch"));
    EXPECT_EQ(withLogo->spec().amount, QStringLiteral("Arusha"));
    EXPECT_EQ(withLogo->picture()->state(), RemotePicture::State::loaded);
    // The refused address ends as no picture, not as a load that is still waiting.
    EXPECT_EQ(refusedLogo->picture()->state(), RemotePicture::State::none);
    // Hovered only for the picture, then put back.
    refusedLogo->setHovered(true);
    snapshot(QStringLiteral("manage_businesses_wide"));
    refusedLogo->setHovered(false);

    host_->resize(420, 800);
    // The rows have logo views of their own. logosSettled() would be true before they exist, so
    // the wait asks for the view too.
    ASSERT_TRUE(spinUntil([this] { return logosSettled() && visible<BusinessLogoView>(QStringLiteral("businessLogo_biz-a")); }, 10000));
    EXPECT_EQ(visible<BusinessLogoView>(QStringLiteral("businessLogo_biz-a"))->state(), BusinessLogoView::State::picture);
    // The row falls back to an initial where the tile had no picture.
    EXPECT_EQ(visible<BusinessLogoView>(QStringLiteral("businessLogo_biz-c"))->state(), BusinessLogoView::State::initial);
    snapshot(QStringLiteral("manage_businesses_narrow_logos"));

    goOffline();
    host_->resize(1280, 800);
    // The lost connection and the wider window arrive independently, so one wait covers both
    // before the tile pointer is taken.
    ASSERT_TRUE(spinUntil([this] { return listedIds() == QStringList { "biz-b" } && visible<PosTile>(QStringLiteral("businessTile_biz-b")); }, 5000));
    auto* offlineTile = visible<PosTile>(QStringLiteral("businessTile_biz-b"));
    ASSERT_NE(offlineTile, nullptr);
    EXPECT_FALSE(offlineTile->isTappable());
    // The count is of all loaded businesses, so it stays at 3 while only one is listed.
    EXPECT_EQ(host_->findChild<HeaderStatsPill*>(QStringLiteral("businessCountPill"))->findChildren<QLabel*>().value(0)->text(), QStringLiteral("3"));
    snapshot(QStringLiteral("manage_businesses_wide_offline"));
}

TEST_F(ManageBusinessesScreenTest, TileTapsWaitOutADoubleClickAndADoubleTapSwitches)
{
    show({ 1280, 800 });
    auto* tile = visible<PosTile>(QStringLiteral("businessTile_biz-c"));
    ASSERT_NE(tile, nullptr);
    // The double click contains a first click, which on its own would open the actions sheet.
    QTest::mouseDClick(tile, Qt::LeftButton);
    // No actions sheet opens for the double tap's first click.
    spinUntil([] { return false; }, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    EXPECT_EQ(host_->findChild<QWidget*>(QStringLiteral("businessActionsSheet")), nullptr);
    ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-c"); }, 10000));
    ASSERT_TRUE(spinUntil([this] { return listedIds().value(0) == QStringLiteral("biz-c"); }, 10000));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Switched to Mto wa Mbu Lodge.")));

    // Looked up again because the switch reordered the list, and the old pointer may belong to a
    // replaced tile.
    tile = visible<PosTile>(QStringLiteral("businessTile_biz-a"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    // Right after a single click the sheet must still be closed: the tile cannot yet know whether
    // a second click follows.
    EXPECT_EQ(host_->findChild<QWidget*>(QStringLiteral("businessActionsSheet")), nullptr);
    EXPECT_TRUE(spinUntil([this] { return host_->findChild<QWidget*>(QStringLiteral("businessActionsSheet")) != nullptr; }, 5000));
}

TEST_F(ManageBusinessesScreenTest, SearchNarrowsByNameOrCategoryAndClosingClearsIt)
{
    // Gives biz-c a category of its own before the load, so "hotel" can match by category and
    // "retail" finds just the other two.
    waitForTask(cloud_->doc(QStringLiteral("businesses/biz-c")).set({ { QStringLiteral("businessCategory"), QStringLiteral("Hotel") } }, true));
    show();
    auto* toggle = host_->findChild<HeaderIconButton*>(QStringLiteral("businessSearchButton"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(screen_->isSearchOpen());
    EXPECT_TRUE(toggle->isActive());
    HeaderSearchField* field = screen_->searchField();
    // Opening the search moves the focus to the field, so the user can type at once.
    EXPECT_TRUE(field->hasFocus());
    // Case and outer blanks do not matter, as "  MAMA " shows. Adding a word can lose a match:
    // "lodge" finds biz-c, "kariakoo lodge" finds nothing. Results keep the listed order, with the
    // active biz-b first.
    const struct {
        const char* typed;
        QStringList shown;
    } cases[] = {
        { "lodge", { "biz-c" } },
        { "  MAMA ", { "biz-a" } },
        { "hotel", { "biz-c" } },
        { "retail", { "biz-b", "biz-a" } },
        { "kariakoo lodge", {} },
        { "", { "biz-b", "biz-a", "biz-c" } },
    };
    for (const auto& c : cases) {
        // Clears the field with key events, as a user would; on an empty field the backspace does
        // nothing.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(shownIds(), c.shown) << c.typed;
        // The no-match notice shows exactly when the result is empty.
        EXPECT_EQ(visible(QStringLiteral("businessSearchEmpty")) != nullptr, c.shown.isEmpty()) << c.typed;
        EXPECT_EQ(field->showsClear(), !QString::fromUtf8(c.typed).isEmpty()) << c.typed;
    }
    // The last case left the field empty, so this types a fresh search.
    QTest::keyClicks(field, QStringLiteral("lodge"));
    snapshot(QStringLiteral("manage_businesses_search"));
    host_->resize(1280, 800);
    // The filter must survive the change from rows to tiles, so biz-a stays out of the new layout
    // too.
    EXPECT_TRUE(spinUntil([this] { return visible<PosTile>(QStringLiteral("businessTile_biz-c")) != nullptr; }, 5000));
    EXPECT_EQ(visible<PosTile>(QStringLiteral("businessTile_biz-a")), nullptr);
    snapshot(QStringLiteral("manage_businesses_search_wide"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(screen_->isSearchOpen());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(shownIds(), (QStringList { "biz-b", "biz-a", "biz-c" }));
}

TEST_F(ManageBusinessesScreenTest, ASlowFirstLoadShowsTheSkeletonAndAReloadKeepsTheList)
{
    // Slows the server enough for the loading state to be seen; it stays in force for the reload
    // below.
    server_->switches().setDelayMs(700);
    // Built by hand because show() returns only after the load, when the skeleton has already
    // gone.
    host_ = std::make_unique<OverlayHost>();
    screen_ = new ManageBusinessesScreen(*container_);
    host_->setPage(screen_);
    host_->resize(420, 800);
    host_->show();
    auto* skeleton = host_->findChild<SmartSkeleton*>();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(spinUntil([&] { return skeleton->isSkeletonShown(); }, 5000));
    EXPECT_FALSE(screen_->isLoaded());
    snapshot(QStringLiteral("manage_businesses_loading"));
    ASSERT_TRUE(spinUntil([&] { return screen_->isLoaded() && !skeleton->isSkeletonShown(); }, 10000));
    EXPECT_EQ(listedIds(), (QStringList { "biz-b", "biz-a", "biz-c" }));

    bool reloaded = false;
    bool skeletonSeen = false;
    // Parameters, not captures: the coroutine outlives this lambda object.
    const auto reloadThenMark = [](ManageBusinessesScreen* screen, bool* done) -> QCoro::Task<> {
        co_await screen->reload();
        *done = true;
    };
    // Started without being awaited. It writes to the local flag through a pointer, so the spin
    // below has to see it finish before this function returns.
    reloadThenMark(screen_, &reloaded);
    spinUntil([&] {
        // Sampled at each poll and latched, so a skeleton that appears briefly and goes again
        // still counts.
        skeletonSeen = skeletonSeen || skeleton->isSkeletonShown();
        return reloaded;
    }, 10000);
    EXPECT_TRUE(reloaded);
    EXPECT_FALSE(skeletonSeen);
    EXPECT_NE(visible<QPushButton>(QStringLiteral("businessRow_biz-a")), nullptr);
}

TEST_F(ManageBusinessesScreenTest, ALongNameStaysOnOneLineInsideTheRow)
{
    const QString longName = QStringLiteral("Mto wa Mbu Lodge and Campsite of the Great Rift Valley Escarpment Road");
    waitForTask(cloud_->doc(QStringLiteral("businesses/biz-c")).set({ { QStringLiteral("businessName"), longName } }, true));
    show();
    auto* row = visible<QPushButton>(QStringLiteral("businessRow_biz-c"));
    ASSERT_NE(row, nullptr);
    // Gives the row time to be laid out and the name to be shortened to fit.
    spinUntil([] { return false; }, 50);
    EXPECT_LE(row->width(), 420);
    QLabel* name = nullptr;
    for (QLabel* l : row->findChildren<QLabel*>()) {
        // Matched by its beginning, since the label no longer holds the full name.
        if (l->text().startsWith(QStringLiteral("Mto wa Mbu")))
            name = l;
    }
    ASSERT_NE(name, nullptr);
    // The label's own text ends in an ellipsis, so the name was shortened to fit and not merely
    // cut off at the edge.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_LE(name->geometry().right(), row->width());
}

TEST_F(ManageBusinessesScreenTest, AnOwnerWithoutBusinessesSeesTheEmptyState)
{
    // All three are removed before the screen exists, so its first load is already empty.
    for (const char* id : { "biz-a", "biz-b", "biz-c" })
        waitForTask(cloud_->doc(QStringLiteral("businesses/") + QLatin1String(id)).remove());
    // With false, show() waits for a loaded but empty list.
    show({ 420, 800 }, false);
    ASSERT_TRUE(spinUntil([this] { return visible<EmptyState>() != nullptr; }, 5000));
    EXPECT_EQ(host_->findChild<HeaderStatsPill*>(QStringLiteral("businessCountPill"))->findChildren<QLabel*>().value(0)->text(), QStringLiteral("0"));
    // Having no businesses is a different state from a search without matches.
    EXPECT_EQ(visible(QStringLiteral("businessSearchEmpty")), nullptr);
    snapshot(QStringLiteral("manage_businesses_empty"));
    host_->resize(1280, 800);
    spinUntil([] { return false; }, 50);
    // A wide window keeps the empty state and does not build an empty grid.
    EXPECT_EQ(visible<PosTileGrid>(), nullptr);
    snapshot(QStringLiteral("manage_businesses_empty_wide"));
}

} // namespace
} // namespace kivora::test
