/*
 * Drives the real notifications screen over a test database. A test inserts notices, calls open(),
 * then clicks and types as a user would, and checks the list model, the stored rows and the routes
 * the screen asked for. Provider overrides give the screen the test's database, business and fixed
 * time. Changes reach the widgets with a delay, so the tests wait for a condition before they
 * check it. Some steps also save a picture of the window.
 */
#include "app_look.h"
#include "dao_fixture.h"

#include "core/database/daos/settings_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/sync/sync_providers.h"
#include "features/notifications/data/notification_prefs_provider.h"
#include "features/notifications/presentation/screens/notifications_screen.h"
#include "features/notifications/presentation/widgets/notification_row_delegate.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Stands in for the current business. It holds the same id that addNotice() writes, so the
// inserted rows belong to the business the screen shows.
const StateProvider<QString> business(
    QStringLiteral("business"), [](Ref) { return QString::fromLatin1(kShop); });

// The fixed present in milliseconds. The overridden sync clock counts in microseconds, hence the
// factor of 1000 there.
const qint64 kNow = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toMSecsSinceEpoch();

class NotificationsScreenTest : public DaoTest {
public:
    void SetUp() override
    {
        DaoTest::SetUp();
        test::useAppLook();
        AppDatabase* database = &db();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(MicrosClock([] { return kNow * 1000; })),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(business)); }),
        });
    }
    void TearDown() override
    {
        // The order matters: the screen was built on a reference to the container, and the
        // container holds a pointer to the database. Users go before what they use, and the base
        // class comes last.
        host.reset();
        container.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        DaoTest::TearDown();
    }

    // The age counts back from kNow and sets both timestamps. The row id is made of type and
    // entity, such as low_stock-i1, so use a different entity for a second notice of the same
    // type.
    void addNotice(const char* type, const char* entity, const char* title, const char* body,
        qint64 agoMs, bool read = false)
    {
        const QString t = QString::fromLatin1(type), e = QString::fromLatin1(entity);
        const QString ti = QString::fromUtf8(title), b = QString::fromUtf8(body);
        const qint64 at = kNow - agoMs;
        run([=](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO notification_log (id, business_id, type, "
                                     "entity_id, title, body, is_read, created_at, updated_at) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { t + QLatin1Char('-') + e, QString::fromLatin1(kShop), t, e, ti, b, read ? 1 : 0,
                    at, at });
        });
    }
    // The rows go in out of age order, so a sorted list cannot come from insertion order. The ages
    // are 5 minutes, 2 hours, 3 days, 30 seconds and 1 minute. The last row is already read and
    // would be second if the list let it in.
    void seedEachKind()
    {
        addNotice("overdue_debt", "d1", "Overdue debt", "Zawadi owes TZS 5,000", 5 * 60'000);
        addNotice("low_stock", "i1", "Low stock: Sukari", "2 left, reorder at 5", 2 * 3'600'000);
        addNotice("overdue_invoice", "v1", "Overdue invoice", "INV-0007 was due Mar 1", 3 * 86'400'000LL);
        addNotice("sync_failure", "sync", "Sync problem", "3 changes could not be sent", 30'000);
        addNotice("low_stock", "i2", "Low stock: Unga", "read already", 60'000, true);
    }

    // Can be called again within a test: the new host replaces the old one, and the pointer to the
    // screen moves along. It returns once there are rows or the empty state shows. A timeout is
    // ignored here, so the caller's own checks have to notice it.
    NotificationsScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new NotificationsScreen(*container, [this](const QString& path) { pushed << path; });
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        (void)QTest::qWaitFor([this] { return model()->rowCount() > 0 || emptyShown(); }, 3000);
        return *screen;
    }
    NotificationListModel* model() const { return screen->model(); }
    QListView* list() const { return screen->findChild<QListView*>(QStringLiteral("notificationListView")); }
    bool emptyShown() const
    {
        auto* empty = screen->findChild<QWidget*>(QStringLiteral("notificationsEmptyState"));
        // Asks whether the widget would be visible if the screen were, so the answer does not
        // depend on the state of the window around it.
        return empty && empty->isVisibleTo(screen);
    }
    QString emptyTexts() const
    {
        QStringList texts;
        if (auto* empty = screen->findChild<QWidget*>(QStringLiteral("notificationsEmptyState")))
            for (QLabel* l : empty->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l->text();
        // The label texts are joined into one string, so that a test can look for a part of it
        // without knowing which label holds it.
        return texts.join(QLatin1Char('|'));
    }
    // Counts in the table itself, not in the model, to show that a change was really stored.
    qint64 unreadStored()
    {
        return run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notification_log WHERE is_read = 0"))
                .toInt();
        });
    }
    void tapRow(int row)
    {
        // An item view gives the place of a row in viewport coordinates, and the click has to go
        // to the viewport as well. The row must be scrolled into view.
        const QRect r = list()->visualRect(model()->index(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    void picture(const QString& name)
    {
        // Lets pending updates and layout finish first, so that the picture shows the final state.
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    QAbstractButton* toggle(const char* name) const
    {
        // Searches from the host, not from the screen, so that switches in an overlay are found
        // too. The result is null until the switch exists.
        return host->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Points to the page of the current host. Do not keep a copy of it across another open().
    NotificationsScreen* screen = nullptr;
    QStringList pushed;
};

TEST_F(NotificationsScreenTest, ListsUnreadNoticesNewestFirstWithTheirCounts)
{
    seedEachKind();
    open();
    // Watches the model and logs breaches of the item model rules. In warning mode these do not
    // fail the test by themselves.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model()->rowCount(), 4);
    QStringList titles;
    for (int i = 0; i < model()->rowCount(); ++i)
        titles << model()->index(i).data().toString();
    EXPECT_EQ(titles, (QStringList { "Sync problem", "Overdue debt", "Low stock: Sukari", "Overdue invoice" }));
    auto* markAll = screen->findChild<QPushButton*>(QStringLiteral("markAllReadButton"));
    ASSERT_TRUE(markAll);
    EXPECT_TRUE(markAll->isVisibleTo(screen));

    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        // The language is set before open(), so the screen is built in it. Two languages at two
        // widths make four pictures.
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            open(size);
            picture(QStringLiteral("inbox_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
}

TEST_F(NotificationsScreenTest, ATapMarksTheNoticeReadAndOpensItsPage)
{
    seedEachKind();
    open();
    // Makes sure that the row about to be tapped is the debt, as the expected path depends on it.
    ASSERT_EQ(model()->index(1).data().toString(), QStringLiteral("Overdue debt"));
    tapRow(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pushed.isEmpty(); }, 3000));
    EXPECT_EQ(pushed, QStringList { QStringLiteral("/debt") });
    settle();
    (void)QTest::qWaitFor([this] { return model()->rowCount() == 3; }, 3000);
    // The notice leaves the list once it is read, so 4 rows become 3. The next check finds the
    // same number in the table.
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(unreadStored(), 3);
}

TEST_F(NotificationsScreenTest, MarkAllReadWorksWhileASearchMatchesNothing)
{
    seedEachKind();
    open();
    screen->setSearchOpen(true);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("notificationSearchLineEdit"));
    ASSERT_TRUE(field);
    // No notice contains this text, so the list is empty although four notices are still unread.
    QTest::keyClicks(field, QStringLiteral("zzz"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return emptyShown(); }, 2000));
    EXPECT_TRUE(emptyTexts().contains(QStringLiteral("No results for \"zzz\"")));
    picture(QStringLiteral("search_no_match_en_420"));
    auto* markAll = screen->findChild<QPushButton*>(QStringLiteral("markAllReadButton"));
    ASSERT_TRUE(markAll->isVisibleTo(screen));
    QTest::mouseClick(markAll, Qt::LeftButton);
    // All four are marked, not just those the search matches. The button therefore has to go by
    // the unread notices, not by the visible rows.
    ASSERT_TRUE(QTest::qWaitFor([this] { return unreadStored() == 0; }, 3000));
    settle();
    (void)QTest::qWaitFor([markAll, this] { return !markAll->isVisibleTo(screen); }, 2000);
    // The link goes away after the stored change has come back to the screen, which is why a wait
    // stands before this check.
    EXPECT_FALSE(markAll->isVisibleTo(screen));
}

TEST_F(NotificationsScreenTest, OnlyReadNoticesShowTheEmptyStateAndNoLink)
{
    addNotice("low_stock", "i2", "Low stock: Unga", "read already", 60'000, true);
    open();
    EXPECT_TRUE(emptyShown());
    EXPECT_TRUE(emptyTexts().contains(QStringLiteral("No notifications yet")));
    // With nothing unread there is nothing to mark, so the button exists but stays hidden.
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("markAllReadButton"))->isVisibleTo(screen));
    picture(QStringLiteral("empty_en_420"));
}

TEST_F(NotificationsScreenTest, SettingsSwitchesShowWhatIsStored)
{
    open();
    screen->openSettings();
    // The switches are built some time after the call, so wait for the first one before looking up
    // the others.
    ASSERT_TRUE(QTest::qWaitFor([this] { return toggle("masterNotificationsSwitch") != nullptr; }, 2000));
    settle();
    QApplication::processEvents();
    // No settings row yet: every switch on.
    for (const char* name : { "masterNotificationsSwitch", "lowStockAlertsSwitch",
             "overdueDebtAlertsSwitch", "overdueInvoiceAlertsSwitch", "syncIssueAlertsSwitch" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(toggle(name));
        EXPECT_TRUE(toggle(name)->isChecked());
        EXPECT_TRUE(toggle(name)->isEnabled());
    }
    picture(QStringLiteral("settings_master_on_en_420"));

    // The first change writes all five keys; master off disables the four, keeping their values.
    QTest::mouseClick(toggle("masterNotificationsSwitch"), Qt::LeftButton);
    // Waits for both effects, the master switch turned off and a dependent one disabled, before
    // the stored text is read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toggle("masterNotificationsSwitch")->isChecked()
        && !toggle("lowStockAlertsSwitch")->isEnabled(); }, 3000));
    const QString stored = run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT notification_settings FROM user_settings LIMIT 1")).toText();
    });
    // Just the master value differs from the defaults. Comparing the whole text also proves that
    // the other four were written, and as on.
    EXPECT_EQ(stored, NotificationPrefs { .masterEnabled = false }.toJson());
    EXPECT_TRUE(toggle("lowStockAlertsSwitch")->isChecked());
    // A click on a disabled switch must change nothing. The settling afterwards gives a wrong
    // change the time to show up.
    QTest::mouseClick(toggle("lowStockAlertsSwitch"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(toggle("lowStockAlertsSwitch")->isChecked());
    picture(QStringLiteral("settings_master_off_en_420"));

    // On again: the four as they were.
    QTest::mouseClick(toggle("masterNotificationsSwitch"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return toggle("masterNotificationsSwitch")->isChecked(); }, 3000));
    // Usable again and still checked: turning the master off and on has not lost the value.
    EXPECT_TRUE(toggle("lowStockAlertsSwitch")->isEnabled());
    EXPECT_TRUE(toggle("lowStockAlertsSwitch")->isChecked());
}

} // namespace
