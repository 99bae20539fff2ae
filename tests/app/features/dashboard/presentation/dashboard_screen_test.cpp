/*
 * Runs the whole dashboard page in an overlay host, over a seeded shop database and a cloud server
 * inside the test process, and checks what a user would see after clicks, new sales, changed
 * rights and repeated visits. The fixture builds a provider container whose overrides supply the
 * database, clock, rights and cloud clients; open() then puts a fresh screen over that container.
 * Database rows, preferences and the container outlive the screen, so opening again within a test
 * acts as a later visit. Work finishes asynchronously, so tests poll for a state first and assert
 * it afterwards.
 */
#include "app_look.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "finance_fixture.h"
#include "wait_for_task.h"

#include "core/data/memory_preferences_store.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/dashboard/data/dashboard_profile_cache.h"
#include "features/dashboard/data/dashboard_profile_loader.h"
#include "features/dashboard/data/dashboard_providers.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/dashboard_cards.h"
#include "features/dashboard/presentation/widgets/dashboard_lists.h"
#include "features/dashboard/presentation/widgets/sales_performance_card.h"
#include "features/dashboard/presentation/widgets/website_interest_sheet.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QAbstractItemModelTester>
#include <QPieSeries>
#include <QPieSlice>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

// Holds the rights of the current user. The permission override in SetUp watches this provider, so
// setting it changes the rights without building a new container.
const StateProvider<PermissionService> dashRights(
    QStringLiteral("dashRights"), [](Ref) { return PermissionService::owner(); });

PermissionService member(std::initializer_list<AppPermission> rights, DataScope scope = DataScope::all)
{
    return PermissionService::forMember(PermissionSet(rights), scope);
}

// The home page over a seeded shop and an in-process cloud stand-in with one signed-in owner.
// The device clock stands at Sunday 15 March 2026, local noon.
class DashboardScreenTest : public FinanceTest {
protected:
    // The order matters: the base fixture comes first because the database is taken from it, the
    // server must be started before its address is handed to the clients, and the sign-in must be
    // done before the container takes their auth object.
    void SetUp() override
    {
        FinanceTest::SetUp();
        test::useAppLook();
        prefs = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs);
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        // Short waits keep the tests quick. The values belong to the class and not to one screen,
        // so they outlast a test and are written afresh before each one.
        DashboardScreen::timing() = { 40, 60, 60 };
        WebsiteInterestSheet::timing().closeAfterThanksMs = 30;
        *time.micros = QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope
        // with pointers that were never filled.
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        // The server's files go into the temporary directory, which is removed together with the
        // fixture object.
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        ASSERT_TRUE(server->start());
        clients = std::make_unique<test::CloudClientSet>(server->baseUrl());
        uid = clients->signIn(QStringLiteral("owner@example.com"));
        // The container gets a bare pointer; the database stays with the base fixture and has to
        // outlive the container.
        AppDatabase* database = &db();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(time.clock()),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(dashRights); }),
            cloudAuthProvider.overrideWithValue(&clients->auth()),
            cloudDocumentsProvider.overrideWithValue(clients->documents()),
            userProfileStreamProvider.overrideWithValue(std::nullopt),
            tenantOwnerUidProvider.overrideWithValue(std::nullopt),
            dashboardTickIntervalMsProvider.overrideWithValue(0),
        });
        // The selected business id matches the one entry in the list, which is where the hero
        // card's "DUKA LA MAMA" comes from; the display name gives "Amina" in the greeting.
        profileDoc = { { "displayName", "Amina Juma" }, { "selectedBusinessId", QString::fromLatin1(kShop) },
            { "businesses", QVariantList { QVariantMap { { "id", QString::fromLatin1(kShop) },
                                { "businessName", "Duka la Mama" }, { "name", "Duka la Mama" } } } } };
    }
    // Takes things down in the reverse order of use: the screen refers to the container, the
    // container holds pointers to the clients' auth and documents, and the clients talk to the
    // server. The base fixture with the database goes last.
    void TearDown() override
    {
        closeScreen();
        container.reset();
        clients.reset();
        server.reset();
        // The count of open sheets, the language and the preferences instance are global, so a
        // value left behind would leak into the next test.
        sheetOpenNotifier().setValue(0);
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        PreferencesStore::setInstance(nullptr);
        FinanceTest::TearDown();
    }

    // Writes a sale straight into the tables. The status follows from the amounts: 5,000 paid of
    // 8,000 is "partial", paid in full or more is "paid". A createdAt of 0 stands for the
    // fixture's present time, and the date is given separately as text, so a sale can be dated
    // days before it was recorded.
    void addSale(const QString& id, const QString& date, double total, double paid,
        const QString& customer = QStringLiteral("Asha"), const QString& createdBy = {}, qint64 createdAt = 0)
    {
        // The values are bound by position: the date goes in twice, for the sale and its due date,
        // and the total twice, for subtotal and total, as the tax is fixed at 0.
        exec(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, date, "
                            "due_date, status, doc_type, subtotal, tax, total, amount_paid, payment_method, "
                            "returned_amount, created_by, created_at, updated_at, is_deleted) VALUES (?, ?, '', ?, ?, ?, ?, ?, "
                            "'invoice', ?, 0, ?, ?, 'cash', 0, ?, ?, ?, 0)"),
            { id, QString::fromLatin1(kShop), customer, QStringLiteral("INV-") + id, date, date,
                paid >= total ? QStringLiteral("paid") : QStringLiteral("partial"), total, total, paid, createdBy,
                createdAt ? createdAt : time.millis(), time.millis() });
        // One line of quantity 1 carries the full total, so item sums agree with the invoice.
        exec(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, total) VALUES (?, ?, ?, 1, ?, ?)"),
            { id + QStringLiteral("-1"), id, QStringLiteral("Sukari"), total, total });
        // The money paid lands in the till, as a sale's deposit moves it.
        exec(QStringLiteral("UPDATE cash_accounts SET balance = balance + ? WHERE business_id = ? AND id = 'pm_cash'"),
            { paid, QString::fromLatin1(kShop) });
    }
    // The counterpart of addSale: an approved expense whose amount leaves the same till. Both
    // change the balance with an UPDATE, which does nothing while no 'pm_cash' account exists.
    void addExpense(const QString& id, const QString& date, const QString& category, double amount)
    {
        exec(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, note, recipient, "
                            "payment_method, status, created_at, updated_at, is_deleted) "
                            "VALUES (?, ?, ?, ?, ?, '', 'Vendor', 'cash', 'approved', 1, 1, 0)"),
            { id, QString::fromLatin1(kShop), category, amount, date });
        exec(QStringLiteral("UPDATE cash_accounts SET balance = balance - ? WHERE business_id = ? AND id = 'pm_cash'"),
            { amount, QString::fromLatin1(kShop) });
    }
    // With the default threshold of 5 a quantity of 3 counts as low and 50 does not.
    void addItem(const QString& id, const QString& name, double quantity, double threshold = 5)
    {
        exec(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, quantity, low_stock_threshold, "
                            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1)"),
            { id, QString::fromLatin1(kShop), name, quantity, threshold });
    }
    // No creator is recorded, so these customers belong to no particular member.
    void addCustomer(const QString& id, const QString& name)
    {
        exec(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, balance, created_at, updated_at) "
                            "VALUES (?, ?, ?, '', 0, 1, 1)"),
            { id, QString::fromLatin1(kShop), name });
    }
    // Fills the shop with figures that the tests quote as literals, so a change here means
    // recalculating them. The sales of 11, 13 and 15 March make a week of 50,000, and the 20,000
    // of 5 March falls in the week before. The ids are fixed, so call it once per test.
    void seedBusyShop()
    {
        // The till has to exist before the first sale, or the payments would update no row and the
        // balance would stay at 0.
        exec(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
                            "VALUES ('pm_cash', ?, 'Cash', 'Cash', 0, 1, 1)"),
            { QString::fromLatin1(kShop) });
        addSale(QStringLiteral("s1"), QStringLiteral("2026-03-15"), 12000, 12000, QStringLiteral("Asha"), uid);
        addSale(QStringLiteral("s2"), QStringLiteral("2026-03-13"), 30000, 30000, QStringLiteral("Baraka"), uid);
        // The odd one out: only partly paid, and created by someone other than the signed-in user.
        addSale(QStringLiteral("s3"), QStringLiteral("2026-03-11"), 8000, 5000, QStringLiteral("Neema"), QStringLiteral("other"));
        addSale(QStringLiteral("s4"), QStringLiteral("2026-03-05"), 20000, 20000, {}, uid);
        addExpense(QStringLiteral("e1"), QStringLiteral("2026-03-14"), QStringLiteral("Rent"), 15000);
        addItem(QStringLiteral("i1"), QStringLiteral("Mchele"), 3);
        addItem(QStringLiteral("i2"), QStringLiteral("Chumvi"), 0);
        addItem(QStringLiteral("i3"), QStringLiteral("Unga"), 50);
        addCustomer(QStringLiteral("c1"), QStringLiteral("Asha"));
        addCustomer(QStringLiteral("c2"), QStringLiteral("Baraka"));
    }

    // Starts a new visit: any earlier screen is closed, a new one is built over the same container
    // and preferences, and the call returns once the page is ready with its figures or the wait
    // has run out.
    void open(QSize size = { 1280, 800 })
    {
        closeScreen();
        host = std::make_unique<OverlayHost>();
        DashboardScreen::Options o;
        // The callbacks read the fixture's fields when the screen calls them, not when it is
        // built, so a test can change the route or the launcher's answer while the page is open.
        o.location = [this] { return location; };
        o.launcher = [this](QUrl url) -> QCoro::Task<bool> {
            opened << url;
            co_return launcherWorks;
        };
        // The count goes up before the failure is thrown, so a failed fetch is counted as an
        // attempt too.
        o.fetchProfile = [this](QString) -> QCoro::Task<QVariantMap> {
            ++fetches;
            if (fetchFails)
                throw std::runtime_error("offline");
            // A copy: the document is answered again on the next visit.
            QVariantMap answer = profileDoc;
            co_return answer;
        };
        screen = new DashboardScreen(*container, [this](const QString& p) { went << p; }, o);
        host->setPage(screen);
        host->resize(size);
        host->show();
        // The checks stand in this order because the figures are only worth asking for once the
        // page and its hero card exist.
        waitFor([this] { return screen->isReady() && screen->heroCard() && hasFigures(); });
        settle();
    }
    // The host owns the page, so destroying it destroys the screen, and the bare pointer is
    // cleared at once. Handling the pending events here keeps what the old page queued from
    // running into the next one.
    void closeScreen()
    {
        host.reset();
        screen = nullptr;
        QApplication::processEvents();
    }
    // Looks at the provider's present state without waiting; a null pointer means that no value is
    // there yet.
    bool hasFigures()
    {
        const auto v = container->read(dashboardFiguresProvider);
        return v.valueOrNull() != nullptr;
    }
    // Polls every 5 ms while the event loop keeps running, so timers and coroutines can move on.
    // Running out of time is not reported as a failure: the caller has to assert the condition
    // afterwards. The limit is measured in real time, not on the fixture's fixed clock.
    void waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QTest::qWait(5);
            QCoreApplication::processEvents();
        }
    }
    // Matches both object name and type and gives null when either differs. A host must be open.
    template <class W = QWidget> W* find(const QString& name) const { return host->findChild<W*>(name); }
    // isVisible() also needs all parents to be shown, so a card inside a hidden section counts as
    // not shown.
    bool shown(const QString& name) const
    {
        QWidget* w = find(name);
        return w && w->isVisible();
    }
    // ASSERT_TRUE leaves only this helper. With a null widget the test is marked as failed, but
    // the caller carries on with its next line.
    void click(QWidget* w)
    {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
    // Joins the toast's non-empty labels in one string; the result is empty when no toast is up,
    // which is what the wait for an error relies on.
    QString toastText() const
    {
        QWidget* toast = AppNotification::current();
        if (!toast)
            return {};
        QStringList texts;
        for (QLabel* l : toast->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        return texts.join(u' ');
    }
    void picture(const QString& name)
    {
        // Past a side panel's slide and the charts' growth.
        QTest::qWait(450);
        QApplication::processEvents();
        // The directory macro has to be a string literal, because it is joined to its neighbours
        // at compile time.
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        const QImage image = host->grab().toImage();
        EXPECT_TRUE(image.save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png")));
        // The whole page as it scrolls, for the lower cards.
        if (QWidget* content = find(QStringLiteral("dashboardContent")); content && !find(QStringLiteral("websiteInterestSheet")))
            content->grab().toImage().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral("_page.png"));
    }

    // Also installed as the global preferences instance, so what a test writes here is what the
    // page reads.
    std::shared_ptr<MemoryPreferencesStore> prefs;
    // Declared before the server so that it is destroyed after it: members go in reverse order.
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<test::CloudClientSet> clients;
    QString uid;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Owned by the host. Valid from open() until closeScreen(), and replaced by each new open().
    DashboardScreen* screen = nullptr;
    QString location = QStringLiteral("/");
    QStringList went;
    QList<QUrl> opened;
    bool launcherWorks = true;
    int fetches = 0;
    bool fetchFails = false;
    QVariantMap profileDoc;
};

// The stored reward key decides about the burst. The first open finds none, triggers once and
// stores it; the second open in the same test finds it and stays at 0.
TEST_F(DashboardScreenTest, FirstStartPlaysTheBurstOnceAndTheCardOpensMasked)
{
    seedBusyShop();
    open();
    EXPECT_EQ(screen->rewardTrigger(), 1);
    EXPECT_TRUE(prefs->getBool(DashboardProfileCache::rewardSeenKey).value_or(false));
    waitFor([this] { return !screen->showsReward(); });
    EXPECT_FALSE(screen->showsReward());

    DashboardHeroCard* hero = screen->heroCard();
    EXPECT_EQ(hero->texts().balance, QStringLiteral("•••• ••••"));
    click(find(QStringLiteral("heroEyeButton")));
    // The till: 12,000 + 30,000 + 5,000 + 20,000 paid in, 15,000 of rent paid out.
    EXPECT_EQ(screen->heroCard()->texts().balance, QStringLiteral("TSh 52,000"));
    // The count is of customer records, of which two are seeded, not of the three names found on
    // sales.
    EXPECT_EQ(screen->heroCard()->texts().clients, QStringLiteral("2"));
    // The business name comes with the profile, which may arrive after the figures that open()
    // waits for.
    waitFor([this] { return screen->heroCard()->texts().businessName == QStringLiteral("DUKA LA MAMA"); });
    EXPECT_EQ(screen->heroCard()->texts().businessName, QStringLiteral("DUKA LA MAMA"));
    EXPECT_TRUE(screen->greetingText().startsWith(QStringLiteral("Good afternoon, Amina")));
    EXPECT_EQ(screen->dateText(), QStringLiteral("Sun, 15 Mar"));

    // An opened eye is not remembered: the new visit starts masked again.
    open();
    EXPECT_EQ(screen->rewardTrigger(), 0);
    EXPECT_FALSE(screen->showsReward());
    EXPECT_EQ(screen->heroCard()->texts().balance, QStringLiteral("•••• ••••"));
}

// One sale of 7,000 has to reach every figure on the open page: the till goes from 52,000 to
// 59,000 and the week from 50,000 to 57,000, without a reload by the test.
TEST_F(DashboardScreenTest, FiguresFollowANewSaleAndAPeriodTap)
{
    seedBusyShop();
    open();
    click(find(QStringLiteral("heroEyeButton")));
    auto* revenue = find<RevenueSnapshotCard>(QStringLiteral("revenueSnapshotCard"));
    ASSERT_TRUE(revenue);
    // 12,000 + 30,000 + 8,000: revenue counts the full sale totals, while the till counts only
    // what was paid.
    EXPECT_EQ(revenue->amountText(), QStringLiteral("TSh 50,000")); // the rolling week
    addSale(QStringLiteral("s5"), QStringLiteral("2026-03-15"), 7000, 7000, QStringLiteral("Zawadi"), uid);
    waitFor([this] { return screen->heroCard()->texts().balance == QStringLiteral("TSh 59,000"); });
    EXPECT_EQ(screen->heroCard()->texts().balance, QStringLiteral("TSh 59,000"));
    EXPECT_EQ(revenue->amountText(), QStringLiteral("TSh 57,000"));
    auto* recent = find<RecentActivityList>(QStringLiteral("recentActivityList"));
    ASSERT_TRUE(recent);
    EXPECT_TRUE(recent->shownTexts().join(u'|').contains(QStringLiteral("Zawadi INV-s5 +TSh 7,000")));
    // The ring takes the week's new shares: its sections add up to the week, the chosen one
    // spans its share.
    auto* ring = find<CategoryRingChart>(QStringLiteral("categoryRingChart"));
    ASSERT_TRUE(ring);
    const QList<QAbstractSeries*> series = ring->chart()->series();
    ASSERT_EQ(series.size(), 2);
    const auto* sections = qobject_cast<QPieSeries*>(series[0]);
    const auto* chosen = qobject_cast<QPieSeries*>(series[1]);
    ASSERT_TRUE(sections && chosen);
    double week = 0;
    for (const QPieSlice* slice : sections->slices())
        week += slice->value();
    EXPECT_DOUBLE_EQ(week, 57000);
    // The first section is the chosen one at the start. Its angle is its value's part of the week
    // times 360 degrees, compared with a tiny tolerance for rounding in floating point.
    EXPECT_NEAR(chosen->pieEndAngle() - chosen->pieStartAngle(), sections->slices().first()->value() / week * 360.0, 1e-9);

    click(find(QStringLiteral("yearPeriodButton")));
    // The year adds the sale of 5 March: 57,000 + 20,000. A year has no earlier period to be
    // compared with, so no change is shown.
    waitFor([&] { return revenue->amountText() == QStringLiteral("TSh 77,000"); });
    EXPECT_EQ(revenue->amountText(), QStringLiteral("TSh 77,000"));
    EXPECT_FALSE(revenue->showsChange());
    click(find(QStringLiteral("todayPeriodButton")));
    // Today holds 12,000 + 7,000. Yesterday had an expense but no sale, and growth from nothing
    // reads as +100.0%.
    waitFor([&] { return revenue->amountText() == QStringLiteral("TSh 19,000"); });
    EXPECT_EQ(revenue->changeText(), QStringLiteral("+100.0%"));

    click(find(QStringLiteral("recentActivityViewAllButton")));
    click(find(QStringLiteral("lowStockViewAllButton")));
    // The page does not navigate by itself; it hands the routes to the callback, which collects
    // them in the order of the clicks.
    EXPECT_EQ(went, (QStringList { "/sales", "/inventory" }));
}

// Insights that arrive after the page is shown, beside a hero card taller than them, get the
// room they need.
TEST_F(DashboardScreenTest, InsightsArrivingLaterGetTheirHeight)
{
    open();
    auto* insights = find<BusinessInsightsCard>(QStringLiteral("insightsCard"));
    ASSERT_TRUE(insights);
    // The card must start empty, otherwise the wait below would not show that the insight arrived
    // later.
    ASSERT_TRUE(insights->insights().isEmpty());
    // The first sale of the month: the business is profitable.
    addSale(QStringLiteral("s1"), QStringLiteral("2026-03-15"), 12000, 12000, QStringLiteral("Asha"), uid);
    waitFor([&] { return insights->insights().size() == 1; });
    ASSERT_EQ(insights->insights().size(), 1);
    settle();
    ASSERT_TRUE(insights->hasHeightForWidth());
    // The new height comes with a later layout pass, so it is polled for up to a second.
    waitFor([&] { return insights->height() == insights->heightForWidth(insights->width()); }, 1000);
    EXPECT_TRUE(insights->isVisible());
    EXPECT_EQ(insights->height(), insights->heightForWidth(insights->width()));
}

// Each row sets the rights before opening, then checks which cards exist and which rows the
// activity list holds. Sale rows are recognised by "+TSh" and expenses by the category "Rent". The
// balance is masked in every case because no one has touched the eye.
TEST_F(DashboardScreenTest, WhatEachMemberSees)
{
    seedBusyShop();
    struct Case {
        const char* what;
        PermissionService rights;
        bool sales;
        bool lowStock;
        bool eye;
        const char* clients;
        bool saleRows;
        bool expenseRows;
    };
    // The two members differ in the client count: the cashier lacks the customer right and sees
    // dots, while the other has it but no eye button, so the number is shown openly.
    const std::vector<Case> cases = {
        { "owner", PermissionService::owner(), true, true, true, "••", true, true },
        { "cashier", member({ AppPermission::viewSales, AppPermission::createSale }), true, false, false, "••", true, false },
        // Only the customers visible to the member count; none of the seeded ones is theirs.
        { "member without sales", member({ AppPermission::viewCustomers, AppPermission::manageExpenses }), false, false,
            false, "0", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dashRights.set(*container, c.rights);
        open();
        EXPECT_EQ(shown(QStringLiteral("revenueSnapshotCard")), c.sales);
        EXPECT_EQ(shown(QStringLiteral("salesPerformanceCard")), c.sales);
        EXPECT_EQ(shown(QStringLiteral("topPerformersCard")), c.sales);
        EXPECT_EQ(shown(QStringLiteral("lowStockSection")), c.lowStock);
        EXPECT_EQ(shown(QStringLiteral("heroEyeButton")), c.eye);
        EXPECT_EQ(screen->heroCard()->texts().clients, QString::fromUtf8(c.clients));
        EXPECT_EQ(screen->heroCard()->texts().balance, QStringLiteral("•••• ••••"));
        const QString rows = find<RecentActivityList>(QStringLiteral("recentActivityList"))->shownTexts().join(u'|');
        EXPECT_EQ(rows.contains(QStringLiteral("+TSh")), c.saleRows) << rows.toStdString();
        EXPECT_EQ(rows.contains(QStringLiteral("Rent")), c.expenseRows) << rows.toStdString();
        if (c.sales)
            picture(QStringLiteral("rights_") + QString::fromLatin1(c.what).replace(u' ', u'_'));
    }
    // An own scope: the figures stand on the member's own sales only.
    dashRights.set(*container, member({ AppPermission::viewSales }, DataScope::own));
    // Neema's sale is the only one with another creator, so her name must be missing from a list
    // limited to the member's own sales.
    open();
    const QString rows = find<RecentActivityList>(QStringLiteral("recentActivityList"))->shownTexts().join(u'|');
    EXPECT_FALSE(rows.contains(QStringLiteral("Neema"))) << rows.toStdString();
}

// Checks the switch between stacked and side by side on the real layout, one pixel below the limit
// and exactly on it.
TEST_F(DashboardScreenTest, HeroAreaStacksBelow720)
{
    seedBusyShop();
    open({ 900, 800 });
    HeroArea* area = screen->heroArea();
    for (int target : { 719, 720 }) {
        // The area is not as wide as the window, so the window is corrected by the remaining
        // difference: an area 30 pixels too wide takes 30 off the window. The layout may react to
        // the new size, hence several rounds, with six as the limit.
        for (int i = 0; i < 6 && area->width() != target; ++i) {
            host->resize(host->width() + (target - area->width()), 800);
            QTest::qWait(20);
            QApplication::processEvents();
        }
        ASSERT_EQ(area->width(), target);
        EXPECT_EQ(area->isSideBySide(), target >= 720) << target;
    }
    // The card keeps its proportions and is never wider than 440.
    host->resize(1280, 800);
    QTest::qWait(20);
    const QRect card = screen->heroCard()->cardRect();
    EXPECT_LE(card.width(), 440);
    // The sides stand at about 1.586 to 1, which gives a card of 440 a height near 277. The
    // tolerance covers rounding to whole pixels.
    EXPECT_NEAR(double(card.width()) / card.height(), 85.60 / 53.98, 0.02);
}

TEST_F(DashboardScreenTest, RatePromptOnlyWithNoSheetAndOnTheRoute)
{
    struct Case {
        const char* what;
        int sheets;
        const char* at;
        bool shown;
    };
    const Case cases[] = {
        { "plain", 0, "/", true },
        { "a sheet is open", 1, "/", false },
        { "another route", 0, "/sales", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing removes the prompt count of the case before, so each case starts as if nothing
        // had been shown.
        prefs->clear();
        // The first launch is set eight days back from the real clock, not from the fixture's day
        // in March.
        prefs->setInt(QStringLiteral("rating_first_launch_at"), QDateTime::currentMSecsSinceEpoch() - 8LL * 86400000);
        sheetOpenNotifier().setValue(c.sheets);
        // Read only when the wait is over: the user has moved on by then.
        location = QString::fromLatin1(c.at);
        open();
        // In the cases without a dialog this wait runs its full 600 ms, which gives an unwanted
        // dialog time to appear.
        waitFor([this] { return find(QStringLiteral("rateAppDialog")) != nullptr; }, 600);
        EXPECT_EQ(find(QStringLiteral("rateAppDialog")) != nullptr, c.shown);
        // Shown means counted; not shown leaves it to the next visit.
        EXPECT_EQ(prefs->getInt(QStringLiteral("rating_prompt_count")).value_or(0), c.shown ? 1 : 0);
        if (c.shown)
            picture(QStringLiteral("rate_dialog_en_1280"));
        // The count is global; left at 1 it would go on holding back the prompt.
        sheetOpenNotifier().setValue(0);
    }
}

// Walks through four outcomes of one offer: declined, left before it appeared, sent without
// success, and sent again with success. The preference flag asks for the sheet, and each part sets
// it anew because the part before used it up.
TEST_F(DashboardScreenTest, WebsiteOfferFlows)
{
    const QString flag = QStringLiteral("pending_website_interest");
    // Maybe Later: the flag is gone and the sheet never comes back.
    prefs->setBool(flag, true);
    open({ 420, 800 });
    waitFor([this] { return find(QStringLiteral("websiteInterestSheet")) != nullptr; });
    ASSERT_TRUE(shown(QStringLiteral("websiteInterestSheet")));
    picture(QStringLiteral("website_sheet_en_420"));
    click(find(QStringLiteral("websiteMaybeLaterButton")));
    waitFor([this] { return !prefs->contains(QStringLiteral("pending_website_interest")); });
    EXPECT_FALSE(prefs->contains(flag));
    open({ 420, 800 });
    // Longer than the 60 ms wait before the sheet, so its absence is a real result and not just
    // too early a look.
    QTest::qWait(150);
    EXPECT_FALSE(find(QStringLiteral("websiteInterestSheet")));

    // Leaving within the wait: no sheet, and the flag goes all the same.
    prefs->setBool(flag, true);
    // open() takes time of its own, so the wait is stretched to make sure the route changes before
    // it ends.
    DashboardScreen::timing().websiteNudgeMs = 1500;
    open();
    location = QStringLiteral("/sales");
    waitFor([&] { return !prefs->contains(flag); });
    EXPECT_FALSE(prefs->contains(flag));
    EXPECT_FALSE(find(QStringLiteral("websiteInterestSheet")));
    DashboardScreen::timing().websiteNudgeMs = 60;

    // Nothing reached anyone: the error shows and the form keeps the notes.
    location = QStringLiteral("/");
    prefs->setBool(flag, true);
    launcherWorks = false;
    // Both ways out are closed: the launcher refuses to open a link and the server cannot take the
    // request.
    server->switches().setOffline(true);
    open();
    waitFor([this] { return find(QStringLiteral("websiteInterestSheet")) != nullptr; });
    click(find(QStringLiteral("websiteGetStartedButton")));
    auto* sheet = find<WebsiteInterestSheet>(QStringLiteral("websiteInterestSheet"));
    ASSERT_TRUE(sheet);
    sheet->notes()->setPlainText(QStringLiteral("Duka la nguo mtandaoni"));
    picture(QStringLiteral("website_form_en_1280"));
    click(find(QStringLiteral("websiteSubmitButton")));
    // The toast alone is not enough: the sheet must also have finished submitting before its state
    // is compared.
    waitFor([&] { return !sheet->isSubmitting() && !toastText().isEmpty(); }, 15000);
    EXPECT_EQ(toastText(), QStringLiteral("Could not open WhatsApp. Please make sure it is installed."));
    EXPECT_EQ(sheet->face(), WebsiteInterestSheet::Face::form);
    EXPECT_EQ(sheet->notes()->toPlainText(), QStringLiteral("Duka la nguo mtandaoni"));
    EXPECT_EQ(opened.size(), 2); // the short form, then the API form

    // The chat opens: the thank-you, then the sheet closes by itself.
    server->switches().setOffline(false);
    launcherWorks = true;
    // Emptied so that the count below covers the second attempt alone: the first link opens, so
    // the other form is not tried.
    opened.clear();
    click(find(QStringLiteral("websiteSubmitButton")));
    // The thank-you lasts only 30 ms here, so the test waits for the sheet to go. The sheet
    // pointer must not be used after this.
    waitFor([&] { return !find(QStringLiteral("websiteInterestSheet")); }, 15000);
    EXPECT_FALSE(find(QStringLiteral("websiteInterestSheet")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
    EXPECT_FALSE(prefs->contains(flag));
    // Reads the request back through the cloud client, filed under the user's id, which shows that
    // it reached the server and not just the chat.
    const DocumentSnapshot request = test::waitForTask(clients->documents().doc(QStringLiteral("websiteRequests/") + uid).get());
    ASSERT_TRUE(request.exists());
    EXPECT_EQ(request.value(QStringLiteral("uid")).toString(), uid);
    EXPECT_EQ(request.value(QStringLiteral("notes")).toString(), QStringLiteral("Duka la nguo mtandaoni"));
    EXPECT_EQ(request.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
}

TEST_F(DashboardScreenTest, ProfileFetchedOnceADayUnlessForced)
{
    struct Case {
        const char* what;
        qint64 ageMs;
        bool fails;
        int fetches;
        bool stamped;
    };
    const qint64 day = 24LL * 60 * 60 * 1000;
    // A day is the limit, and it counts as reached at exactly 24 hours: one minute less gives no
    // fetch. An age of -1 means that no time is stored at all.
    const Case cases[] = {
        { "23 h 59 min old", day - 60000, false, 0, false },
        { "24 h old", day, false, 1, true },
        { "never fetched", -1, false, 1, true },
        { "a failed fetch keeps the card's name and stamps nothing", day, true, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs->clear();
        // Set again after each clear, so the burst does not play over the page in these cases.
        prefs->setBool(DashboardProfileCache::rewardSeenKey, true);
        // A cached name that differs from the one in the profile shows which source the card used.
        // It is stored with the matching shop and user ids.
        prefs->setString(DashboardProfileCache::businessNameKey, QStringLiteral("Duka la Zamani"));
        prefs->setString(DashboardProfileCache::businessIdKey, QString::fromLatin1(kShop));
        prefs->setString(DashboardProfileCache::profileUidKey, uid);
        // 0 is also what the later read falls back to when no time is stored, so "unchanged" works
        // for the case that was never fetched.
        const qint64 before = c.ageMs < 0 ? 0 : time.millis() - c.ageMs;
        if (c.ageMs >= 0)
            prefs->setInt(DashboardProfileCache::fetchedAtKey, before);
        fetches = 0;
        fetchFails = c.fails;
        open();
        // Time for a fetch that should not happen to show up in the count.
        QTest::qWait(100);
        EXPECT_EQ(fetches, c.fetches);
        const qint64 stamp = prefs->getInt(DashboardProfileCache::fetchedAtKey).value_or(0);
        EXPECT_EQ(stamp != before, c.stamped);
        const QString name = screen->heroCard()->texts().businessName;
        // The new name appears only after a fetch that succeeded; without one the card keeps the
        // cached name.
        EXPECT_EQ(name, c.fetches && !c.fails ? QStringLiteral("DUKA LA MAMA") : QStringLiteral("DUKA LA ZAMANI"));
    }
}

TEST_F(DashboardScreenTest, LowStockModelAndCards)
{
    LowStockModel model;
    // Watches the model's signals and row counts and aborts on the first inconsistency, so each
    // setItems() call below is a check even without an expectation after it. Declared after the
    // model, it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<QVariantMap> items;
    for (int i = 0; i < 15; ++i)
        items << QVariantMap { { "name", QStringLiteral("Bidhaa %1").arg(i) }, { "currentStock", i % 3 } };
    model.setItems(items, false);
    EXPECT_EQ(model.rowCount(), 15);
    // Row 2 held a stock of 2 and was low; the row count stays the same, so only its content may
    // change.
    items[2][QStringLiteral("currentStock")] = 0;
    model.setItems(items, false);
    EXPECT_EQ(model.card(2).label, QStringLiteral("Out"));
    // Shorter list and other language in one step: the rows that stay must take the new texts as
    // well.
    model.setItems(items.mid(0, 4), true);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.card(0).label, QStringLiteral("Imekwisha"));
    model.setItems({}, false);
    EXPECT_EQ(model.rowCount(), 0);

    seedBusyShop();
    open();
    auto* section = find<LowStockAlertsSection>(QStringLiteral("lowStockSection"));
    ASSERT_TRUE(section);
    // Mchele with 3 and Chumvi with 0 lie within their threshold of 5; Unga with 50 does not.
    EXPECT_EQ(section->countText(), QStringLiteral("2"));
    QListView* view = find<QListView>(QStringLiteral("lowStockListView"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->rowCount(), 2);
}

TEST_F(DashboardScreenTest, SalesChartPicksADayOnlyOnABar)
{
    seedBusyShop();
    open();
    auto* card = find<SalesPerformanceCard>(QStringLiteral("salesPerformanceCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->selectedDay(), 6);
    EXPECT_EQ(card->dayMetricLabel(), QStringLiteral("Sunday"));
    // Friday is 13 March, two days before today at index 6, hence index 4.
    EXPECT_EQ(card->peakLine(), QStringLiteral("Friday was your strongest day at TSh 30,000."));
    const QList<BarTone> tones = card->chart()->tones();
    EXPECT_EQ(tones.value(6), BarTone::selected);
    EXPECT_EQ(tones.value(4), BarTone::peak);
    // Picking the peak day turns its bar to the selected tone, so no bar has the peak tone any
    // more.
    card->chart()->touch(4);
    EXPECT_EQ(card->selectedDay(), 4);
    EXPECT_EQ(card->chart()->tones().count(BarTone::peak), 0);
    // One step outside the seven bars on either side: the choice stays where it was.
    card->chart()->touch(-1);
    card->chart()->touch(7);
    EXPECT_EQ(card->selectedDay(), 4);
}

// The week's change shows only against seven days that had sales: none on an empty shop, the
// change once the week before has some, none again when that sale goes.
TEST_F(DashboardScreenTest, TheWeeksChangeShowsOnlyAgainstAWeekWithSales)
{
    open();
    auto* card = find<SalesPerformanceCard>(QStringLiteral("salesPerformanceCard"));
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->showsChange());
    seedBusyShop(); // 50,000 this week against 20,000 the week before
    waitFor([card] { return card->showsChange(); });
    EXPECT_TRUE(card->showsChange());
    // (50,000 - 20,000) / 20,000 is 150 percent. The badge shows it without a sign.
    EXPECT_EQ(card->changeText(), QStringLiteral("150.0%"));
    // The row is only marked as deleted. It was the one sale of the week before, so there is
    // nothing left to compare with.
    exec(QStringLiteral("UPDATE invoices SET is_deleted = 1 WHERE id = 's4'"));
    waitFor([card] { return !card->showsChange(); });
    EXPECT_FALSE(card->showsChange());
}

// Saves the page in both languages, wide and narrow, for an owner and a cashier. The shots of the
// empty shop must come first in the table, because the seeded rows stay in the database for the
// rest of the test.
TEST_F(DashboardScreenTest, Pictures)
{
    struct Shot {
        const char* name;
        bool busy;
        bool swahili;
        QSize size;
        bool owner;
        bool reveal;
    };
    const Shot shots[] = {
        { "empty_owner_en_1280", false, false, { 1280, 800 }, true, false },
        { "empty_owner_sw_420", false, true, { 420, 800 }, true, false },
        { "busy_owner_masked_en_1280", true, false, { 1280, 800 }, true, false },
        { "busy_owner_shown_en_1280", true, false, { 1280, 800 }, true, true },
        { "busy_owner_shown_sw_1280", true, true, { 1280, 800 }, true, true },
        { "busy_owner_shown_en_420", true, false, { 420, 800 }, true, true },
        { "busy_owner_masked_sw_420", true, true, { 420, 800 }, true, false },
        { "busy_cashier_en_1280", true, false, { 1280, 800 }, false, false },
        { "busy_cashier_sw_420", true, true, { 420, 800 }, false, false },
    };
    bool seeded = false;
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        if (s.busy && !seeded) {
            seedBusyShop();
            seeded = true;
        }
        // Keeps the first-start burst out of the pictures.
        prefs->setBool(DashboardProfileCache::rewardSeenKey, true);
        // Language and rights are set before open(), so the page is built with them from the
        // start.
        LocalizationService::languageNotifier().setValue(s.swahili ? AppLanguage::swahili : AppLanguage::english);
        dashRights.set(*container, s.owner ? PermissionService::owner()
                                           : member({ AppPermission::viewSales, AppPermission::createSale }));
        open(s.size);
        if (s.reveal) {
            click(find(QStringLiteral("heroEyeButton")));
            QTest::qWait(300); // past the balance's cross-fade
        }
        picture(QString::fromLatin1(s.name));
    }
    // The Swahili website sheet.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    prefs->setBool(QStringLiteral("pending_website_interest"), true);
    open({ 1280, 800 });
    // The sheet appears after its own short wait, so the picture has to wait for it too.
    waitFor([this] { return find(QStringLiteral("websiteInterestSheet")) != nullptr; });
    picture(QStringLiteral("website_sheet_sw_1280"));
}

} // namespace
} // namespace kivora::testing
