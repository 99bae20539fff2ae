/*
 * Exercises the logic behind the customer detail screen without creating any widgets. Plain data
 * goes in (customers, invoice and payment maps, debts) and the tests compare the texts, flags,
 * amounts and ordering that come out. Logic that depends on the date is given a fixed moment, and
 * a bool argument on many calls switches the texts from English to Swahili. The small builders at
 * the top produce the customers and invoice maps, while the supplier test builds its debts with a
 * local lambda.
 */
#include "core/session/permission_service.h"
#include "features/customer/data/customer_formats.h"
#include "features/customer/presentation/widgets/customer_activity_logic.h"
#include "features/customer/presentation/widgets/customer_detail_logic.h"
#include "features/customer/presentation/widgets/customer_insights_logic.h"
#include "features/customer/presentation/widgets/customer_tags_logic.h"
#include "features/customer/presentation/widgets/supplier_payables_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// The default limit of 0 stands for "no credit limit", so a case has to pass a limit to test
// anything about exceeding it.
Customer customer(const QString& balance, double limit = 0)
{
    Customer::Fields f;
    f.id = QStringLiteral("c-1");
    f.name = QStringLiteral("Juma");
    f.balance = balance;
    f.creditLimit = limit;
    return Customer(f);
}

// Keeps just the wording of the sentences, in order, so a mismatch in text, count or sequence
// fails a single comparison.
QStringList texts(const QList<CustomerInsights::Sentence>& sentences)
{
    QStringList out;
    for (const auto& s : sentences)
        out << s.text;
    return out;
}

// The date is stored as ISO text, as the logic expects to parse it, and Qt::ISODate drops
// milliseconds.
QVariantMap invoice(const QString& status, double total, const QDateTime& at)
{
    return { { QStringLiteral("status"), status }, { QStringLiteral("totalAmount"), total },
        { QStringLiteral("invoiceDate"), at.toString(Qt::ISODate) } };
}

// The "now" handed to the logic. Day counts and interest are measured from it, so changing it
// shifts the expected texts such as "4 days ago".
const QDateTime kNow(QDate(2025, 3, 20), QTime(12, 0));

// An invoice with a payment on it: what remains is total minus paid, so 16200 with 6480 paid
// leaves 9720.
QVariantMap partPaid(double total, double paid)
{
    QVariantMap m = invoice(QStringLiteral("partial"), total, kNow);
    m.insert(QStringLiteral("amountPaid"), paid);
    return m;
}

// The pending status alone would make this look like money owed; the type entry is what sets it
// apart.
QVariantMap quotation(double total)
{
    QVariantMap m = invoice(QStringLiteral("pending"), total, kNow);
    m.insert(QStringLiteral("type"), QStringLiteral("quotation"));
    return m;
}

} // namespace

TEST(CustomerDetailLogic, HeaderInitialsSplitAtSingleSpaces)
{
    // The name is trimmed and cut at every single space, and the first two pieces give the
    // letters. "juma  ally" yields "juma", "" and "ally", so the second piece adds nothing and the
    // result is "J". In "  mary ann smith " the third word is ignored. The "?" appears for a truly
    // empty name, not for one made of spaces.
    const std::pair<const char*, const char*> cases[] = {
        { "", "?" },
        { "   ", "" }, // spaces only: no initials
        { "juma ally", "JA" },
        { "juma  ally", "J" }, // the second piece is empty
        { "  mary ann smith ", "MA" },
        { "neema", "N" },
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(CustomerDetailLogic::headerInitials(QString::fromUtf8(name)), QString::fromUtf8(want)) << name;
}

TEST(CustomerDetailLogic, HeaderAmountAndOverLimit)
{
    struct Case {
        const char* balance;
        double limit;
        const char* text;
        bool owes;
        bool over;
    };
    // Zero, empty and negative balances share one text, because a customer in credit owes nothing.
    // The 1500 rows differ only in the limit, which shows that overLimit does not alter the amount
    // text.
    const Case cases[] = {
        { "0", 0, "All clear", false, false },
        { "", 0, "All clear", false, false },
        { "-300", 0, "All clear", false, false },
        { "1500", 0, "TZS 1,500", true, false },
        { "1500", 1000, "TZS 1,500", true, true },
        { "900000", 0, "TZS 900,000", true, false }, // limit 0 is never over
    };
    for (const Case& c : cases) {
        const auto h = CustomerDetailLogic::headerAmount(customer(QString::fromUtf8(c.balance), c.limit), false);
        EXPECT_EQ(h.text, QString::fromUtf8(c.text)) << c.balance;
        EXPECT_EQ(h.owes, c.owes) << c.balance;
        EXPECT_EQ(h.overLimit, c.over) << c.balance;
    }
    EXPECT_EQ(CustomerDetailLogic::headerAmount(customer(QStringLiteral("0")), true).text, QStringLiteral("Hakuna deni"));
}

TEST(CustomerDetailLogic, LinksCarryOnlyTheStoredDigits)
{
    const QString phone = QStringLiteral("+255 712-345 678?body=x&to=999");
    // Letters and punctuation are dropped, so "?body=x&to=" disappears and the link gets no query
    // part. The digits 999 behind it remain and end up at the end of the number.
    EXPECT_EQ(CustomerDetailLogic::telLink(phone).toString(), QStringLiteral("tel:+255712345678999"));
    EXPECT_EQ(CustomerDetailLogic::smsLink(QStringLiteral("0712 345 678")).toString(), QStringLiteral("sms:0712345678"));
    // The WhatsApp form takes the number without its leading plus, unlike the tel link.
    EXPECT_EQ(CustomerDetailLogic::whatsAppLink(QStringLiteral("+255 712-345-678")).toString(),
        QStringLiteral("https://wa.me/255712345678"));
    // With no digits to dial the result is an invalid QUrl, which callers can test with isValid().
    EXPECT_FALSE(CustomerDetailLogic::telLink(QStringLiteral("n/a")).isValid());
    EXPECT_FALSE(CustomerDetailLogic::whatsAppLink(QString()).isValid());
}

TEST(CustomerDetailLogic, ContactRowsInOrderOnlyWhenNotEmpty)
{
    Customer::Fields f;
    f.phone = QStringLiteral("0712");
    f.tinNumber = QStringLiteral("100-200");
    const auto rows = CustomerDetailLogic::contactRows(Customer(f), false);
    // The customer has no email or address, and those rows are left out instead of shown blank.
    // ASSERT is needed because the next lines index into the list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].copiedMessage, QStringLiteral("Phone number copied"));
    EXPECT_EQ(rows[1].label, QStringLiteral("TIN"));
    EXPECT_EQ(rows[1].copiedMessage, QStringLiteral("TIN copied"));
    EXPECT_TRUE(CustomerDetailLogic::contactRows(Customer(Customer::Fields {}), false).isEmpty());
}

TEST(CustomerDetailLogic, FlagsFollowTheRights)
{
    EXPECT_EQ(CustomerDetailLogic::flags(PermissionService::owner()), (CustomerDetailLogic::Flags { true, true, true, true }));
    // Managing customers turns on the second flag alone; even DataScope::all does not bring the
    // other three, which the owner has.
    const auto member = PermissionService::forMember({ AppPermission::viewCustomers, AppPermission::manageCustomers }, DataScope::all);
    EXPECT_EQ(CustomerDetailLogic::flags(member), (CustomerDetailLogic::Flags { false, true, false, false }));
}

TEST(CustomerDetailLogic, ShortAmounts)
{
    // The unit is chosen from the size of the amount before rounding, so 999999 becomes 999.999
    // thousand and prints as "1000K", not "1.0M". Whole thousands lose their decimal while
    // millions keep it, and the minus sign does not affect the choice of unit.
    const std::pair<double, const char*> cases[] = {
        { 999, "999" }, { 1'000, "1K" }, { 15'400, "15.4K" }, { 999'999, "1000K" }, { 1'000'000, "1.0M" },
        { 2'500'000, "2.5M" }, { -5'000, "-5K" },
    };
    for (const auto& [amount, want] : cases)
        EXPECT_EQ(formatShortAmount(amount), QString::fromUtf8(want)) << amount;
}

TEST(CustomerBalanceLogic, CardStates)
{
    // A balance and limit with the card expected for them. Empty used and available texts go with
    // a customer who has no limit.
    struct Case {
        double balance, limit;
        CustomerBalanceLogic::Tone tone;
        const char* caption;
        const char* amount;
        bool over;
        const char* used;
        const char* available;
        const char* edit;
        const char* readOnly;
        bool pay;
    };
    using T = CustomerBalanceLogic::Tone;
    // The sign of the balance picks the tone. At -2000 the card shows a reserve as "+TZS 2,000",
    // and available stays at the full 50K instead of rising to 52K. For 30000 of 100000 the rest
    // is 70K. For 120000 the word "Exceeded" replaces a negative remainder.
    const Case cases[] = {
        { 0, 0, T::clear, "Outstanding Balance", "All clear", false, "", "", "Set credit limit", "No credit limit set", false },
        { -2'000, 50'000, T::credit, "Reserve Credit", "+TZS 2,000", false, "TZS -2K", "TZS 50K", "Edit credit limit",
            "Credit limit: TZS 50,000", false },
        { 120'000, 100'000, T::owes, "Outstanding Balance", "TZS 120,000", true, "TZS 120K", "Exceeded", "Edit credit limit",
            "Credit limit: TZS 100,000", true },
        { 30'000, 100'000, T::owes, "Outstanding Balance", "TZS 30,000", false, "TZS 30K", "TZS 70K", "Edit credit limit",
            "Credit limit: TZS 100,000", true },
        { 45'000, 0, T::owes, "Outstanding Balance", "TZS 45,000", false, "", "", "Set credit limit", "No credit limit set", true },
    };
    for (const Case& c : cases) {
        const auto card = CustomerBalanceLogic::card(c.balance, c.limit, false);
        SCOPED_TRACE(c.balance);
        EXPECT_EQ(card.tone, c.tone);
        EXPECT_EQ(card.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(card.amount, QString::fromUtf8(c.amount));
        EXPECT_EQ(card.overLimit, c.over);
        EXPECT_EQ(card.hasLimit, c.limit > 0);
        EXPECT_EQ(card.usedText, QString::fromUtf8(c.used));
        EXPECT_EQ(card.availableText, QString::fromUtf8(c.available));
        EXPECT_EQ(card.editRowText, QString::fromUtf8(c.edit));
        EXPECT_EQ(card.readOnlyText, QString::fromUtf8(c.readOnly));
        EXPECT_EQ(card.showPayDebt, c.pay);
        // Reminders appear under the same condition as the pay button: money must be owed, with or
        // without a limit.
        EXPECT_EQ(card.showReminders, c.pay);
    }
    // The share is clamped to 0..1: 120000 / 100000 would be 1.2, and a credit of 2000 would make
    // it negative.
    EXPECT_DOUBLE_EQ(CustomerBalanceLogic::card(120'000, 100'000, false).usedShare, 1.0);
    EXPECT_DOUBLE_EQ(CustomerBalanceLogic::card(-2'000, 50'000, false).usedShare, 0.0);
    // An emptied field reads as 0, which is the value for "no limit", so clearing the text removes
    // the limit.
    EXPECT_EQ(CustomerBalanceLogic::parseLimitField(QString()), 0.0);
    EXPECT_EQ(CustomerBalanceLogic::parseLimitField(QStringLiteral("250000")), 250'000.0);
}

TEST(CustomerTagsLogic, ExactCaseSensitiveChanges)
{
    EXPECT_EQ(CustomerTagsLogic::toggle({}, QStringLiteral("VIP")), QStringList { "VIP" });
    EXPECT_EQ(CustomerTagsLogic::toggle({ "VIP", "x" }, QStringLiteral("VIP")), QStringList { "x" });
    // The input is trimmed before it is compared and stored. "vip" differs from "VIP" in case, so
    // it counts as a new tag.
    EXPECT_EQ(*CustomerTagsLogic::add({ "VIP" }, QStringLiteral("  vip ")), (QStringList { "VIP", "vip" }));
    // After trimming this equals the existing tag, and the empty optional tells the caller that
    // nothing changed.
    EXPECT_FALSE(CustomerTagsLogic::add({ "Corporate" }, QStringLiteral("Corporate ")));
    EXPECT_FALSE(CustomerTagsLogic::add({}, QStringLiteral("   ")));
    EXPECT_EQ(CustomerTagsLogic::remove({ "a", "b", "c" }, QStringLiteral("b")), (QStringList { "a", "c" }));
    // Ready-made tags are filtered out by exact spelling: "VIP" and "Jumla" go, while "vip" stays
    // as a custom tag.
    EXPECT_EQ(CustomerTagsLogic::customTags({ "VIP", "vip", "Jumla", "Corporate" }), (QStringList { "vip", "Corporate" }));
    // The first list holds what was added, the second what was removed; "b" is in both inputs and
    // appears in neither.
    EXPECT_EQ(CustomerTagsLogic::diff({ "a", "b" }, { "b", "c", "d" }), (CustomerTagsLogic::Diff { { "c", "d" }, { "a" } }));
    EXPECT_EQ(CustomerTagsLogic::chipColor(QStringLiteral("Orodha Nyeusi")), 0xFFDC2626u);
    EXPECT_EQ(CustomerTagsLogic::chipColor(QStringLiteral("Reja reja")), 0xFF1C3A7Au);
}

TEST(CustomerActivityLogic, TimelineEntries)
{
    const QVariantList oneLine { QVariantMap { { QStringLiteral("name"), QStringLiteral("Soap") } } };
    const QList<QVariantMap> invoices {
        { { QStringLiteral("id"), QStringLiteral("inv-1") }, { QStringLiteral("status"), QStringLiteral("Paid") },
            { QStringLiteral("totalAmount"), 5000 }, { QStringLiteral("lineItems"), oneLine },
            { QStringLiteral("invoiceDate"), QStringLiteral("2025-03-05T10:00:00") } },
        { { QStringLiteral("id"), QStringLiteral("inv-2") }, { QStringLiteral("invoiceNumber"), QStringLiteral("INV-7") },
            { QStringLiteral("amount"), 1200 }, { QStringLiteral("lineItems"), QVariantList {} },
            { QStringLiteral("invoiceDate"), QStringLiteral("2025-03-07T10:00:00") } },
        { { QStringLiteral("totalAmount"), 10 } }, // no number, no id, no date
    };
    const QList<QVariantMap> payments {
        { { QStringLiteral("amount"), 3000 }, { QStringLiteral("method"), QStringLiteral("mpesa") },
            { QStringLiteral("note"), QStringLiteral("half") }, { QStringLiteral("paidAt"), QStringLiteral("2025-03-06T09:00:00") } },
        { { QStringLiteral("amount"), 100 }, { QStringLiteral("method"), QStringLiteral("bank_transfer") },
            { QStringLiteral("date"), QStringLiteral("2025-03-08T09:00:00") } },
    };
    // Both lists are merged into one, newest first: 8, 7, 6 and 5 March, then the entry without a
    // date.
    const auto e = CustomerActivityLogic::entries(invoices, payments, false);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].title, QStringLiteral("Debt Payment")); // placed by "date"
    // A method without a label of its own is shown as stored, whereas "mpesa" becomes "M-Pesa"
    // further down.
    EXPECT_EQ(*e[0].subtitle, QStringLiteral("bank_transfer"));
    EXPECT_EQ(e[1].title, QStringLiteral("Invoice INV-7"));
    // An empty line item list gives no subtitle at all, rather than "0 items".
    EXPECT_FALSE(e[1].subtitle.has_value());
    // This invoice has no status, and pending is the fallback. A status that is present is
    // lowercased, so "Paid" reads as "paid" below.
    EXPECT_EQ(e[1].status, QStringLiteral("pending"));
    EXPECT_EQ(CustomerActivityLogic::detailLine(e[1]), QStringLiteral("07/03/2025"));
    EXPECT_EQ(*e[2].subtitle, QStringLiteral("M-Pesa · half"));
    // Without an invoiceNumber the id serves as the number; with neither, a dash takes its place.
    EXPECT_EQ(e[3].title, QStringLiteral("Invoice inv-1"));
    EXPECT_EQ(*e[3].subtitle, QStringLiteral("1 item"));
    EXPECT_EQ(e[3].status, QStringLiteral("paid"));
    EXPECT_EQ(CustomerActivityLogic::iconColor(e[3]), 0xFF059669u);
    EXPECT_EQ(e[4].title, QStringLiteral("Invoice —"));
    // The marker value sorts behind real dates, which keeps undated entries at the end of the
    // timeline.
    EXPECT_EQ(e[4].at, CustomerActivityLogic::undated());
    const auto sw = CustomerActivityLogic::entries({ invoices[0] }, {}, true);
    EXPECT_EQ(*sw[0].subtitle, QStringLiteral("vitu 1"));
    EXPECT_EQ(sw[0].title, QStringLiteral("Ankara inv-1"));
    EXPECT_EQ(CustomerActivityLogic::payMethodLabel(QStringLiteral("cash"), true), QStringLiteral("Taslimu"));
    EXPECT_EQ(CustomerActivityLogic::payMethodLabel(QStringLiteral("Cash"), false), QStringLiteral("Cash"));
}

TEST(CustomerInsights, Sentences)
{
    const QDateTime today(QDate(2025, 3, 20), QTime(9, 0));
    struct Case {
        const char* name;
        QList<QVariantMap> invoices;
        QStringList want;
    };
    // Gaps between purchases come from the sorted dates: days 1, 11 and 16 give 10 and 5, a mean
    // of 7.5 shown as ~8. Two invoices at the same moment have no gap, so that sentence is
    // missing. Past some length the last purchase line turns into a warning, seen here at 31 and
    // at 61 days. A date in the future is counted as an invoice but produces no last purchase
    // line.
    const Case cases[] = {
        { "one paid today", { invoice("paid", 10'000, today) },
            { "Spent TZS 10,000 in total", "1 invoice recorded", "Avg. order: TZS 10,000", "Last purchase: Today" } },
        { "days 1, 11 and 16", { invoice("draft", 1, QDateTime(QDate(2025, 3, 1), QTime(9, 0))),
              invoice("draft", 1, QDateTime(QDate(2025, 3, 11), QTime(9, 0))),
              invoice("draft", 1, QDateTime(QDate(2025, 3, 16), QTime(9, 0))) },
            { "3 invoices recorded", "Purchases every ~8 days on average", "Last purchase: 4 days ago" } },
        { "same day, one day ago", { invoice("Paid", 500, kNow.addDays(-1)), invoice("PAID", 1500, kNow.addDays(-1)) },
            { "Spent TZS 2,000 in total", "2 invoices recorded", "Avg. order: TZS 1,000", "Last purchase: 1 days ago" } },
        { "31 days", { invoice("partial", 4'000, kNow.addDays(-31)) },
            { "1 invoice recorded", "No purchases in 31 days", "TZS 4,000 pending payment" } },
        { "61 days, overdue", { invoice("overdue", 4'000, kNow.addDays(-61)), invoice("overdue", 1'000, kNow.addDays(-70)) },
            { "2 invoices recorded", "Purchases every ~9 days on average", "Inactive for 61 days — follow up!",
                "TZS 5,000 pending payment", "2 overdue invoices — action needed" } },
        { "future date", { invoice("cancelled", 9, kNow.addDays(3)) }, { "1 invoice recorded" } },
        // What is still owed: the part-paid invoice's remainder, nothing on a quotation.
        { "part paid", { partPaid(16'200, 6'480), quotation(3'000) },
            { "2 invoices recorded", "Last purchase: Today",
                "TZS 9,720 pending payment" } },
    };
    for (const Case& c : cases) {
        QStringList want;
        for (const QString& w : c.want)
            want << w;
        // Spending adds up paid invoices whatever the case of the status: 500 + 1500 is 2000, an
        // average of 1000. Pending money takes partial and overdue invoices less what was paid on
        // them, while drafts add to neither sum. The quotation still counts among the recorded
        // invoices.
        EXPECT_EQ(texts(CustomerInsights::fromInvoices(c.invoices, kNow).sentences(false)), want) << c.name;
    }
    // With no invoices the day figures hold -1 for "unknown", since 0 would mean a purchase today.
    const CustomerInsights none = CustomerInsights::fromInvoices({}, kNow);
    EXPECT_EQ(none.avgDaysBetween, -1);
    EXPECT_EQ(none.daysSinceLast, -1);
    EXPECT_TRUE(none.sentences(false).isEmpty());
    // The overdue warning comes last in the list, so last() picks it out. This also covers the
    // Swahili wording for a single invoice.
    EXPECT_EQ(CustomerInsights::fromInvoices({ invoice("overdue", 4'000, kNow) }, kNow).sentences(true).last().text,
        QStringLiteral("Ankara 1 zimekwisha muda — hatua inahitajika"));
}

TEST(SupplierPayablesLogic, OpenPayablesOfTheParty)
{
    const auto debt = [](const char* id, const char* party, const QString& type, double amount, double paid,
                          const char* due, bool writtenOff = false, double rate = 0) {
        Debt::Fields f;
        f.id = QString::fromLatin1(id);
        f.partyId = QString::fromLatin1(party);
        f.partyName = QStringLiteral("Juma");
        f.type = type;
        f.originalAmount = amount;
        f.paidAmount = paid;
        f.dueDate = QString::fromLatin1(due);
        f.isWrittenOff = writtenOff;
        f.interestRatePercent = rate;
        f.loanDate = QStringLiteral("2025-01-20");
        // Just one debt gets a note, so the test sees both titles: the note itself and the
        // fallback "Payable".
        f.note = id == QLatin1String("open") ? QStringLiteral("Sugar stock") : QString();
        return Debt(f);
    };
    // The first four entries each break one condition: another party, a receivable, fully paid,
    // written off. Two remain, and the one due on 1 March is listed before the one due on 1 April
    // although it comes later here.
    const std::vector<Debt> debts {
        debt("other-party", "c-2", DebtType::payable, 1'000, 0, "2025-01-01"),
        debt("receivable", "c-1", DebtType::receivable, 1'000, 0, "2025-01-01"),
        debt("paid", "c-1", DebtType::payable, 1'000, 1'000, "2025-01-01"),
        debt("written", "c-1", DebtType::payable, 1'000, 0, "2025-01-01", true),
        debt("open", "c-1", DebtType::payable, 50'000, 10'000, "2025-04-01"),
        debt("interest", "c-1", DebtType::payable, 10'000, 2'000, "2025-03-01", false, 10),
    };
    const auto card = SupplierPayablesLogic::card(debts, QStringLiteral("c-1"), kNow, false);
    ASSERT_EQ(card.rows.size(), 2u);
    EXPECT_EQ(card.rows[0].debtId, QStringLiteral("interest"));
    EXPECT_EQ(card.rows[0].title, QStringLiteral("Payable"));
    // The subtitle compares with the amount without interest; the right side includes it.
    EXPECT_EQ(card.rows[0].subtitle, QStringLiteral("Paid TZS 2,000 of TZS 10,000 · due 2025-03-01"));
    // debts[5] is the entry with interest. The expected text is computed from the debt itself
    // because the interest depends on the time passed up to kNow.
    EXPECT_EQ(card.rows[0].amountText, QStringLiteral("TZS ") + formatWholeShillings(debts[5].outstandingAmount(kNow)));
    // Confirms that interest is really included: the principal alone would leave 10000 - 2000 =
    // 8000.
    EXPECT_GT(debts[5].outstandingAmount(kNow), 8'000);
    EXPECT_EQ(card.rows[1].title, QStringLiteral("Sugar stock"));
    EXPECT_EQ(card.rows[1].amountText, QStringLiteral("TZS 40,000"));
    // The total adds the outstanding amounts with interest, so it agrees with the right side of
    // the rows, not with their subtitles.
    EXPECT_DOUBLE_EQ(card.total, 40'000 + debts[5].outstandingAmount(kNow));
    EXPECT_EQ(SupplierPayablesLogic::card(debts, QStringLiteral("c-1"), kNow, true).rows[1].subtitle,
        QStringLiteral("Kimelipwa TZS 10,000 kati ya TZS 50,000 · mwisho 2025-04-01"));
    EXPECT_TRUE(SupplierPayablesLogic::card(debts, QStringLiteral("c-9"), kNow, false).rows.empty());
}
