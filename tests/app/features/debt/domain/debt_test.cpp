/*
 * Checks the debt and payment models on their own, without a database: how they are written to and
 * read from cloud documents, and how interest, open amount, overdue days and aging follow from the
 * fields. The tables start from one complete sample debt and change only the fields a case is
 * about. The current time is passed into each calculation, so the results do not depend on the day
 * the tests run.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// Builds local times, because a debt's plain dates are read as local days; a UTC time could shift
// a case over a day boundary.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Gives an unpaid receivable of 100,000 without interest. The change runs last and so overrides
// any default, and an empty function is skipped.
Debt debt(const std::function<void(Debt::Fields&)>& change = {})
{
    Debt::Fields f;
    f.id = "d-1";
    f.partyName = "Juma";
    f.partyPhone = "0754000111";
    f.partyId = "c-1";
    f.type = "receivable";
    f.originalAmount = 100000;
    f.paidAmount = 0;
    f.dueDate = "2024-06-01";
    f.status = "current";
    f.invoiceRef = "INV-0007";
    f.note = "mkopo";
    f.createdBy = "uid-1";
    // Cases without a loan date count interest from this moment, including its hour.
    f.createdAt = "2024-01-31T09:00:00.000";
    if (change)
        change(f);
    return Debt(f);
}

// An empty loan date makes the interest start at the sample's creation time.
Debt withInterest(
    double rate, const char* period, const char* type, const char* loanDate, double amount = 100000)
{
    return debt([=](auto& f) {
        f.interestRatePercent = rate;
        f.interestPeriod = period;
        f.interestType = type;
        f.loanDate = loanDate;
        f.originalAmount = amount;
    });
}

} // namespace

TEST(DebtTest, DocumentRoundTrip)
{
    const Debt cases[] = {
        debt(),
        debt([](auto& f) {
            // Empty fields are left out of the document and have to come back as empty.
            f.partyPhone = "";
            f.partyId = "";
            f.invoiceRef = "";
            f.note = "";
            f.createdBy = "";
            f.createdAt = "";
        }),
        debt([](auto& f) {
            f.isWrittenOff = true;
            f.status = "written_off";
            f.writeOffReason = "hamna";
            f.writtenOffBy = "uid-1";
            f.writtenOffAt = "2024-07-01";
        }),
        withInterest(2.5, "weekly", "compound", "2024-02-01"),
        debt([](auto& f) {
            f.type = "payable";
            f.paidAmount = 2500.5;
        }),
    };
    // Each debt goes through the plain map and through JSON text, so values such as 2500.5 must
    // survive both. The id is passed in separately because the document does not contain it.
    for (const Debt& d : cases) {
        const OrderedMap doc = d.toFirestore();
        EXPECT_EQ(Debt::fromFirestore(doc.toVariantMap(), d.id()), d);
        const auto payload = OrderedJson::parseObject(OrderedJson::write(doc));
        ASSERT_TRUE(payload);
        EXPECT_EQ(Debt::fromFirestore(payload->toVariantMap(), d.id()), d);
    }
}

// The key lists are compared in order, so moving a key in the written document fails here as well
// as adding or dropping one.
TEST(DebtTest, WritesOnlyTheKeysThatApply)
{
    struct Case {
        Debt debt;
        QStringList keys;
    };
    const Case cases[] = {
        { debt([](auto& f) {
             f.partyPhone = "";
             f.partyId = "";
             f.invoiceRef = "";
             f.note = "";
             f.createdBy = "";
             f.createdAt = "";
         }),
            { "partyName", "type", "originalAmount", "paidAmount", "dueDate", "status" } },
        { debt(),
            { "partyName", "partyPhone", "partyId", "type", "originalAmount", "paidAmount",
                "dueDate", "status", "invoiceRef", "note", "createdBy", "createdAt" } },
        { debt([](auto& f) {
             // The write-off flag alone brings in all four write-off keys, even though reason,
             // user and date are empty here.
             f.isWrittenOff = true;
             f.createdAt = "";
             f.invoiceRef = "";
             f.note = "";
             f.createdBy = "";
             f.partyPhone = "";
             f.partyId = "";
         }),
            { "partyName", "type", "originalAmount", "paidAmount", "dueDate", "status",
                "isWrittenOff", "writeOffReason", "writtenOffBy", "writtenOffAt" } },
        { debt([](auto& f) {
             // With a rate of 0 the loan date is not written either; the rate decides for the
             // whole group of interest keys.
             f.interestRatePercent = 0;
             f.loanDate = "2024-01-01";
         }),
            { "partyName", "partyPhone", "partyId", "type", "originalAmount", "paidAmount",
                "dueDate", "status", "invoiceRef", "note", "createdBy", "createdAt" } },
        { withInterest(3, "daily", "simple", ""),
            { "partyName", "partyPhone", "partyId", "type", "originalAmount", "paidAmount",
                "dueDate", "status", "invoiceRef", "note", "createdBy", "createdAt",
                "interestRatePercent", "interestPeriod", "interestType" } },
        { withInterest(3, "daily", "simple", "2024-01-01"),
            { "partyName", "partyPhone", "partyId", "type", "originalAmount", "paidAmount",
                "dueDate", "status", "invoiceRef", "note", "createdBy", "createdAt",
                "interestRatePercent", "interestPeriod", "interestType", "loanDate" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.debt.toFirestore().keys(), c.keys);
}

TEST(DebtTest, ReadsOlderDocumentsAndAliases)
{
    // Half past midnight shows whether the local day is used: at UTC+3 this moment is still 4
    // March in UTC, but the due date has to read 5 March.
    const auto due = CloudTimestamp::fromDateTime(at(2025, 3, 5, 0, 30));
    struct Case {
        const char* label;
        QVariantMap doc;
        std::function<bool(const Debt&)> holds;
    };
    // The older amount key accepts text, but a comma makes it unreadable and gives 0. The type is
    // trimmed and matched without regard to case, with anything unknown read as receivable, while
    // the status is kept exactly as stored.
    const Case cases[] = {
        { "legacy amount text", { { "amount", "12500" } },
            [](auto& d) { return d.originalAmount() == 12500.0; } },
        { "legacy amount with a comma", { { "amount", "12,500" } },
            [](auto& d) { return d.originalAmount() == 0.0; } },
        { "legacy amount number", { { "amount", 800 } },
            [](auto& d) { return d.originalAmount() == 800.0; } },
        { "originalAmount wins", { { "originalAmount", 10 }, { "amount", "99" } },
            [](auto& d) { return d.originalAmount() == 10.0; } },
        { "payable with a trailing space", { { "type", "Payable " } },
            [](auto& d) { return d.type() == "payable"; } },
        { "any other type", { { "type", "supplier" } },
            [](auto& d) { return d.type() == "receivable"; } },
        { "customer keys",
            { { "customerName", "Asha" }, { "customerPhone", "07" }, { "customerId", "c-2" },
                { "invoiceNumber", "INV-1" } },
            [](auto& d) {
                return d.partyName() == "Asha" && d.partyPhone() == "07" && d.partyId() == "c-2"
                    && d.invoiceRef() == "INV-1";
            } },
        { "amountPaid alias", { { "amountPaid", 300 } },
            [](auto& d) { return d.paidAmount() == 300.0; } },
        { "timestamp due date", { { "dueDate", due.toVariant() } },
            [](auto& d) { return d.dueDate() == "2025-03-05"; } },
        { "timestamp createdAt", { { "createdAt", due.toVariant() } },
            [](auto& d) { return d.createdAt() == "2025-03-05"; } },
        { "status as stored", { { "status", " Paid" } },
            [](auto& d) { return d.status() == " Paid"; } },
        { "defaults", {},
            [](auto& d) {
                return d.type() == "receivable" && d.status() == "current"
                    && d.interestPeriod() == "monthly" && d.interestType() == "simple"
                    && !d.isWrittenOff() && d.dueDate().isEmpty();
            } },
        { "id from the caller", { { "id", "x" } }, [](auto& d) { return d.id() == "doc"; } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(Debt::fromFirestore(c.doc, "doc"))) << c.label;

    // Here a value of the wrong type throws instead of becoming 0 or false. Only the older amount
    // key is read from text.
    for (const QVariantMap& bad :
        { QVariantMap { { "originalAmount", "5" } }, QVariantMap { { "paidAmount", "5" } },
            QVariantMap { { "amountPaid", true } }, QVariantMap { { "interestRatePercent", "2" } },
            QVariantMap { { "isWrittenOff", "true" } } })
        EXPECT_THROW(Debt::fromFirestore(bad, "x"), DocumentFormatError)
            << bad.firstKey().toStdString();
}

// A monthly period counts once its day of the month is reached. From 31 January to 30 March is two
// calendar months less one, as 30 is before 31, so 1; on 31 March it is 2. Days and weeks count in
// full: 13 days make one week, 14 make two.
TEST(DebtTest, InterestPeriodsAcrossBoundaries)
{
    struct Case {
        const char* label;
        Debt debt;
        QDateTime now;
        int periods;
    };
    const Case cases[] = {
        { "monthly, short month", withInterest(10, "monthly", "simple", "2024-01-31"),
            at(2024, 2, 29, 23), 0 },
        { "monthly, day before", withInterest(10, "monthly", "simple", "2024-01-31"),
            at(2024, 3, 30), 1 },
        { "monthly, on the day", withInterest(10, "monthly", "simple", "2024-01-31"),
            at(2024, 3, 31), 2 },
        { "monthly across a year", withInterest(10, "monthly", "simple", "2024-11-15"),
            at(2025, 2, 15), 3 },
        { "unknown period is monthly", withInterest(10, "yearly", "simple", "2024-01-15"),
            at(2024, 3, 15), 2 },
        { "daily", withInterest(1, "daily", "simple", "2024-05-01"), at(2024, 5, 3, 10), 2 },
        { "daily, under a day", withInterest(1, "daily", "simple", "2024-05-01"),
            at(2024, 5, 1, 23, 59), 0 },
        { "weekly, 13 days", withInterest(1, "weekly", "simple", "2024-05-01"), at(2024, 5, 14),
            1 },
        { "weekly, 14 days", withInterest(1, "weekly", "simple", "2024-05-01"), at(2024, 5, 15),
            2 },
        { "from createdAt without a loan date", withInterest(1, "daily", "simple", ""),
            at(2024, 2, 2, 9), 2 },
        { "future loan date", withInterest(10, "monthly", "simple", "2030-01-01"), at(2024, 3, 1),
            0 },
        { "start equal to now", withInterest(10, "daily", "simple", "2024-05-01"), at(2024, 5, 1),
            0 },
        { "unparsable createdAt", debt([](auto& f) {
             // A creation time that cannot be parsed leaves no start for the interest, so no
             // period passes and nothing throws.
             f.interestRatePercent = 5;
             f.createdAt = "jana";
         }),
            at(2025, 1, 1), 0 },
        { "both dates empty", debt([](auto& f) {
             f.interestRatePercent = 5;
             f.createdAt = "";
         }),
            at(2025, 1, 1), 0 },
        { "rate 0", withInterest(0, "daily", "simple", "2024-01-01"), at(2025, 1, 1), 0 },
        { "negative rate", withInterest(-5, "daily", "compound", "2024-01-01"), at(2025, 1, 1), 0 },
        { "written off", debt([](auto& f) {
             // Being written off stops the interest by itself; the sample's creation date would
             // otherwise give months of it by 2025.
             f.interestRatePercent = 5;
             f.isWrittenOff = true;
         }),
            at(2025, 1, 1), 0 },
        { "paid status", debt([](auto& f) {
             f.interestRatePercent = 5;
             f.status = "paid";
         }),
            at(2025, 1, 1), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.debt.interestPeriodsElapsed(c.now), c.periods) << c.label;
}

TEST(DebtTest, SimpleAndCompoundInterest)
{
    struct Case {
        Debt debt;
        QDateTime now;
        double interest;
    };
    // Two months at 10% on 100,000 give 20,000 simple, and 100,000 x 1.1^2 - 100,000 = 21,000
    // compound. An unknown type is treated as simple: 50,000 x 2% x 3 = 3,000.
    const Case cases[] = {
        { withInterest(10, "monthly", "compound", "2024-01-01"), at(2024, 3, 1), 21000 },
        { withInterest(10, "monthly", "simple", "2024-01-01"), at(2024, 3, 1), 20000 },
        { withInterest(2, "monthly", "compound", "2024-01-01", 50000), at(2024, 4, 1), 3060.40 },
        { withInterest(2, "monthly", "simple", "2024-01-01", 50000), at(2024, 4, 1), 3000 },
        { withInterest(2, "monthly", "other", "2024-01-01", 50000), at(2024, 4, 1), 3000 },
        { withInterest(0, "monthly", "compound", "2024-01-01"), at(2024, 4, 1), 0 },
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.debt.accruedInterest(c.now), c.interest, 1e-6);
        EXPECT_NEAR(
            c.debt.totalOwedWithInterest(c.now), c.debt.originalAmount() + c.interest, 1e-6);
    }
    // Payments never reduce the base of the interest.
    const Debt part
        = withInterest(10, "monthly", "simple", "2024-01-01").copyWith({ .paidAmount = 60000.0 });
    EXPECT_EQ(part.accruedInterest(at(2024, 3, 1)), 20000.0);
    // 100,000 + 20,000 of interest - 60,000 paid leaves 60,000.
    EXPECT_EQ(part.outstandingAmount(at(2024, 3, 1)), 60000.0);
    // Decades of daily compounding stay a finite figure.
    const Debt runaway = withInterest(50, "daily", "compound", "1990-01-01");
    EXPECT_TRUE(std::isfinite(runaway.outstandingAmount(at(2024, 1, 1))));
    // Infinity minus itself is NaN, so a difference of 0 also proves that the figure is finite.
    EXPECT_EQ(
        runaway.outstandingAmount(at(2024, 1, 1)) - runaway.outstandingAmount(at(2024, 1, 1)), 0.0);
}

TEST(DebtTest, PaidShareAndFullPayment)
{
    const QDateTime now = at(2024, 3, 1);
    struct Case {
        Debt debt;
        bool fullyPaid;
        double percent;
        double outstanding;
    };
    // The share stays between 0 and 1: overpaying gives 1 and a negative payment gives 0, though
    // it still raises the open amount to 100,010. A debt of 0 counts as fully paid with a share of
    // 0, which avoids dividing by zero.
    const Case cases[] = {
        { debt([](auto& f) { f.paidAmount = 25000; }), false, 0.25, 75000 },
        { debt([](auto& f) { f.paidAmount = 100000; }), true, 1, 0 },
        { debt([](auto& f) { f.paidAmount = 150000; }), true, 1, 0 },
        { debt([](auto& f) { f.originalAmount = 0; }), true, 0, 0 },
        { debt([](auto& f) { f.paidAmount = -10; }), false, 0, 100010 },
        // Paid status stops interest but not what is owed on the principal.
        { debt([](auto& f) {
             // The amounts decide whether a debt is fully paid, not the status: 60,000 is still
             // open here.
             f.status = "paid";
             f.paidAmount = 40000;
             f.interestRatePercent = 10;
         }),
            false, 0.4, 60000 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.debt.isFullyPaid(now), c.fullyPaid);
        EXPECT_DOUBLE_EQ(c.debt.paidPercent(now), c.percent);
        EXPECT_DOUBLE_EQ(c.debt.outstandingAmount(now), c.outstanding);
    }
}

// Days are whole 24-hour spans from the start of the due day, cut toward zero. At 10:00 on 1 June
// a debt due on 4 June is 2 days and 14 hours away, giving -2, and one due the day before gives 1.
TEST(DebtTest, DaysOverdueAndAgingBuckets)
{
    const QDateTime now = at(2024, 6, 1, 10);
    struct Case {
        const char* due;
        int days;
        const char* bucket;
    };
    const Case cases[] = {
        { "2024-06-01", 0, "current" },
        { "2024-06-02", 0, "current" }, // tomorrow: within the last 24 hours before it
        { "2024-06-04", -2, "current" },
        { "2024-05-31", 1, "0-30" },
        { "2024-05-02", 30, "0-30" },
        { "2024-05-01", 31, "31-60" },
        { "2024-04-02", 60, "31-60" },
        { "2024-04-01", 61, "61-90" },
        { "2024-03-03", 90, "61-90" },
        { "2024-03-02", 91, "90+" },
        { "someday", 0, "current" },
        { "", 0, "current" },
    };
    // A due date that is empty or cannot be parsed counts as not overdue.
    for (const auto& c : cases) {
        const Debt d = debt([&](auto& f) { f.dueDate = c.due; });
        EXPECT_EQ(d.daysOverdue(now), c.days) << c.due;
        EXPECT_EQ(d.agingBucket(now), c.bucket) << c.due;
    }
    // A write-off puts the debt in the paid bucket however old it is.
    EXPECT_EQ(debt([](auto& f) {
        f.dueDate = "2023-01-01";
        f.isWrittenOff = true;
    }).agingBucket(now),
        "paid");
    EXPECT_EQ(debt([](auto& f) {
        f.dueDate = "2023-01-01";
        f.paidAmount = 200000;
    }).agingBucket(now),
        "paid");
    // Full payment is checked before the due date, so an unreadable date does not turn the bucket
    // into current.
    EXPECT_EQ(debt([](auto& f) {
        f.dueDate = "bad";
        f.paidAmount = 100000;
    }).agingBucket(now),
        "paid");
    // The paid status alone does not count here. Nothing has been paid, so the debt still ages by
    // its date.
    EXPECT_EQ(debt([](auto& f) {
        f.dueDate = "2024-05-31";
        f.status = "paid";
    }).agingBucket(now),
        "0-30");
}

TEST(DebtTest, CopyReplacesOnlyItsSevenFields)
{
    const Debt d = debt();
    // Fields that are not given keep their value, so an empty change returns an equal debt.
    EXPECT_EQ(d.copyWith({}), d);
    const Debt off = d.copyWith({ .isWrittenOff = true,
        .note = "n",
        .paidAmount = 5.0,
        .status = "written_off",
        .writeOffReason = "r",
        .writtenOffAt = "2024-07-01",
        .writtenOffBy = "u" });
    // The comparison covers the whole debt, so a copy that altered any other field would fail too.
    EXPECT_EQ(off, debt([](auto& f) {
        f.isWrittenOff = true;
        f.note = "n";
        f.paidAmount = 5;
        f.status = "written_off";
        f.writeOffReason = "r";
        f.writtenOffAt = "2024-07-01";
        f.writtenOffBy = "u";
    }));
}

// Optional texts that are empty are left out of the payment document, and reading it back has to
// restore them as empty.
TEST(DebtPaymentTest, DocumentRoundTripAndReading)
{
    const DebtPayment full({ .id = "p-1",
        .amount = 2500,
        .date = "2024-06-01",
        .method = "mpesa",
        .note = "sehemu",
        .recordedBy = "uid-1",
        .accountId = "pm_mpesa" });
    const DebtPayment bare({ .id = "p-2",
        .amount = 10,
        .date = "2024-06-02",
        .method = "cash",
        .note = "",
        .recordedBy = "",
        .accountId = "" });
    for (const DebtPayment& p : { full, bare })
        EXPECT_EQ(DebtPayment::fromFirestore(p.toFirestore().toVariantMap(), p.id()), p);
    EXPECT_EQ(full.toFirestore().keys(),
        QStringList({ "amount", "date", "method", "note", "recordedBy", "accountId" }));
    EXPECT_EQ(bare.toFirestore().keys(), QStringList({ "amount", "date", "method" }));

    // A document without the usual keys gives an amount of 0 and the cash method. The creation
    // time does not stand in for the missing date.
    const DebtPayment empty
        = DebtPayment::fromFirestore({ { "createdAt", CloudTimestamp(1, 0).toVariant() } }, "p-3");
    EXPECT_EQ(empty,
        DebtPayment({ .id = "p-3",
            .amount = 0,
            .date = "",
            .method = "cash",
            .note = "",
            .recordedBy = "",
            .accountId = "" }));
    // An amount stored as text is refused, since reading it as 0 would lose a payment unnoticed.
    EXPECT_THROW(DebtPayment::fromFirestore({ { "amount", "2500" } }, "x"), DocumentFormatError);
}
