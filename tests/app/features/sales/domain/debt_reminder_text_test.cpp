/*
 * Checks the message that reminds a customer of a debt, along with the amount and date formats for
 * sales. Two helpers make the debts and the sale lines, and a fixed time keeps the lateness the
 * same on every run. The message takes its lines from the sale, falls back on the debt's note when
 * there is no sale, and drops the whole block when neither gives a line.
 */
#include "ledger/documents/debt_reminder_text.h"
#include "ledger/documents/sales_formats.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Lateness is counted from here in days: a debt due on 2025-03-09 is one day late, while one due
// on 2025-03-10 is not late yet, although its day began twelve hours ago.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));

Debt debt(double original, double paid, const QString& due, const QString& note = {},
    const QString& ref = QStringLiteral("INV-7"))
{
    Debt::Fields f;
    f.partyName = QStringLiteral("Juma");
    f.originalAmount = original;
    f.paidAmount = paid;
    f.dueDate = due;
    f.note = note;
    f.invoiceRef = ref;
    f.createdAt = QStringLiteral("2025-01-01T00:00:00");
    return Debt(f);
}

// An invalid QVariant leaves the key out altogether, which is how a test asks for a line without a
// name or a quantity.
QVariantMap line(const QVariant& name, const QVariant& qty, double price, double total)
{
    QVariantMap m { { QStringLiteral("unitPrice"), price }, { QStringLiteral("total"), total } };
    if (name.isValid())
        m.insert(QStringLiteral("name"), name);
    if (qty.isValid())
        m.insert(QStringLiteral("quantity"), qty);
    return m;
}

TEST(DebtReminderText, ItemLineQuantityForms)
{
    struct Case {
        QVariant qty;
        const char* expected;
    };
    // A quantity may come as a number or as numeric text; what cannot be read, or is missing,
    // counts as 1. The total is printed as given and not worked out, so 3 @ 1,500 still shows
    // 3,000.
    const Case cases[] = {
        { 2.0, "Rice × 2 @ TZS 1,500 = *TZS 3,000*" },
        { 1.5, "Rice × 1.5 @ TZS 1,500 = *TZS 3,000*" },
        { QStringLiteral("3"), "Rice × 3 @ TZS 1,500 = *TZS 3,000*" },
        { QStringLiteral("lots"), "Rice × 1 @ TZS 1,500 = *TZS 3,000*" },
        { QVariant(), "Rice × 1 @ TZS 1,500 = *TZS 3,000*" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebtReminderText::itemLine(line(QStringLiteral("Rice"), c.qty, 1500, 3000)),
            QString::fromUtf8(c.expected));
    // No name gives an empty line, which build() then leaves out of the message.
    EXPECT_TRUE(DebtReminderText::itemLine(line(QVariant(), 1, 10, 10)).isEmpty());
    // The same line under other keys: productName, qty and lineTotal are accepted in place of
    // name, quantity and total.
    QVariantMap alias { { QStringLiteral("productName"), QStringLiteral("Oil") },
        { QStringLiteral("qty"), 2 }, { QStringLiteral("unitPrice"), 500 },
        { QStringLiteral("lineTotal"), 1000 } };
    EXPECT_EQ(DebtReminderText::itemLine(alias), QString::fromUtf8("Oil × 2 @ TZS 500 = *TZS 1,000*"));
}

TEST(DebtReminderText, ManualLineWhenTheSaleHasNone)
{
    // Without a sale the trimmed note becomes the single line, at quantity 1, with the debt's
    // 50,000 as both price and total.
    const QString text = DebtReminderText::build(
        debt(50000, 0, QString(), QStringLiteral(" Maize 2 bags ")), {}, false, kNow);
    EXPECT_EQ(text,
        QString::fromUtf8("Dear *Juma*,\n\nInvoice *INV-7*\n━━━━━━━━━━━━━━━━━━━━━\n"
                          "• Maize 2 bags × 1 @ TZS 50,000 = *TZS 50,000*\n━━━━━━━━━━━━━━━━━━━━━\n\n"
                          "*Amount Owed: TZS 50,000*\n\n"
                          "Please arrange payment at your earliest convenience. Thank you.\n"));
    // No note and no lines: no rule block at all.
    const QString bare = DebtReminderText::build(debt(1000, 0, QString()), {}, false, kNow);
    // 0x2501 is the character the two rules are drawn with, so its absence shows that neither was
    // written.
    EXPECT_FALSE(bare.contains(QChar(0x2501)));
}

TEST(DebtReminderText, LinesPaidAndLateness)
{
    // The sale's own number INV-9 takes the place of the INV-7 that the debt carries.
    QVariantMap sale { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-9") },
        { QStringLiteral("lineItems"),
            QVariantList { line(QStringLiteral("Soap"), 2, 500, 1000), line(QVariant(), 1, 1, 1) } } };
    // The flag true selects Swahili. What is owed is 10,000 − 4,000 = 6,000, and the paid line
    // appears because something was paid.
    const QString late
        = DebtReminderText::build(debt(10000, 4000, QStringLiteral("2025-03-09")), sale, true, kNow);
    EXPECT_TRUE(late.startsWith(QStringLiteral("Ndugu *Juma*,\n\nAnkara *INV-9*\n")));
    EXPECT_EQ(late.count(QStringLiteral("• ")), 1); // the nameless line is left out
    EXPECT_TRUE(late.contains(QStringLiteral("*Kiasi Kinachodaiwa: TZS 6,000*\n")));
    EXPECT_TRUE(late.contains(QStringLiteral("Tayari umelipa: TZS 4,000\n")));
    EXPECT_TRUE(late.contains(QStringLiteral("Imechelewa kwa siku 1.\n")));

    const QString due
        = DebtReminderText::build(debt(10000, 0, QStringLiteral("2025-03-10")), {}, false, kNow);
    // Due on the day itself, so the message names the date instead of counting days.
    EXPECT_TRUE(due.contains(QStringLiteral("Due: 10 Mar 2025\n")));
    EXPECT_FALSE(due.contains(QStringLiteral("Already paid")));
    const QString english
        = DebtReminderText::build(debt(10000, 0, QStringLiteral("2025-03-09")), {}, false, kNow);
    EXPECT_TRUE(english.contains(QStringLiteral("Overdue by 1 days.\n")));
}

TEST(SalesFormats, AmountsAndDates)
{
    // Rounds to whole units before grouping, so 1234567.6 ends in 568.
    EXPECT_EQ(SalesFormats::sNum(1234567.6), QStringLiteral("1,234,568"));
    EXPECT_EQ(SalesFormats::sNum(999), QStringLiteral("999"));
    EXPECT_EQ(SalesFormats::sNum(0), QStringLiteral("0"));
    // The unit is chosen before rounding: 999600 is below a million and stays in thousands, where
    // 999.6 rounds up to 1000K. From 1000000 on it is millions with one decimal.
    EXPECT_EQ(SalesFormats::fmtAmt(999600), QStringLiteral("TSh 1000K"));
    EXPECT_EQ(SalesFormats::fmtAmt(1000000), QStringLiteral("TSh 1.0M"));
    EXPECT_EQ(SalesFormats::fmtAmt(850), QStringLiteral("TSh 850"));
    // QDateTime turns an invalid time on a valid date into midnight, so this is still a valid
    // value.
    EXPECT_EQ(SalesFormats::fmtDate(QDateTime(QDate(2025, 3, 5), QTime())), QStringLiteral("5 Mar"));
    EXPECT_EQ(SalesFormats::fmtDate(std::nullopt), QStringLiteral("-"));
    // Text that is no date is shown as it stands rather than lost.
    EXPECT_EQ(SalesFormats::debtDate(QStringLiteral("garbage")), QStringLiteral("garbage"));
}

} // namespace
