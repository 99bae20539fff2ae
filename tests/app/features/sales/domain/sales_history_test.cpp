/*
 * Checks how sales held as string-keyed maps are given a status, judged overdue, filtered,
 * searched and summed up for a list header. The tests build their maps with one helper and pass
 * the same fixed moment as the current time, so the results do not depend on the day of the run.
 * Single sales are checked first, then a whole list against totals worked out by hand. The index
 * is held to the same answers twice: against the direct functions, and, when built from an earlier
 * index, against one built from scratch.
 */
#include "features/sales/domain/sales_history.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// QDateTime takes this date and time as local time. The cases lean on the exact minute: a due time
// of 15:29 has passed and one of 15:31 has not.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 30));

// With the defaults a sale has an empty due date, owes its full 1000 and is dated nine days before
// kNow, so it stays out of the day's total. The id is made from the status, so two sales of one
// status share an id unless the caller replaces it.
OrderedMap sale(const QString& status, const QString& due = {}, double total = 1000,
    double paid = 0, const QString& date = QStringLiteral("2025-03-01T09:00:00.000"))
{
    OrderedMap m;
    m.insert(QStringLiteral("id"), QStringLiteral("id-") + status);
    m.insert(QStringLiteral("customerName"), QStringLiteral("Mama Neema"));
    m.insert(QStringLiteral("invoiceNumber"), QStringLiteral("INV-202503-AB12"));
    m.insert(QStringLiteral("date"), date);
    m.insert(QStringLiteral("dueDate"), due);
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("totalAmount"), total);
    m.insert(QStringLiteral("amount"), total);
    m.insert(QStringLiteral("amountPaid"), paid);
    return m;
}

TEST(SalesHistory, StatusAndOverdueRules)
{
    // listedUnder is the filter that shows the sale besides all, and it need not match the
    // normalized status: an unpaid sale due tomorrow is listed under sent.
    struct Case {
        OrderedMap map;
        const char* normalized;
        bool overdue;
        SalesFilter listedUnder;
    };
    // Empty and unknown statuses fall back to sent, and outer spaces and capitals are dropped. A
    // past due date makes unpaid and partial sales overdue but leaves paid and draft alone, the
    // status overdue needs no due date, and a due text that cannot be read does not make a sale
    // overdue.
    const Case cases[] = {
        { sale(QStringLiteral("pending")), "sent", false, SalesFilter::sent },
        { sale(QStringLiteral("")), "sent", false, SalesFilter::sent },
        { sale(QStringLiteral("whatever")), "sent", false, SalesFilter::sent },
        { sale(QStringLiteral(" Paid ")), "paid", false, SalesFilter::paid },
        // due today as a plain date: overdue from the first moment of the day
        { sale(QStringLiteral("unpaid"), QStringLiteral("2025-03-10")), "unpaid", true,
            SalesFilter::overdue },
        { sale(QStringLiteral("unpaid"), QStringLiteral("2025-03-11")), "unpaid", false,
            SalesFilter::sent },
        { sale(QStringLiteral("partial"), QStringLiteral("2025-03-10T15:29:00.000")), "partial",
            true, SalesFilter::overdue },
        // a zoned text is judged in local time (UTC+3): 12:31Z is 15:31 here, still ahead
        { sale(QStringLiteral("sent"), QStringLiteral("2025-03-10T12:31:00Z")), "sent", false,
            SalesFilter::sent },
        { sale(QStringLiteral("overdue")), "overdue", true, SalesFilter::overdue },
        { sale(QStringLiteral("paid"), QStringLiteral("2020-01-01")), "paid", false,
            SalesFilter::paid },
        { sale(QStringLiteral("draft"), QStringLiteral("2020-01-01")), "draft", false,
            SalesFilter::draft },
        { sale(QStringLiteral("unpaid"), QStringLiteral("not a date")), "unpaid", false,
            SalesFilter::sent },
    };
    for (const Case& c : cases) {
        const std::string where = c.map.value(QStringLiteral("status")).toString().toStdString()
            + " due " + c.map.value(QStringLiteral("dueDate")).toString().toStdString();
        EXPECT_EQ(SalesHistory::normalizeStatus(c.map), QString::fromLatin1(c.normalized)) << where;
        EXPECT_EQ(SalesHistory::isOverdue(c.map, kNow), c.overdue) << where;
        EXPECT_TRUE(SalesHistory::matchesFilter(c.map, c.listedUnder, kNow)) << where;
        EXPECT_TRUE(SalesHistory::matchesFilter(c.map, SalesFilter::all, kNow));
    }
}

TEST(SalesHistory, HeaderCountsEverySaleAndSearchKeepsOrder)
{
    // Positions matter, since the searches below expect row numbers: partial is 2, the returned
    // sale appended next is 5 and Baraka's is 6.
    QList<OrderedMap> sales {
        sale(QStringLiteral("cancelled"), {}, 500, 0, QStringLiteral("2025-03-10T08:00:00.000")),
        sale(QStringLiteral("draft"), {}, 700, 0, QStringLiteral("2025-03-10")),
        sale(QStringLiteral("partial"), {}, 1000, 400),
        sale(QStringLiteral("unpaid"), QStringLiteral("2025-03-01"), 9000, 0),
        sale(QStringLiteral("overdue"), {}, 100, 0),
    };
    OrderedMap returned = sale(QStringLiteral("sent"), {}, 1000, 0);
    returned.insert(QStringLiteral("returnedAmount"), 300.0);
    sales.append(returned);
    const SalesHeaderFigures figures = SalesHistory::header(sales, kNow);
    // 500 from the cancelled sale plus 700 from the draft: neither status is left out of the day's
    // figure, and a plain date counts as well as one with a time.
    EXPECT_EQ(figures.today, 1200.0);
    // What is still owed: 1000 less 400 paid on the partial sale, and 1000 less 300 returned on
    // the sent one.
    EXPECT_EQ(figures.pending, 600.0 + 700.0); // overdue sales are left out
    // A number of sales, not money: the unpaid one past its due date and the one whose status
    // already says overdue.
    EXPECT_EQ(figures.overdue, 2);

    OrderedMap other = sale(QStringLiteral("paid"));
    other.insert(QStringLiteral("customerName"), QStringLiteral("Baraka"));
    other.insert(QStringLiteral("invoiceNumber"), QStringLiteral("INV-202503-ZZ99"));
    sales.append(other);
    // Rows are positions in the list passed in. Part of an invoice number is enough, and case does
    // not count.
    EXPECT_EQ(SalesHistory::apply(sales, SalesFilter::all, QStringLiteral("zz9"), kNow),
        QList<qsizetype> { 6 });
    EXPECT_EQ(SalesHistory::apply(sales, SalesFilter::all, QStringLiteral(" BARAKA "), kNow),
        QList<qsizetype> { 6 });
    // The unpaid sale at 3 is absent because it is past due and so listed under overdue. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(SalesHistory::apply(sales, SalesFilter::sent, QString(), kNow),
        (QList<qsizetype> { 2, 5 }));
    EXPECT_TRUE(SalesHistory::apply(sales, SalesFilter::all, QStringLiteral("Sugar"), kNow).isEmpty());

    // The list's index answers as the maps do, for every filter and a search.
    const SalesHistoryIndex index(sales);
    for (SalesFilter f : { SalesFilter::all, SalesFilter::paid, SalesFilter::sent,
             SalesFilter::overdue, SalesFilter::draft, SalesFilter::cancelled })
        for (const QString& search : { QString(), QStringLiteral("baraka"), QStringLiteral("AB12") }) {
            const SalesHistoryView direct = SalesHistory::view(sales, f, search, kNow);
            const SalesHistoryView indexed = index.view(f, search, kNow);
            EXPECT_EQ(indexed.rows, direct.rows) << int(f) << search.toStdString();
            EXPECT_EQ(indexed.figures, direct.figures);
        }
}

TEST(SalesHistory, AnIndexBuiltOnTheLastOneAnswersAsAFreshOne)
{
    QList<OrderedMap> sales;
    for (int n = 0; n < 30; ++n) {
        // Every third sale is unpaid and every fourth has a past due date, so only n = 0, 12 and
        // 24 are overdue.
        OrderedMap m = sale(n % 3 ? QStringLiteral("paid") : QStringLiteral("unpaid"),
            n % 4 ? QString() : QStringLiteral("2025-03-01"), 100.0 * (n + 1));
        // The helper would give all paid sales the same id, so each gets its own here.
        m.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(n));
        m.insert(QStringLiteral("customerName"), QStringLiteral("Customer %1").arg(n));
        sales.append(m);
    }
    const SalesHistoryIndex first(sales);
    const auto newcomer = [](const QString& id) {
        OrderedMap added = sale(QStringLiteral("partial"), {}, 5000, 1000);
        added.insert(QStringLiteral("id"), id);
        added.insert(QStringLiteral("customerName"), QStringLiteral("Newcomer"));
        return added;
    };
    const struct {
        const char* label;
        std::function<void(QList<OrderedMap>&)> edit;
    } cases[] = {
        { "one new, one changed, one gone",
            [&](QList<OrderedMap>& next) {
                // The prepend moves old positions down by one, so next[10] is s9 and removeAt(20)
                // takes out s19. The list is back at 30 entries, the same length with different
                // contents.
                next.prepend(newcomer(QStringLiteral("n1")));
                next[10].insert(QStringLiteral("status"), QStringLiteral("cancelled")); // detached: read again
                next.removeAt(20);
            } },
        { "two new on top",
            [&](QList<OrderedMap>& next) {
                next.prepend(newcomer(QStringLiteral("n1")));
                next.prepend(newcomer(QStringLiteral("n2")));
            } },
        { "a new one where one went",
            [&](QList<OrderedMap>& next) {
                // n1 takes the place of s5, so the other sales keep their positions.
                next.removeAt(5);
                next.insert(5, newcomer(QStringLiteral("n1")));
            } },
        { "the first gone and the last changed",
            [&](QList<OrderedMap>& next) {
                next.removeFirst();
                next.last().insert(QStringLiteral("status"), QStringLiteral("paid"));
            } },
    };
    for (const auto& c : cases) {
        QList<OrderedMap> next = sales; // shares every map
        c.edit(next);
        // The index passed last must belong to the list beside it, which is why each case edits
        // its own copy and leaves sales alone.
        const SalesHistoryIndex reused(next, sales, first);
        const SalesHistoryIndex fresh(next);
        // Stops on a size mismatch, since idAt would then be asked for rows that one index may not
        // have.
        ASSERT_EQ(reused.size(), fresh.size()) << c.label;
        for (qsizetype i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(reused.idAt(i), fresh.idAt(i)) << c.label << " at " << i;
        // The search "customer 9" matches s9 alone, the sale the first case cancels: it must turn
        // up under cancelled and be gone from sent.
        for (SalesFilter f : { SalesFilter::all, SalesFilter::paid, SalesFilter::sent,
                 SalesFilter::overdue, SalesFilter::cancelled })
            for (const QString& search : { QString(), QStringLiteral("newcomer"), QStringLiteral("customer 9") }) {
                const SalesHistoryView a = reused.view(f, search, kNow);
                const SalesHistoryView b = fresh.view(f, search, kNow);
                EXPECT_EQ(a.rows, b.rows) << c.label << " " << int(f) << search.toStdString();
                EXPECT_EQ(a.figures, b.figures) << c.label << " " << int(f);
            }
    }
}

} // namespace
