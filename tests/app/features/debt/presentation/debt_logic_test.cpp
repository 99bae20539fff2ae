/*
 * Checks the sorting, grouping, wording and arithmetic behind the debt screens without creating a
 * widget. Small helpers build debts, which go to the logic together with a given moment, and the
 * answers are compared with literal lists, labels and amounts. The tracking logic has to receive
 * its debts through setDebts before it is asked; the detail and add-debt logic are called as
 * static functions. Language is a flag, where true gives Swahili. One constant moment replaces the
 * system clock, so day counts and interest come out the same on each run.
 */
#include "features/debt/presentation/screens/add_debt_logic.h"
#include "features/debt/presentation/screens/debt_detail_logic.h"
#include "features/debt/presentation/screens/debt_tracking_logic.h"

#include <gtest/gtest.h>

using namespace kivora;
using Tracking = DebtTrackingLogic;
using Detail = DebtDetailLogic;
using Sort = DebtTrackingLogic::Sort;
using Tab = DebtTrackingLogic::Tab;

namespace {

// The tests run in Dar es Salaam time; "now" is 10:00 on 10 June 2025.
const QDateTime kNow(QDate(2025, 6, 10), QTime(10, 0));

// The due date is text, so an undated debt passes an empty one. The shared createdAt matters when
// a debt has a rate but no loan date: its interest then counts from 1 January 2025. For a rate,
// note or write-off, take fields(), change the copy and build a new Debt.
Debt debt(const char* id, const char* name, double amount, const char* due, const char* type = "receivable",
    double paid = 0, const char* phone = "")
{
    Debt::Fields f;
    f.id = QString::fromUtf8(id);
    f.partyName = QString::fromUtf8(name);
    f.partyPhone = QString::fromUtf8(phone);
    f.type = QString::fromUtf8(type);
    f.originalAmount = amount;
    f.paidAmount = paid;
    f.dueDate = QString::fromUtf8(due);
    f.createdAt = QStringLiteral("2025-01-01T09:00:00.000");
    return Debt(f);
}

// shown() and groups() answer with positions in items(tab), not with debts. Pass the tab that
// produced the rows, because a position from one list names a different debt in the other.
QStringList ids(const Tracking& logic, Tab tab, const std::vector<int>& rows)
{
    QStringList out;
    for (int i : rows)
        out.append(logic.items(tab)[size_t(i)].debt.id());
    return out;
}

// At kNow acme is 9 days late and zebra 70 (29 days left in April, 31 in May, 10 in June), corner
// is due the same day and nodue has no date. The payables stand 1 day late, due today, 7 days
// ahead and 9 days ahead.
Tracking shop()
{
    Tracking logic;
    logic.setDebts(
        {
            debt("acme", "acme", 5000, "2025-06-01", "receivable", 0, "0712345678"),
            debt("zebra", "Zebra traders", 150000, "2025-04-01"),
            debt("corner", "Corner shop", 20000, "2025-06-10", "receivable", 0, "255712000111"),
            debt("nodue", "Baraka", 1000, ""),
        },
        {
            debt("p-over", "Supplier A", 200000, "2025-06-09", "payable"),
            debt("p-today", "Supplier B", 1000, "2025-06-10", "payable"),
            debt("p-week", "Supplier C", 1000, "2025-06-17", "payable"),
            debt("p-far", "Supplier D", 1000, "2025-06-19", "payable"),
        },
        kNow);
    return logic;
}

} // namespace

TEST(DebtTrackingLogicTest, FiltersAndSorts)
{
    const Tracking logic = shop();
    struct Case {
        const char* query;
        const char* bucket;
        Sort sort;
        QStringList expected;
    };
    // "0712" finds acme's 0712345678 but not corner's 255712000111, because the country prefix is
    // not turned into a zero. An undated debt counts as current, so nodue stands beside corner.
    // zebra at 70 days falls in 61-90, which leaves 90+ empty.
    const Case cases[] = {
        // Code-unit order: upper case before lower case.
        { "", "", Sort::nameAz, { "nodue", "corner", "zebra", "acme" } },
        { "", "", Sort::nameZa, { "acme", "zebra", "corner", "nodue" } },
        { "", "", Sort::amountHigh, { "zebra", "corner", "acme", "nodue" } },
        { "", "", Sort::amountLow, { "nodue", "acme", "corner", "zebra" } },
        // Due dates as text: the empty one first.
        { "", "", Sort::dueDateAsc, { "nodue", "zebra", "acme", "corner" } },
        // Trimmed, lower-cased names; phones as stored.
        { "  SHOP ", "", Sort::nameAz, { "corner" } },
        { "0712", "", Sort::nameAz, { "acme" } },
        { "", "current", Sort::nameAz, { "nodue", "corner" } },
        { "", "0-30", Sort::nameAz, { "acme" } },
        { "", "61-90", Sort::nameAz, { "zebra" } },
        { "", "90+", Sort::nameAz, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(logic, Tab::receivables,
                      logic.shown(Tab::receivables, QString::fromUtf8(c.query), QString::fromUtf8(c.bucket), c.sort)),
            c.expected)
            << c.query << " / " << c.bucket << " / " << int(c.sort);
    // The bucket never filters payables.
    EXPECT_EQ(logic.shown(Tab::payables, {}, QStringLiteral("31-60"), Sort::nameAz).size(), 4u);
}

// Two steps are tested together: shown() filters and sorts, then groups() splits those positions
// by lateness into overdue, due this week and upcoming, in that order. Within a group the order
// from shown() is kept.
TEST(DebtTrackingLogicTest, PayablesGroupByDaysOverdue)
{
    const Tracking logic = shop();
    // At 10:00: due yesterday is 1 day overdue; today 0; a week ahead −7; nine days ahead −8.
    const auto groups = logic.groups(logic.shown(Tab::payables, {}, {}, Sort::nameAz));
    EXPECT_EQ(ids(logic, Tab::payables, groups[0]), QStringList { "p-over" });
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ids(logic, Tab::payables, groups[1]), (QStringList { "p-today", "p-week" }));
    EXPECT_EQ(ids(logic, Tab::payables, groups[2]), QStringList { "p-far" });
    struct Case {
        int days;
        Tracking::Group group;
    };
    // Both edges of the week: 0 is no longer overdue, and −7 still belongs to this week. Naming
    // Case on the first entry lets the other braces take its type.
    for (const Case& c : { Case { 1, Tracking::Group::overdue }, { 0, Tracking::Group::dueThisWeek },
             { -7, Tracking::Group::dueThisWeek }, { -8, Tracking::Group::upcoming } })
        EXPECT_EQ(Tracking::groupOf(c.days), c.group) << c.days;
    EXPECT_EQ(Tracking::groupHeader(Tracking::Group::dueThisWeek, 2, false), "Due This Week  (2)");
    EXPECT_EQ(Tracking::groupHeader(Tracking::Group::upcoming, 1, true), "Zijazo  (1)");
}

TEST(DebtTrackingLogicTest, KeysAreTakenOnceAtTheDelivery)
{
    // Interest is counted into the amount and the totals as of the delivery's moment.
    Debt::Fields f = debt("loan", "Loan", 100000, "2025-06-01").fields();
    f.interestRatePercent = 10;
    // 10 April to 10 June is two periods at 10%, so 100,000 grows to 120,000. With b's 50,000 the
    // shop is owed 170,000; the principal alone would give 150,000.
    f.loanDate = QStringLiteral("2025-04-10");
    Tracking logic;
    logic.setDebts({ Debt(f), debt("b", "B", 50000, "2025-06-01") }, { debt("p", "P", 200000, "2025-07-01", "payable") }, kNow);
    EXPECT_DOUBLE_EQ(logic.items(Tab::receivables)[0].outstanding, 120000);
    EXPECT_EQ(ids(logic, Tab::receivables, logic.shown(Tab::receivables, {}, {}, Sort::amountHigh)),
        (QStringList { "loan", "b" }));
    // 170,000 less 200,000 is −30,000. The text carries no minus sign, so the red colour is what
    // says that the shop owes more than it is owed.
    const Tracking::Figures figures = logic.figures();
    EXPECT_EQ(figures.owedToYou, "TZS 170,000");
    EXPECT_EQ(figures.youOwe, "TZS 200,000");
    EXPECT_EQ(figures.net, "TZS 30,000");
    EXPECT_EQ(figures.netColor, Tracking::Colors::red);
}

TEST(DebtTrackingLogicTest, Texts)
{
    const Tracking logic = shop();
    // The result of find() is dereferenced at once, so pass an id that shop() holds.
    const auto item = [&logic](const char* id) { return *logic.find(QString::fromUtf8(id)); };
    EXPECT_EQ(Tracking::cardBadge(item("acme"), false), "9 days overdue");
    EXPECT_EQ(Tracking::cardBadge(item("acme"), true), "9 siku zimechelewa");
    // The Swahili flag translates the late badge but not this one, while the tile footer of the
    // same debt is translated.
    EXPECT_EQ(Tracking::cardBadge(item("corner"), true), "Due 10 Jun 2025");
    EXPECT_EQ(Tracking::tileFooter(item("corner"), true), "Mwisho 10 Jun 2025");
    EXPECT_EQ(Tracking::cardBadge(item("nodue"), false), "Due ");
    EXPECT_EQ(Tracking::fmtAmt(1250000.5), "TZS 1,250,001");
    // A date that cannot be parsed is shown as stored. fmtDateShort in the detail logic gives an
    // empty text instead.
    EXPECT_EQ(Tracking::fmtDate(QStringLiteral("someday")), "someday");
    EXPECT_EQ(Tracking::initial({}), "?");
    EXPECT_EQ(Tracking::initial(QStringLiteral("zebra")), "Z");
    EXPECT_EQ(Tracking::bucketLabel(QStringLiteral("31-60"), true), QString::fromUtf8("31\u201360 days"));
    EXPECT_EQ(Tracking::bucketLabel(QStringLiteral("current"), true), "Sasa");
    EXPECT_EQ(Tracking::sortLabel(Sort::amountHigh, false), QString::fromUtf8("Amount \u2191"));
    EXPECT_TRUE(Tracking::filterActive({}, Sort::dueDateAsc));
    EXPECT_FALSE(Tracking::filterActive({}, Sort::nameAz));
    // The title quotes the query as typed, spaces included, although the search itself trims it.
    EXPECT_EQ(Tracking::emptyTitle(Tracking::emptyKind(Tab::payables, QStringLiteral(" x ")), QStringLiteral(" x "), false),
        "No results for \" x \"");
    EXPECT_EQ(Tracking::emptyTitle(Tracking::emptyKind(Tab::payables, {}), {}, true), "Hakuna bili zilizo wazi");
}

// The chip, the progress colour and the actions start from the same figures but follow different
// rules. A part payment outranks lateness in the chip, so ten days late with 10 of 1,000 paid
// reads partial, while the colour is amber with or without that payment.
TEST(DebtDetailLogicTest, ChipProgressAndActions)
{
    struct Case {
        const char* name;
        Debt debt;
        const char* chip;
        Detail::Argb progress;
        std::vector<Detail::Action> owner;
    };
    using A = Detail::Action;
    // Flag and status are set together, as a stored write-off has them. Due on 1 June, the debt
    // still reads overdue in its chip; the grey progress marks the write-off, and payment and
    // write-off drop out of its actions.
    Debt::Fields off = debt("w", "W", 10000, "2025-06-01").fields();
    off.isWrittenOff = true;
    off.status = DebtStatus::writtenOff;
    // The paid row was due on 31 January yet is green and reads paid, so full payment comes before
    // lateness. Reminders stay for paid and written-off receivables, while the payable has none,
    // since there the shop is the one who owes. The order of actions counts in the comparison.
    const Case cases[] = {
        { "due tomorrow, unpaid", debt("a", "A", 1000, "2025-06-11"), "pending", Detail::Colors::green,
            { A::recordPayment, A::reminders, A::writeOff, A::edit, A::remove } },
        { "ten days late, unpaid", debt("b", "B", 1000, "2025-05-31"), "overdue", Detail::Colors::amber,
            { A::recordPayment, A::reminders, A::writeOff, A::edit, A::remove } },
        { "ten days late, part paid", debt("c", "C", 1000, "2025-05-31", "receivable", 10), "partial",
            Detail::Colors::amber, { A::recordPayment, A::reminders, A::writeOff, A::edit, A::remove } },
        { "paid", debt("d", "D", 1000, "2025-01-31", "receivable", 1000), "paid", Detail::Colors::green,
            { A::reminders, A::edit, A::remove } },
        { "written off", Debt(off), "overdue", Detail::Colors::grey, { A::reminders, A::edit, A::remove } },
        { "payable", debt("e", "E", 1000, "2025-06-11", "payable"), "pending", Detail::Colors::green,
            { A::recordPayment, A::writeOff, A::edit, A::remove } },
    };
    for (const Case& c : cases) {
        const Detail::Figures f = Detail::figures(c.debt, kNow);
        EXPECT_EQ(Detail::chipStatus(f, c.debt), c.chip) << c.name;
        EXPECT_EQ(Detail::progressColor(f), c.progress) << c.name;
        EXPECT_EQ(Detail::actions(c.debt, f, true, true), c.owner) << c.name;
    }
    // Without the rights only the reminders stay.
    const Debt open = debt("a", "A", 1000, "2025-06-11");
    EXPECT_EQ(Detail::actions(open, Detail::figures(open, kNow), false, false), std::vector<A> { A::reminders });
    // The last flag alone brings back the write-off; payment, edit and delete stay away while the
    // flag before it is off.
    EXPECT_EQ(Detail::actions(open, Detail::figures(open, kNow), false, true), (std::vector<A> { A::reminders, A::writeOff }));
}

TEST(DebtDetailLogicTest, PillsRowsAndFormats)
{
    Debt::Fields f = debt("i", "Juma", 100000, "2025-06-01", "receivable", 30000, "0712 345 678").fields();
    f.interestRatePercent = 2.5;
    f.interestPeriod = QStringLiteral("weekly");
    f.interestType = QStringLiteral("compound");
    f.note = QStringLiteral("3 bags of cement");
    const Debt d(f);
    const Detail::Figures fig = Detail::figures(d, kNow);
    const std::vector<Detail::Pill> pills = Detail::pills(d, fig, false);
    // ASSERT stops the test on a wrong count, because the lines below index into the vector. The
    // interest pill is the fourth one; a debt without a rate has three.
    ASSERT_EQ(pills.size(), 4u);
    EXPECT_EQ(pills[1].label, "Interest");
    EXPECT_EQ(pills[3].color, Detail::Colors::red);
    EXPECT_EQ(Detail::interestLine(d, false), QString::fromUtf8("2.5% / week \u00B7 compound"));
    EXPECT_EQ(Detail::interestLine(d, true), QString::fromUtf8("2.5% / wiki \u00B7 mchanganyiko"));
    const std::vector<Detail::InfoRow> rows = Detail::infoRows(d, QStringLiteral("Asha"), true);
    QStringList labels, values;
    for (const Detail::InfoRow& r : rows) {
        labels << r.label;
        values << r.value;
    }
    EXPECT_EQ(labels, (QStringList { "Simu", "Tarehe ya Mwisho", "Kiwango cha Riba", "Aina ya Riba", "Riba Tangu", "Maelezo",
                          "Imetolewa na" }));
    EXPECT_EQ(values[1], "1 Jun 2025");
    EXPECT_EQ(values[2], "2.5% / wiki");
    EXPECT_EQ(values[3], "Mchanganyiko");
    EXPECT_EQ(values[4], "1 Jan 2025"); // no loan date: from createdAt
    EXPECT_EQ(Detail::rateText(5), "5");
    // Without a rate: no interest pill, line or rows.
    const Debt plain = debt("p", "P", 1000, "2025-06-01");
    EXPECT_EQ(Detail::pills(plain, Detail::figures(plain, kNow), false).size(), 3u);
    EXPECT_TRUE(Detail::interestLine(plain, false).isEmpty());
    // Just the due date is left: plain has no phone, rate or note, and no name is passed.
    EXPECT_EQ(Detail::infoRows(plain, std::nullopt, false).size(), 1u);
    EXPECT_EQ(Detail::historyCount(1, false), "1 payment");
    EXPECT_EQ(Detail::fmtDateShort(QStringLiteral("2024-03-05")), "5 Mar");
    EXPECT_EQ(Detail::fmtDateShort(QStringLiteral("soon")), "");
    EXPECT_EQ(Detail::writeOffReasons(true).first(), "Mgogoro wa mteja");
}

// The typed amount is measured against the balance rounded to the nearest shilling. 50,000.6 and
// 50,000.5 both round to 50,001, so 50001 passes, while 50,000.4 rounds to 50,000 and the same
// text is refused. Against the exact balance, a user could be refused the very figure the sheet
// shows.
TEST(DebtDetailLogicTest, PaymentAmountRule)
{
    struct Case {
        const char* text;
        double remaining;
        const char* problem;
    };
    const Case cases[] = {
        { "", 50000, "Enter amount" },
        { "  ", 50000, "Enter amount" },
        { "0", 50000, "Invalid amount" },
        { "50000", 50000, "" },
        { "50001", 50000, "Exceeds remaining balance" },
        // The shown figure is the nearest shilling and is always accepted.
        { "50001", 50000.6, "" },
        { "50001", 50000.5, "" },
        { "50002", 50000.6, "Exceeds remaining balance" },
        { "50001", 50000.4, "Exceeds remaining balance" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detail::paymentAmountProblem(QString::fromUtf8(c.text), c.remaining, false), c.problem)
            << c.text << " / " << c.remaining;
    EXPECT_EQ(Detail::paymentAmountProblem(QStringLiteral("0"), 1, true), "Kiasi si halali");
}

// Amount and rate are judged independently, so two empty fields report two problems at once, and
// the rate is ignored while interest is off. Qt parses inf and nan as doubles, so a successful
// parse is not enough to accept a rate.
TEST(AddDebtLogicTest, ChecksInOrder)
{
    struct Case {
        const char* amount;
        bool interest;
        const char* rate;
        const char* amountProblem;
        const char* rateProblem;
    };
    const Case cases[] = {
        { "", false, "", "Amount required", "" },
        { "0", false, "", "Enter a valid amount", "" },
        { "5000", false, "", "", "" },
        { "", true, "", "Amount required", "Enter a rate" },
        { "5000", true, "inf", "", "Enter a rate" },
        { "5000", true, "nan", "", "Enter a rate" },
        { "5000", true, "-1", "", "Enter a rate" },
        { "5000", true, "2.5", "", "" },
    };
    for (const Case& c : cases) {
        AddDebtLogic::Form form;
        form.amount = QString::fromUtf8(c.amount);
        form.interest = c.interest;
        form.rate = QString::fromUtf8(c.rate);
        const AddDebtLogic::Problems p = AddDebtLogic::check(form, false);
        EXPECT_EQ(p.amount, c.amountProblem) << c.amount << " " << c.rate;
        EXPECT_EQ(p.rate, c.rateProblem) << c.amount << " " << c.rate;
    }
    EXPECT_EQ(AddDebtLogic::partyError(false, true), "Chagua unayemdai");
}

TEST(AddDebtLogicTest, CreditLimitReadsTheCurrentRecord)
{
    Customer::Fields f;
    f.id = QStringLiteral("c1");
    f.name = QStringLiteral("Amina");
    f.creditLimit = 50000;
    f.balance = QStringLiteral("30000");
    const Customer picked(f);
    // The room is the limit less the balance: 50,000 − 30,000 = 20,000. Borrowing exactly that is
    // allowed, one shilling more is not. An empty text means no problem.
    EXPECT_EQ(AddDebtLogic::creditProblem(picked, 20000, false), "");
    EXPECT_EQ(AddDebtLogic::creditProblem(picked, 20001, false),
        "Credit limit exceeded. Amina can only borrow TZS 20000 more.");
    // The list holds a newer record: its balance counts.
    f.balance = QStringLiteral("45000");
    const std::vector<Customer> list { Customer(f) };
    // The list is searched by id, and the picked customer is the fallback when the id is not in
    // it. With the newer balance the room shrinks to 50,000 − 45,000 = 5,000.
    const std::optional<Customer> current = AddDebtLogic::currentCustomer(list, QStringLiteral("c1"), picked);
    EXPECT_EQ(AddDebtLogic::creditProblem(*current, 20000, false),
        "Credit limit exceeded. Amina can only borrow TZS 5000 more.");
    EXPECT_EQ(AddDebtLogic::currentCustomer({}, QStringLiteral("c1"), picked)->balance(), "30000");
    // A credit held for the customer: at most the limit itself.
    f.balance = QStringLiteral("-2000");
    // 50,000 − (−2,000) would be 52,000, but the room is capped at the limit.
    EXPECT_EQ(AddDebtLogic::creditProblem(Customer(f), 60000, true),
        "Kikomo cha mkopo kimezidiwa. Amina anaweza kukopa TZS 50000 tu zaidi.");
    // A limit of zero means that no limit applies, so even this amount passes.
    f.creditLimit = 0;
    EXPECT_EQ(AddDebtLogic::creditProblem(Customer(f), 1e9, false), "");
}

TEST(AddDebtLogicTest, PreviewAndBuild)
{
    AddDebtLogic::Form form = AddDebtLogic::start(true, std::nullopt, {}, kNow);
    EXPECT_EQ(form.dueDate, QDate(2025, 7, 10));
    form.amount = QStringLiteral("100000");
    form.interest = true;
    form.rate = QStringLiteral("10");
    form.loanDate = QDate(2025, 3, 10);
    // 10 March to 10 June is three periods: 3 × 10,000 = 30,000 with the simple interest an
    // untouched form uses. Compound gives 100,000 × (1.1³ − 1) = 33,100, compared with a tolerance
    // because 1.1 is not exact in floating point.
    EXPECT_DOUBLE_EQ(AddDebtLogic::previewAccrued(form, kNow), 30000);
    form.type = QStringLiteral("compound");
    EXPECT_NEAR(AddDebtLogic::previewAccrued(form, kNow), 33100, 1e-6);
    form.loanDate = kNow.date();
    EXPECT_DOUBLE_EQ(AddDebtLogic::previewAccrued(form, kNow), 0);

    // Interest off: rate 0 and no loan date, but the chosen period and type.
    form.interest = false;
    form.period = QStringLiteral("weekly");
    form.party = AddDebtLogic::Party { QStringLiteral("c1"), QStringLiteral("Amina"), QStringLiteral("0712") };
    form.note = QStringLiteral("  sugar ");
    // Without an existing debt the result is a new one: its id is empty until it is saved, and the
    // given uid becomes its creator.
    const Debt built = AddDebtLogic::build(form, std::nullopt, QStringLiteral("uid-1"), kNow);
    EXPECT_EQ(built.id(), "");
    EXPECT_EQ(built.partyId(), "c1");
    EXPECT_DOUBLE_EQ(built.interestRatePercent(), 0);
    EXPECT_EQ(built.loanDate(), "");
    EXPECT_EQ(built.interestPeriod(), "weekly");
    EXPECT_EQ(built.interestType(), "compound");
    EXPECT_EQ(built.note(), "sugar");
    EXPECT_EQ(built.createdBy(), "uid-1");
    EXPECT_EQ(built.status(), "current");

    // An edit of a written-off debt keeps its write-off, status and paid amount.
    Debt::Fields f = debt("d1", "Old", 10000.6, "2025-05-01", "receivable", 12000).fields();
    f.partyId = QStringLiteral("c1");
    f.isWrittenOff = true;
    f.status = DebtStatus::writtenOff;
    f.writeOffReason = QStringLiteral("Other");
    f.createdBy = QStringLiteral("uid-0");
    const Debt edited(f);
    Customer::Fields cf;
    cf.id = QStringLiteral("c1");
    cf.name = QStringLiteral("Amina");
    // The debt decides the side, so the false passed first has no effect on this receivable.
    // 10,000.6 enters the field in whole shillings as 10001, and the party's name is the
    // customer's current one, not the "Old" kept in the debt.
    AddDebtLogic::Form edit = AddDebtLogic::start(false, edited, { Customer(cf) }, kNow);
    EXPECT_TRUE(edit.receivable);
    EXPECT_EQ(edit.amount, "10001");
    ASSERT_TRUE(edit.party);
    EXPECT_EQ(edit.party->name, "Amina");
    EXPECT_EQ(edit.dueDate, QDate(2025, 5, 1));
    edit.amount = QStringLiteral("5000");
    // Passing the existing debt carries over its id and its creator uid-0, although uid-1 is
    // saving. The paid 12,000 stays even though it exceeds the new amount of 5,000.
    const Debt saved = AddDebtLogic::build(edit, edited, QStringLiteral("uid-1"), kNow);
    EXPECT_EQ(saved.id(), "d1");
    EXPECT_TRUE(saved.isWrittenOff());
    EXPECT_EQ(saved.status(), DebtStatus::writtenOff);
    EXPECT_EQ(saved.writeOffReason(), "Other");
    EXPECT_DOUBLE_EQ(saved.paidAmount(), 12000);
    EXPECT_EQ(saved.createdBy(), "uid-0");
    EXPECT_DOUBLE_EQ(saved.originalAmount(), 5000);
    // A party the list does not hold starts empty.
    EXPECT_FALSE(AddDebtLogic::start(false, edited, {}, kNow).party);
    EXPECT_EQ(AddDebtLogic::trimZeros(2.5), "2.5");
    EXPECT_EQ(AddDebtLogic::trimZeros(5), "5");
}

TEST(DebtTrackingLogicTest, EachDeliveryAndSearchAnswersAsAFreshLogic)
{
    // One logic takes deliveries and searches in turn; each answer must equal a fresh logic's,
    // whether the delivery changed an amount, a name, a due date or the debts themselves.
    const std::vector<Debt> first { debt("a", "Asha", 5000, "2025-06-01"), debt("b", "Baraka", 300, "2025-05-01"),
        debt("j", "Juma", 900, "2025-06-20") };
    // Each of the first three can turn an order: with 4,800 paid Asha owes 200, less than Baraka's
    // 300; Zawadi sorts last where Baraka was second; Juma's due date goes from the latest to the
    // earliest. The final delivery returns to the start, so nothing of the shorter list may
    // linger.
    const std::vector<std::vector<Debt>> deliveries {
        { debt("a", "Asha", 5000, "2025-06-01", "receivable", 4800), first[1], first[2] }, // a payment
        { first[0], debt("b", "Zawadi", 300, "2025-05-01"), first[2] }, // a new name
        { first[0], first[1], debt("j", "Juma", 900, "2025-01-20") }, // a new due date
        { first[2], first[0] }, // one gone, another order
        first,
    };
    Tracking kept;
    kept.setDebts(first, {}, kNow);
    for (const std::vector<Debt>& delivery : deliveries) {
        // These searches run on the old debts just before the new ones arrive, so anything kept
        // carries over from them would show as a difference below.
        for (Sort sort : { Sort::nameAz, Sort::amountHigh, Sort::dueDateAsc })
            kept.shown(Tab::receivables, QStringLiteral("a"), {}, sort);
        kept.setDebts(delivery, {}, kNow);
        Tracking fresh;
        fresh.setDebts(delivery, {}, kNow);
        // The queries narrow and widen in turn: "as" keeps Asha alone, and going back to "a" has
        // to bring the other names back. "zaw" matches in the second delivery, where Baraka is
        // renamed.
        for (Sort sort : { Sort::nameAz, Sort::nameZa, Sort::amountHigh, Sort::amountLow, Sort::dueDateAsc })
            for (const char* query : { "", "a", "as", "a", "zaw", "" })
                EXPECT_EQ(ids(kept, Tab::receivables, kept.shown(Tab::receivables, QString::fromUtf8(query), {}, sort)),
                    ids(fresh, Tab::receivables, fresh.shown(Tab::receivables, QString::fromUtf8(query), {}, sort)))
                    << query << " sort " << int(sort) << " of " << delivery.size();
    }
}
