/*
 * Checks the rules behind the cash dialogs without opening a widget: deleting an account, adding
 * one and recording a transaction. Typed texts go in as strings, a check gives back a message per
 * field, and a build turns the same texts into a CashAccount or CashTransaction. The transaction
 * tests also carry a State with the type, the category and the two account ids, from which the
 * pickers, the checks and the saved record follow. English and Swahili texts are compared letter
 * for letter, so a change of wording has to be made here too.
 */
#include "features/finance/presentation/widgets/cash_dialogs_logic.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivora;

namespace {

CashAccount account(const char* id, const char* name)
{
    return CashAccount({ .id = QString::fromLatin1(id), .name = QString::fromUtf8(name) });
}

} // namespace

TEST(DeleteAccountLogicTest, NoticeAndQuestionTexts)
{
    EXPECT_TRUE(DeleteAccountLogic::isEmpty(0));
    // Negative zero compares equal to zero, so it counts as empty as well.
    EXPECT_TRUE(DeleteAccountLogic::isEmpty(-0.0));
    // No rounding before the comparison: even 0.004 is still money in the account.
    EXPECT_FALSE(DeleteAccountLogic::isEmpty(0.004));
    // NaN equals nothing, not even itself, and so must not pass as an empty account.
    EXPECT_FALSE(DeleteAccountLogic::isEmpty(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(DeleteAccountLogic::noticeText(12500, false),
        QStringLiteral("This account still holds TZS 12,500. Withdraw or transfer it to another account before deleting."));
    // A negative balance gets the same notice, with the minus after the currency.
    EXPECT_EQ(DeleteAccountLogic::noticeText(-500, true),
        QStringLiteral("Akaunti hii bado ina TZS -500. Toa au hamisha kwenda akaunti nyingine kabla ya kufuta."));
    EXPECT_EQ(DeleteAccountLogic::confirmText(QStringLiteral("Droo"), false),
        QStringLiteral("Delete \"Droo\"? This cannot be undone."));
    EXPECT_EQ(DeleteAccountLogic::confirmText(QStringLiteral("Droo"), true),
        QStringLiteral("Futa \"Droo\"? Hii haiwezi kutenduliwa."));
}

TEST(AddAccountLogicTest, ChecksAndTheAccountBuilt)
{
    // Both fields are judged in one go: a blank name with "abc" gives two messages. An empty
    // balance is allowed and becomes 0, and a negative one is kept, while a thousands comma, "nan"
    // and "inf" are refused. "2.5e3" is read as 2500.
    const struct {
        const char* name;
        const char* balance;
        const char* nameError;
        const char* balanceError;
        // Compared only when an account is built; the 0 in a refused row is a filler.
        double stored;
    } cases[] = {
        { "", "", "Enter account name", "", 0 },
        { "   ", "abc", "Enter account name", "Enter valid amount", 0 },
        { "Till", "", "", "", 0 },
        { "Till", "1,500", "", "Enter valid amount", 0 },
        { "Till", "nan", "", "Enter valid amount", 0 },
        { "Till", "inf", "", "Enter valid amount", 0 },
        { "Till", " 1500 ", "", "", 1500 },
        { "Till", "-200", "", "", -200 },
        { "Till", "0", "", "", 0 },
        { "Till", "2.5e3", "", "", 2500 },
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString balance = QString::fromLatin1(c.balance);
        const AddAccountLogic::Errors e = AddAccountLogic::check(name, balance, false);
        EXPECT_EQ(e.name, QString::fromLatin1(c.nameError)) << c.name << "|" << c.balance;
        EXPECT_EQ(e.balance, QString::fromLatin1(c.balanceError)) << c.name << "|" << c.balance;
        // The number is text, so trimming " 0123 " must keep its leading zero.
        const auto built = AddAccountLogic::build(QStringLiteral("Bank"), name, QStringLiteral(" 0123 "), balance);
        // Ties the two steps together: build gives an account exactly when check finds no error
        // for the same texts.
        ASSERT_EQ(built.has_value(), e.ok()) << c.name << "|" << c.balance;
        if (built) {
            EXPECT_EQ(built->balance(), c.stored);
            // A new account leaves the dialog without an id.
            EXPECT_EQ(built->id(), QString());
            EXPECT_EQ(built->type(), QStringLiteral("Bank"));
            EXPECT_EQ(built->accountNumber(), QStringLiteral("0123"));
            EXPECT_EQ(built->currency(), QStringLiteral("TZS"));
        }
    }
    EXPECT_EQ(AddAccountLogic::check({}, QStringLiteral("x"), true).name, QStringLiteral("Weka jina la akaunti"));
    EXPECT_EQ(AddAccountLogic::check({}, QStringLiteral("x"), true).balance, QStringLiteral("Weka kiasi halali"));
    // A number of blanks is no number; a number typed under another type stays.
    EXPECT_FALSE(AddAccountLogic::build(QStringLiteral("Mobile Money"), QStringLiteral("W"), QStringLiteral("  "), {})->accountNumber());
    EXPECT_EQ(AddAccountLogic::build(QStringLiteral("Cash"), QStringLiteral(" Till "), QStringLiteral("7"), {})->accountNumber(),
        QStringLiteral("7"));
    EXPECT_EQ(AddAccountLogic::build(QStringLiteral("Cash"), QStringLiteral(" Till "), {}, {})->name(), QStringLiteral("Till"));
    // Cash has no number to ask for, so there is no label at all rather than an empty one.
    EXPECT_FALSE(AddAccountLogic::numberLabel(QStringLiteral("Cash"), false));
    EXPECT_EQ(AddAccountLogic::numberLabel(QStringLiteral("Mobile Money"), false), QStringLiteral("Phone Number (Optional)"));
    EXPECT_EQ(AddAccountLogic::numberLabel(QStringLiteral("Bank"), true), QStringLiteral("Nambari ya Akaunti (Hiari)"));
    EXPECT_EQ(AddAccountLogic::choice(QStringLiteral("Bank")).hint(true), QStringLiteral("mfano: Akaunti CRDB"));
}

TEST(AddTransactionLogicTest, PickersByTypeAndStartingAccount)
{
    using L = AddTransactionLogic;
    const std::vector<CashAccount> accounts { account("pm_cash", "Taslimu"), account("pm_bank", "Benki"), account("c1", "Droo") };
    // Writes each picker as caption=choice[offered ids] and joins them with " | ", so one string
    // compares the number of pickers, their order, the choice shown and the accounts offered.
    const auto describe = [&](const L::State& s) {
        QStringList out;
        for (const L::Picker& p : L::pickers(s, false)) {
            QStringList ids;
            for (const CashAccount& a : L::offered(accounts, p))
                ids << a.id();
            out << p.caption + QLatin1Char('=') + L::shownChoice(accounts, p, s) + QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        return out.join(QStringLiteral(" | "));
    };
    L::State fresh;
    EXPECT_EQ(describe(fresh), QStringLiteral("Account=[pm_cash,pm_bank,c1]"));
    fresh.type = CashTransactionType::transfer;
    fresh.fromId = QStringLiteral("pm_cash");
    // Each side leaves out the account chosen on the other. With pm_cash as the source, To loses
    // pm_cash, while From still offers all three because nothing is chosen in To.
    EXPECT_EQ(describe(fresh), QStringLiteral("From Account=pm_cash[pm_cash,pm_bank,c1] | To Account=[pm_bank,c1]"));
    fresh.toId = QStringLiteral("c1");
    EXPECT_EQ(describe(fresh), QStringLiteral("From Account=pm_cash[pm_cash,pm_bank] | To Account=c1[pm_bank,c1]"));

    // The starting account c1 is set on both sides, so a deposit and a withdrawal each find it
    // already chosen.
    L::State start { CashTransactionType::deposit, QStringLiteral("operating"), QStringLiteral("c1"), QStringLiteral("c1"), true };
    EXPECT_EQ(describe(start), QStringLiteral("Account=c1[pm_cash,pm_bank,c1]"));
    start.type = CashTransactionType::withdrawal;
    EXPECT_EQ(describe(start), QStringLiteral("Account=c1[pm_cash,pm_bank,c1]"));
    // Transfer from the starting account: only the receiving picker, which starts empty.
    start.type = CashTransactionType::transfer;
    // toId still holds c1, but c1 is not offered as its own receiver, so the picker shows no
    // choice.
    EXPECT_EQ(describe(start), QStringLiteral("To Account=[pm_cash,pm_bank]"));
}

TEST(AddTransactionLogicTest, ChecksAndTheTransactionSaved)
{
    using L = AddTransactionLogic;
    const std::vector<CashAccount> accounts { account("pm_cash", "Taslimu"), account("c1", "Droo") };
    L::State deposit;
    deposit.toId = QStringLiteral("c1");
    // Blank text asks for an amount; text that is there but unusable asks for a valid one. Zero
    // and negatives are refused here, unlike the opening balance of an account.
    const struct {
        const char* amount;
        const char* error;
    } amounts[] = {
        { "", "Enter amount" }, { "  ", "Enter amount" }, { "nan", "Enter valid amount" }, { "inf", "Enter valid amount" },
        { "1,500", "Enter valid amount" }, { "-200", "Enter valid amount" }, { "0", "Enter valid amount" },
        { " 250 ", "" }, { "0.5", "" },
    };
    for (const auto& a : amounts) {
        const L::Form form { QString::fromLatin1(a.amount), QStringLiteral("Float"), QStringLiteral("2026-03-15"), {} };
        EXPECT_EQ(L::check(deposit, form, accounts, false).amount, QString::fromLatin1(a.error)) << a.amount;
    }
    const L::Form blank { QStringLiteral("5"), QStringLiteral("   "), QString(), QString() };
    L::State none;
    // Missing entries are reported together. The default state needs a receiving account only, so
    // the error lands on "to" and "from" stays empty.
    const L::Errors e = L::check(none, blank, {}, true);
    EXPECT_EQ(e.to, QStringLiteral("Chagua akaunti"));
    EXPECT_EQ(e.from, QString());
    EXPECT_EQ(e.description, QStringLiteral("Weka maelezo"));
    EXPECT_EQ(e.date, QStringLiteral("Chagua tarehe"));

    // Entries kept across types; a transfer saves "operating" and both accounts.
    L::State s { CashTransactionType::transfer, QStringLiteral("financing"), QStringLiteral("pm_cash"), QStringLiteral("c1"), false };
    const L::Form form { QStringLiteral(" 250 "), QStringLiteral(" Banking "), QStringLiteral("2026-03-16"), QStringLiteral(" ") };
    ASSERT_TRUE(L::check(s, form, accounts, false).ok());
    CashTransaction t = L::build(s, form, QStringLiteral("u1"), false);
    EXPECT_EQ(t.amount(), 250);
    EXPECT_EQ(t.fromAccountId(), QStringLiteral("pm_cash"));
    EXPECT_EQ(t.toAccountId(), QStringLiteral("c1"));
    // The state says "financing"; a transfer overrides that in the record but leaves the state
    // alone, as the deposit built from it next shows.
    EXPECT_EQ(t.activityCategory(), QStringLiteral("operating"));
    EXPECT_EQ(t.description(), QStringLiteral("Banking"));
    EXPECT_EQ(t.reference(), QString());
    EXPECT_EQ(t.createdBy(), QStringLiteral("u1"));
    EXPECT_TRUE(t.id().isEmpty());
    s.type = CashTransactionType::deposit;
    t = L::build(s, form, QStringLiteral("u1"), false);
    // fromId is still pm_cash in the state, yet a deposit must not save a paying side; the
    // withdrawal below drops toId in the same way.
    EXPECT_EQ(t.fromAccountId(), QString());
    EXPECT_EQ(t.activityCategory(), QStringLiteral("financing"));
    s.type = CashTransactionType::withdrawal;
    EXPECT_EQ(L::build(s, form, QStringLiteral("u1"), false).toAccountId(), QString());

    // Both sides are c1, which build refuses by throwing instead of returning a record.
    L::State self { CashTransactionType::transfer, QStringLiteral("operating"), QStringLiteral("c1"), QStringLiteral("c1"), true };
    try {
        L::build(self, form, QStringLiteral("u1"), false);
        // Reached only if build did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "a transfer to itself";
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "Exception: Transfer accounts must differ");
    }
    // One day past today can be picked; the last day of December checks that the limit rolls over
    // into the next year.
    EXPECT_EQ(L::lastPickableDay(QDateTime(QDate(2026, 12, 31), QTime(23, 0))), QDate(2027, 1, 1));
}
