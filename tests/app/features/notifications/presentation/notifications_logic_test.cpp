/*
 * Checks the plain functions behind the notifications screen, without a database or widgets: the
 * age text of a notice, the unread counts, the search, and the icon, colour and page of a kind.
 * Most tests walk a table of cases, with a trace naming the case that failed. The last one
 * compares two sources of permissions, the one for notices and the one for routes, so that they
 * cannot drift apart unnoticed.
 */
#include "config/app_routes.h"
#include "features/notifications/data/notification_rights.h"
#include "features/notifications/presentation/screens/notifications_logic.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

NotificationLogTableData notice(const char* id, const char* type, bool read = false,
    const char* title = "Title", const char* body = "Body")
{
    NotificationLogTableData row;
    row.id = QString::fromLatin1(id);
    row.businessId = QStringLiteral("shop");
    row.type = QString::fromLatin1(type);
    row.title = QString::fromUtf8(title);
    row.body = QString::fromUtf8(body);
    row.isRead = read;
    return row;
}

TEST(NotificationsLogicTest, RelativeTimeCountsWholeUnits)
{
    // Ten in the morning keeps the dates below well away from midnight, so an hour of daylight
    // saving between the two moments does not change the day.
    const qint64 now = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toMSecsSinceEpoch();
    constexpr qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    struct Case {
        qint64 ago;
        const char* english;
        const char* swahili;
    };
    // Units are cut off, not rounded: 59 min 59 s is still 59m. Less than a minute, or a time in
    // the future, reads as just now. From exactly 7 days on the date is shown, in the same form
    // for both languages: 12 March less 7 days is Mar 5, and less 400 days is Feb 6 of the year
    // before.
    const Case cases[] = {
        { -5 * m, "Just now", "Sasa hivi" },
        { 0, "Just now", "Sasa hivi" },
        { 59 * s, "Just now", "Sasa hivi" },
        { 60 * s, "1m ago", "Dakika 1 zilizopita" },
        { 59 * m + 59 * s, "59m ago", "Dakika 59 zilizopita" },
        { 61 * m, "1h ago", "Saa 1 zilizopita" },
        { 23 * h + 59 * m, "23h ago", "Saa 23 zilizopita" },
        { 6 * d + 23 * h, "6d ago", "Siku 6 zilizopita" },
        { 7 * d, "Mar 5, 2025", "Mar 5, 2025" },
        { 400 * d, "Feb 6, 2024", "Feb 6, 2024" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(NotificationsLogic::relativeTime(now - c.ago, now, false), QString::fromUtf8(c.english));
        EXPECT_EQ(NotificationsLogic::relativeTime(now - c.ago, now, true), QString::fromUtf8(c.swahili));
    }
}

TEST(NotificationsLogicTest, StatsCountUnreadRowsAndDebtsTakeOverdueInvoices)
{
    const std::vector<NotificationLogTableData> rows {
        notice("1", "overdue_debt"), notice("2", "overdue_invoice"), notice("3", "low_stock"),
        notice("4", "low_stock", true), notice("5", "sync_failure"), notice("6", "overdue_debt", true),
    };
    // Four rows are unread. Two of them count as debts, one overdue debt and one overdue invoice,
    // and one as low stock. The sync failure adds to the total alone, and the read rows 4 and 6
    // add to nothing.
    EXPECT_EQ(NotificationsLogic::stats(rows), (NotificationsLogic::Stats { 4, 2, 1 }));
    EXPECT_EQ(NotificationsLogic::stats({}), (NotificationsLogic::Stats {}));
    EXPECT_EQ(NotificationsLogic::unread(rows).size(), 4u);
}

TEST(NotificationsLogicTest, FilterMatchesTitleOrBodyIgnoringCaseAndSpaces)
{
    const std::vector<NotificationLogTableData> rows {
        notice("a", "low_stock", false, "Sukari is low", "2 left"),
        notice("b", "overdue_debt", false, "Overdue debt", "Zawadi owes TZS 5,000"),
    };
    struct Case {
        const char* query;
        QStringList ids;
    };
    // The query is trimmed first, so one made of spaces keeps all rows, as an empty one does.
    // "left" is found in a body alone, while "o" matches both rows, which stay in their given
    // order.
    const Case cases[] = {
        { "", { "a", "b" } },
        { "   ", { "a", "b" } },
        { "SUKARI", { "a" } },
        { "  zawadi ", { "b" } },
        { "left", { "a" } },
        { "o", { "a", "b" } },
        { "unga", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QStringList got;
        for (const auto& row : NotificationsLogic::filter(rows, QString::fromUtf8(c.query)))
            got << row.id;
        EXPECT_EQ(got, c.ids);
    }
}

TEST(NotificationsLogicTest, EachKindHasItsLookAndPage)
{
    struct Case {
        const char* type;
        const char* icon;
        quint32 color;
        const char* path;
    };
    // A type without an entry of its own gets a general icon and an empty path, so it has no page
    // to open.
    const Case cases[] = {
        { "low_stock", "inventory_2", 0xFF1A6E8A, "/inventory" },
        { "overdue_debt", "account_balance_wallet", 0xFFD97706, "/debt" },
        { "overdue_invoice", "receipt_long", 0xFFDC2626, "/sales" },
        { "sync_failure", "sync_problem", 0xFF0D1B3E, "/sync-diagnostics" },
        { "something_else", "notifications", 0xFF64748B, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto look = NotificationsLogic::lookFor(QString::fromLatin1(c.type));
        EXPECT_EQ(look.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.path, QString::fromLatin1(c.path));
    }
}

// A notice reaches only whoever may open its page: the same right the route guard asks.
TEST(NotificationsLogicTest, TheRightOfEachKindIsTheRightOfItsPage)
{
    for (const char* type : { "low_stock", "overdue_debt", "overdue_invoice", "sync_failure" }) {
        SCOPED_TRACE(type);
        const QString path = NotificationRights::pathFor(QString::fromLatin1(type));
        // Without a path the comparison below would ask for the right of no page at all, and could
        // agree by accident.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(NotificationRights::requiredFor(QString::fromLatin1(type)),
            AppRoutes::requiredPermission(path));
    }
}

} // namespace
