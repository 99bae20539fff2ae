/*
 * Checks, on a temporary SQLite file with the migrated schema, how readReportSources turns stored
 * rows into the lists the reports work on. The tests insert rows through the fixture, read them
 * back through read() and compare them with a value reached another way: the ISO parser,
 * fromValues, a read without a first day, or a read in one part. Sales and expenses come newest
 * created first, so rows inserted with rising creation times come back reversed. A last test needs
 * no database: it runs runSideBySide with a thread starter that fails on purpose.
 */
#include "features/reports/data/report_source_reader.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/data/side_by_side.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/schema_migrator.h"
#include "core/platform/cloud_timestamp.h"
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/domain/vat_summary.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace kivora {
namespace {

// One invoice row, by default a live sale of "biz" with its total of 1000 paid in full. Tests name
// only the fields they are about. Designated initialisers must follow the order of declaration, so
// moving a field here breaks the calls that name it. The texts are borrowed pointers and must
// outlive the addSale() call.
struct SaleRow {
    const char* id;
    const char* date = "2026-03-05T14:30:00";
    const char* status = "paid";
    double total = 1000.0;
    double paid = 1000.0;
    // Goes into both created_at and updated_at. The reader's order follows it, so tests that look
    // at sales by index depend on this value.
    qint64 createdAt = 0;
    const char* business = "biz";
    int deleted = 0;
    const char* type = "invoice";
    const char* dueDate = "2026-04-04T14:30:00";
};

// Each test gets its own directory and database file, so rows, dropped tables and renamed files of
// one test cannot reach another.
class ReportSourceReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a null db_.
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<Connection>(dir_.filePath(QStringLiteral("reports.sqlite")));
        // Must come before the first insert: a new file has no tables until the migrator has made
        // them.
        SchemaMigrator(*db_).open();
    }

    // Derives the rest of the row from the few given values: the number is "INV-" plus the id, the
    // subtotal equals the total, and the tax is 18 percent of it, so a total of 1000 stores a tax
    // of 180. Tests that build the expected sale by hand rely on these, on the customer "Asha" and
    // on payment by cash.
    void addSale(const SaleRow& r)
    {
        db_->execute(QStringLiteral(
                         "INSERT INTO invoices (id, business_id, customer_id, customer_name, "
                         "invoice_number, date, due_date, status, doc_type, subtotal, tax, total, "
                         "amount_paid, payment_method, returned_amount, created_at, updated_at, "
                         "is_deleted) VALUES (?, ?, 'c1', 'Asha', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "'cash', 0, ?, ?, ?)"),
            { r.id, r.business, QStringLiteral("INV-") + QString::fromUtf8(r.id), r.date, r.dueDate,
                r.status, r.type, r.total, r.total * 0.18, r.total, r.paid, r.createdAt,
                r.createdAt, r.deleted });
    }

    // The category, note and recipient are fixed to "Rent", "VAT paid" and "TRA". An expense
    // stored this way reads back with vatPayment set, which OneBusinessLiveRowsNewestCreatedFirst
    // checks.
    void addExpense(
        const char* id, const char* date, qint64 createdAt, int deleted = 0, double amount = 500.0)
    {
        db_->execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, "
                                    "date, note, recipient, payment_method, status, created_at, "
                                    "updated_at, is_deleted) VALUES (?, 'biz', 'Rent', 500, ?, "
                                    "'VAT paid', 'TRA', 'cash', 'approved', ?, ?, ?)"),
            { id, date, createdAt, createdAt, deleted });
        // The insert writes 500 for every row; this second statement puts the wanted amount in by
        // id, so an id must be unique among the expenses of a test.
        db_->execute(QStringLiteral("UPDATE expenses SET amount = ? WHERE id = ?"), { amount, id });
    }

    // The default `from` is a null date and sets no first day, so old and undated rows are read
    // too.
    ReportSources read(bool withLines = false, const QDate& from = {}, int parts = 0)
    {
        return readReportSources(*db_, QStringLiteral("biz"), withLines, from, parts);
    }

    // Declared before db_ on purpose to be kept so: members are destroyed in reverse order, and
    // the connection has to close its file before the directory around it is removed.
    QTemporaryDir dir_;
    std::unique_ptr<Connection> db_;
};

// The expected time of a stored date text. Text that does not parse and text that parses to an
// invalid date both give nullopt, so the result compares directly with the optional dateMs of a
// sale.
std::optional<qint64> isoMs(const char* text)
{
    const auto date = CloudTime::parseIsoText(QString::fromUtf8(text));
    if (!date || !date->isValid()) {
        return std::nullopt;
    }
    return date->toMSecsSinceEpoch();
}

// The fixed forms are read from the bytes; the rest by the tolerant reader. Both must give what
// the tolerant reader gives.
TEST_F(ReportSourceReaderTest, DatesReadAsTheIsoReaderReadsThem)
{
    // Beside the plain forms stand near misses: a space in place of the T, a leading blank, no
    // dashes, one-digit months, 30 February, hour 24, minute 60 and a single digit of fraction.
    // What counts is agreement with the parser, not which of them it accepts.
    const char* const texts[] = { "2026-03-05", "2026-03-05T14:30:00", "2026-03-05T14:30:00.250",
        "2026-03-05T00:00:00", "2026-03-05T23:59:59.999", "2026-03-05T14:30:00Z",
        "2026-03-05T14:30:00+01:00", "2026-03-05 14:30:00", "2026-03-05T14:30", " 2026-03-05",
        "20260305", "2026-02-30", "2026-03-05T24:00:00", "2026-03-05T14:60:00", "2026-3-5",
        "garbage", "", "1999-12-31T23:59:59", "2026-03-05T14:30:00.2" };
    qint64 created = 0;
    for (const char* text : texts) {
        // The date text doubles as the id, so the loop below can work out the expectation from the
        // sale alone, whatever its place in the list.
        addSale({ .id = text, .date = text, .createdAt = ++created });
    }
    const ReportSources sources = read();
    // A date that cannot be read must not drop its row; such a sale stays in the list with an
    // empty dateMs.
    ASSERT_EQ(sources.sales.size(), std::size(texts));
    for (const ReportSale& sale : sources.sales) {
        const QByteArray text = sale.id.toUtf8();
        EXPECT_EQ(sale.dateMs, isoMs(text.constData())) << text.constData();
    }
}

TEST_F(ReportSourceReaderTest, AgingFallsBackToTheDueDateOnlyWithoutASaleDate)
{
    // Both sales are due on 4 April and only the second has a sale date, 5 March by default, so
    // the aging date shows which of the two dates was taken.
    addSale({ .id = "undated", .date = "", .createdAt = 1, .dueDate = "2026-04-04" });
    addSale({ .id = "dated", .createdAt = 2, .dueDate = "2026-04-04" });
    const ReportSources sources = read();
    ASSERT_EQ(sources.sales.size(), 2);
    // The dated sale was created last and so comes first. Its due date must not replace the date
    // it has.
    EXPECT_EQ(sources.sales[0].agingDateMs, isoMs("2026-03-05T14:30:00"));
    EXPECT_FALSE(sources.sales[1].dateMs);
    EXPECT_EQ(sources.sales[1].agingDateMs, isoMs("2026-04-04"));
}

// The values go through the same conversion as a sale read from its record.
TEST_F(ReportSourceReaderTest, SaleMatchesTheRecordConversion)
{
    addSale({ .id = "s1", .status = "Partial", .total = 1000.0, .paid = 300.0, .createdAt = 1 });
    // A quotation with nothing paid: 1000 is open on paper, yet further down it must come out
    // unconfirmed and owing nothing.
    addSale({ .id = "q1", .status = "pending", .paid = 0.0, .createdAt = 2, .type = "quotation" });
    const ReportSources sources = read();
    ASSERT_EQ(sources.sales.size(), 2);

    SaleValues partial;
    partial.id = QStringLiteral("s1");
    partial.invoiceNumber = QStringLiteral("INV-s1");
    partial.status = QStringLiteral("Partial");
    partial.type = QStringLiteral("invoice");
    partial.total = 1000.0;
    // The 18 percent that addSale() stores for a total of 1000.
    partial.tax = 180.0;
    partial.amountPaid = 300.0;
    partial.paymentMethod = QStringLiteral("cash");
    partial.customerName = QStringLiteral("Asha");
    partial.dateMs = isoMs("2026-03-05T14:30:00");
    // Compares whole sales, so a field read from the wrong column or converted in another way
    // shows up even if no line here names it. The status keeps its capital letter as stored.
    EXPECT_EQ(sources.sales[1], ReportSale::fromValues(partial));
    // 1000 in total less 300 paid.
    EXPECT_DOUBLE_EQ(sources.sales[1].owed, 700.0);
    EXPECT_FALSE(sources.sales[0].confirmed);
    EXPECT_DOUBLE_EQ(sources.sales[0].owed, 0.0);
}

// Names and statuses are shared between rows that repeat them: every sale still gets its own
// row's texts and what its own status and type decide, past the few a column first holds and
// through the pools' growth, on one connection and in parts.
TEST_F(ReportSourceReaderTest, SharedTextsAndStatusFactsAreEachRowsOwn)
{
    // Nine statuses and four types have no common factor, so cycling both by the row number meets
    // all 36 pairs, and meets them again every 36 rows. Case, a leading blank and an empty status
    // are among them, as texts that differ so little must not be taken for each other.
    const char* const statuses[] = { "paid", "Paid", " paid", "PARTIAL", "pending", "draft",
        "Cancelled", "completed", "" };
    const char* const types[] = { "invoice", "Quotation", "quotation", "" };
    const QString longName = QString(300, QLatin1Char('x'));
    // Mixes names that repeat with names that are hard to store. Row 0 and every 97th get 300
    // letters, row 89 gets "Ñandú Wa Pwani 4", and rows 1, 701 and 1401 all get "Customer 1".
    const auto customerOf = [&longName](int i) {
        return i % 97 == 0 ? longName
            : i % 89 == 0  ? QStringLiteral("Ñandú Wa Pwani %1").arg(i % 5)
                           : QStringLiteral("Customer %1").arg(i % 700);
    };
    constexpr int kSales = 1500;
    // Holds the 1500 inserts in one transaction; outside one, SQLite would commit each statement
    // by itself.
    db_->transaction([&](Connection&) {
        for (int i = 0; i < kSales; ++i) {
            db_->execute(QStringLiteral(
                             "INSERT INTO invoices (id, business_id, customer_id, customer_name, "
                             "invoice_number, date, due_date, status, doc_type, subtotal, tax, "
                             "total, amount_paid, payment_method, returned_amount, created_at, "
                             "updated_at) VALUES (?, 'biz', 'c', ?, ?, '2026-03-05', '', ?, ?, "
                             "1000, 0, 1000, 250, ?, 0, ?, ?)"),
                { QStringLiteral("s%1").arg(i), customerOf(i), QStringLiteral("N%1").arg(i),
                    statuses[i % std::size(statuses)], types[i % std::size(types)],
                    QStringLiteral("method %1").arg(i % 11), i, i });
        }
    });
    for (const int parts : { 1, 3 }) {
        const ReportSources sources = read(false, {}, parts);
        ASSERT_EQ(sources.sales.size(), kSales);
        for (const ReportSale& sale : sources.sales) {
            // The id "s123" gives back row 123, from which all the expected texts follow. The
            // check therefore does not depend on the order of the list.
            const int i = sale.id.mid(1).toInt();
            // Built afresh for each sale with its own strings, so nothing shared inside the reader
            // can leak into the expectation. Tax and returned amount stay at their defaults, as
            // the stored ones are 0.
            SaleValues v;
            v.id = sale.id;
            v.invoiceNumber = QStringLiteral("N%1").arg(i);
            v.status = QString::fromUtf8(statuses[i % std::size(statuses)]);
            v.type = QString::fromUtf8(types[i % std::size(types)]);
            v.total = 1000.0;
            v.amountPaid = 250.0;
            v.paymentMethod = QStringLiteral("method %1").arg(i % 11);
            v.customerName = customerOf(i);
            v.dateMs = isoMs("2026-03-05");
            // ASSERT rather than EXPECT: one mix-up of shared texts could hit hundreds of rows,
            // and the first is enough to find it.
            ASSERT_EQ(sale, ReportSale::fromValues(v)) << "sale " << i << ", " << parts << " parts";
        }
    }
}

// Notes and categories repeat, so what they decide is taken once per text; more texts than the
// reader keeps at once, in mixed case and languages, must each still decide for their own rows.
TEST_F(ReportSourceReaderTest, WhatNotesAndCategoriesDecideIsEachExpensesOwn)
{
    const char* const notes[] = { "VAT paid", "vat PAID to TRA", "Stock incl. VAT", "", "lipa VAT",
        "Malipo ya vat", "rent", "VAT remitted", "Vatican trip", "pay day" };
    const char* const categories[] = { "Taxes", "tax", "TAX office", "rent", "Syntax books",
        "transport", "" };
    // Every 13th row gets a numbered note, such as "VAT note 13 paid" for row 13 and "VAT note 12
    // paid" for row 52. Over 900 rows that makes 40 such notes beside the 10 fixed ones.
    const auto noteOf = [&notes](int i) {
        return i % 13 == 0 ? QStringLiteral("VAT note %1 paid").arg(i % 40)
                           : QString::fromUtf8(notes[i % std::size(notes)]);
    };
    // Works like noteOf with another step: row 34 gets "Tax kind 4", and 30 such categories join
    // the 7 fixed ones. Steps of 17 and 13 keep notes and categories from changing together.
    const auto categoryOf = [&categories](int i) {
        return i % 17 == 0 ? QStringLiteral("Tax kind %1").arg(i % 30)
                           : QString::fromUtf8(categories[i % std::size(categories)]);
    };
    constexpr int kExpenses = 900;
    db_->transaction([&](Connection&) {
        for (int i = 0; i < kExpenses; ++i) {
            db_->execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, "
                                        "date, note, recipient, payment_method, status, "
                                        "created_at, updated_at) VALUES (?, 'biz', ?, 118, "
                                        "'2026-03-05', ?, 'TRA', 'cash', 'approved', ?, ?)"),
                { QStringLiteral("e%1").arg(i), categoryOf(i), noteOf(i), i, i });
        }
    });
    const ReportSources sources = read();
    ASSERT_EQ(sources.expenses.size(), kExpenses);
    int vatPayments = 0;
    for (const ReportExpense& expense : sources.expenses) {
        const int i = expense.id.mid(1).toInt();
        // The expected expense is decided from this row's own note and category, with nothing
        // remembered from other rows.
        const ReportExpense expected = ReportExpense::fromValues(expense.id, categoryOf(i), 118.0,
            isoMs("2026-03-05"), noteOf(i), QStringLiteral("TRA"), QStringLiteral("cash"),
            QStringLiteral("approved"));
        ASSERT_EQ(expense, expected) << "expense " << i;
        vatPayments += expense.vatPayment ? 1 : 0;
    }
    // Guards the comparison above: if all expenses or none were VAT payments, a reader that gave
    // one row the answer of another could still pass.
    EXPECT_GT(vatPayments, 0);
    EXPECT_LT(vatPayments, kExpenses);
}

TEST_F(ReportSourceReaderTest, OneBusinessLiveRowsNewestCreatedFirst)
{
    // Stored as old, new, mid, so neither the storage order nor its reverse gives the expected
    // list; only the creation times do.
    addSale({ .id = "old", .createdAt = 10 });
    addSale({ .id = "new", .createdAt = 30 });
    addSale({ .id = "mid", .createdAt = 20 });
    // The deleted sale and the next one, of another business, have the newest creation times. Were
    // either let through, it would stand at the head of the list.
    addSale({ .id = "gone", .createdAt = 40, .deleted = 1 });
    addSale({ .id = "other", .createdAt = 50, .business = "other" });
    addExpense("e-old", "2026-03-01", 10);
    addExpense("e-new", "2026-03-02", 20);
    addExpense("e-gone", "2026-03-03", 30, 1);

    const ReportSources sources = read();
    QStringList sales;
    for (const ReportSale& sale : sources.sales) {
        sales << sale.id;
    }
    EXPECT_EQ(sales, QStringList({ "new", "mid", "old" }));
    ASSERT_EQ(sources.expenses.size(), 2);
    EXPECT_EQ(sources.expenses[0].id, u"e-new");
    EXPECT_EQ(sources.expenses[1].id, u"e-old");
    EXPECT_EQ(sources.expenses[0].dateMs, isoMs("2026-03-02"));
    EXPECT_TRUE(sources.expenses[0].vatPayment);
}

TEST_F(ReportSourceReaderTest, LinesOnlyWhenAsked)
{
    addSale({ .id = "s1", .createdAt = 1 });
    addSale({ .id = "gone", .createdAt = 2, .deleted = 1 });
    // The third line belongs to the deleted sale. The two of "s1" have neither a unit cost nor a
    // product, so the expected lines below give just a name and a total and leave the rest at its
    // default.
    db_->execute(
        QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, "
                       "unit_price, total) VALUES ('l1', 's1', 'Sugar', 2, 50, 100), "
                       "('l2', 's1', 'Rice', 1, 80, 80), ('l3', 'gone', 'Salt', 1, 5, 5)"));
    // The lines are stored already, so an empty list here comes from not asking for them.
    ASSERT_EQ(read(false).sales.size(), 1);
    EXPECT_TRUE(read(false).sales[0].lines.isEmpty());
    const QList<ReportSaleLine> lines = read(true).sales[0].lines;
    EXPECT_EQ(lines,
        QList<ReportSaleLine>(
            { { QStringLiteral("Sugar"), 100.0 }, { QStringLiteral("Rice"), 80.0 } }));
}

TEST_F(ReportSourceReaderTest, AccountsItemsAndDebtsOfTheBusiness)
{
    // The till is stored before the bank but expected after it; both the id and the name of the
    // bank sort first. The third account belongs to another business.
    db_->execute(QStringLiteral(
        "INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
        "updated_at) VALUES ('a2', 'biz', 'Till', 'cash', 300, 1, 1), "
        "('a1', 'biz', 'Bank', 'bank', 700, 1, 1), ('a3', 'other', 'X', 'cash', 9, 1, 1)"));
    // Two items that differ in is_active: only the active one may reach the list.
    db_->execute(QStringLiteral(
        "INSERT INTO inventory_items (id, business_id, name, quantity, unit_price, cost_price, "
        "is_active, created_at, updated_at) VALUES ('i1', 'biz', 'Sugar', 4, 60, 50, 1, 1, 1), "
        "('i2', 'biz', 'Old', 4, 60, 50, 0, 1, 1)"));
    const ReportSources sources = read();
    ASSERT_EQ(sources.accounts.size(), 2);
    EXPECT_EQ(sources.accounts[0].name(), u"Bank");
    EXPECT_DOUBLE_EQ(sources.accounts[1].balance(), 300.0);
    ASSERT_EQ(sources.items.size(), 1);
    EXPECT_EQ(sources.items[0].value(QStringLiteral("id")).toString(), u"i1");
}

TEST_F(ReportSourceReaderTest, FailedQueryThrows)
{
    // Takes away one table the reader needs. The failure has to come out as an exception, as an
    // empty list of expenses would look like a business that spent nothing.
    db_->execute(QStringLiteral("DROP TABLE expenses"));
    EXPECT_THROW(read(), DatabaseException);
}

// Keeps the order of the list, so comparing its result checks which sales were read and also how
// they are sorted.
QStringList saleIds(const ReportSaleList& sales)
{
    QStringList ids;
    for (const ReportSale& sale : sales) {
        ids << sale.id;
    }
    return ids;
}

// Left out before `from`: only what no report over the range can count.
TEST_F(ReportSourceReaderTest, FromLeavesOutOnlyRowsNoReportCounts)
{
    // One second before the first day and paid in full, so it is left out, while the next sale, at
    // midnight of 1 July, is kept.
    addSale({ .id = "paid-old", .date = "2026-06-30T23:59:59", .createdAt = 1 });
    addSale({ .id = "paid-first-day", .date = "2026-07-01", .createdAt = 2 });
    // Far before the first day, but 600 of its 1000 is still owed, so reports on what customers
    // owe need it.
    addSale({ .id = "owed-old",
        .date = "2025-01-10",
        .status = "partial",
        .paid = 400.0,
        .createdAt = 3 });
    // Without a date a sale cannot be placed before or after `from`, so what it owes decides: this
    // one is kept and the paid one after it is not.
    addSale({ .id = "undated-owed", .date = "", .status = "pending", .paid = 0.0, .createdAt = 4 });
    addSale({ .id = "undated-paid", .date = "", .createdAt = 5 });
    // Total and paid are both negative and differ by 5. The sale stays, so a check that looked
    // only for a paid amount below the total, -5 against -10, would lose it.
    addSale({ .id = "refund-owed",
        .date = "2024-05-01",
        .status = "pending",
        .total = -10.0,
        .paid = -5.0,
        .createdAt = 6 });
    // The text begins with the first day, but the moment is 20:00 UTC on 30 June. In a zone less
    // than four hours ahead of UTC that is still before 1 July, so the offset has to be applied
    // before the sale is compared with `from`.
    addSale({ .id = "offset-old", .date = "2026-07-01T01:00:00+05:00", .createdAt = 7 });
    // Expenses have no exception for open amounts: the one dated a day early goes, whatever it
    // holds.
    addExpense("e-old", "2026-06-30", 1);
    addExpense("e-new", "2026-07-01", 2);

    const ReportSources sources = read(false, QDate(2026, 7, 1));
    EXPECT_EQ(saleIds(sources.sales),
        QStringList({ "refund-owed", "undated-owed", "owed-old", "paid-first-day" }));
    ASSERT_EQ(sources.expenses.size(), 1);
    EXPECT_EQ(sources.expenses[0].id, u"e-new");
}

TEST_F(ReportSourceReaderTest, FromIsTheRangeStartOrTheTrendStart)
{
    const QDateTime now = testing::testNow(); // 17 December 2026
    struct Case {
        ReportPeriod period;
        QDate from;
    };
    // The earlier of two starts wins. The monthly trend up to December reaches back to 1 July, so
    // the month and the day are widened to that date, while the year already begins before it and
    // keeps 1 January.
    const Case cases[] = {
        { ReportPeriod::thisYear, QDate(2026, 1, 1) },
        { ReportPeriod::thisMonth, QDate(2026, 7, 1) },
        { ReportPeriod::today, QDate(2026, 7, 1) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportSourcesFrom(ReportDateRange::forPeriod(c.period, now), now), c.from)
            << static_cast<int>(c.period);
    }
    // A range that ended long before the trend keeps its own start, as that is the earlier of the
    // two.
    EXPECT_EQ(reportSourcesFrom(ReportDateRange(testing::localAt(2025, 3, 1),
                                    testing::localAt(2025, 3, 31), ReportPeriod::custom),
                  now),
        QDate(2025, 3, 1));
    // A default-made range gives an invalid date, which read() passes on as no first day.
    EXPECT_FALSE(reportSourcesFrom(ReportDateRange(), now).isValid());
}

// Every report over the range gives over the rows read from reportSourcesFrom() what it gives
// over all rows.
TEST_F(ReportSourceReaderTest, ReportsFromTheWindowEqualReportsFromAllRows)
{
    const QDateTime now = testing::testNow();
    // The dates lie on both sides of the edges that matter: the turn of the year, the trend start
    // on 1 July and the ends of November. One lies after the test's now, 17 December, and one is
    // missing.
    const char* const dates[] = { "2024-02-10T09:00:00", "2025-12-31T23:30:00", "2026-01-01",
        "2026-03-15T10:00:00", "2026-06-30T12:00:00", "2026-07-01T00:00:00", "2026-09-09",
        "2026-11-01T08:00:00", "2026-11-30T23:59:59", "2026-12-01T00:00:00", "2026-12-17T09:00:00",
        "2026-12-20", "" };
    const char* const statuses[] = { "paid", "partial", "pending", "completed", "cancelled" };
    QList<QByteArray> ids;
    qint64 created = 0;
    for (const char* date : dates) {
        for (const char* status : statuses) {
            ids << QByteArray("s") + QByteArray::number(created);
            // Paid and completed sales get their full total as paid, the others 100. That leaves
            // old sales of both kinds: those the window may drop and those it has to keep.
            const bool settled = QByteArray(status) == "paid" || QByteArray(status) == "completed";
            // Braced values are evaluated from left to right, so the total still uses the count
            // from before `++created`: the first sale is s0 with a total of 1000 and a creation
            // time of 1.
            addSale({ .id = ids.back().constData(),
                .date = date,
                .status = status,
                .total = 1000.0 + double(created),
                .paid = settled ? 1000.0 + double(created) : 100.0,
                .createdAt = ++created });
        }
        // Expenses draw on the same counter as sales. After the first five sales comes e5, created
        // at 6 with an amount of 206; amounts that differ make a wrongly dropped row visible in
        // the sums.
        ids << QByteArray("e") + QByteArray::number(created);
        ++created;
        addExpense(ids.back().constData(), date, created, 0, 200.0 + double(created));
    }
    db_->execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, "
                                "balance, created_at, updated_at) VALUES "
                                "('a1', 'biz', 'Till', 'cash', 5000, 1, 1)"));
    // The cash ledger: money in and out on every date, and a transfer to an account of its own.
    int move = 0;
    for (const char* date : dates) {
        for (const char* type : { "deposit", "withdrawal", "transfer" }) {
            // A deposit names no source account and a withdrawal no target, while a transfer names
            // both. `++move` runs before the amount is worked out, so the first movement is m1
            // with 101. The date is cut to its ten characters of day.
            db_->execute(QStringLiteral("INSERT INTO cash_transactions (id, business_id, type, amount, "
                                        "from_account_id, to_account_id, description, date, created_at, "
                                        "updated_at) VALUES (?, 'biz', ?, ?, ?, ?, ?, ?, 1, 1)"),
                { QStringLiteral("m%1").arg(++move), type, 100.0 + move,
                    QByteArray(type) == "deposit" ? QString() : QStringLiteral("a1"),
                    QByteArray(type) == "withdrawal" ? QString() : QStringLiteral("a2"),
                    QStringLiteral("Move %1").arg(move), QString::fromUtf8(date).left(10) });
        }
    }

    // The yardstick: the same database read without a first day.
    const ReportSources all = read();
    const ReportDateRange ranges[] = {
        ReportDateRange::forPeriod(ReportPeriod::thisYear, now),
        ReportDateRange::forPeriod(ReportPeriod::lastMonth, now),
        ReportDateRange::forPeriod(ReportPeriod::today, now),
        ReportDateRange(
            testing::localAt(2025, 12, 31), testing::localAt(2026, 1, 1), ReportPeriod::custom),
    };
    for (const ReportDateRange& range : ranges) {
        SCOPED_TRACE(range.label().toStdString());
        const ReportSources window = read(false, reportSourcesFrom(range, now));
        // Shows that the window really left rows out. Were both lists equal in size, the
        // comparisons below could pass without testing anything.
        EXPECT_LT(window.sales.size(), all.sales.size());
        const auto rangeSales
            = [&range](const ReportSources& s) { return filterSalesInRange(s.sales, range); };
        const auto rangeExpenses
            = [&range](const ReportSources& s) { return filterExpensesInRange(s.expenses, range); };
        EXPECT_EQ(rangeSales(window), rangeSales(all));
        EXPECT_EQ(rangeExpenses(window), rangeExpenses(all));

        // Takes the lists cut to the range and the lists as read. The trend spans months outside
        // the range, so cutting the window at the start of a short range would empty its older
        // months.
        const auto pnl = [&](const ReportSources& s) {
            return computePnlReport(rangeSales(s), rangeExpenses(s), s.sales, s.expenses, now);
        };
        EXPECT_EQ(pnl(window).monthlyTrend, pnl(all).monthlyTrend);
        EXPECT_DOUBLE_EQ(pnl(window).netProfit, pnl(all).netProfit);

        // Both balances are compared, not just the lines: a movement lost before the range would
        // leave the lines equal and still shift what the range opens with.
        const auto cashFlow = [&](const ReportSources& s) {
            return computeCashFlowReport(s.cash, s.accounts, range);
        };
        EXPECT_DOUBLE_EQ(cashFlow(window).closingBalance, cashFlow(all).closingBalance);
        EXPECT_DOUBLE_EQ(cashFlow(window).openingBalance, cashFlow(all).openingBalance);
        EXPECT_EQ(cashFlow(window).lines, cashFlow(all).lines);

        // The balance sheet has no range and counts from the beginning, so it is the report most
        // exposed to dropped rows. The VAT owed must still match, with earlierVat passed in beside
        // the shortened lists.
        const auto balance = [](const ReportSources& s) {
            return computeBalanceSheet(s.accounts, s.sales, s.expenses, s.items, s.debts, s.earlierVat);
        };
        EXPECT_DOUBLE_EQ(balance(window).accountsReceivable, balance(all).accountsReceivable);
        // A tolerance in place of equality, because the two sides add their amounts in different
        // groups and floating-point sums may then differ in the last digits.
        EXPECT_NEAR(balance(window).vatPayable, balance(all).vatPayable, 1e-6);
        EXPECT_NEAR(balance(window).ownersEquity, balance(all).ownersEquity, 1e-6);

        EXPECT_DOUBLE_EQ(computeVatSummary(rangeSales(window), rangeExpenses(window)).netVat,
            computeVatSummary(rangeSales(all), rangeExpenses(all)).netVat);
        EXPECT_EQ(computeSalesReport(rangeSales(window), window.sales, now).monthlyTrend,
            computeSalesReport(rangeSales(all), all.sales, now).monthlyTrend);
        EXPECT_EQ(computeExpenseReport(rangeExpenses(window), window.expenses, now).monthlyTrend,
            computeExpenseReport(rangeExpenses(all), all.expenses, now).monthlyTrend);
        // Aging is given the lists as read, not cut to the range. It comes out equal only if sales
        // with an open balance survive the window however old they are.
        const ArAgingReport agingWindow = computeArAging(window.sales, {}, now);
        const ArAgingReport agingAll = computeArAging(all.sales, {}, now);
        EXPECT_DOUBLE_EQ(agingWindow.totalOutstanding, agingAll.totalOutstanding);
        EXPECT_DOUBLE_EQ(agingWindow.bucketOver90.total, agingAll.bucketOver90.total);
    }
}

// Ids and numbers of many rows share storage: each must read back whole and ended, across
// storage blocks, and changing one must leave the others as they were.
TEST_F(ReportSourceReaderTest, IdsAndNumbersReadBackWholeAndApart)
{
    const QByteArray longId(300, 'x');
    // Three awkward ids come first: an empty one, one whose last letter takes two bytes in UTF-8
    // but one QChar, and one of 300 letters. Byte length and text length must not be confused when
    // they are stored.
    std::vector<QByteArray> ids = { "", "mauzo-\xc3\xa9", longId };
    db_->transaction([&](Connection&) {
        for (int i = 0; i < 2000; ++i) {
            // Pads the number to 12 digits, so these 2000 ids have one length, 17 characters, and
            // differ only near the end. A text cut short or read from its neighbour's place is
            // noticed.
            ids.push_back("sale-" + QByteArray::number(i).rightJustified(12, '0'));
        }
        qint64 created = 0;
        for (const QByteArray& id : ids) {
            addSale({ .id = id.constData(), .createdAt = ++created });
        }
    });
    ReportSources sources = read();
    ASSERT_EQ(sources.sales.size(), qsizetype(ids.size()));
    for (qsizetype i = 0; i < sources.sales.size(); ++i) {
        const ReportSale& sale = sources.sales[i];
        // The newest comes first, so the list runs against `ids`: with 2003 ids, sale 0 is
        // ids[2002], "sale-000000001999".
        const QString id = QString::fromUtf8(ids[ids.size() - 1 - std::size_t(i)]);
        EXPECT_EQ(sale.id, id);
        EXPECT_EQ(sale.number, QStringLiteral("INV-") + id);
        // Looks one past the last character, where code that takes the pointer from utf16()
        // expects a terminating zero. Text packed next to other text must still have its own.
        EXPECT_EQ(sale.id.utf16()[sale.id.size()], u'\0') << sale.id.toStdString();
    }
    // Counted from the end, the first three places are the awkward ids, so last - 3 is sale 0,
    // last - 4 is sale 1 and last - 5 is sale 2.
    const qsizetype last = sources.sales.size() - 1;
    // One text grows and one shrinks. The checks after it look at the other text of the same sale
    // and at the next sale's id, the likely places to be overwritten if the strings wrote into
    // shared storage.
    sources.sales[last - 3].id.append(QStringLiteral("-changed"));
    sources.sales[last - 4].number.truncate(2);
    EXPECT_EQ(sources.sales[last - 3].id, QStringLiteral("sale-000000000000-changed"));
    EXPECT_EQ(sources.sales[last - 3].number, QStringLiteral("INV-sale-000000000000"));
    EXPECT_EQ(sources.sales[last - 4].number, QStringLiteral("IN"));
    EXPECT_EQ(sources.sales[last - 5].id, QStringLiteral("sale-000000000002"));
}

// A file read in parts on connections side by side gives exactly the lists one connection
// reads: the same rows, newest created first with equal times in storage order, and each
// sale's lines in storage order, also when a sale's lines lie in another part than the sale;
// the cash ledger oldest first, a day's movements in storage order, across parts.
TEST_F(ReportSourceReaderTest, PartsSideBySideReadWhatOneConnectionReads)
{
    const char* const dates[] = { "2026-03-05T14:30:00", "2025-01-10", "", "2026-07-01", "junk" };
    const char* const statuses[] = { "paid", "partial", "pending", "Paid", "cancelled" };
    std::vector<QByteArray> ids;
    db_->transaction([&](Connection&) {
        for (int i = 0; i < 60; ++i) {
            ids.push_back("s" + QByteArray::number(i));
        }
        for (int i = 0; i < 60; ++i) {
            // Status and date go in step, so the paid rows are those of 5 March, while the paid
            // amount follows its own cycle of three. Creation times repeat every 13 rows: sales 0,
            // 13, 26, 39 and 52 all have 0. Five sales belong to another business and three are
            // deleted, which leaves 52.
            addSale({ .id = ids[std::size_t(i)].constData(),
                .date = dates[i % 5],
                .status = statuses[i % 5],
                .total = 1000.0 + i,
                .paid = i % 3 == 0 ? 1000.0 + i : 10.0,
                .createdAt = (i * 7) % 13, // many equal times, out of storage order
                .business = i % 11 == 10 ? "other" : "biz",
                .deleted = i % 17 == 16 ? 1 : 0 });
            // Expenses use just the first four dates, and their creation times repeat every 9
            // rows, so ties occur here too.
            addExpense(("e" + QByteArray::number(i)).constData(), dates[i % 4], (i * 5) % 9);
        }
        // Lines stored after all sales and out of their order, so they fall in other parts;
        // some with the unit cost they were sold at.
        for (int l = 0; l < 150; ++l) {
            db_->execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, "
                                        "quantity, unit_price, total, unit_cost) VALUES (?, ?, ?, 2, 1, ?, ?)"),
                { QStringLiteral("l%1").arg(l), QString::fromUtf8(ids[std::size_t((l * 37) % 60)]),
                    QStringLiteral("Item %1").arg(l % 9), double(l),
                    l % 4 == 0 ? SqlValue(std::nullopt) : SqlValue(double(l % 7)) });
        }
        // Movements stored out of date order, many on one day, a few of another business, deleted
        // or of a kind that moves nothing.
        const char* const days[] = { "2026-03-05", "2025-01-10", "2026-07-01", "2025-12-31" };
        const char* const types[] = { "deposit", "withdrawal", "transfer", "deposit", "adjustment" };
        for (int m = 0; m < 90; ++m) {
            // The days go round out of order: movement 0 is on 5 March 2026, 1 on 31 December
            // 2025, 2 on 1 July 2026 and 3 on 10 January 2025. Numbering the descriptions by
            // storage order lets the check below read that order back.
            db_->execute(QStringLiteral("INSERT INTO cash_transactions (id, business_id, type, amount, "
                                        "from_account_id, to_account_id, description, date, is_deleted, "
                                        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                { QStringLiteral("m%1").arg(m), m % 13 == 12 ? QStringLiteral("other") : QStringLiteral("biz"),
                    QString::fromUtf8(types[m % 5]), 10.0 + m, m % 2 ? QStringLiteral("a1") : QString(),
                    QStringLiteral("a%1").arg(m % 3), QStringLiteral("Move %1").arg(m),
                    QString::fromUtf8(days[(m * 3) % 4]), m % 19 == 18 ? 1 : 0 });
        }
    });
    // Once without a first day and once with one, since the parts must also agree on which rows to
    // leave out.
    for (const QDate& from : { QDate(), QDate(2026, 1, 1) }) {
        const ReportSources one = read(true, from, 1);
        ASSERT_FALSE(one.sales.isEmpty());
        // Without a sale whose lines cost something, equal lists would say nothing about costs
        // added up across parts.
        ASSERT_TRUE(std::any_of(one.sales.begin(), one.sales.end(),
            [](const ReportSale& sale) { return sale.linesCost > 0; }));
        // Oldest first; a day's movements as stored (their numbers rise).
        ASSERT_GT(one.cash.moves.size(), 10);
        for (qsizetype i = 1; i < one.cash.moves.size(); ++i) {
            const ReportCashMove& a = one.cash.moves[i - 1];
            const ReportCashMove& b = one.cash.moves[i];
            ASSERT_LE(*a.dateMs, *b.dateMs) << i;
            // The label "Move 12" from its sixth character on is the number 12, which rises in
            // storage order. Movements of different days need no such check, as only ties fall
            // back on storage.
            if (*a.dateMs == *b.dateMs && !a.label.isEmpty()) {
                EXPECT_LT(a.label.mid(5).toInt(), b.label.mid(5).toInt()) << i;
            }
        }
        for (const int parts : { 2, 3, 7 }) {
            const ReportSources many = read(true, from, parts);
            // Compares lists with their order, so parts joined in the wrong sequence fail even
            // when the set of rows is right.
            EXPECT_EQ(many.sales, one.sales) << parts << " parts from " << from.toString().toStdString();
            EXPECT_EQ(many.expenses, one.expenses) << parts;
            EXPECT_EQ(many.cash.moves, one.cash.moves) << parts;
            for (const auto& [a, b] : { std::pair { many.saleDates, one.saleDates },
                     std::pair { many.expenseDates, one.expenseDates } }) {
                // Both have to be present before the next line looks into them; a read in parts
                // must not lose these dates.
                ASSERT_TRUE(a && b);
                // Each part sees only its own rows, so the joined result has to hold the earliest
                // first date, the latest last date, and allDated only if no part met an undated
                // record.
                EXPECT_EQ(std::tie(a->allDated, a->firstMs, a->lastMs),
                    std::tie(b->allDated, b->firstMs, b->lastMs)) << parts;
            }
        }
    }
}

// The dates read with the lists let a range that holds them all share the lists; any other
// range, a list with an undated record and lists read elsewhere are filtered as before.
TEST_F(ReportSourceReaderTest, ARangeHoldingEveryDateSharesTheListsOthersAreFiltered)
{
    addSale({ .id = "march", .date = "2026-03-05T14:30:00", .createdAt = 1 });
    addSale({ .id = "january", .date = "2025-01-10", .createdAt = 2 });
    addExpense("e1", "2025-06-01", 1);
    addExpense("e2", "2026-02-01", 2);
    // The last day is given at noon, while the sale of 5 March was made at 14:30. The range that
    // ends on that day therefore holds the sale only if its last day counts as a whole.
    const auto range = [](const QDate& first, const QDate& last) {
        return ReportDateRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(12, 0)),
            ReportPeriod::custom);
    };
    const ReportDateRange all = range(QDate(2020, 1, 1), QDate(2026, 12, 31));
    const ReportDateRange onlyThisYear = range(QDate(2026, 1, 1), QDate(2026, 12, 31));
    // A range's first and last days are whole: they hold the sales made on them, whatever the
    // hour.
    const ReportDateRange endsOnTheLastSale = range(QDate(2025, 1, 10), QDate(2026, 3, 5));
    // Whether shared or filtered, the lists must equal what filtering gives; `shared` states only
    // how they were reached.
    const auto expectFiltered = [](const ReportSources& s, const ReportDateRange& r, bool shared) {
        const ReportRangeLists lists = reportRangeListsOf(s, r);
        EXPECT_EQ(lists.sales, filterSalesInRange(s.sales, r));
        EXPECT_EQ(lists.expenses, filterExpensesInRange(s.expenses, r));
        // A copied QList points at the same storage until one side changes, so equal pointers mean
        // that no new list was built.
        EXPECT_EQ(lists.sales.constData() == s.sales.constData(), shared);
        EXPECT_EQ(lists.expenses.constData() == s.expenses.constData(), shared);
    };
    for (const int parts : { 1, 3 }) {
        SCOPED_TRACE(parts);
        ReportSources sources = read(false, {}, parts);
        ASSERT_EQ(sources.sales.size(), 2);
        ASSERT_TRUE(sources.saleDates && sources.expenseDates);
        // Newest created first: January's sale comes first.
        EXPECT_EQ(sources.saleDates->firstMs, *sources.sales[0].dateMs);
        EXPECT_EQ(sources.saleDates->lastMs, *sources.sales[1].dateMs);
        expectFiltered(sources, all, true);
        expectFiltered(sources, endsOnTheLastSale, true);
        expectFiltered(sources, onlyThisYear, false);
        // Without the known dates nothing proves that the range holds them all. The lists must
        // still come out right, here with both sales in them.
        sources.saleDates.reset();
        sources.expenseDates.reset();
        const ReportRangeLists unknown = reportRangeListsOf(sources, all);
        EXPECT_EQ(unknown.sales, sources.sales);
    }
    addSale({ .id = "undated", .date = "", .createdAt = 3 });
    const ReportSources withUndated = read(false, {}, 1);
    ASSERT_EQ(withUndated.sales.size(), 3);
    // One undated sale is enough to end the sharing: no range holds it, so the next check expects
    // two sales of three.
    EXPECT_FALSE(withUndated.saleDates->allDated);
    EXPECT_EQ(reportRangeListsOf(withUndated, all).sales.size(), 2);
}

// Lines count only within a range, and no range starts before the first day read: a sale kept
// from before it because it may still owe carries none.
TEST_F(ReportSourceReaderTest, LinesOnlyForSalesFromTheFirstDay)
{
    // Owes 600 and is therefore kept although it is older than the first day. Its line is stored
    // like the other one, so the empty list at the end comes from the date of the sale.
    addSale({ .id = "owed-old", .date = "2025-01-10", .status = "partial", .paid = 400.0, .createdAt = 1 });
    addSale({ .id = "new", .date = "2026-07-02", .createdAt = 2 });
    db_->execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, "
                                "unit_price, total) VALUES ('l1', 'owed-old', 'Salt', 1, 5, 5), "
                                "('l2', 'new', 'Rice', 1, 80, 80)"));
    const ReportSources sources = read(true, QDate(2026, 7, 1));
    ASSERT_EQ(saleIds(sources.sales), QStringList({ "new", "owed-old" }));
    EXPECT_EQ(sources.sales[0].lines, QList<ReportSaleLine>({ { QStringLiteral("Rice"), 80.0 } }));
    EXPECT_TRUE(sources.sales[1].lines.isEmpty());
}

// Each line finds its own sale by id wherever it is stored: ids that share a prefix, an empty
// id, one beyond ASCII; a line of a deleted sale or of another business's sale counts for
// none. A sale's lines keep their stored order and their costs add up in it; a
// line without its unit cost takes its item's cost now.
TEST_F(ReportSourceReaderTest, EachLineFindsItsOwnSaleWhereverItIsStored)
{
    // "s1" is the beginning of "s10", so a match by prefix or by length alone would mix their
    // lines. The last two are the deleted sale and the sale of the other business.
    const char* const ids[] = { "s1", "s10", "", "s\u00e91", "gone", "theirs" };
    for (int i = 0; i < 6; ++i) {
        // Creation times fall as the index rises, so the sales come back in the order of the
        // array.
        addSale({ .id = ids[i], .createdAt = 10 - i, .business = i == 5 ? "other" : "biz",
            .deleted = i == 4 ? 1 : 0 });
    }
    // All lines below name this product. Its cost price of 0.7 stands in for the unit cost where a
    // line has none.
    db_->execute(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, quantity, "
                                "unit_price, cost_price, created_at, updated_at) "
                                "VALUES ('p1', 'biz', 'Rice', 5, 100, 0.7, 1, 1)"));
    struct Line {
        const char* sale;
        double quantity;
        std::optional<double> unitCost;
    };
    // Stored interleaved, the sales' lines apart from each other.
    const Line lines[] = { { "s10", 3, 0.1 }, { "s1", 1, 0.2 }, { "", 2, 0.3 }, { "s\u00e91", 1, std::nullopt },
        { "gone", 9, 1 }, { "theirs", 9, 1 }, { "s1", 2, 0.1 }, { "s10", 1, std::nullopt },
        { "s1", 3, 0.7 }, { "", 1, 0.1 } };
    for (int l = 0; l < int(std::size(lines)); ++l) {
        // The total and the name both carry the number of the line, so a line given to the wrong
        // sale or put in the wrong place can be recognised.
        db_->execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, "
                                    "unit_price, total, product_id, unit_cost) VALUES (?, ?, ?, ?, 1, ?, 'p1', ?)"),
            { QStringLiteral("l%1").arg(l), QString::fromUtf8(lines[l].sale), QStringLiteral("Line %1").arg(l),
                lines[l].quantity, double(l), lines[l].unitCost ? SqlValue(*lines[l].unitCost) : SqlValue(std::nullopt) });
    }
    for (const int parts : { 1, 2, 5 }) {
        SCOPED_TRACE(parts);
        const ReportSources sources = read(true, {}, parts);
        ASSERT_EQ(saleIds(sources.sales), QStringList({ "s1", "s10", "", "s\u00e91" }));
        for (const ReportSale& sale : sources.sales) {
            // What the lines add up to, in their stored order.
            double cost = 0.0;
            QList<ReportSaleLine> expected;
            for (int l = 0; l < int(std::size(lines)); ++l) {
                if (QString::fromUtf8(lines[l].sale) == sale.id) {
                    // For "s10" this gives 3 times 0.1 and then 1 times 0.7 from the item, 1.0
                    // together. Both the cost of the line and the running sum are kept for the
                    // checks below.
                    const double lineCost = lines[l].quantity * lines[l].unitCost.value_or(0.7);
                    cost += lineCost;
                    expected.append({ QStringLiteral("Line %1").arg(l), double(l), lineCost });
                }
            }
            EXPECT_EQ(sale.lines, expected) << sale.id.toStdString();
            // Compared exactly, without tolerance: floating-point sums can change with the order
            // of adding, so the reader has to add in stored order, as the loop above does.
            EXPECT_EQ(sale.linesCost, cost) << sale.id.toStdString();
        }
    }
    // A rowid below 0, which only a file written by hand holds, reads the same.
    db_->execute(QStringLiteral("UPDATE invoices SET rowid = -9 WHERE id = 's1'"));
    // Only the place of "s1" in storage has changed, not its creation time, so it still comes
    // first and keeps its three lines. Splitting by rowid must not assume that the lowest is 0 or
    // 1.
    for (const int parts : { 1, 3 }) {
        const ReportSources sources = read(true, {}, parts);
        ASSERT_EQ(saleIds(sources.sales), QStringList({ "s1", "s10", "", "s\u00e91" })) << parts;
        EXPECT_EQ(sources.sales[0].lines.size(), 3) << parts;
        // 1 times 0.2, 2 times 0.1 and 3 times 0.7, which is 2.5.
        EXPECT_DOUBLE_EQ(sources.sales[0].linesCost, 0.2 + 0.2 + 2.1) << parts;
    }
}

// A connection beside the caller's that cannot open the file leaves the caller's to read alone.
TEST_F(ReportSourceReaderTest, FileTheOthersCannotOpenIsReadOnTheCallersConnection)
{
    addSale({ .id = "s1", .createdAt = 1 });
    addSale({ .id = "s2", .createdAt = 2 });
    const QString file = dir_.filePath(QStringLiteral("reports.sqlite"));
    // On Unix-like systems an open file stays readable after a rename, so the fixture's connection
    // goes on working, while opening the old path again no longer reaches the data. A system that
    // refuses the rename stops the test here.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    EXPECT_EQ(saleIds(read(false, {}, 2).sales), QStringList({ "s2", "s1" }));
}

// Inside an open transaction only this connection sees its rows: nothing is read beside it.
TEST_F(ReportSourceReaderTest, InsideATransactionReadsWhatItWrote)
{
    addSale({ .id = "kept", .createdAt = 1 });
    db_->transaction([&](Connection&) {
        addSale({ .id = "uncommitted", .createdAt = 2 });
        // Three parts are asked for, but another SQLite connection cannot see a row that is not
        // committed. Finding "uncommitted" in the list shows that the request for parts gave way
        // to the open transaction.
        EXPECT_EQ(saleIds(read(false, {}, 3).sales), QStringList({ "uncommitted", "kept" }));
    });
}

// A thread that cannot be started leaves its job to the caller: every job still runs once, none
// is left running, and a job's failure still reaches the caller after all have ended.
TEST(RunSideBySide, JobsWithoutAThreadRunOnTheCaller)
{
    struct Case {
        int threadsThatStart;
        bool secondJobThrows;
    };
    // Covers no thread at all, one, two and more than the jobs need. The failing job is job 1:
    // with two threads it throws on its own thread, with none it throws on the caller, and the
    // jobs after it must still run.
    for (const Case c : { Case { 0, false }, Case { 1, false }, Case { 2, true }, Case { 9, false },
             Case { 0, true } }) {
        SCOPED_TRACE(::testing::Message() << c.threadsThatStart << " threads start");
        constexpr int kJobs = 5;
        std::atomic<int> runs[kJobs] {};
        std::atomic<int> running { 0 };
        // Each job writes only its own slot, so the jobs need no lock among themselves.
        std::thread::id ranOn[kJobs];
        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < kJobs; ++i) {
            jobs.push_back([&, i] {
                ++running;
                ranOn[i] = std::this_thread::get_id();
                // Keeps a job busy for a moment, so a return that does not wait for the threads is
                // likely to be caught with `running` above 0.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++runs[i];
                // Counts down before the throw, so a job that fails is not mistaken for one left
                // running.
                --running;
                if (i == 1 && c.secondJobThrows) {
                    throw std::runtime_error("job failed");
                }
            });
        }
        int started = 0;
        // Stands in for a system short of threads: once the allowed number has started it throws
        // std::system_error, as the std::thread constructor does. `started` no longer grows then,
        // so later calls fail as well.
        const ThreadStarter start = [&](std::function<void()> work) {
            if (started == c.threadsThatStart) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(work));
        };
        if (c.secondJobThrows) {
            EXPECT_THROW(runSideBySide(jobs, start), std::runtime_error);
        } else {
            EXPECT_NO_THROW(runSideBySide(jobs, start));
        }
        // Read right after the return, also when that was by exception: no job may still be using
        // the local variables it holds by reference.
        EXPECT_EQ(running.load(), 0);
        for (int i = 0; i < kJobs; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "job " << i;
            // Job 0 belongs to the caller, and threads go to the jobs after it in order. With one
            // thread, job 1 has its own and jobs 0, 2, 3 and 4 run on the caller; with nine
            // allowed, jobs 1 to 4 each have one.
            const bool ownThread = i >= 1 && i <= c.threadsThatStart;
            EXPECT_EQ(ranOn[i] == std::this_thread::get_id(), !ownThread) << "job " << i;
        }
    }
}

} // namespace
} // namespace kivora
