/*
 * Checks the steps that turn a customer's invoices and debts into a payment reminder, using plain
 * values and no database. Small builders make the customer, the debts and the invoice maps with
 * fixed dates. Invoices and debts are merged into bills, and bills in turn feed the reminder text
 * and the statement map; the SMS link and the sale map of a single debt are tested beside them.
 * The last test covers which invoices a customer's list holds and in what order. Results are
 * compared with literal wording and amounts, so a change to either shows up here.
 */
#include "features/customer/data/customer_reminder_service.h"
#include "features/debt/data/debt_reminders.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Passed in wherever a result depends on the date, so that interest does not grow with the day the
// tests run.
const QDateTime kNow(QDate(2025, 3, 10), QTime(9, 0));

Customer amina(const QString& phone = QStringLiteral("0712 345 678"))
{
    Customer::Fields f;
    f.id = QStringLiteral("c1");
    f.name = QStringLiteral("Amina");
    f.phone = phone;
    return Customer(f);
}

// The type is not set, so the default of Debt::Fields applies. The id is built from ref and note,
// so two debts that share both also share an id.
Debt receivable(double original, double paid, const QString& ref, const QString& note = {},
    bool writtenOff = false, double rate = 0)
{
    Debt::Fields f;
    f.id = QStringLiteral("d-") + ref + note;
    f.partyId = QStringLiteral("c1");
    f.partyName = QStringLiteral("Amina");
    f.originalAmount = original;
    f.paidAmount = paid;
    f.invoiceRef = ref;
    f.note = note;
    f.isWrittenOff = writtenOff;
    f.dueDate = QStringLiteral("2025-03-20");
    f.createdAt = QStringLiteral("2025-01-05T10:00:00.000");
    f.interestRatePercent = rate;
    // A loan date is given only along with a rate. From 10 January to kNow is two whole months.
    f.loanDate = rate > 0 ? QStringLiteral("2025-01-10") : QString();
    return Debt(f);
}

// The one line item is 2 pieces at half the total, so lines and total agree. The number also
// serves as the id, which is what a debt's invoiceRef is matched with in these tests.
QVariantMap invoice(const QString& number, const QString& status, double total, double paid)
{
    return { { "id", number }, { "customerId", "c1" }, { "invoiceNumber", number },
        { "status", status }, { "totalAmount", total }, { "amount", total }, { "amountPaid", paid },
        { "lineItems",
            QVariantList { QVariantMap { { "name", "Sugar" }, { "quantity", 2 },
                { "unitPrice", total / 2 }, { "total", total } } } },
        { "invoiceDate", "2025-03-05T12:00:00.000" }, { "createdAt", "2025-03-05T12:00:00.000" } };
}

TEST(CustomerReminder, CanSendNeedsAnAmountAndAPhone)
{
    // The result is the reason for refusing, and an empty string means the reminder can be sent.
    // The phone is good here, so only the amount can be the reason.
    EXPECT_EQ(CustomerReminderService::canSend(amina(), 0), QStringLiteral("No outstanding balance"));
    EXPECT_EQ(CustomerReminderService::canSend(amina(QString()), 500),
        QStringLiteral("No phone number on file."));
    EXPECT_TRUE(CustomerReminderService::canSend(amina(), 500).isEmpty());
}

// Of five invoices and six debts four bills remain. INV-2 is paid, which also silences its debt,
// INV-3 is a draft, and the debts written off give no bill, with or without an invoice. A debt
// whose ref has no invoice gets a bill of its own.
TEST(CustomerReminder, BillsSkipWhatIsSettledAndUseTheLinkedDebtsAmounts)
{
    const QList<QVariantMap> invoices { invoice("INV-1", "sent", 10000, 0),
        invoice("INV-2", "Paid", 5000, 5000), invoice("INV-3", "draft", 4000, 0),
        invoice("INV-4", "sent", 8000, 0), invoice("INV-5", "sent", 100000, 0) };
    const std::vector<Debt> debts { receivable(3000, 0, "INV-2"), // its invoice is paid
        receivable(8000, 0, "INV-4", {}, true), // written off: no bill for INV-4
        receivable(100000, 30000, "INV-5", {}, false, 10), // two months of interest
        receivable(2500, 0, "REF-9"), receivable(1200, 0, {}, "3 bags of cement"),
        receivable(700, 0, {}, {}, true) };
    const auto bills = CustomerReminderService::bills("c1", invoices, debts, kNow);
    QStringList labels;
    for (const auto& b : bills)
        labels << b.label;
    EXPECT_EQ(labels, (QStringList { "Invoice INV-1", "Invoice INV-5", "Debt REF-9", "Debt" }));
    // The linked debt's figures win over the invoice's 100000 with nothing paid: two months at 10%
    // add 20000, so 120000 in total, less 30000 paid, leaves 90000.
    EXPECT_DOUBLE_EQ(bills[1].total, 120000);
    EXPECT_DOUBLE_EQ(bills[1].paid, 30000);
    EXPECT_DOUBLE_EQ(bills[1].outstanding, 90000);
    // A debt without an invoice has no lines, so its note becomes the single line. The quantity is
    // 1: the 3 in the note is not read as a number.
    ASSERT_EQ(bills[3].lines.size(), 1);
    EXPECT_EQ(bills[3].lines[0].value("name").toString(), QStringLiteral("3 bags of cement"));
    EXPECT_EQ(bills[3].lines[0].value("qty").toInt(), 1);
}

TEST(CustomerReminder, TextListsFiveBillsAndTheCallersTotal)
{
    ReminderBill b;
    b.label = QStringLiteral("Invoice INV-0042");
    b.date = QDateTime(QDate(2025, 3, 5), QTime(12, 0));
    b.lines = { QVariantMap { { "name", "Sugar" }, { "quantity", 2 }, { "unitPrice", 2500 },
        { "total", 5000 } } };
    b.total = 5000;
    b.paid = 1000;
    b.outstanding = 4000;
    // The ruled line around the items is 21 heavy box-drawing characters; the full text is
    // compared, so its length counts.
    const QString rule(21, QChar(0x2501));
    const QString one = QStringLiteral("Dear *Amina*,\n\n"
                                       "This is a friendly reminder of your outstanding balance with us.\n\n"
                                       "*Invoice INV-0042* (5 Mar 2025)\n")
        + rule + QStringLiteral("\n• Sugar × 2 @ TZS 2,500 = *TZS 5,000*\n") + rule
        + QStringLiteral("\nTotal: TZS 5,000\nAlready paid: TZS 1,000\n*Amount Owed: TZS 4,000*\n\n"
                         "*Total Outstanding: TZS 7,777*\n\n"
                         "Please arrange payment at your earliest convenience.\nThank you!\n");
    // The total passed in, 7777, differs from the bill's 4000 on purpose: the text must print the
    // caller's figure and not add up the bills.
    EXPECT_EQ(CustomerReminderService::buildReminderText(amina(), { b }, 7777), one);

    struct Case {
        size_t bills;
        const char* more;
    };
    // Five bills are the most that are listed. A sixth gives the singular and a seventh the
    // plural; the line break in the expected string keeps "bill" from matching "bills".
    for (const Case& c : { Case { 5, nullptr }, Case { 6, "+ 1 more bill\n" }, Case { 7, "+ 2 more bills\n" } }) {
        const std::vector<ReminderBill> many(c.bills, b);
        const QString text = CustomerReminderService::buildReminderText(amina(), many, 1);
        EXPECT_EQ(text.count(QStringLiteral("*Invoice INV-0042*")), 5) << c.bills;
        EXPECT_EQ(text.contains(QStringLiteral("more bill")), c.more != nullptr) << c.bills;
        if (c.more)
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.more))) << c.bills;
    }
    const auto sale = CustomerReminderService::buildStatementSale(amina(), { b }, 7777);
    EXPECT_EQ(sale.value("invoiceNumber").toString(), QStringLiteral("Invoice INV-0042"));
    // What was paid is added back to the caller's total, 7777 + 1000 = 8777, so that total less
    // paid gives 7777 again.
    EXPECT_DOUBLE_EQ(sale.value("totalAmount").toDouble(), 8777);
    // One bill lends the statement its label; with two there is no single label to use.
    EXPECT_EQ(CustomerReminderService::buildStatementSale(amina(), { b, b }, 1)
                  .value("invoiceNumber")
                  .toString(),
        QStringLiteral("Statement"));
}

// Only the digits of the stored phone reach the link; the text travels whole in the query.
TEST(CustomerReminder, SmsLinksCarryTheNumberAndTheWholeText)
{
    struct Case {
        const char* phone;
        const char* path;
    };
    // The text holds characters with a meaning in a URL: left unescaped, the ampersand would start
    // a second query item and the hash a fragment.
    const QString text = QStringLiteral("Dear Amina,\nPay 5,000 & more = #1 + ?x");
    // Spaces and dashes are dropped and a leading plus is kept. In the second case the phone holds
    // a query of its own, of which nothing may reach the link.
    for (const Case& c : { Case { "0712 345 678", "0712345678" }, Case { "1?body=x&y", "1" },
             Case { "+255 712-345", "+255712345" } }) {
        const QUrl url = CustomerReminderService::smsLink(QString::fromUtf8(c.phone), text);
        EXPECT_EQ(url.scheme(), QStringLiteral("sms")) << c.phone;
        EXPECT_EQ(url.path(), QString::fromLatin1(c.path)) << c.phone;
        const QUrlQuery query(url);
        // One item shows that neither the phone nor the text has added a parameter.
        EXPECT_EQ(query.queryItems().size(), 1) << c.phone;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text) << c.phone;
    }
    // The asterisks that mark bold text are removed for SMS.
    EXPECT_EQ(CustomerReminderService::smsText(QStringLiteral("*Dear* *A*")), QStringLiteral("Dear A"));
}

TEST(DebtReminder, SaleMapOfADebtWithAndWithoutItsInvoice)
{
    // Without an invoice the note serves as the item, and is then not repeated under notes.
    const Debt noted = receivable(50000, 0, {}, QStringLiteral("3 bags of cement"));
    auto sale = DebtReminders::buildReminderSale({}, noted, kNow);
    ASSERT_EQ(sale.value("items").toList().size(), 1);
    EXPECT_FALSE(sale.contains("notes"));

    // A note of blanks makes no item, but it is still passed on unchanged under notes.
    const Debt blank = receivable(50000, 0, {}, QStringLiteral("  "));
    sale = DebtReminders::buildReminderSale({}, blank, kNow);
    EXPECT_FALSE(sale.contains("items"));
    EXPECT_EQ(sale.value("notes").toString(), QStringLiteral("  "));

    const Debt linked = receivable(100, 30, QStringLiteral("INV-7"), QStringLiteral("late"));
    QVariantMap inv = invoice("INV-7", "sent", 100, 0);
    // Puts the invoice's lines under items as well, so this map has them under both keys.
    inv.insert("items", inv.value("lineItems"));
    sale = DebtReminders::buildReminderSale(inv, linked, kNow);
    EXPECT_EQ(sale.value("items").toList().first().toMap().value("name").toString(),
        QStringLiteral("Sugar"));
    EXPECT_EQ(sale.value("notes").toString(), QStringLiteral("late"));
    // The paid amount is the debt's 30, not the invoice's 0.
    EXPECT_DOUBLE_EQ(sale.value("amountPaid").toDouble(), 30);

    // The ref is shown as the invoice number even when no invoice was found for it.
    const Debt unknownRef = receivable(100, 0, QStringLiteral("REF-1"));
    EXPECT_EQ(DebtReminders::buildReminderSale({}, unknownRef, kNow).value("invoiceNumber").toString(),
        QStringLiteral("REF-1"));
}

TEST(DebtReminder, PhoneChecksAndPlainSmsText)
{
    Debt::Fields f = receivable(5000, 0, QStringLiteral("INV-1"), QStringLiteral("a_b")).fields();
    // Six digits are too few for the WhatsApp check but pass the SMS check, which is the looser of
    // the two.
    f.partyPhone = QStringLiteral("0712-34");
    EXPECT_EQ(DebtReminders::whatsAppProblem(Debt(f)), QStringLiteral("Invalid phone number."));
    EXPECT_TRUE(DebtReminders::smsProblem(Debt(f)).isEmpty());
    f.partyPhone.clear();
    EXPECT_EQ(DebtReminders::whatsAppProblem(Debt(f)), QStringLiteral("No phone number on file."));
    // The phone is cleared by now, and the text is built all the same. The note a_b holds an
    // underscore, yet none may be in the text.
    const QString text = DebtReminders::smsText(Debt(f), {}, false, kNow);
    EXPECT_FALSE(text.contains(QLatin1Char('*')));
    EXPECT_FALSE(text.contains(QLatin1Char('_')));
    EXPECT_TRUE(text.contains(QStringLiteral("Amount Owed: TZS 5,000")));
}

} // namespace

#include "features/customer/data/customer_providers.h"

namespace {

// The key is the date, or the creation time when the date cannot be read: "created" has the date
// "x" and so sorts by 7 March, ahead of the two from 5 March. Invoices with neither go last in the
// order they came in, and "soon" counts as no time. The c2 invoice is left out, though it is the
// newest.
TEST(CustomerInvoices, NewestFirstByDateThenCreationUndatedLast)
{
    const auto inv = [](const char* id, const char* customer, const char* date, const char* created) {
        Invoice::Fields f;
        f.id = QString::fromLatin1(id);
        f.customerId = QString::fromLatin1(customer);
        f.date = QString::fromLatin1(date);
        f.createdAt = QString::fromLatin1(created);
        return Invoice(f);
    };
    const std::vector<Invoice> all { inv("undated", "c1", "", "soon"),
        inv("morning", "c1", "2025-03-05T08:00:00", ""), inv("other", "c2", "2025-03-09T08:00:00", ""),
        inv("evening", "c1", "2025-03-05T19:30:00", ""), inv("created", "c1", "x", "2025-03-07T10:00:00"),
        inv("undated2", "c1", "", "") };
    QStringList ids;
    for (const QVariantMap& m : customerInvoiceMaps(all, QStringLiteral("c1")))
        ids << m.value("id").toString();
    EXPECT_EQ(ids, (QStringList { "created", "evening", "morning", "undated", "undated2" }));
}

} // namespace
