// The home page's records read straight from the rows give the figures the sale, item, expense
// and customer lists of the other screens give.

#include "dashboard_fixture.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 0)); // local time

QString local(QDate day, QTime at = QTime(9, 0))
{
    return QDateTime(day, at).toString(Qt::ISODate);
}

class DashboardSourcesTest : public DashboardDataTest {
protected:
    void SetUp() override
    {
        DashboardDataTest::SetUp();
        *time.micros = kNow.toMSecsSinceEpoch() * 1000;
        const QDate today = kNow.date();
        putItem("p1", "Soda", 3, 5, 100, "Drinks");
        putItem("p2", "Bread", 10, 2, 50, "Food");
        putItem("p3", "Delivery", 0, 5, 0, "Services", "service");
        putItem("p4", "Crisps", 0, 0, 20, "Snacks");
        putItem("p5", "Soap", 40, 5, 30, "Home");
        putItem("p6", "Pens", 40, 5, 5, "Office");

        putSale("s1", local(today), "paid", 1000,
            { { "p1", "Soda", 2, 150, 300 }, { "p2", " Bread ", 1, 200, 0 } }, "u1", 1000);
        // A UTC time whose UTC date is the day before the local one.
        putSale("s2", "2026-03-14T22:30:00Z", "partial", 800, { { "", "Repair", 1, 800, 800 } },
            "u2", 300, 0, "invoice", "Baraka");
        putSale("s3", local(today.addDays(-7)), "Paid", 500, { { "p5", "Soap", 5, 100, 500 } }, "u1",
            500, 200);
        putSale("s4", local(today), "paid", 400, {}, "u1", 100, 0, "quotation");
        putSale("s5", local(today), "draft", 300, {}, "u1", 50);
        putSale("s6", local(today.addDays(-2)), "", 350, {}, "u2", 0, 0, "invoice", "  Chande ");
        putSale("s7", local(QDate(2026, 2, 20)), "Completed", 900, { { "p6", "Pens", 9, 100, 900 } },
            "u2", 900, 0, "invoice", "Baraka");
        putSale("s8", "not a date", "paid", 120, {}, "u1", 120);
        putSale("s9", local(today.addDays(3)), "paid", 60, { { "p4", "Crisps", 3, 20, 60 } }, "u1", 60);
        putSale("s10", local(today.addDays(-1)), "paid", 90,
            { { "p1", "Soda", 1, 0, 0 }, { "p2", "Bread", 1, 0, 0 } }, "u1", 90);
        putSale("s11", local(today), "Cancelled", 700, {}, "u1");
        putSale("s12", local(today.addDays(-3)), "paid", 1500,
            { { "p1", "Soda", 1, 100, 100 }, { "p2", "Bread", 1, 200, 200 },
                { "p4", "Crisps", 1, 300, 300 }, { "p5", "Soap", 1, 400, 400 },
                { "p6", "Pens", 1, 500, 500 } },
            "u2", 1500, 0, "invoice", "Dora");

        putExpense("e1", "2026-03-02", 5000.4);
        putExpense("e2", "2026-02-27", 100, "Rejected");
        putExpense("e3", "2026-03-03", 30, "rejected");
        putExpense("e4", "2026-03-16", 70, "approved", "  ");
        putExpense("e5", "later", 15, "pending", "Fuel");

        putCustomer("c1", "u1");
        putCustomer("c2", "u2", "u1");
        putCustomer("c3", "u2");
        putCustomer("c4", "u1");
        exec(QStringLiteral("UPDATE customers SET is_deleted = 1 WHERE id = 'c4'"));
        // Another business's rows stay out.
        exec(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, created_at, "
                            "updated_at) VALUES ('x1', 'other', 'X', '1', 1, 1)"));
    }
};

TEST_F(DashboardSourcesTest, RowsGiveTheFiguresOfTheListsForEveryScope)
{
    struct Case {
        const char* name;
        bool isOwner;
        DataScope scope;
        const char* uid;
        bool seesAllCustomers;
        bool swahili;
        DashPeriod period;
    };
    const Case cases[] = {
        { "owner", true, DataScope::all, "owner", true, false, DashPeriod::month },
        { "own records", false, DataScope::own, "u1", true, false, DashPeriod::week },
        { "own customers only", false, DataScope::all, "u2", false, true, DashPeriod::today },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DashboardReadScope scope;
        scope.businessId = QString::fromLatin1(kShop);
        scope.uid = QString::fromLatin1(k.uid);
        scope.ownSales = Dashboard::ownRecordsOnly(k.isOwner, k.scope);
        scope.visibleCustomersOnly = scope.ownSales || !k.seesAllCustomers;
        const DashboardSources rows = readRows(scope);
        const DashboardSources maps = readMaps(scope);
        ASSERT_EQ(rows.sales.size(), maps.sales.size());
        EXPECT_EQ(rows.visibleCustomers, maps.visibleCustomers);

        DashboardInputs in;
        in.visibleCustomers = rows.visibleCustomers;
        in.isOwner = k.isOwner;
        in.scope = k.scope;
        in.uid = scope.uid;
        in.now = kNow;
        in.period = k.period;
        in.swahili = k.swahili;
        DashboardInputs fromMaps = in;
        fromMaps.visibleCustomers = maps.visibleCustomers;
        const DashboardFigures a = figuresOf(rows, in);
        expectSameFigures(a, figuresOf(maps, fromMaps));
        // The fixture reaches the paths that could differ.
        EXPECT_GT(a.costOfGoodsSold, 0);
        EXPECT_FALSE(a.categorySales.empty());
        EXPECT_FALSE(a.recentActivity.empty());
    }
}

TEST_F(DashboardSourcesTest, ScopesDecideWhichRowsAreRead)
{
    DashboardReadScope scope;
    scope.businessId = QString::fromLatin1(kShop);
    scope.uid = QStringLiteral("u1");
    EXPECT_EQ(readRows(scope).sales.size(), 12u);
    EXPECT_EQ(readRows(scope).visibleCustomers, 3); // c4 is deleted, x1 another business's
    scope.ownSales = true;
    scope.visibleCustomersOnly = true;
    const DashboardSources own = readRows(scope);
    EXPECT_EQ(own.sales.size(), 8u);
    for (const DashSale& s : own.sales)
        EXPECT_EQ(s.createdBy, QStringLiteral("u1"));
    EXPECT_EQ(own.visibleCustomers, 2); // created by u1, or assigned to u1
    scope.uid.clear();
    EXPECT_EQ(readRows(scope).visibleCustomers, 0);
    // Expenses and items are the business's, whoever reads.
    EXPECT_EQ(own.expenses.size(), 5u);
    EXPECT_EQ(own.items.size(), 6u);
}

} // namespace
