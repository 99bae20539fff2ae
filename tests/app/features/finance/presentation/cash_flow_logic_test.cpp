/*
 * Checks how the cash flow screen turns accounts, months and transactions into what it shows,
 * mostly through tables of input and expected result. Accounts become a strip of slots with titles
 * and icons, and also a name lookup from which transaction rows take their account names. The same
 * loaded or unloaded account list gives a presence value, and changes in that value decide when a
 * tour starts. Most checks are independent calls; the tour trigger alone keeps state, so its steps
 * have to run in order.
 */
#include "features/finance/presentation/screens/cash_flow_logic.h"

#include "ledger/payment_method_accounts.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace kivora;
using Logic = CashFlowLogic;

namespace {

CashAccount account(const char* id, const char* name, const char* type = "Cash", double balance = 0)
{
    return CashAccount({ .id = QString::fromLatin1(id), .name = QString::fromUtf8(name),
        .type = QString::fromLatin1(type), .balance = balance });
}

// An empty string stands for a side without an account. The date has a default, so the expected
// details of the row tests share one ending.
CashTransaction txn(const QString& type, double amount, const char* from, const char* to,
    const char* description = "Float", const char* date = "2026-12-05")
{
    return CashTransaction({ .id = QStringLiteral("t"), .type = type, .amount = amount,
        .fromAccountId = QString::fromLatin1(from), .toAccountId = QString::fromLatin1(to),
        .description = QString::fromUtf8(description), .date = QString::fromLatin1(date) });
}

// Writes a strip as one line to compare order and state together. A locked slot has no account, so
// its id comes from the spec; the spec is read only in that case, because a custom account's slot
// has none to read.
QString ids(const std::vector<Logic::Slot>& row)
{
    QStringList out;
    for (const auto& s : row)
        out << (s.account ? s.account->id() : QStringLiteral("locked:") + s.spec->methodAccountId);
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(CashFlowLogicTest, CompactAmountsKeepTheirBandsAndSign)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The band is picked from the size of the amount before rounding, and the minus goes ahead of
    // the currency. 999.6 is below 1,000, so it rounds to "1,000" and not to "1K"; 999,999 is
    // still in the K band and gives "1000K". 15,500 is 15.5 thousand, shown as 16K, and 2,460,000
    // is 2.46 million, shown as 2.5M. There is no band above M. Values that are not finite show as
    // zero.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        { 0, "TZS 0" },
        { -0.0, "TZS 0" },
        { -0.3, "TZS 0" }, // shows as 0: no "-TZS 0"
        { 800, "TZS 800" },
        { -250, "-TZS 250" },
        { 999.4, "TZS 999" },
        { 999.6, "TZS 1,000" }, // under the K band, rounded in its own
        { 1'000, "TZS 1K" },
        { 15'400, "TZS 15K" },
        { 15'500, "TZS 16K" },
        { -1'200, "-TZS 1K" },
        { 999'999, "TZS 1000K" },
        { 1'000'000, "TZS 1.0M" },
        { 2'460'000, "TZS 2.5M" },
        { -2'500'000, "-TZS 2.5M" },
        { 1'250'000'000, "TZS 1250.0M" },
        { nan, "TZS 0" },
        { inf, "TZS 0" },
        { -inf, "TZS 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Logic::fmtCompact(c.amount), QString::fromLatin1(c.text));
    }
}

TEST(CashFlowLogicTest, MonthLabelIsEnglishAndNextStopsAtTodaysMonth)
{
    EXPECT_EQ(Logic::monthLabel(QDate(2026, 12, 1)), QStringLiteral("Dec 2026"));
    EXPECT_EQ(Logic::monthLabel(QDate(2027, 1, 1)), QStringLiteral("Jan 2027"));
    EXPECT_EQ(Logic::monthLabel(QDate(2026, 5, 1)), QStringLiteral("May 2026"));

    const QDate today(2026, 12, 19);
    // Only the month equal to today's in both year and number gives false. The comparison is not
    // one of order, so January 2027, past today, gives true.
    const struct {
        QDate month;
        bool next;
    } cases[] = {
        { QDate(2026, 12, 1), false },
        { QDate(2026, 11, 1), true },
        { QDate(2025, 12, 1), true }, // same month number, another year
        { QDate(2027, 1, 1), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(Logic::canGoNext(c.month, today), c.next);
    }
}

TEST(CashFlowLogicTest, SlotsPutTheFourMethodsFirstThenCustomAccountsInListOrder)
{
    // The methods hold fixed places (cash, mpesa, bank, card) and stay locked until an account
    // with their id is in the list, so a strip has at least four slots. From the list b2, pm_card,
    // a1 the card account moves to the fourth place, and b2 and a1 follow the methods.
    const struct {
        const char* name;
        std::vector<CashAccount> accounts;
        const char* expected;
    } cases[] = {
        { "none", {}, "locked:pm_cash locked:pm_mpesa locked:pm_bank locked:pm_card" },
        { "one method turns in place",
            { account("pm_mpesa", "M-Pesa", "Mobile Money", 25000) },
            "locked:pm_cash pm_mpesa locked:pm_bank locked:pm_card" },
        { "custom after methods, in list order",
            { account("b2", "Akiba", "Bank"), account("pm_card", "Kadi", "Card"),
                account("a1", "Droo", "Cash") },
            "locked:pm_cash locked:pm_mpesa locked:pm_bank pm_card b2 a1" },
        // Only the exact id marks a method: a look-alike stays a custom account.
        { "look-alike id", { account("PM_CASH", "Cash 2") },
            "locked:pm_cash locked:pm_mpesa locked:pm_bank locked:pm_card PM_CASH" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(Logic::accountSlots(c.accounts)), QString::fromLatin1(c.expected));
    }
}

TEST(CashFlowLogicTest, SlotTextsAndIcons)
{
    // One account unlocks the mpesa slot in place, and x and y are appended: four methods and two
    // custom accounts make six slots, with x at index 4 and y at index 5.
    const auto strip = Logic::accountSlots(
        { account("pm_mpesa", "M-Pesa Duka", "Mobile Money", 5), account("x", "Simu", "Mobile Money"),
            account("y", "Akiba", "Savings") });
    // Has to stop the test on failure, since indexing past the end of the vector below would be
    // undefined.
    ASSERT_EQ(strip.size(), 6u);
    const Logic::Slot& cash = strip[0]; // locked
    const Logic::Slot& mpesa = strip[1];
    const Logic::Slot& bank = strip[2]; // locked
    const Logic::Slot& phone = strip[4];
    const Logic::Slot& other = strip[5];

    // With no account to name it, a locked slot takes the method's label in the language asked
    // for.
    EXPECT_EQ(Logic::slotTitle(cash, false), QStringLiteral("Cash"));
    EXPECT_EQ(Logic::slotTitle(cash, true), QStringLiteral("Taslimu"));
    EXPECT_EQ(Logic::slotTitle(bank, true), QStringLiteral("Benki"));
    EXPECT_EQ(Logic::slotSubtitle(cash, false), QStringLiteral("Tap to activate"));
    EXPECT_EQ(Logic::slotSubtitle(cash, true), QStringLiteral("Gusa kuwasha"));
    // Activated: a name of its own and the type as stored, in either language.
    EXPECT_EQ(Logic::slotTitle(mpesa, true), QStringLiteral("M-Pesa Duka"));
    EXPECT_EQ(Logic::slotTitle(mpesa, false), QStringLiteral("M-Pesa Duka"));
    EXPECT_EQ(Logic::slotSubtitle(phone, true), QStringLiteral("Mobile Money"));
    EXPECT_EQ(Logic::slotSubtitle(other, false), QStringLiteral("Savings"));

    EXPECT_EQ(Logic::cardIcon(phone), QStringLiteral("mobile_phone"));
    // "Savings" is not a known type, so it falls back to the phone icon, the same one Mobile Money
    // has by right.
    EXPECT_EQ(Logic::cardIcon(other), QStringLiteral("mobile_phone"));
    // A locked slot has no stored type, yet it must still get the icon of its method.
    EXPECT_EQ(Logic::cardIcon(cash), QStringLiteral("banknotes"));
    EXPECT_EQ(Logic::sheetIcon(bank), QStringLiteral("bank"));
    // Types are matched exactly, including case: "Cash" gives banknotes, but "cash" and an empty
    // type take the fallback.
    const struct {
        const char* type;
        const char* icon;
    } types[] = { { "Cash", "banknotes" }, { "Bank", "bank" }, { "Card", "credit_card" },
        { "Mobile Money", "mobile_phone" }, { "cash", "mobile_phone" }, { "", "mobile_phone" } };
    for (const auto& t : types)
        EXPECT_EQ(Logic::typeIcon(QString::fromLatin1(t.type)), QString::fromLatin1(t.icon)) << t.type;
}

// A method's account is stored under its Swahili label whatever the language; it shows the
// label of the language in use unless it carries a name of its own.
TEST(CashFlowLogicTest, MethodAccountsShowTheirLabelInTheLanguageInUse)
{
    // The name is translated only if the id is exactly a method's and the stored name is one of
    // that method's two labels. So pm_cash stored as "Cash" or "Taslimu" follows the language,
    // while "Droo Kuu" is shown as it is, and so is "Taslimu" on c1.
    const struct {
        const char* id;
        const char* stored;
        const char* english;
        const char* swahili;
    } cases[] = {
        { "pm_cash", "Taslimu", "Cash", "Taslimu" },
        { "pm_cash", "Cash", "Cash", "Taslimu" }, // an English label written elsewhere
        { "pm_bank", "Benki", "Bank", "Benki" },
        { "pm_card", "Kadi", "Card", "Kadi" },
        { "pm_mpesa", "M-Pesa", "M-Pesa", "M-Pesa" },
        { "pm_cash", "Droo Kuu", "Droo Kuu", "Droo Kuu" },
        { "c1", "Taslimu", "Taslimu", "Taslimu" }, // a custom account named so
        { "PM_CASH", "Taslimu", "Taslimu", "Taslimu" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.stored);
        const CashAccount a = account(c.id, c.stored);
        EXPECT_EQ(PaymentMethodAccounts::shownName(a, false), QString::fromUtf8(c.english));
        EXPECT_EQ(PaymentMethodAccounts::shownName(a, true), QString::fromUtf8(c.swahili));
        // The slot is given no spec, which shows that the title of an activated slot comes from
        // its account.
        const Logic::Slot slot { std::nullopt, a };
        EXPECT_EQ(Logic::slotTitle(slot, false), QString::fromUtf8(c.english));
        // The lookup must agree with the slot title, or a transaction row would name an account
        // differently from its card.
        const Logic::AccountNames names(std::vector<CashAccount> { a });
        EXPECT_EQ(names.of(QString::fromLatin1(c.id), true), QString::fromUtf8(c.swahili));
    }
    // Whatever the session's language, activation stores the Swahili label.
    EXPECT_EQ(PaymentMethodAccounts::specForAccountId("pm_cash")->toAccount(0).name(), QStringLiteral("Taslimu"));
}

TEST(CashFlowLogicTest, TransactionRowsInBothLanguages)
{
    const Logic::AccountNames names(
        { account("pm_cash", "Taslimu"), account("pm_bank", "Benki", "Bank"), account("c", "Droo") });
    // The type decides which side is named: a transfer shows both, a deposit the receiver,
    // anything else the payer. It also sets the sign: plus for inflow, minus for outflow, none for
    // a transfer. So "refund" from c to pm_cash reads "From: Droo" and "-TZS 40", and pm_cash is
    // not mentioned. A side that is empty or not in the list shows a dash.
    const struct {
        const char* name;
        CashTransaction t;
        bool swahili;
        Logic::TxnKind kind;
        Logic::Tone tone;
        const char* detail;
        const char* amount;
    } cases[] = {
        { "transfer", txn(CashTransactionType::transfer, 5000, "pm_cash", "pm_bank"), false,
            Logic::TxnKind::transfer, Logic::Tone::held, "Cash → Bank • 2026-12-05", "TZS 5K" },
        { "transfer sw", txn(CashTransactionType::transfer, 5000, "pm_cash", "pm_bank"), true,
            Logic::TxnKind::transfer, Logic::Tone::held, "Taslimu → Benki • 2026-12-05", "TZS 5K" },
        { "deposit", txn(CashTransactionType::deposit, 15000, "", "c"), false,
            Logic::TxnKind::deposit, Logic::Tone::inflow, "To: Droo • 2026-12-05", "+TZS 15K" },
        { "deposit sw", txn(CashTransactionType::deposit, 15000, "", "c"), true,
            Logic::TxnKind::deposit, Logic::Tone::inflow, "Kwa: Droo • 2026-12-05", "+TZS 15K" },
        { "withdrawal", txn(CashTransactionType::withdrawal, 2'500'000, "pm_bank", ""), false,
            Logic::TxnKind::withdrawal, Logic::Tone::outflow, "From: Bank • 2026-12-05", "-TZS 2.5M" },
        { "withdrawal sw", txn(CashTransactionType::withdrawal, 300, "pm_bank", ""), true,
            Logic::TxnKind::withdrawal, Logic::Tone::outflow, "Kutoka: Benki • 2026-12-05", "-TZS 300" },
        { "unknown type counts as withdrawal", txn(QStringLiteral("refund"), 40, "c", "pm_cash"), false,
            Logic::TxnKind::withdrawal, Logic::Tone::outflow, "From: Droo • 2026-12-05", "-TZS 40" },
        { "deleted account", txn(CashTransactionType::deposit, 10, "", "gone"), false,
            Logic::TxnKind::deposit, Logic::Tone::inflow, "To: — • 2026-12-05", "+TZS 10" },
        { "transfer with an empty side", txn(CashTransactionType::transfer, 10, "", "c"), false,
            Logic::TxnKind::transfer, Logic::Tone::held, "— → Droo • 2026-12-05", "TZS 10" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = Logic::txnRow(c.t, names, c.swahili);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.tone, c.tone);
        EXPECT_EQ(row.description, QStringLiteral("Float"));
        // Read as UTF-8 because the arrow, the bullet and the dash lie outside Latin-1; the
        // amounts below are plain ASCII.
        EXPECT_EQ(row.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(row.amount, QString::fromLatin1(c.amount));
    }
}

TEST(CashFlowLogicTest, AccountNamesNeedLoadedData)
{
    const std::vector<CashAccount> list { account("a", "Droo") };
    const auto err = std::make_exception_ptr(std::runtime_error("db"));
    // An error hides the list loaded before it: names fall back to the dash and presence is
    // unknown, just as while loading.
    const struct {
        const char* name;
        AsyncValue<std::vector<CashAccount>> value;
        const char* shown;
        // Three answers: no value means not known, false means loaded and empty, true means at
        // least one account. The dash alone cannot tell the first two apart.
        std::optional<bool> presence;
    } cases[] = {
        { "loading", AsyncValue<std::vector<CashAccount>>::loading(), "—", std::nullopt },
        { "failed", AsyncValue<std::vector<CashAccount>>::error(err), "—", std::nullopt },
        { "failed with an earlier list", AsyncValue<std::vector<CashAccount>>::error(err, list), "—",
            std::nullopt },
        { "loaded", AsyncValue<std::vector<CashAccount>>::data(list), "Droo", true },
        { "loaded empty", AsyncValue<std::vector<CashAccount>>::data({}), "—", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Logic::AccountNames::from(c.value).of(QStringLiteral("a"), false), QString::fromUtf8(c.shown));
        EXPECT_EQ(Logic::accountPresence(c.value), c.presence);
    }
}

// The trigger remembers the last known presence and starts a tour when a known value differs from
// it. The result says which tour: false for activation, true for adding a transaction, no value
// for none.
TEST(CashFlowLogicTest, TourStartsWhenPresenceFirstKnownAndOnEachChange)
{
    // One object goes through the whole table, so each expected result depends on the rows before
    // it; adding or moving a row changes what later rows should give.
    Logic::TourTrigger trigger;
    const struct {
        std::optional<bool> presence;
        std::optional<bool> start;
    } steps[] = {
        { std::nullopt, std::nullopt }, // loading
        { false, false }, // first load, no accounts: the activation tour
        { false, std::nullopt },
        { std::nullopt, std::nullopt }, // reloading keeps the last known value
        { false, std::nullopt },
        { true, true }, // first account: the add-transaction tour
        { true, std::nullopt },
        { false, false }, // emptied again
    };
    int i = 0;
    for (const auto& s : steps) {
        // Names the failing step by its index, counted from 0.
        SCOPED_TRACE(i++);
        EXPECT_EQ(trigger.update(s.presence), s.start);
    }
}
