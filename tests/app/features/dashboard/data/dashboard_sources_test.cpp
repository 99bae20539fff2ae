// The home page's records read straight from the rows give the figures the sale, item, expense
// and customer lists of the other screens give.

#include "dashboard_fixture.h"
#include "database_fixture.h"

#include "features/reports/data/report_source_reader.h"
#include "features/reports/domain/balance_sheet.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Checks that the sales, items, expenses and customer counts read for the home page agree with
// what independent paths give. The fixture seeds one shop with rows chosen for their edge cases,
// and the tests turn a DashboardReadScope into DashboardSources through readRows, then into
// DashboardFigures through figuresOf. Against these stand the same scope read through maps, a
// reader kept across writes, or the balance sheet. The clock is pinned to this moment before rows
// are stored, because the day, week and month sums depend on it.
const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 0)); // local time

// The text carries no zone suffix, since Qt writes none for a local QDateTime: 15 March gives
// 2026-03-15T09:00:00, which is read back as local time. The day therefore stays the same in
// whatever zone the tests run.
QString local(QDate day, QTime at = QTime(9, 0))
{
    return QDateTime(day, at).toString(Qt::ISODate);
}

// The tests of this fixture rely on the counts seeded here: 12 sales, 8 of them by u1, 6 items, 5
// expenses and 3 live customers of the shop. A row added here changes the numbers expected in
// ScopesDecideWhichRowsAreRead.
class DashboardSourcesTest : public DashboardDataTest {
protected:
    // gtest calls only the most derived SetUp, so the base one has to be called by hand, before
    // anything here touches the clock or the tables.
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

        // The second line has spaces round its name and a total of 0 beside a price of 200, so
        // both readings have to treat these oddities alike.
        putSale("s1", local(today), "paid", 1000,
            { { "p1", "Soda", 2, 150, 300 }, { "p2", " Bread ", 1, 200, 0 } }, "u1", 1000);
        // A UTC time whose UTC date is the day before the local one.
        putSale("s2", "2026-03-14T22:30:00Z", "partial", 800, { { "", "Repair", 1, 800, 800 } },
            "u2", 300, 0, "invoice", "Baraka");
        putSale("s3", local(today.addDays(-7)), "Paid", 500, { { "p5", "Soap", 5, 100, 500 } }, "u1",
            500, 200);
        // This quotation and the draft after it carry payments: the money counts as collected
        // although neither counts as revenue.
        putSale("s4", local(today), "paid", 400, {}, "u1", 100, 0, "quotation");
        putSale("s5", local(today), "draft", 300, {}, "u1", 50);
        putSale("s6", local(today.addDays(-2)), "", 350, {}, "u2", 0, 0, "invoice", "  Chande ");
        putSale("s7", local(QDate(2026, 2, 20)), "Completed", 900, { { "p6", "Pens", 9, 100, 900 } },
            "u2", 900, 0, "invoice", "Baraka");
        // An unreadable date must not drop the row: the sale is still one of the 12.
        putSale("s8", "not a date", "paid", 120, {}, "u1", 120);
        putSale("s9", local(today.addDays(3)), "paid", 60, { { "p4", "Crisps", 3, 20, 60 } }, "u1", 60);
        // Both lines are worth 0, so the sale's 90 has to be spread over them to reach their
        // categories.
        putSale("s10", local(today.addDays(-1)), "paid", 90,
            { { "p1", "Soda", 1, 0, 0 }, { "p2", "Bread", 1, 0, 0 } }, "u1", 90);
        putSale("s11", local(today), "Cancelled", 700, {}, "u1");
        // The five lines add up to the sale's 1,500 and fall in five categories, one more than are
        // shown unfolded, so the folding into Other is reached too.
        putSale("s12", local(today.addDays(-3)), "paid", 1500,
            { { "p1", "Soda", 1, 100, 100 }, { "p2", "Bread", 1, 200, 200 },
                { "p4", "Crisps", 1, 300, 300 }, { "p5", "Soap", 1, 400, 400 },
                { "p6", "Pens", 1, 500, 500 } },
            "u2", 1500, 0, "invoice", "Dora");

        putExpense("e1", "2026-03-02", 5000.4);
        // Only the exact spelling "rejected" keeps an expense out of the totals, so this one
        // counts and e3 does not.
        putExpense("e2", "2026-02-27", 100, "Rejected");
        putExpense("e3", "2026-03-03", 30, "rejected");
        putExpense("e4", "2026-03-16", 70, "approved", "  ");
        putExpense("e5", "later", 15, "pending", "Fuel");

        putCustomer("c1", "u1");
        // The second argument is the member who created the customer, the third the one it is
        // assigned to. Either tie makes it visible, so u1 sees c2 as well as c1.
        putCustomer("c2", "u2", "u1");
        putCustomer("c3", "u2");
        putCustomer("c4", "u1");
        exec(QStringLiteral("UPDATE customers SET is_deleted = 1 WHERE id = 'c4'"));
        // Another business's rows stay out.
        exec(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, created_at, "
                            "updated_at) VALUES ('x1', 'other', 'X', '1', 1, 1)"));
    }
};

// Reads the same stored rows twice, straight and by way of maps, and puts both through the same
// calculation with the same clock and period, so a difference in the figures can only come from
// the reading.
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
        // Customers are narrowed whenever sales are, and also for a member without the right to
        // see every customer, which is what the third case sets.
        scope.visibleCustomersOnly = scope.ownSales || !k.seesAllCustomers;
        const DashboardSources rows = readRows(scope);
        const DashboardSources maps = readMaps(scope);
        // A differing count ends the test here, as the figures compared after it would only repeat
        // the same failure.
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
        // The customer count arrives with the sources and is not worked out from the sales, so
        // each side has to carry its own.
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
    // Quotations, drafts, the cancelled sale and the one with an unreadable date are all among the
    // 12: reading filters by business, deletion and member, and leaves the status to the
    // calculation.
    EXPECT_EQ(readRows(scope).sales.size(), 12u);
    EXPECT_EQ(readRows(scope).visibleCustomers, 3); // c4 is deleted, x1 another business's
    scope.ownSales = true;
    scope.visibleCustomersOnly = true;
    const DashboardSources own = readRows(scope);
    // u2 made s2, s6, s7 and s12, which leaves 8.
    EXPECT_EQ(own.sales.size(), 8u);
    for (const auto& s : own.sales)
        EXPECT_EQ(s->createdBy, QStringLiteral("u1"));
    EXPECT_EQ(own.visibleCustomers, 2); // created by u1, or assigned to u1
    scope.uid.clear();
    // With no member id nobody matches, so a narrowed scope shows no customers rather than the
    // shop's 3.
    EXPECT_EQ(readRows(scope).visibleCustomers, 0);
    // Expenses and items are the business's, whoever reads.
    EXPECT_EQ(own.expenses.size(), 5u);
    EXPECT_EQ(own.items.size(), 6u);
}


// A reader kept across writes reads only what they touched; after each write its records
// must be those a fresh read of every row gives, in the same order, for each scope at once.
TEST_F(DashboardSourcesTest, AKeptReaderFollowsEveryWriteAsAFullRead)
{
    const QDate today = kNow.date();
    DashboardReadScope all;
    all.businessId = QString::fromLatin1(kShop);
    all.uid = QStringLiteral("u1");
    DashboardReadScope own = all;
    own.ownSales = true;
    own.visibleCustomersOnly = true;
    const DashboardReadScope scopes[] = { all, own };
    std::vector<std::unique_ptr<DashboardSourcesReader>> readers;
    // Each reader lives through the whole test, because what it remembers between reads is the
    // thing under test. With two of them, a read by one must not use up changes the other has yet
    // to see.
    for (const DashboardReadScope& scope : scopes)
        readers.push_back(std::make_unique<DashboardSourcesReader>(scope));

    struct Step {
        const char* name;
        std::function<void()> write;
        // True where the reader has to start again instead of following the log. The check works
        // both ways, so a reader that reads everything without need fails as well.
        bool readsAll = false;
    };
    // The steps share one database, and each starts from what the earlier ones left, so their
    // order matters: s2, for one, has to live through the overrun step before the other connection
    // deletes it.
    const Step steps[] = {
        { "first read", [] {}, true },
        { "nothing written", [] {} },
        { "new sale", [&] { putSale("n1", local(today), "paid", 2500, { { "p1", "Soda", 5, 500, 2500 } }); } },
        { "edit moves a sale to another day",
            [&] { putSale("s1", local(today.addDays(-5)), "paid", 1000, { { "p2", "Bread", 4, 250, 1000 } }); } },
        { "edit hands a sale to another member",
            [&] { exec(QStringLiteral("UPDATE invoices SET created_by = 'u2' WHERE id = 's10'")); } },
        { "soft delete", [&] { exec(QStringLiteral("UPDATE invoices SET is_deleted = 1 WHERE id = 's9'")); } },
        { "hard delete", [&] {
             // After these two statements no row of s12 is left to read again, so a kept reader
             // has to drop its record rather than refresh it.
             exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = 's12'"));
             exec(QStringLiteral("DELETE FROM invoices WHERE id = 's12'"));
         } },
        { "pulled sale", [&] {
             // Written as plain SQL and not through putSale, so the reader must notice the rows
             // however they are stored. The invoice comes first and its line follows in a second
             // statement, 7 at 100 making the 700.
             exec(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, "
                                 "invoice_number, date, due_date, status, subtotal, tax, total, "
                                 "amount_paid, created_by, created_at, updated_at, sync_status) VALUES "
                                 "('pulled', ?, 'c9', 'Pulled', 'P-1', ?, ?, 'paid', 700, 0, 700, 700, "
                                 "'u1', ?, ?, 'synced')"),
                 { QString::fromLatin1(kShop), local(today), local(today), time.millis(), time.millis() });
             exec(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, "
                                 "total, product_id) VALUES ('pl1', 'pulled', 'Soap', 7, 100, 700, 'p5')"));
         } },
        { "lines only", [&] {
             // The invoices table is not touched, so the reader has to get from the changed line
             // to its sale. The quantity goes from 5 to 6 and the total from 500 to 1,000.
             exec(QStringLiteral("UPDATE invoice_items SET quantity = quantity + 1, total = total * 2 "
                                 "WHERE invoice_id = 's3'"));
         } },
        { "equal creation times keep storage order", [&] {
             // The ids go in out of alphabetical order with equal creation times, so the expected
             // order is t2, t1, t3; breaking ties by id would give t1, t2, t3.
             for (const char* id : { "t2", "t1", "t3" })
                 putSale(QString::fromLatin1(id), local(today), "paid", 10, {}, "u1", 10, 0,
                     QStringLiteral("invoice"), QStringLiteral("Tie"), time.millis() + 5);
         } },
        { "another business's sale", [&] {
             // The row lives on and is not marked deleted, yet it must leave the kept records
             // because its business no longer fits the scope.
             exec(QStringLiteral("UPDATE invoices SET business_id = 'other' WHERE id = 's7'"));
         } },
        { "expense", [&] { putExpense("e9", local(today), 40); } },
        { "every line at once", [&] { exec(QStringLiteral("DELETE FROM invoice_items")); } },
        // More writes than the log keeps: the reader reads everything again.
        { "log overrun", [&] {
             // One transaction holds 5,000 row updates, two in each of 2,500 turns. Both sales are
             // u2's, yet the reader of u1's own sales is expected to read everything as well, so
             // the overrun does not depend on whose rows were written.
             exec(QStringLiteral("BEGIN"));
             for (int i = 0; i < 2500; ++i)
                 exec(QStringLiteral("UPDATE invoices SET total = total + 1 WHERE id IN ('s2', 's6')"));
             exec(QStringLiteral("COMMIT"));
         },
            true },
        { "after the overrun", [&] { putSale("n2", local(today), "partial", 300, {}, "u1", 100); } },
        // Another program's commit is outside the connection's log.
        { "a write on another connection, then one here", [&] {
             // The foreign write comes first and the one here follows, so a reader that trusted
             // its own connection's log would pick up n3 and wrongly keep s2.
             RawFile::exec(db().filePath(), QStringLiteral("UPDATE invoices SET total = 999, is_deleted = 1 WHERE id = 's2'"));
             putSale("n3", local(today), "paid", 80, {}, "u1", 80);
         },
            true },
        { "after the other connection", [&] { putSale("n4", local(today), "paid", 90, {}, "u1", 90); } },
        // A VACUUM may renumber the rows whose order breaks equal creation times.
        { "a VACUUM after a delete, then a write", [&] {
             // t1 and t3 still share a creation time, so their order rests on the row numbers
             // alone.
             exec(QStringLiteral("DELETE FROM invoices WHERE id = 't2'"));
             // SQLite refuses a VACUUM inside a transaction, so it has to run as a statement of
             // its own.
             exec(QStringLiteral("VACUUM"));
             putSale("n5", local(today), "paid", 70, {}, "u1", 70);
         },
            true },
        { "wipe", [&] { await(db().clearAccountData()); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        for (size_t k = 0; k < readers.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "all sales" : "own sales");
            DashboardSourcesReader* reader = readers[k].get();
            const DashboardSources kept = run([reader](Connection& c) { return reader->read(c); });
            EXPECT_EQ(reader->lastReadWasFull(), step.readsAll);
            const DashboardSources full = readRows(scopes[k]);
            // Newest created first, equal times in storage order.
            QStringList keptIds, fullIds, rowIds;
            for (const auto& s : kept.sales)
                keptIds << s->id;
            for (const auto& s : full.sales)
                fullIds << s->id;
            const DashboardReadScope scope = scopes[k];
            // Plain SQL gives a third list that neither read had a hand in, so an ordering mistake
            // shared by both would still show. Binding 0 as the flag switches the member condition
            // off.
            run([&rowIds, scope](Connection& c) {
                c.query(QStringLiteral("SELECT id FROM invoices WHERE business_id = ? AND is_deleted = 0 "
                                       "AND (? = 0 OR created_by = ?) ORDER BY created_at DESC, rowid"),
                    { scope.businessId, scope.ownSales ? 1 : 0, scope.uid },
                    [&rowIds](const Row& row) { rowIds << row.statement().text(0); });
                return 0;
            });
            EXPECT_EQ(keptIds, rowIds);
            EXPECT_EQ(fullIds, rowIds);
            DashboardInputs in;
            // Both sides are given the full read's customer count, so the figures cannot reveal a
            // difference in it; the last check compares the two counts directly.
            in.visibleCustomers = full.visibleCustomers;
            in.isOwner = k == 0;
            in.scope = k == 0 ? DataScope::all : DataScope::own;
            in.uid = all.uid;
            in.now = kNow;
            expectSameFigures(figuresOf(kept, in), figuresOf(full, in));
            EXPECT_EQ(kept.visibleCustomers, full.visibleCustomers);
        }
    }
}

// What customers owe has one figure: the home card's and the balance sheet's, over the same
// rows. The sales' own debts are their remainders, counted once; a debt added by hand is owed
// besides; a written-off one and a payable are not.
TEST_F(DashboardDataTest, TheHomeCardOwesWhatTheBalanceSheetOwes)
{
    *time.micros = kNow.toMSecsSinceEpoch() * 1000;
    // This test builds on the base fixture, so the rows seeded for the tests above are not there.
    const QString shop = QString::fromLatin1(kShop);
    putSale("s1", local(kNow.date()), "unpaid", 5000); // on credit
    putSale("s2", local(kNow.date().addDays(-40)), "partial", 8000, {}, "u1", 3000);
    putSale("s3", local(kNow.date()), "paid", 2000, {}, "u1", 2000);
    // The reference ties a debt to a sale by its invoice number, and an empty one stands for a
    // debt added by hand. Every debt here is created by u1, as are the sales, which is why u2 is
    // owed nothing below.
    const auto debt = [&](const char* id, const char* type, double original, double paid, const char* ref,
                          int writtenOff = 0) {
        exec(QStringLiteral("INSERT INTO debts (id, business_id, party_name, type, original_amount, paid_amount, "
                            "due_date, invoice_ref, is_written_off, created_by, created_at, updated_at) "
                            "VALUES (?, ?, 'Asha', ?, ?, ?, '2026-04-01', ?, ?, 'u1', 1, 1)"),
            { QString::fromLatin1(id), shop, QString::fromLatin1(type), original, paid, QString::fromLatin1(ref),
                writtenOff });
    };
    debt("d1", "receivable", 5000, 0, "INV-s1");
    debt("d2", "receivable", 8000, 3000, "INV-s2");
    debt("d3", "receivable", 1200, 200, ""); // lent by hand
    debt("d4", "receivable", 700, 0, "", 1);
    debt("d5", "payable", 4000, 0, "");

    const ReportSources report = run([shop](Connection& c) { return readReportSources(c, shop, false, {}, 1); });
    const BalanceSheet sheet = computeBalanceSheet(
        report.accounts, report.sales, report.expenses, report.items, report.debts, report.earlierVat);
    // 5,000 unpaid on s1, 8,000 less 3,000 on s2 and 1,200 less 200 on d3 make 11,000. d1 and d2
    // repeat what s1 and s2 already owe.
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 5000 + 5000 + 1000);
    EXPECT_DOUBLE_EQ(sheet.accountsPayable, 4000);

    const struct {
        const char* name;
        bool isOwner;
        const char* uid;
        double owed;
    } cases[] = {
        { "owner", true, "owner", sheet.accountsReceivable },
        { "own records, all of them", false, "u1", sheet.accountsReceivable },
        { "own records, none", false, "u2", 0 },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        DashboardReadScope scope;
        scope.businessId = shop;
        scope.uid = QString::fromLatin1(k.uid);
        // With the scope fixed at own, the owner flag decides whether the member filter applies,
        // so the owner still gets the whole sum.
        scope.ownSales = Dashboard::ownRecordsOnly(k.isOwner, DataScope::own);
        DashboardInputs in;
        in.isOwner = k.isOwner;
        in.scope = DataScope::own;
        in.uid = scope.uid;
        in.now = kNow;
        EXPECT_DOUBLE_EQ(figuresOf(readRows(scope), in).outstandingReceivables, k.owed);
    }

    // A sale stored without a number is no hand-added debt's: the debt is still owed besides,
    // and so is the first sale's own debt, its sale no longer found by its number.
    exec(QStringLiteral("UPDATE invoices SET invoice_number = '' WHERE id = 's1'"));
    const ReportSources unnumbered = run([shop](Connection& c) { return readReportSources(c, shop, false, {}, 1); });
    const double owed = computeBalanceSheet(unnumbered.accounts, unnumbered.sales, unnumbered.expenses,
        unnumbered.items, unnumbered.debts, unnumbered.earlierVat)
                            .accountsReceivable;
    // The last 5,000 is d1, now counted beside the remainder of s1, which brings the sum to
    // 16,000.
    EXPECT_DOUBLE_EQ(owed, 5000 + 5000 + 1000 + 5000);
    DashboardReadScope owner;
    owner.businessId = shop;
    DashboardInputs in;
    in.isOwner = true;
    in.now = kNow;
    EXPECT_DOUBLE_EQ(figuresOf(readRows(owner), in).outstandingReceivables, owed);
}

} // namespace
