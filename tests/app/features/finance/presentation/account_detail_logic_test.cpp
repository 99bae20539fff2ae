/*
 * Checks the arithmetic and the texts behind an account's detail view and its daily
 * reconciliation, without building a widget. One shared list of drawer transactions feeds the day
 * totals, the opening balance and the row looks. The opening balance is worked backwards from the
 * stored balance by undoing the transactions dated on or after the day, so later entries matter as
 * well as that day's own. The tests address the list by position, so its order is part of the
 * setup.
 */
#include "features/finance/presentation/screens/account_detail_logic.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kivora;
using RL = ReconciliationLogic;

namespace {

// The description doubles as the id, so rows left with the default "x" share one id. An empty
// account id stands for the side that has no account.
CashTransaction txn(const QString& type, double amount, const char* from, const char* to, const char* date,
    const char* description = "x")
{
    return CashTransaction({ .id = QString::fromLatin1(description), .type = type, .amount = amount,
        .fromAccountId = QString::fromLatin1(from), .toAccountId = QString::fromLatin1(to),
        .description = QString::fromLatin1(description), .date = QString::fromLatin1(date) });
}

const QString kDrawer = QStringLiteral("drawer");

// The drawer's transactions, newest first: one dated tomorrow, a transfer to itself, a
// transfer out, a deposit and a withdrawal today, and older ones.
std::vector<CashTransaction> drawerTransactions()
{
    using T = CashTransactionType;
    return {
        txn(T::deposit, 700, "", "drawer", "2026-03-16", "tomorrow"),
        txn(T::transfer, 50, "drawer", "drawer", "2026-03-15", "self"),
        txn(T::transfer, 2000, "drawer", "bank", "2026-03-15", "banking"),
        txn(T::deposit, 5000, "", "drawer", "2026-03-15", "sales"),
        txn(T::withdrawal, 1200, "drawer", "", "2026-03-15", "lunch"),
        txn(T::deposit, 3000, "", "drawer", "2026-03-10", "float"),
        txn(T::transfer, 400, "bank", "drawer", "2026-03-09", "change"),
    };
}

} // namespace

TEST(AccountDetailLogicTest, AmountsRowsAndTheLastReconciliation)
{
    // Amounts are shown in whole units with the minus sign after the currency. A value that rounds
    // to zero loses its sign, and NaN is shown as zero.
    EXPECT_EQ(AccountDetailLogic::fmtAmt(1'250'000), QStringLiteral("TZS 1,250,000"));
    EXPECT_EQ(AccountDetailLogic::fmtAmt(-3000), QStringLiteral("TZS -3,000"));
    EXPECT_EQ(AccountDetailLogic::fmtAmt(-0.2), QStringLiteral("TZS 0"));
    EXPECT_EQ(AccountDetailLogic::fmtAmt(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("TZS 0"));

    // In a row the sign comes before the currency, unlike in fmtAmt. A transfer has no sign and
    // the held tone in both directions, since it moves money between accounts.
    const struct {
        CashTransaction t;
        const char* amount;
        CashFlowLogic::Tone tone;
    } rows[] = {
        { txn(CashTransactionType::withdrawal, 3000, "drawer", "", "2026-03-15"), "-TZS 3,000", CashFlowLogic::Tone::outflow },
        { txn(CashTransactionType::deposit, 25000, "", "drawer", "2026-03-15"), "+TZS 25,000", CashFlowLogic::Tone::inflow },
        { txn(CashTransactionType::transfer, 800, "bank", "drawer", "2026-03-15"), "TZS 800", CashFlowLogic::Tone::held },
        { txn(CashTransactionType::transfer, 800, "drawer", "bank", "2026-03-15"), "TZS 800", CashFlowLogic::Tone::held },
    };
    for (const auto& r : rows) {
        const AccountDetailLogic::Row row = AccountDetailLogic::row(r.t, std::nullopt);
        EXPECT_EQ(row.amount, QString::fromLatin1(r.amount));
        EXPECT_EQ(row.tone, r.tone);
        EXPECT_EQ(row.date, QStringLiteral("2026-03-15"));
    }

    // No reconciliations give no date; of two, the later date is returned.
    EXPECT_FALSE(AccountDetailLogic::lastReconciled({}));
    DailyReconciliation::Fields newer { .accountId = kDrawer, .date = QStringLiteral("2026-03-12") };
    DailyReconciliation::Fields older { .accountId = kDrawer, .date = QStringLiteral("2026-03-02") };
    EXPECT_EQ(AccountDetailLogic::lastReconciled({ DailyReconciliation(newer), DailyReconciliation(older) }),
        QStringLiteral("2026-03-12"));
}

TEST(ReconciliationLogicTest, DayTotalsAndThePrefilledOpening)
{
    const std::vector<CashTransaction> all = drawerTransactions();
    const double stored = 10'000;
    // Today's net is 5050 - 3250 = 1800, so the opening is 10,000 - 700 - 1800 = 7500. Taking back
    // the 3000 of 10 March gives 4500, and the 400 of 9 March gives 4100. The self-transfer adds
    // 50 to both totals and nothing to the net.
    const struct {
        const char* day;
        int rows;
        double deposits, withdrawals, opening;
    } cases[] = {
        // Today: the self-transfer on both sides, the transfer out a withdrawal; the opening
        // leaves out tomorrow's deposit as well as today's net.
        { "2026-03-15", 4, 5050, 3250, 10'000 - 700 - (-50 + 50) - (-2000) - 5000 - (-1200) },
        // An earlier day: every transaction on or after it is taken back.
        { "2026-03-10", 1, 3000, 0, 10'000 - 700 - 0 + 2000 - 5000 + 1200 - 3000 },
        { "2026-03-09", 1, 400, 0, 10'000 - 700 + 2000 - 5000 + 1200 - 3000 - 400 },
        // A day without transactions: totals 0.
        { "2026-03-11", 0, 0, 0, 10'000 - 700 + 2000 - 5000 + 1200 },
    };
    for (const auto& c : cases) {
        const QString day = QString::fromLatin1(c.day);
        const auto list = RL::dayTransactions(all, day);
        EXPECT_EQ(int(list.size()), c.rows) << c.day;
        // The account id decides which side of a transfer counts, so the same list would give
        // other totals for the bank.
        const RL::Totals totals = RL::totals(list, kDrawer);
        EXPECT_EQ(totals.deposits, c.deposits) << c.day;
        EXPECT_EQ(totals.withdrawals, c.withdrawals) << c.day;
        EXPECT_EQ(RL::openingFor(stored, all, day, kDrawer), c.opening) << c.day;
    }
    // With nothing after today and no self-transfer, today's closing is the stored balance.
    std::vector<CashTransaction> plain(all.begin() + 2, all.end());
    const auto today = RL::dayTransactions(plain, QStringLiteral("2026-03-15"));
    const RL::Totals t = RL::totals(today, kDrawer);
    EXPECT_EQ(RL::openingFor(stored, plain, QStringLiteral("2026-03-15"), kDrawer) + t.deposits - t.withdrawals, stored);
}

TEST(ReconciliationLogicTest, OpeningTextRowsAndRecords)
{
    // The prefilled text has no thousands separators, because typedOpening refuses "1,500" and
    // must be able to read the text back.
    EXPECT_EQ(RL::openingText(150000), QStringLiteral("150000"));
    EXPECT_EQ(RL::openingText(1500.4), QStringLiteral("1500"));
    // "nan" and "inf" are listed because Qt's number parsing accepts them as doubles, yet neither
    // can be a balance.
    for (const char* bad : { "nan", "inf", "1,500", "abc", "" })
        EXPECT_FALSE(RL::typedOpening(QString::fromLatin1(bad))) << bad;
    // Surrounding spaces are ignored, and a negative opening is allowed.
    EXPECT_EQ(RL::typedOpening(QStringLiteral(" -250 ")), -250);

    // Positions 2, 3 and 4 are the transfer to the bank, the deposit and the withdrawal.
    const auto all = drawerTransactions();
    EXPECT_EQ(RL::rowLook(all[2], kDrawer).amount, QStringLiteral("TZS 2,000")) << "a transfer has no sign";
    EXPECT_EQ(RL::rowLook(all[2], kDrawer).tone, CashFlowLogic::Tone::held);
    EXPECT_EQ(RL::rowLook(all[3], kDrawer).amount, QStringLiteral("+TZS 5,000"));
    EXPECT_EQ(RL::rowLook(all[4], kDrawer).amount, QStringLiteral("-TZS 1,200"));

    DailyReconciliation::Fields a { .accountId = kDrawer, .date = QStringLiteral("2026-03-15"), .openingBalance = 5 };
    DailyReconciliation::Fields b { .accountId = kDrawer, .date = QStringLiteral("2026-03-14"), .openingBalance = 7 };
    // The differing opening balances tell which record was found: 7 belongs to the second, so the
    // match goes by date and not by position.
    EXPECT_EQ(RL::existing({ DailyReconciliation(a), DailyReconciliation(b) }, QStringLiteral("2026-03-14"))->openingBalance(), 7);
    EXPECT_FALSE(RL::existing({ DailyReconciliation(a) }, QStringLiteral("2026-03-13")));
}
