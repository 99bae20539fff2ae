/*
 * Checks what ExpenseDetailLogic derives from an expense for display: the category's names and
 * colour, the payment label, the title, the amount and the caption/value rows. The first two tests
 * walk tables of cases, with the input in the trace so that a failure names it. The row test
 * starts from a sparse Expense, then copies its Fields and fills in more, so the difference
 * between the row lists shows what the added fields bring.
 */
#include "features/finance/presentation/screens/expense_detail_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

using Logic = ExpenseDetailLogic;

// Turns each row into "caption=value", so one comparison covers the texts and their order. Colours
// are left out and need a check of their own.
QStringList captions(const QList<Logic::Row>& rows)
{
    QStringList out;
    for (const Logic::Row& r : rows)
        out << r.caption + QLatin1Char('=') + r.value;
    return out;
}

TEST(ExpenseDetailLogicTest, CategoryByKeyInAnyCaseElseOther)
{
    struct Case {
        const char* key;
        const char* english;
        const char* swahili;
        quint32 color;
    };
    const Case cases[] = {
        { "rent", "Rent", "Kodi", 0xFF0D1B3E },
        { "ReNT", "Rent", "Kodi", 0xFF0D1B3E },
        { "salaries", "Salaries", "Mishahara", 0xFF059669 },
        { "transport", "Transport", "Usafiri", 0xFFD97706 },
        { "abc123", "Other", "Nyingine", 0xFF64748B },
        { "", "Other", "Nyingine", 0xFF64748B },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Logic::CategoryLook look = Logic::categoryOf(QString::fromLatin1(c.key));
        EXPECT_EQ(look.english, QString::fromLatin1(c.english));
        EXPECT_EQ(look.swahili, QString::fromLatin1(c.swahili));
        EXPECT_EQ(look.color, c.color);
    }
}

TEST(ExpenseDetailLogicTest, PaymentMethodLabels)
{
    struct Case {
        const char* stored;
        const char* english;
        const char* swahili;
    };
    const Case cases[] = {
        { "mpesa", "M-Pesa", "M-Pesa" },
        { "bank", "Bank Transfer", "Benki" },
        { "card", "Card", "Kadi" },
        { "credit", "On credit", "Kwa mkopo" },
        { "cash", "Cash", "Taslimu" },
        { "Till 2", "Cash", "Taslimu" }, // an account's name
        { "MPESA", "Cash", "Taslimu" }, // compared exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Logic::payMethodOf(QString::fromLatin1(c.stored), false).first, QString::fromLatin1(c.english));
        EXPECT_EQ(Logic::payMethodOf(QString::fromLatin1(c.stored), true).first, QString::fromLatin1(c.swahili));
    }
}

TEST(ExpenseDetailLogicTest, RowsFollowTheirConditions)
{
    Expense::Fields bare;
    bare.category = QStringLiteral("rent");
    // Text that is no number is shown as zero and not as an error, hence "TZS 0" below.
    bare.amount = QStringLiteral("abc");
    bare.date = QStringLiteral("2025-03-05");
    const Expense plain(bare);
    EXPECT_EQ(Logic::title(plain, false), "Rent");
    EXPECT_EQ(Logic::title(plain, true), "Kodi");
    EXPECT_EQ(Logic::amountText(plain), "TZS 0");
    // With no note, recipient, recurrence or third-party name there are just two rows, and the
    // payment method nobody set reads as Cash.
    EXPECT_EQ(captions(Logic::rows(plain, std::nullopt, false)),
        (QStringList { "Date=05/03/2025", "Payment Method=Cash" }));

    Expense::Fields full = bare;
    // The blanks around the note tell two paths apart: title() trims them, while the Maelezo row
    // shows the note as stored.
    full.note = QStringLiteral("  Shop rent ");
    full.amount = QStringLiteral("15000");
    full.recipient = QStringLiteral("Mzee Ali");
    full.isRecurring = true;
    // A recurring expense without a type counts as monthly, so its row reads "Kila mwezi".
    full.recurrenceType = QString();
    full.paymentMethod = QStringLiteral("mpesa");
    // A date that can't be parsed is shown as it was stored.
    full.date = QStringLiteral("last week");
    const Expense rich(full);
    EXPECT_EQ(Logic::title(rich, false), "Shop rent");
    EXPECT_EQ(Logic::amountText(rich), "TZS 15,000");
    EXPECT_EQ(captions(Logic::rows(rich, QStringLiteral("Amina (Cashier)"), true)),
        (QStringList { "Maelezo=  Shop rent ", "Tarehe=last week", "Njia ya Malipo=M-Pesa",
            "Imelipwa kwa=Mzee Ali", "Marudio=Kila mwezi", "Imetolewa na=Amina (Cashier)" }));
    full.recurrenceType = QStringLiteral("weekly");
    const QList<Logic::Row> weekly = Logic::rows(Expense(full), std::nullopt, false);
    // Index 4 is the recurrence row, after description, date, method and recipient. Passing no
    // name drops the row behind it, so the index still holds.
    EXPECT_EQ(weekly[4].value, "Every week");
    EXPECT_EQ(weekly[4].color, 0xFF1A6E8Au);
}

} // namespace
