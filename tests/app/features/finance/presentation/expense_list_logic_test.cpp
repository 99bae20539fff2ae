/*
 * Checks the rules behind the expense list without building a screen: the month's figures, the
 * category filter, the month limit, and the number, date and row texts. Small Expense values are
 * built by one helper and passed straight to ExpenseListLogic, and filtered lists are compared by
 * their ids. The tests share no state, so they can run in any order. Many cases hold odd input,
 * such as an amount that is no number or a date that doesn't exist, and pin what the user sees
 * then.
 */
#include "features/finance/presentation/screens/expense_list_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// To set a later argument, the ones before it must be spelt out. The defaults give an approved
// expense of 5 March 2026 with neither receipt nor note.
Expense expense(const char* id, const char* category, const char* amount,
    const char* status = "approved", const char* receipt = "", const char* note = "",
    const char* date = "2026-03-05")
{
    Expense::Fields f;
    f.id = QString::fromLatin1(id);
    f.category = QString::fromLatin1(category);
    f.amount = QString::fromLatin1(amount);
    f.status = QString::fromLatin1(status);
    f.receiptUrl = QString::fromLatin1(receipt);
    f.note = QString::fromUtf8(note);
    f.date = QString::fromLatin1(date);
    return Expense(f);
}

QStringList ids(const std::vector<Expense>& list)
{
    QStringList out;
    for (const Expense& e : list)
        out << e.id();
    return out;
}

TEST(ExpenseListLogicTest, StatsLeaveRejectedOutOfSpentButCountThemAsEntries)
{
    const std::vector<Expense> month {
        expense("a", "rent", "1000"),
        expense("b", "rent", "250.50", "rejected", "https://x/r.jpg"),
        expense("c", "transport", "not a number", "pending", "https://x/s.jpg"),
        expense("d", "other", "99.5"),
    };
    // Spent is 1000 + 99.5 = 1099.5: the rejected 250.50 stays out and "not a number" adds
    // nothing. Entries are all 4, and the receipts are 2 because the one on the rejected expense
    // counts as well.
    EXPECT_EQ(ExpenseListLogic::stats(month), (ExpenseListLogic::Stats { 1099.5, 4, 2 }));
    EXPECT_EQ(ExpenseListLogic::stats({}), (ExpenseListLogic::Stats {}));
}

TEST(ExpenseListLogicTest, FilterKeepsMonthOrderAndMatchesTheIdExactly)
{
    // Expense 4 differs by its capital letter alone and must not pass the "rent" filter, although
    // the detail screen's category lookup ignores case.
    const std::vector<Expense> month {
        expense("1", "rent", "1"), expense("2", "transport", "1"), expense("3", "rent", "1"),
        expense("4", "Rent", "1"),
    };
    struct Case {
        std::optional<QString> filter;
        QStringList ids;
    };
    const Case cases[] = {
        { std::nullopt, { "1", "2", "3", "4" } },
        { QStringLiteral("rent"), { "1", "3" } },
        { QStringLiteral("salaries"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(ids(ExpenseListLogic::shown(month, c.filter)), c.ids);
    }
}

TEST(ExpenseListLogicTest, CategoriesComeFromTheListElseTheFallback)
{
    const ExpenseCategory fuel({ "abc123", "Fuel", "Mafuta", "transport", 0xFF7C3AED, false });
    QList<ExpenseCategory> listed { fuel };
    // Relies on rent being the first built-in. If that order changes, another category is hidden
    // here, and the rent lookup below finds its entry in the list without reaching the fallback.
    listed += ExpenseCategory::builtIns().mid(1); // rent hidden

    EXPECT_EQ(ExpenseListLogic::categoryFor(QStringLiteral("abc123"), listed), fuel);
    // A hidden built-in still shows as itself.
    EXPECT_EQ(ExpenseListLogic::categoryFor(QStringLiteral("rent"), listed).labelEn(), "Rent");
    // A key with no entry in the list still gets a readable label, office_supplies becoming
    // "Office Supplies", with the colour the detail logic uses for Other.
    const ExpenseCategory gone
        = ExpenseListLogic::categoryFor(QStringLiteral("office_supplies"), listed);
    EXPECT_EQ(gone.labelEn(), "Office Supplies");
    EXPECT_EQ(gone.colorValue(), 0xFF64748Bu);
    EXPECT_EQ(gone.iconKey(), "category");
}

TEST(ExpenseListLogicTest, FilterIsClearedWhenItsCategoryIsNoLongerListed)
{
    const QList<ExpenseCategory> withoutRent = ExpenseCategory::builtIns().mid(1);
    const std::optional<QString> rent = QStringLiteral("rent");
    EXPECT_EQ(ExpenseListLogic::keptFilter(rent, withoutRent), std::nullopt);
    EXPECT_EQ(ExpenseListLogic::keptFilter(rent, ExpenseCategory::builtIns()), rent);
    EXPECT_EQ(ExpenseListLogic::keptFilter(rent, {}), rent); // no list: the built-ins
    // An empty list stands for the built-ins, not for "accept anything", so a key outside them is
    // cleared even here.
    EXPECT_EQ(ExpenseListLogic::keptFilter(QStringLiteral("abc"), {}), std::nullopt);
    EXPECT_EQ(ExpenseListLogic::keptFilter(std::nullopt, withoutRent), std::nullopt);
}

TEST(ExpenseListLogicTest, NextMonthOnlyBeforeTheCurrentOne)
{
    // Months are passed as their first day while today lies mid-month, so the rule has to compare
    // months. By plain dates 1 March comes before 18 March, and the arrow would lead on to April.
    const QDate today(2026, 3, 18);
    EXPECT_FALSE(ExpenseListLogic::nextAllowed(QDate(2026, 3, 1), today));
    EXPECT_TRUE(ExpenseListLogic::nextAllowed(QDate(2026, 2, 1), today));
    EXPECT_TRUE(ExpenseListLogic::nextAllowed(QDate(2025, 12, 1), today));
    EXPECT_FALSE(ExpenseListLogic::nextAllowed(QDate(2026, 4, 1), today));
}

TEST(ExpenseListLogicTest, Formats)
{
    struct Case {
        double amount;
        const char* num;
        const char* shortText;
    };
    // fmtNum rounds to whole units, so 1234567.6 becomes 1,234,568. fmtShort leaves amounts below
    // 1000 whole, shows thousands without decimals (12.6 gives 13K) and millions with one (1.26
    // gives 1.3M), dropping a zero decimal is not covered here.
    const Case cases[] = {
        { 0, "0", "0" },
        { 0.4, "0", "0" },
        { 999, "999", "999" },
        { 999.4, "999", "999" },
        { 1000, "1,000", "1K" },
        { 12600, "12,600", "13K" },
        { 1234567.4, "1,234,567", "1.2M" },
        { 1234567.6, "1,234,568", "1.2M" },
        { 1260000, "1,260,000", "1.3M" },
        { 2500000, "2,500,000", "2.5M" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(ExpenseListLogic::fmtNum(c.amount), QString::fromLatin1(c.num));
        EXPECT_EQ(ExpenseListLogic::fmtShort(c.amount), QString::fromLatin1(c.shortText));
    }

    struct DateCase {
        const char* stored;
        const char* shown;
    };
    // A time after the date is dropped. 30 February is no real date, so it comes back unchanged,
    // like plain words, and is not moved into March.
    const DateCase dates[] = {
        { "2026-03-05", "05/03/2026" },
        { "2026-12-31T10:00:00", "31/12/2026" },
        { "2026-02-30", "2026-02-30" },
        { "yesterday", "yesterday" },
        { "", "" },
    };
    for (const DateCase& d : dates)
        EXPECT_EQ(ExpenseListLogic::fmtDate(QString::fromLatin1(d.stored)), QString::fromLatin1(d.shown));

    EXPECT_EQ(ExpenseListLogic::monthLabel(QDate(2026, 3, 1)), "March 2026");
    EXPECT_EQ(ExpenseListLogic::monthLabel(QDate(2025, 12, 1)), "December 2025");
}

TEST(ExpenseListLogicTest, RowAndEmptyTextsInBothLanguages)
{
    const Expense noted = expense("1", "rent", "1234567.6", "approved", "", "Shop rent");
    const Expense bare = expense("2", "rent", "abc");
    EXPECT_EQ(ExpenseListLogic::rowTitle(noted, "Rent"), "Shop rent");
    EXPECT_EQ(ExpenseListLogic::rowTitle(bare, "Kodi"), "Kodi");
    // The escape is stored as UTF-8 bytes in the literal; fromLatin1() would turn the dot into two
    // characters.
    EXPECT_EQ(ExpenseListLogic::rowSubtitle(noted, "Rent"), QString::fromUtf8("Rent \u00B7 05/03/2026"));
    EXPECT_EQ(ExpenseListLogic::amountText(noted), "TZS 1,234,568");
    EXPECT_EQ(ExpenseListLogic::amountText(bare), "TZS 0");

    struct Case {
        std::optional<QString> label;
        bool swahili;
        const char* title;
    };
    // The label is inserted as given, so the caller passes it in the language of the sentence,
    // "Kodi" for Swahili.
    const Case cases[] = {
        { std::nullopt, false, "No expenses this month" },
        { std::nullopt, true, "Hakuna matumizi mwezi huu" },
        { QStringLiteral("Rent"), false, "No Rent expenses" },
        { QStringLiteral("Kodi"), true, "Hakuna matumizi ya Kodi" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpenseListLogic::emptyTitle(c.label, c.swahili), QString::fromLatin1(c.title));
    EXPECT_EQ(ExpenseListLogic::emptyText(false), "Tap + to log a purchase or bill.");
    EXPECT_EQ(ExpenseListLogic::emptyText(true), "Bonyeza + kurekodi ununuzi au bili.");
}

} // namespace
