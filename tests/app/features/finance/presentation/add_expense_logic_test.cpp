/*
 * Tests the decisions of the expense form as plain functions, apart from its widgets. An input
 * first goes through check, which reports the first problem or the sum to be paid now;
 * checkAccount then takes that outcome and refuses an account that has gone. Editing follows
 * different rules from adding, because an edit moves no money, and this shows in the checks, in
 * the account handed on and in the start values. Messages are compared word for word in English
 * and Swahili.
 */
#include "features/finance/presentation/screens/add_expense_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

using Logic = AddExpenseLogic;
using Field = Logic::ErrorField;

TEST(AddExpenseLogicTest, ChecksRunInOrderAndStopAtTheFirst)
{
    struct Case {
        const char* name;
        // The values stand in this order: amount text, on credit, text of the sum paid now, payee
        // chosen, account chosen, editing. They are given by position, so reordering the members
        // would silently change the meaning of the flags.
        Logic::Input input;
        Field field;
        const char* english;
        double paidNow;
    };
    // The amount is checked first, then the payee of a credit purchase, then the account. Without
    // credit the whole amount is paid now, whatever the paid text says. On credit it is the typed
    // sum, at most the amount: "150,000" is read without its comma and cut to 100000. An account
    // is asked for just when that sum is above zero and the expense is new.
    const Case cases[] = {
        { "empty", { "", false, "0", false, true, false }, Field::amount, "Enter a valid amount", 0 },
        { "zero", { "0", false, "0", false, true, false }, Field::amount, "Enter a valid amount", 0 },
        { "dot", { ".", false, "0", false, true, false }, Field::amount, "Enter a valid amount", 0 },
        { "negative", { "-5", false, "0", false, true, false }, Field::amount, "Enter a valid amount", 0 },
        { "decimal", { " 12.5 ", false, "0", false, true, false }, Field::none, "", 12.5 },
        { "credit without payee", { "100", true, "0", false, false, false }, Field::paidTo,
            "Select who you paid / owe", 0 },
        { "credit, nothing paid, no account", { "100", true, "0", true, false, false }, Field::none, "", 0 },
        { "credit, overpaid is the amount", { "100000", true, "150,000", true, true, false }, Field::none, "",
            100000 },
        { "credit, part paid, no account", { "100", true, "40", true, false, false }, Field::payment,
            "Select a payment account", 40 },
        { "paid, no account", { "100", false, "0", false, false, false }, Field::payment,
            "Select a payment account", 100 },
        // An edit moves no money: it never asks for an account.
        { "edit, no account", { "100", false, "0", false, false, true }, Field::none, "", 100 },
        { "edit, bad amount", { "abc", false, "0", false, false, true }, Field::amount, "Enter a valid amount", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Logic::Outcome out = Logic::check(c.input, false);
        EXPECT_EQ(out.field, c.field);
        EXPECT_EQ(out.message, QString::fromUtf8(c.english));
        // The sum is compared just for outcomes that got past the amount and payee checks.
        if (c.field == Field::none || c.field == Field::payment)
            EXPECT_EQ(out.paidNow, c.paidNow);
    }
    // The second argument selects Swahili.
    EXPECT_EQ(Logic::check({ "", false, "0", false, true, false }, true).message, "Weka kiasi sahihi");
    EXPECT_EQ(Logic::check({ "1", true, "0", false, true, false }, true).message, "Chagua uliyemlipa / unayemdai");
}

TEST(AddExpenseLogicTest, AGoneAccountRefusesOnlyWhenMoneyLeavesItNow)
{
    // The first outcome pays 100 now, the second 0, and that sum decides whether a missing account
    // matters.
    const Logic::Outcome paid = Logic::check({ "100", false, "0", false, true, false }, false);
    const Logic::Outcome nothingPaid = Logic::check({ "100", true, "0", true, true, false }, false);
    // The third argument tells whether the account was found, the fourth whether this is an edit,
    // and the last selects Swahili.
    EXPECT_EQ(Logic::checkAccount(paid, true, false, false, false).message,
        "That payment account is no longer available. Choose another.");
    EXPECT_EQ(Logic::checkAccount(paid, true, false, false, true).message,
        "Akaunti hiyo ya malipo haipatikani tena. Chagua nyingine.");
    EXPECT_EQ(Logic::checkAccount(paid, true, true, false, false).field, Field::none);
    EXPECT_EQ(Logic::checkAccount(nothingPaid, true, false, false, false).field, Field::none);
    EXPECT_EQ(Logic::checkAccount(paid, true, false, true, false).field, Field::none); // an edit
}

TEST(AddExpenseLogicTest, AnEditHandsAnAccountOnlyWhenAnotherExistingOneWasChosen)
{
    const std::optional<QString> till = QStringLiteral("till"), bank = QStringLiteral("bank");
    struct Case {
        const char* name;
        bool editing;
        const char* stored;
        std::optional<QString> selected;
        bool found;
        std::optional<QString> handed;
    };
    // A new expense hands on the selected account if it was found. An edit does so just when the
    // expense already had an account and a different, found one was picked. With no stored
    // account, as for a credit expense, even a found choice is not handed on.
    const Case cases[] = {
        { "new, found", false, "", till, true, till },
        { "new, gone", false, "", till, false, std::nullopt },
        { "new, none", false, "", std::nullopt, false, std::nullopt },
        { "edit of credit, account chosen", true, "", till, true, std::nullopt },
        { "edit, same account", true, "till", till, true, std::nullopt },
        { "edit, another account", true, "till", bank, true, bank },
        { "edit, another gone", true, "till", bank, false, std::nullopt },
        { "edit, stored account deleted", true, "till", std::nullopt, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Logic::accountToHand(c.editing, QString::fromLatin1(c.stored), c.selected, c.found), c.handed);
    }
}

TEST(AddExpenseLogicTest, StartValuesOfANewAndAnEditedExpense)
{
    // Without an expense the result equals a default-built StartValues.
    EXPECT_EQ(Logic::startValues(std::nullopt), Logic::StartValues {});
    Expense::Fields f;
    f.category = QStringLiteral("gone_type");
    f.amount = QStringLiteral("1500.00");
    f.note = QStringLiteral("Fuel");
    f.recipient = QStringLiteral("  Mama Ntilie ");
    f.date = QStringLiteral("2026-03-05");
    f.isRecurring = true;
    f.paymentMethod = QStringLiteral("credit");
    // The category is kept although no built-in has that id, and the amount keeps its decimals as
    // text. The recipient is trimmed.
    const Logic::StartValues v = Logic::startValues(Expense(f));
    EXPECT_EQ(v.categoryId, "gone_type");
    EXPECT_EQ(v.amountText, "1500.00");
    EXPECT_EQ(v.recipient, "Mama Ntilie");
    EXPECT_EQ(v.date, QDate(2026, 3, 5));
    EXPECT_TRUE(v.recurring);
    EXPECT_EQ(v.recurrenceType, "monthly"); // empty stored type
    f.date = QStringLiteral("someday");
    f.recurrenceType = QStringLiteral("weekly");
    // An unreadable date stays invalid and is not replaced by some other day.
    EXPECT_FALSE(Logic::startValues(Expense(f)).date.isValid());
    EXPECT_EQ(Logic::startValues(Expense(f)).recurrenceType, "weekly");
}

TEST(AddExpenseLogicTest, CreditLineAndAmountTexts)
{
    struct Case {
        const char* amount;
        const char* paid;
        const char* english;
        const char* swahili;
        bool warning;
    };
    // The debt is the amount less what is paid, 100000 - 40000 = 60000, and paying more than the
    // amount leaves none. Unreadable paid text counts as 0. The warning is off just in the case
    // where nothing is owed.
    const Case cases[] = {
        { "", "0", "Enter the expense amount above", "Weka kiasi cha gharama hapo juu", true },
        { "100000", "150000", "Paid in full \u2014 no debt recorded", "Kimelipwa kikamilifu \u2014 hakuna deni", false },
        { "100000", "40000", "Paid TZS 40,000 now \u00B7 TZS 60,000 recorded as debt",
            "Kimelipwa TZS 40,000 sasa \u00B7 TZS 60,000 kitarekodiwa kama deni", true },
        { "1200000", "0", "TZS 1,200,000 will be recorded as a debt", "TZS 1,200,000 itarekodiwa kama deni", true },
        { "500", "abc", "TZS 500 will be recorded as a debt", "TZS 500 itarekodiwa kama deni", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const QString amount = QString::fromLatin1(c.amount), paid = QString::fromLatin1(c.paid);
        EXPECT_EQ(Logic::creditLine(amount, paid, false), (Logic::CreditLine { QString::fromUtf8(c.english), c.warning }));
        EXPECT_EQ(Logic::creditLine(amount, paid, true).text, QString::fromUtf8(c.swahili));
    }
    EXPECT_EQ(Logic::fmtAmount(0), "0");
    // The number is rounded and loses its sign.
    EXPECT_EQ(Logic::fmtAmount(-1234.6), "1,235");
    // Text that is only partly a number counts as 0; the leading 12 is not used.
    EXPECT_EQ(Logic::totalText("12abc"), "TZS 0");
    EXPECT_EQ(Logic::totalText("1200000"), "TZS 1,200,000");
}

} // namespace
