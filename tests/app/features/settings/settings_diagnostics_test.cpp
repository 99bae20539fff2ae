/*
 * Checks the sync diagnostics screen against a real sync_queue table while the device is offline.
 * Tests insert queue rows with chosen status and age, open the screen, wait until its lists are
 * loaded and read them from the model by section title. The later tests click the buttons and then
 * look both at the model and at the table, since the screen must change the two together. Rows
 * inserted after opening stay unseen until something makes the screen read again.
 */
#include "../business/business_cloud.h"

#include "core/database/app_database.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/sync/sync_providers.h"
#include "core/sync/sync_utils.h"
#include "features/settings/data/sync_queue_lists.h"
#include "features/settings/presentation/screens/sync_diagnostics_screen.h"
#include "features/settings/presentation/widgets/sync_queue_rows.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace kivora::test {
namespace {

// Holds one database, container and screen per test. The container borrows the database as a raw
// pointer and the screen refers to the container, so they are taken down from the screen inwards.
class SyncDiagnosticsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        LocalizationService::resetForTesting();
        // A process-wide setting, as is the language; both are reset in TearDown so that they do
        // not reach other tests.
        MotionService::reducedMotionNotifier().setValue(true);
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        // Offline, so the engine leaves the seeded queue as it is.
        connection_->kinds_ = { QStringLiteral("none") };
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(std::shared_ptr<ConnectivitySource>(connection_)));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    void TearDown() override
    {
        host_.reset();
        container_.reset();
        // Waits 50 ms with events running, so that queued work ends before the database is closed.
        spinUntil([] { return false; }, 50);
        db_->close();
        cloud_.reset();
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }
    // Adds one queue entry. With the default nextRetryAt of 0 it is due at once. createdAt serves
    // as the update time too and decides the place in the lists.
    void add(const QString& id, const QString& type, const QString& status, qint64 createdAt,
        qint64 nextRetryAt = 0, const QString& error = {})
    {
        waitForTask(db_->run([=](Connection& c) {
            // The operation id joins record id and status, so one record can have several entries:
            // x1 gives op-x1failed and op-x1pending. The checksum 'x' is a filler that does not
            // match the payload.
            c.execute(QStringLiteral("INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, status, "
                                     "next_retry_at, created_at, updated_at, error_message, checksum, local_version) "
                                     "VALUES (?, ?, ?, 'create', '{}', ?, ?, ?, ?, ?, 'x', 1)"),
                { QStringLiteral("op-") + id + status, type, id, status, nextRetryAt, createdAt, createdAt, error });
            return 0;
        }));
    }
    // Shows the page and returns once its lists are loaded, so callers can read them straight
    // away.
    SyncDiagnosticsScreen& open(QSize size = { 420, 800 })
    {
        host_ = std::make_unique<OverlayHost>();
        screen_ = new SyncDiagnosticsScreen(*container_);
        host_->setPage(screen_);
        host_->resize(size);
        host_->show();
        // Watches the model from the start and aborts the run when a change breaks Qt's rules for
        // item models, such as rows inserted without notice.
        tester_ = std::make_unique<QAbstractItemModelTester>(screen_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(spinUntil([this] { return loaded(); }, 10000));
        return *screen_;
    }
    // Skeleton rows stand in for a list that is still being read; loading is over when none is
    // left.
    bool loaded()
    {
        for (int r = 0; r < screen_->model()->rowCount(); ++r) {
            if (screen_->model()->rowAt(r).kind == DiagnosticsRow::Kind::skeleton)
                return false;
        }
        return true;
    }
    // Record ids in the order the section lists them. The title is the displayed text, so it has
    // to be in the current language.
    QStringList idsUnder(const char* title)
    {
        QStringList out;
        for (const auto& e : screen_->model()->entriesUnder(QString::fromUtf8(title)))
            out << e.entityId;
        return out;
    }
    // The number beside a section's heading. An empty result means that no heading has this title,
    // which differs from a count of "0".
    QString countOf(const char* title)
    {
        for (int r = 0; r < screen_->model()->rowCount(); ++r) {
            const DiagnosticsRow& row = screen_->model()->rowAt(r);
            if (row.kind == DiagnosticsRow::Kind::head && row.text == QString::fromUtf8(title))
                return row.count;
        }
        return {};
    }
    void snapshot(const QString& name)
    {
        spinUntil([] { return false; }, 300);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<BusinessCloud> cloud_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<TestConnection> connection_ = std::make_shared<TestConnection>();
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<OverlayHost> host_;
    // Belongs to the host, and is null until open has been called.
    SyncDiagnosticsScreen* screen_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SyncDiagnosticsScreenTest, ListsTheOldestHundredDueEntriesAndEverythingFailedOrConflicting)
{
    // All ages are taken from one reading of the clock, which keeps their order exact.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Each entry is one millisecond younger than the one before, so p000 is the oldest and the
    // first hundred end at p099.
    for (int i = 0; i < 150; ++i)
        add(QStringLiteral("p%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("expense"), QStringLiteral("pending"), now - 600000 + i);
    // Waiting for its retry: counted, not listed.
    add(QStringLiteral("later"), QStringLiteral("expense"), QStringLiteral("pending"), now - 900000, now + 3600000);
    // The long message lets the picture show how a row copes with text that does not fit on one
    // line.
    add(QStringLiteral("f1"), QStringLiteral("supplier"), QStringLiteral("failed"), now - 5000, 0,
        QStringLiteral("The server refused the change because the record it belongs to was deleted on another "
                       "device a moment ago, and a second line of explanation follows here."));
    add(QStringLiteral("c1"), QStringLiteral("invoice"), QStringLiteral("conflict"), now - 4000);
    open();
    const QStringList pending = idsUnder("Pending Operations");
    ASSERT_EQ(pending.size(), 100);
    EXPECT_EQ(pending.front(), QStringLiteral("p000"));
    EXPECT_EQ(pending.back(), QStringLiteral("p099"));
    // The heading counts what is listed, not the 150 that are due.
    EXPECT_EQ(countOf("Pending Operations"), QStringLiteral("100"));
    EXPECT_EQ(idsUnder("Failed Operations"), QStringList { "f1" });
    EXPECT_EQ(idsUnder("Conflicts"), QStringList { "c1" });
    // Pending, the one waiting for its retry and the conflict; the failed one is not counted.
    ASSERT_TRUE(spinUntil([this] {
        const auto& rows = screen_->model()->health().rows;
        return !rows.isEmpty() && rows[0].second == QStringLiteral("152 operation(s)");
    }, 10000));
    // No sync has taken place offline, so the time of the last one reads "Never".
    EXPECT_EQ(screen_->model()->health().rows[1].second, QStringLiteral("Never"));
    snapshot(QStringLiteral("sync_diagnostics_en_420"));
    screen_->listView()->scrollToBottom();
    snapshot(QStringLiteral("sync_diagnostics_bottom_en_420"));
}

TEST_F(SyncDiagnosticsScreenTest, AnEntryBehindAnEarlierOneOfItsRecordIsStillListed)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Both entries concern the same record, and the failed one is older. It must not hide the
    // pending one behind it.
    add(QStringLiteral("x1"), QStringLiteral("expense"), QStringLiteral("failed"), now - 9000);
    add(QStringLiteral("x1"), QStringLiteral("expense"), QStringLiteral("pending"), now - 8000);
    open({ 1280, 800 });
    EXPECT_EQ(idsUnder("Pending Operations"), QStringList { "x1" });
    EXPECT_EQ(idsUnder("Failed Operations"), QStringList { "x1" });
    snapshot(QStringLiteral("sync_diagnostics_en_1280"));
}

TEST_F(SyncDiagnosticsScreenTest, ClearCompletedRereadsThePendingListOnly)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A completed entry shows in neither list; it is there for the button to remove.
    add(QStringLiteral("done"), QStringLiteral("expense"), QStringLiteral("completed"), now - 9000);
    open();
    EXPECT_TRUE(idsUnder("Pending Operations").isEmpty());
    EXPECT_TRUE(idsUnder("Failed Operations").isEmpty());
    // Both go in behind the open screen's back. Whether each shows up later tells which list was
    // read again.
    add(QStringLiteral("p1"), QStringLiteral("customer"), QStringLiteral("pending"), now - 100);
    add(QStringLiteral("f1"), QStringLiteral("customer"), QStringLiteral("failed"), now - 100);
    QTest::mouseClick(host_->findChild<QPushButton*>(QStringLiteral("clearCompletedButton")), Qt::LeftButton);
    // p1 appearing is the sign that the click was handled and the pending list was read.
    ASSERT_TRUE(spinUntil([this] { return idsUnder("Pending Operations") == QStringList { "p1" }; }, 5000));
    // f1 is in the table by now, so its absence shows that the failed list was left alone.
    EXPECT_TRUE(idsUnder("Failed Operations").isEmpty());
    // Asks the table itself, as the screen does not list completed entries.
    const qint64 completed = waitForTask(db_->run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status = 'completed'")).toInt();
    }));
    EXPECT_EQ(completed, 0);
    // The pull reads all three again.
    waitForTask(screen_->refresh());
    ASSERT_TRUE(spinUntil([this] { return idsUnder("Failed Operations") == QStringList { "f1" }; }, 5000));
}

// A failed entry's way out: Retry puts it back, Discard (after asking) removes it and queues
// the record's present state, Retry all takes the rest.
TEST_F(SyncDiagnosticsScreenTest, FailedEntriesAreRetriedOrDiscardedFromTheirRows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    add(QStringLiteral("f1"), QStringLiteral("customer"), QStringLiteral("failed"), now - 3000, 0, QStringLiteral("permission-denied: no"));
    add(QStringLiteral("f2"), QStringLiteral("expense"), QStringLiteral("failed"), now - 2000, 0, QStringLiteral("not-found: gone"));
    add(QStringLiteral("f3"), QStringLiteral("expense"), QStringLiteral("failed"), now - 1000, 0, QStringLiteral("invalid-argument"));
    // Five attempts give the retry a counter to reset, visible later as 5 turning into 0. The
    // checksum becomes the real one for the payload '{}' in place of the filler.
    waitForTask(db_->run([](Connection& c) {
        c.execute(QStringLiteral("UPDATE sync_queue SET attempts = 5, checksum = ? WHERE status = 'failed'"),
            { SyncUtils::sha256(QStringLiteral("{}")) });
        return 0;
    }));
    open();
    // Failed entries come newest first, unlike pending ones: f3 is one second old, f1 three.
    EXPECT_EQ(idsUnder("Failed Operations"), (QStringList { "f3", "f2", "f1" }));
    // Finds the widget the list shows for a failed record, or null. It is looked up anew for every
    // click because rows move when an entry leaves the list.
    auto rowOf = [this](const char* id) -> QWidget* {
        for (int r = 0; r < screen_->model()->rowCount(); ++r) {
            const DiagnosticsRow& row = screen_->model()->rowAt(r);
            if (row.kind == DiagnosticsRow::Kind::entry && row.actions && row.entry.entityId == QLatin1String(id))
                return screen_->listView()->indexWidget(screen_->model()->index(r));
        }
        return nullptr;
    };
    // Gives each entry of a record as operation:status:attempts, oldest id first. A single item in
    // the result also proves that no second entry was left or added.
    auto statusOf = [this](const char* id) {
        const QString key = QLatin1String(id);
        return waitForTask(db_->run([key](Connection& c) {
            QStringList out;
            c.query(QStringLiteral("SELECT operation || ':' || status || ':' || attempts FROM sync_queue WHERE entity_id = ? ORDER BY id"),
                { key }, [&](const Row& r) { out << r.value(0).toText(); });
            return out;
        }));
    };
    snapshot(QStringLiteral("sync_diagnostics_failed_en_420"));
    ASSERT_TRUE(rowOf("f1"));
    QTest::mouseClick(rowOf("f1")->findChild<QPushButton*>(QStringLiteral("retryFailedButton")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return idsUnder("Failed Operations") == QStringList { "f3", "f2" }; }, 5000));
    // The same operation waits again, with its attempts back at 0.
    EXPECT_EQ(statusOf("f1"), QStringList { "create:pending:0" });

    // Discard asks first; cancelled, nothing changes.
    QTest::mouseClick(rowOf("f2")->findChild<QPushButton*>(QStringLiteral("discardFailedButton")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return host_->findChild<QPushButton*>(QStringLiteral("dialogCancelButton")); }, 5000));
    snapshot(QStringLiteral("sync_diagnostics_discard_en_420"));
    QTest::mouseClick(host_->findChild<QPushButton*>(QStringLiteral("dialogCancelButton")), Qt::LeftButton);
    // Lets the cancelled dialog go away, so that the next search does not find its buttons.
    spinUntil([] { return false; }, 300);
    // Status and attempts are both as before.
    EXPECT_EQ(statusOf("f2"), QStringList { "create:failed:5" });
    QTest::mouseClick(rowOf("f2")->findChild<QPushButton*>(QStringLiteral("discardFailedButton")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return host_->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton")); }, 5000));
    QTest::mouseClick(host_->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return idsUnder("Failed Operations") == QStringList { "f3" }; }, 5000));
    // The failed create is gone and one update stands in its place, so the record's current state
    // will still be sent.
    EXPECT_EQ(statusOf("f2"), QStringList { "update:pending:0" });

    auto* all = host_->findChild<QPushButton*>(QStringLiteral("retryAllFailedButton"));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return idsUnder("Failed Operations").isEmpty(); }, 5000));
    EXPECT_EQ(statusOf("f3"), QStringList { "create:pending:0" });
    // With no failed entry left the button has nothing to act on.
    EXPECT_FALSE(all->isEnabled());
}

TEST_F(SyncDiagnosticsScreenTest, SwahiliTexts)
{
    waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    // One failed entry is needed, since the Retry and Discard buttons exist on such rows alone.
    add(QStringLiteral("f1"), QStringLiteral("customer"), QStringLiteral("failed"), QDateTime::currentMSecsSinceEpoch() - 5000, 0,
        QStringLiteral("permission-denied: Missing or insufficient permissions."));
    open();
    // "0" and not an empty text, so the translated heading was found and its list is empty.
    EXPECT_EQ(countOf("Mabadiliko Yanayongoja"), QStringLiteral("0"));
    EXPECT_EQ(host_->findChild<QPushButton*>(QStringLiteral("retryFailedButton"))->text(), QStringLiteral("Jaribu tena"));
    EXPECT_EQ(host_->findChild<QPushButton*>(QStringLiteral("discardFailedButton"))->text(), QStringLiteral("Tupa"));
    EXPECT_EQ(host_->findChild<QPushButton*>(QStringLiteral("clearCompletedButton"))->text(), QStringLiteral("Futa zilizomalizika"));
    EXPECT_EQ(host_->findChild<QPushButton*>(QStringLiteral("retryAllFailedButton"))->text(), QStringLiteral("Jaribu zote tena"));
    snapshot(QStringLiteral("sync_diagnostics_sw_420"));
    screen_->listView()->scrollToBottom();
    snapshot(QStringLiteral("sync_diagnostics_bottom_sw_420"));
}

// The page with entries of each kind, in both languages at both widths.
TEST_F(SyncDiagnosticsScreenTest, PicturesInBothLanguagesAtBothWidths)
{
    // The rows are seeded once for all four pictures; offline, nothing takes them out of the queue
    // between two openings.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("p%1").arg(i), QStringLiteral("expense"), QStringLiteral("pending"), now - 600000 + i);
    add(QStringLiteral("f1"), QStringLiteral("supplier"), QStringLiteral("failed"), now - 5000, 0, QStringLiteral("Permission denied"));
    add(QStringLiteral("c1"), QStringLiteral("invoice"), QStringLiteral("conflict"), now - 4000);
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        // Set ahead of open, which builds a new page in that language.
        waitForTask(LocalizationService::changeLanguage(language));
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString suffix = QStringLiteral("_%1_%2").arg(lang).arg(size.width());
            SCOPED_TRACE(suffix.toStdString());
            // The tester watches the model of the screen that open is about to replace, so it is
            // let go first.
            tester_.reset();
            open(size);
            snapshot(QStringLiteral("sync_diagnostics") + suffix);
        }
    }
}

} // namespace
} // namespace kivora::test
