/*
 * Checks the audit log from stored entry to screen: how an entry's keys become an event with a
 * description, how actions and times are worded, and how the page shows entries. The first two
 * parts are plain calls with a fixed time. The screen tests write entries to a test cloud, open
 * the page on a container built with that cloud's overrides, and wait until the model or the shown
 * state matches, because entries arrive asynchronously.
 */
#include "../business/business_cloud.h"

#include "core/platform/cloud_timestamp.h"
#include "core/platform/collection_reference.h"
#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "features/settings/data/audit_log_event.h"
#include "features/settings/data/audit_log_providers.h"
#include "features/settings/presentation/screens/audit_log_logic.h"
#include "features/settings/presentation/screens/audit_log_screen.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemModelTester>
#include <QDir>

namespace kivora::test {
namespace {

// Only for the tests that pass the time in; the screen tests work with the real clock.
const QDateTime kNow(QDate(2026, 12, 19), QTime(12, 0));

// The parts of a description are joined by a middle dot, and no parts give no description. An
// empty entityName still counts as present, so targetName is not used in its place. A change needs
// both previousValue and newValue. The number type shows in an amount: the double 15000.0 keeps
// its decimal, the integer 2500 has none.
TEST(AuditLogEventTest, DescriptionsFromTheKeysInOrder)
{
    const struct {
        QVariantMap data;
        std::optional<QString> description;
    } cases[] = {
        { {}, std::nullopt },
        { { { "entityName", "" }, { "targetName", "Juma" } }, std::nullopt },
        { { { "targetName", "Juma" }, { "performedByName", "Owner" } }, QStringLiteral("Juma · by Owner") },
        { { { "entityName", "Amina" }, { "previousValue", "cashier" } }, QStringLiteral("Amina") },
        { { { "previousValue", QVariantList { "viewSales" } }, { "newValue", QVariantList { "viewSales", "createSale" } } },
            QStringLiteral("[viewSales] → [viewSales, createSale]") },
        { { { "entityName", "INV-1" }, { "amount", 15000.0 }, { "details", "cash" } },
            QStringLiteral("INV-1 · TZS 15000.0 · cash") },
        { { { "amount", 2500 }, { "details", "" } }, QStringLiteral("TZS 2500") },
        { { { "previousValue", QVariantMap { { "limit", 100 }, { "on", true } } }, { "newValue", QVariant() } }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuditLogEvent::fromFirestore(QStringLiteral("a"), c.data, kNow).description, c.description);
    EXPECT_EQ(AuditLogEvent::textForm(QVariantMap { { "limit", 100 }, { "on", true } }), QStringLiteral("{limit: 100, on: true}"));

    // An entry without any keys is still accepted: the action and status get default words, and
    // the time passed in stands in for the timestamp.
    const AuditLogEvent bare = AuditLogEvent::fromFirestore(QStringLiteral("x"), {}, kNow);
    EXPECT_EQ(bare.action, QStringLiteral("unknown"));
    EXPECT_EQ(bare.timestamp, kNow);
    EXPECT_EQ(bare.status, QStringLiteral("success"));
    // A number where text is expected is refused instead of converted. The screen test with the
    // bad entry relies on this.
    for (const char* key : { "action", "entityName", "targetName", "performedByName" })
        EXPECT_THROW(AuditLogEvent::fromFirestore(QStringLiteral("x"), { { QLatin1String(key), 12 } }, kNow), std::invalid_argument)
            << key;
}

TEST(AuditLogLogicTest, LabelsAndTimes)
{
    EXPECT_EQ(AuditLogLogic::look(QStringLiteral("sale_created"), false).label, QStringLiteral("Sale Recorded"));
    EXPECT_EQ(AuditLogLogic::look(QStringLiteral("role_changed"), true).label, QStringLiteral("Jukumu Limebadilishwa"));
    // An action without a wording of its own shows its raw name with a neutral icon and color. The
    // lookup is case-sensitive, so "Sale_Created" ends up here as well.
    const auto unknown = AuditLogLogic::look(QStringLiteral("user_signed_in"), false);
    EXPECT_EQ(unknown.label, QStringLiteral("user_signed_in"));
    EXPECT_EQ(unknown.icon, QStringLiteral("info"));
    EXPECT_EQ(unknown.color, 0x64748Bu);
    EXPECT_EQ(AuditLogLogic::look(QStringLiteral("Sale_Created"), false).icon, QStringLiteral("info"));
    // The values sit at the edges of the steps: 59 seconds is still "Just now" and 60 is a minute;
    // 6 * 86400 + 86399 is one second short of seven days and gives "6d ago". Eight days back
    // gives a date, 19 - 8 = Dec 11. A time in the future, here -300, also reads "Just now".
    const struct {
        qint64 secondsAgo;
        const char* text;
    } times[] = { { -300, "Just now" }, { 59, "Just now" }, { 60, "1m ago" }, { 59 * 60, "59m ago" }, { 3600, "1h ago" },
        { 25 * 3600, "1d ago" }, { 6 * 86400 + 86399, "6d ago" }, { 8 * 86400, "Dec 11, 2026" } };
    for (const auto& t : times)
        EXPECT_EQ(AuditLogLogic::formatTimestamp(kNow.addSecs(-t.secondsAgo), kNow), QString::fromUtf8(t.text)) << t.secondsAgo;
}

class AuditLogScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        // Also done before each test because an ASSERT that leaves the picture test early skips
        // the reset at its end.
        LocalizationService::resetForTesting();
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
    }
    void TearDown() override
    {
        host_.reset();
        container_.reset();
        // The condition is never true, so this waits the full 50 ms, giving work still under way
        // time to end before the cloud it uses is destroyed.
        spinUntil([] { return false; }, 50);
        cloud_.reset();
    }
    // Can be called repeatedly in a test. Each call brings a new container, host and screen, so
    // screen_ and widgets from an earlier call are no longer valid; the cloud and its entries
    // stay.
    void open(std::vector<Override> extra = {}, QSize size = { 420, 800 })
    {
        std::vector<Override> overrides = cloud_->overrides();
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        host_ = std::make_unique<OverlayHost>();
        screen_ = new AuditLogScreen(*container_, [] {});
        host_->setPage(screen_);
        host_->resize(size);
        host_->show();
        tester_ = std::make_unique<QAbstractItemModelTester>(screen_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Takes the time from the real clock, as the screen is given no other. It returns only when
    // the write has finished, so entries added before open() are already stored.
    void addEntry(const QString& id, QVariantMap data, qint64 minutesAgo)
    {
        data.insert(QStringLiteral("performedBy"), cloud_->uid);
        data.insert(QStringLiteral("timestamp"),
            QVariant::fromValue(CloudTimestamp::fromDateTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo))));
        waitForTask(cloud_->doc(QStringLiteral("businesses/biz-b/audit_logs/") + id).set(data));
    }
    void snapshot(const QString& name)
    {
        // Lets the page settle for 300 ms before it is drawn into the picture.
        spinUntil([] { return false; }, 300);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<BusinessCloud> cloud_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<OverlayHost> host_;
    // Plain pointer to the page handed to host_; it is valid only as long as that host.
    AuditLogScreen* screen_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// Entries are written in mixed order, so the order on screen must come from their times: a2 (5
// minutes), a1 (90 minutes), a3 (9 days). The bad entry is the newest and would be row 0, but its
// entityName is a number, so it is dropped without spoiling the others.
TEST_F(AuditLogScreenTest, ABadEntryIsLeftOutAndTheRestShowNewestFirst)
{
    addEntry(QStringLiteral("a1"), { { "action", "sale_created" }, { "entityName", "INV-0001" }, { "amount", 15000.0 } }, 90);
    addEntry(QStringLiteral("a2"), { { "action", "member_invited" }, { "targetName", "Juma" }, { "performedByName", "Owner" } }, 5);
    addEntry(QStringLiteral("bad"), { { "action", "customer_created" }, { "entityName", 42 } }, 1);
    addEntry(QStringLiteral("a3"), { { "action", "user_signed_in" } }, 60 * 24 * 9);
    open({ currentBusinessIdProvider.overrideWithValue(QStringLiteral("biz-b")) });
    ASSERT_TRUE(spinUntil([this] { return screen_->model()->rowCount() == 3; }, 10000));
    // State 2 is the list; state 1, used in the next test, is the empty page.
    EXPECT_EQ(screen_->shownState(), 2);
    EXPECT_EQ(screen_->model()->eventAt(0).id, QStringLiteral("a2"));
    EXPECT_EQ(screen_->model()->eventAt(1).description, QStringLiteral("INV-0001 · TZS 15000.0"));
    EXPECT_EQ(screen_->model()->eventAt(2).action, QStringLiteral("user_signed_in"));
    snapshot(QStringLiteral("audit_log_en_420"));
    // A new entry from any device shows while the page is open.
    addEntry(QStringLiteral("a4"), { { "action", "customer_deleted" }, { "entityName", "Neema" } }, 0);
    // The page is not reopened, so the fourth row can only come from its running subscription.
    EXPECT_TRUE(spinUntil([this] { return screen_->model()->rowCount() == 4; }, 10000));
}

TEST_F(AuditLogScreenTest, NoBusinessShowsTheEmptyStateWithoutAsking)
{
    open({ currentBusinessIdProvider.overrideWithValue(QString()) });
    ASSERT_TRUE(spinUntil([this] { return screen_->shownState() == 1; }, 5000));
    snapshot(QStringLiteral("audit_log_empty_en_420"));
}

// The log and its empty state, in both languages at both widths.
TEST_F(AuditLogScreenTest, PicturesInBothLanguagesAtBothWidths)
{
    // The entries are written once and serve all rounds. Each round opens the page twice, first
    // with the business and then with an empty id for the empty state, giving eight pictures in
    // total.
    addEntry(QStringLiteral("a1"), { { "action", "sale_created" }, { "entityName", "INV-0001" }, { "amount", 15000.0 } }, 90);
    addEntry(QStringLiteral("a2"), { { "action", "member_invited" }, { "targetName", "Juma" }, { "performedByName", "Owner" } }, 5);
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        waitForTask(LocalizationService::changeLanguage(language));
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString suffix = QStringLiteral("_%1_%2").arg(lang).arg(size.width());
            // Adds language and width to any failure message in this round.
            SCOPED_TRACE(suffix.toStdString());
            // The tester watches the model of the screen that open() is about to replace, so it is
            // let go first.
            tester_.reset();
            open({ currentBusinessIdProvider.overrideWithValue(QStringLiteral("biz-b")) }, size);
            ASSERT_TRUE(spinUntil([this] { return screen_->model()->rowCount() == 2; }, 10000));
            snapshot(QStringLiteral("audit_log") + suffix);
            tester_.reset();
            open({ currentBusinessIdProvider.overrideWithValue(QString()) }, size);
            ASSERT_TRUE(spinUntil([this] { return screen_->shownState() == 1; }, 5000));
            snapshot(QStringLiteral("audit_log_empty") + suffix);
        }
    }
    LocalizationService::resetForTesting();
}

} // namespace
} // namespace kivora::test
