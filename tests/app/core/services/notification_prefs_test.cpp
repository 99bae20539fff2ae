/*
 * Checks the JSON form of NotificationPrefs and the controller that saves it in the user settings
 * row. The controller takes a change as a function from the current preferences to new ones, and
 * the tests read the row back through SettingsDao to see what was stored. User and business ids
 * reach the controller through callbacks, so a test can change them after the controller is made.
 * Database work is asynchronous, and wait runs a task to its end or passes on its exception.
 */
#include "core/database/daos/settings_dao.h"
#include "core/services/notification_prefs.h"
#include "core/services/notification_prefs_controller.h"
#include "database_fixture.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::wait;

TEST(NotificationPrefsTest, FromJsonReadsMissingAndNullAsOnAndAnythingOddAsAllOn)
{
    const NotificationPrefs allOn;
    struct Case {
        const char* json;
        NotificationPrefs expected;
    };
    // The arguments of copyWith follow the JSON key order, and nullopt keeps the current value. A
    // missing or null key reads as on, but one value of the wrong type discards the whole object:
    // with masterEnabled false and lowStockEnabled "no", even masterEnabled comes back true.
    const Case cases[] = {
        { "{}", allOn },
        { R"({"lowStockEnabled":false})", allOn.copyWith(std::nullopt, false) },
        { R"({"masterEnabled":false,"syncFailureEnabled":null})", allOn.copyWith(false) },
        { R"({"overdueDebtEnabled":false,"overdueInvoiceEnabled":false,"extra":1})",
            allOn.copyWith(std::nullopt, std::nullopt, false, false) },
        { R"([{"masterEnabled":false}])", allOn },
        { "not json", allOn },
        { "", allOn },
        { R"({"masterEnabled":false,"lowStockEnabled":"no"})", allOn },
        { R"({"masterEnabled":0})", allOn },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotificationPrefs::fromJson(QString::fromUtf8(c.json)), c.expected) << c.json;
    }
}

TEST(NotificationPrefsTest, ToJsonWritesTheFiveKeysInOrder)
{
    EXPECT_EQ(NotificationPrefs().toJson(),
        QStringLiteral(R"({"masterEnabled":true,"lowStockEnabled":true,"overdueDebtEnabled":true,)"
                       R"("overdueInvoiceEnabled":true,"syncFailureEnabled":true})"));
    // Changes the first and last keys, so a mix-up of positions between writing and reading would
    // show.
    const NotificationPrefs changed
        = NotificationPrefs().copyWith(false, std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(NotificationPrefs::fromJson(changed.toJson()), changed);
}

class NotificationPrefsControllerTest : public testing::DatabaseTest {
protected:
    QString uid = QStringLiteral("uid-1");
    QString businessId = QStringLiteral("biz-1");
    NotificationPrefsController controller()
    {
        // The callbacks capture the fixture and read its members when called, so the fixture must
        // outlive the controller.
        return NotificationPrefsController(
            db(), [this] { return uid; }, [this] { return businessId; });
    }
    // Reads the settings row straight from the database, past the controller; nullopt means that
    // no row exists yet.
    std::optional<UserSettingsTableData> row()
    {
        SettingsDao* dao = &db().settingsDao();
        auto work = [dao](Connection& c) { return dao->getUserSettings(c); };
        return wait(db().run(std::move(work)));
    }
};

TEST_F(NotificationPrefsControllerTest, FirstChangeCreatesRowOneAndLaterChangesKeepItsColumns)
{
    NotificationPrefsController prefs = controller();
    wait(prefs.update([](const NotificationPrefs& p) { return p.copyWith(std::nullopt, false); }));
    std::optional<UserSettingsTableData> first = row();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->userId, uid);
    EXPECT_EQ(first->businessId, businessId);
    EXPECT_FALSE(NotificationPrefs::fromJson(first->notificationSettings).lowStockEnabled);

    SettingsDao* dao = &db().settingsDao();
    // Sets a column the controller has no part in, to show that a later preference change does not
    // overwrite the rest of the row.
    auto sync = [dao](Connection& c) { dao->updateLastSyncAt(c, 1234); };
    wait(db().run(std::move(sync)));
    // The id callback now gives another user, yet the existing row must keep the uid-1 it was
    // created with.
    uid = QStringLiteral("someone-else");
    wait(prefs.update([](const NotificationPrefs& p) { return p.copyWith(false); }));
    const std::optional<UserSettingsTableData> second = row();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->userId, QStringLiteral("uid-1"));
    EXPECT_EQ(second->lastSyncAt, 1234);
    const NotificationPrefs stored = NotificationPrefs::fromJson(second->notificationSettings);
    EXPECT_FALSE(stored.masterEnabled);
    // The second change touched masterEnabled alone, so lowStockEnabled is still off from the
    // first one.
    EXPECT_FALSE(stored.lowStockEnabled);
}

TEST_F(NotificationPrefsControllerTest, TwoQuickChangesAreBothKept)
{
    NotificationPrefsController prefs = controller();
    // Both updates are started before either is waited for. If both worked from the same starting
    // preferences, the later write would put lowStockEnabled or overdueDebtEnabled back on.
    auto a
        = prefs.update([](const NotificationPrefs& p) { return p.copyWith(std::nullopt, false); });
    auto b = prefs.update(
        [](const NotificationPrefs& p) { return p.copyWith(std::nullopt, std::nullopt, false); });
    wait(std::move(a));
    wait(std::move(b));
    const NotificationPrefs stored = NotificationPrefs::fromJson(row()->notificationSettings);
    EXPECT_FALSE(stored.lowStockEnabled);
    EXPECT_FALSE(stored.overdueDebtEnabled);
    EXPECT_TRUE(stored.masterEnabled);
}

TEST_F(NotificationPrefsControllerTest, AFailingChangeReachesTheCallerAndWritesNothing)
{
    NotificationPrefsController prefs = controller();
    // The change function throws before it yields any preferences. The exception must come out of
    // the awaited task with its type kept, and no first row may be created.
    EXPECT_THROW(wait(prefs.update([](const NotificationPrefs&) -> NotificationPrefs {
        throw std::runtime_error("sheet failed");
    })),
        std::runtime_error);
    EXPECT_FALSE(row().has_value());
}

} // namespace
} // namespace kivora
