#include "core/services/localization_service.h"
#include "core/session/permission_service.h"
#include "features/invoice/presentation/screens/invoice_detail_logic.h"
#include "features/invoice/presentation/screens/invoice_edit_logic.h"
#include "features/invoice/presentation/screens/sales_return_logic.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivora;
using Tile = InvoiceDetailLogic::Tile;

namespace {

// Checks how a stored sale map becomes what the invoice detail, sales return and invoice edit
// screens show, allow and send on. The tests build small QVariantMap sales, pass them to
// InvoiceDetailLogic, SalesReturnForm or InvoiceEditLogic, and compare the derived tiles, texts,
// amounts and check messages. The detail and edit logic also take a clock, fixed here at 08:00 on
// 5 March 2026 so that date results don't depend on the day of the run. The tests share one
// fixture, which holds the language at English because the expected texts are literal strings.
const QDateTime kNow(QDate(2026, 3, 5), QTime(8, 0));

// Grants exactly the listed rights with the scope held at all data, so differences between members
// in a test come from the rights alone.
PermissionService member(std::initializer_list<AppPermission> rights)
{
    return PermissionService::forMember(PermissionSet(rights), DataScope::all);
}

// Base sale for the detail tests: 10,000 in total with 4,000 paid, which leaves 6,000 open. Tests
// add or overwrite keys on the returned copy.
QVariantMap invoice(const QString& status, const QString& type = QStringLiteral("invoice"))
{
    QVariantMap m { { QStringLiteral("id"), QStringLiteral("s1") },
        { QStringLiteral("invoiceNumber"), QStringLiteral("INV-7") },
        { QStringLiteral("type"), type }, { QStringLiteral("totalAmount"), 10000.0 },
        { QStringLiteral("amountPaid"), 4000.0 } };
    // Tests for null, not empty: a default QString() leaves the key out altogether, while an empty
    // but non-null string would still be stored as a status.
    if (!status.isNull())
        m.insert(QStringLiteral("status"), status);
    return m;
}

// Keeps the tiles in the order the logic returns them, so comparing with an expected list checks
// the order as well as the content. The enabled flags are dropped here and have their own test.
QList<Tile> tilesOf(const QVariantMap& sale, const PermissionService& rights)
{
    QList<Tile> out;
    for (const auto& t : InvoiceDetailLogic(sale, rights, kNow).tiles(false))
        out.append(t.tile);
    return out;
}

class InvoiceDetailLogicTest : public ::testing::Test {
protected:
    // The notifier is reached through a static call and outlives a single test, so a language left
    // by another test would change the expected texts.
    void SetUp() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
    // Runs even when a fatal assertion ends the test body early, so the Swahili part of the share
    // test can't leak into later tests.
    void TearDown() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
};

// Runs one table of sales and rights through both tiles() and canAct(). The two are checked apart
// because the card can be allowed while no tile is offered, as for an owner on a cancelled sale or
// an accountant on a partial one.
TEST_F(InvoiceDetailLogicTest, TilesFollowStatusTypeAndRights)
{
    const PermissionService owner = PermissionService::owner();
    const PermissionService cashier = member({ AppPermission::createSale, AppPermission::viewSales });
    const PermissionService collector
        = member({ AppPermission::createSale, AppPermission::viewSales, AppPermission::manageDebt });
    const PermissionService accountant = member({ AppPermission::issueRefund, AppPermission::viewSales });
    const PermissionService viewer = member({ AppPermission::viewSales });
    struct Case {
        const char* name;
        QVariantMap sale;
        PermissionService rights;
        QList<Tile> tiles;
        bool actionsCard;
    };
    // Read the owner rows against each other: a draft adds markSent, a paid sale swaps the two
    // payment tiles for issueReturn, a quotation swaps them for convert, and a cancelled document
    // offers nothing whatever its type.
    const QList<Case> cases {
        { "no status reads as pending", invoice(QString()), owner,
            { Tile::markPaid, Tile::recordPayment, Tile::edit, Tile::cancel }, true },
        { "draft", invoice(QStringLiteral("draft")), owner,
            { Tile::markPaid, Tile::recordPayment, Tile::markSent, Tile::edit, Tile::cancel }, true },
        { "partial", invoice(QStringLiteral("partial")), owner,
            { Tile::markPaid, Tile::recordPayment, Tile::edit, Tile::cancel }, true },
        { "paid", invoice(QStringLiteral("paid")), owner, { Tile::issueReturn, Tile::edit, Tile::cancel }, true },
        { "cancelled", invoice(QStringLiteral("cancelled")), owner, {}, true },
        { "quotation", invoice(QStringLiteral("sent"), QStringLiteral("quotation")), owner,
            { Tile::convert, Tile::edit, Tile::cancel }, true },
        { "cancelled quotation", invoice(QStringLiteral("cancelled"), QStringLiteral("quotation")), owner, {}, true },
        // Taking money on a sale is recording a payment: a cashier without that right sees none.
        { "cashier without the payment right", invoice(QStringLiteral("draft")), cashier, {}, false },
        { "cashier who records payments", invoice(QStringLiteral("draft")), collector,
            { Tile::markPaid, Tile::recordPayment }, true },
        { "cashier on a quotation", invoice(QStringLiteral("sent"), QStringLiteral("quotation")), cashier, {}, false },
        { "accountant returns a paid sale", invoice(QStringLiteral("paid")), accountant, { Tile::issueReturn }, true },
        { "accountant on a partial sale", invoice(QStringLiteral("partial")), accountant, {}, true },
        { "viewer", invoice(QStringLiteral("partial")), viewer, {}, false },
    };
    for (const Case& c : cases) {
        // The row name is streamed into the message because a failure inside the loop would
        // otherwise not say which case broke.
        EXPECT_EQ(tilesOf(c.sale, c.rights), c.tiles) << c.name;
        EXPECT_EQ(InvoiceDetailLogic(c.sale, c.rights, kNow).canAct(), c.actionsCard) << c.name;
    }
}

// Passes true to tiles() and checks the enabled flags. The tiles must still be listed while busy;
// only their flags change.
TEST_F(InvoiceDetailLogicTest, BusyDisablesOnlyTheTilesThatHonourIt)
{
    QVariantMap paid = invoice(QStringLiteral("paid"));
    QList<std::pair<Tile, bool>> seen;
    for (const auto& t : InvoiceDetailLogic(paid, PermissionService::owner(), kNow).tiles(true))
        seen.append({ t.tile, t.enabled });
    // Opening a return or the editor stays possible on a busy paid sale, while cancel is held
    // back.
    const QList<std::pair<Tile, bool>> expected { { Tile::issueReturn, true }, { Tile::edit, true },
        { Tile::cancel, false } };
    EXPECT_EQ(seen, expected);
    // On a draft, edit alone stays enabled, so markPaid, recordPayment, markSent and cancel must
    // all come back disabled. The tile's number goes into the message to tell them apart.
    for (const auto& t : InvoiceDetailLogic(invoice(QStringLiteral("draft")), PermissionService::owner(), kNow).tiles(true))
        EXPECT_EQ(t.enabled, t.tile == Tile::edit) << int(t.tile);
}

// Uses one partly paid sale that was then returned in full, so payment, return, due date and line
// rules meet in a single map.
TEST_F(InvoiceDetailLogicTest, AmountsDatesAndLines)
{
    QVariantMap m = invoice(QStringLiteral("partial"));
    // Equals the total, so the net is 10,000 - 10,000 = 0. With 4,000 already paid a plain
    // subtraction would give -4,000, yet the outstanding amount must stop at 0.
    m.insert(QStringLiteral("returnedAmount"), 10000.0);
    m.insert(QStringLiteral("creditNoteNumber"), QStringLiteral("CN-1"));
    // A date without a time stands for midnight, eight hours before the fixed clock, which is why
    // the sale is already overdue on its due day.
    m.insert(QStringLiteral("dueDate"), QStringLiteral("2026-03-05"));
    m.insert(QStringLiteral("date"), QStringLiteral("2026-03-01T10:00:00"));
    // Three kinds of entry: a full line, a line with productName instead of name and no quantity,
    // and a string that is no map. The last one is dropped, so both the line list and the item
    // count come to 2.
    m.insert(QStringLiteral("items"),
        QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Rice") },
                           { QStringLiteral("quantity"), 2.0 }, { QStringLiteral("unitPrice"), 2500.0 },
                           { QStringLiteral("total"), 5000.0 }, { QStringLiteral("unit"), QStringLiteral("kg") } },
            QVariantMap { { QStringLiteral("productName"), QStringLiteral("Fix") },
                { QStringLiteral("productType"), QStringLiteral("service") } },
            QStringLiteral("not a line") });
    const InvoiceDetailLogic s(m, PermissionService::owner(), kNow);
    // Fully returned: nothing left to pay, nothing shown as due.
    EXPECT_EQ(s.netTotal(), 0.0);
    EXPECT_EQ(s.outstanding(), 0.0);
    EXPECT_EQ(s.outstandingText(), QString());
    EXPECT_EQ(s.returnedText(), QStringLiteral("Returned: -TZS 10,000 · CN-1"));
    EXPECT_EQ(s.dateText(), QStringLiteral("01/03/2026"));
    // Due today counts from the first moment of the day.
    EXPECT_TRUE(s.overdue());
    EXPECT_EQ(s.overdueText(), QStringLiteral("Due was 05/03/2026"));
    EXPECT_EQ(s.itemCountText(), QStringLiteral("· 2 items"));
    const auto lines = s.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].quantity, QStringLiteral("×2"));
    EXPECT_EQ(lines[0].detail, QStringLiteral("kg · TZS 2,500 each"));
    // The missing quantity is read as 1, not 0.
    EXPECT_EQ(lines[1].quantity, QStringLiteral("×1"));
    EXPECT_TRUE(lines[1].service);
    EXPECT_EQ(s.totalsRows().last().second, QStringLiteral("-TZS 10,000"));

    // Same due date, only the status differs: a paid sale is never overdue, however old its date.
    QVariantMap paid = m;
    paid.insert(QStringLiteral("status"), QStringLiteral("paid"));
    EXPECT_FALSE(InvoiceDetailLogic(paid, PermissionService::owner(), kNow).overdue());
}

// Matching ignores case and surrounding spaces, and two stored spellings of the bank method share
// one label. A method that isn't known, such as "Till 2", is shown as it was stored.
TEST_F(InvoiceDetailLogicTest, PaymentMethodLabels)
{
    const std::pair<const char*, const char*> cases[] = { { "cash", "Cash" }, { "mpesa", "M-Pesa" },
        { "bank", "Bank Transfer" }, { "bank_transfer", "Bank Transfer" }, { "credit", "On Account" },
        { "CASH", "Cash" }, { " Mpesa ", "M-Pesa" }, { "Till 2", "Till 2" } };
    for (const auto& [method, label] : cases) {
        QVariantMap m = invoice(QStringLiteral("paid"));
        m.insert(QStringLiteral("paymentMethod"), QString::fromLatin1(method));
        EXPECT_EQ(InvoiceDetailLogic(m, PermissionService::owner(), kNow).paymentMethodLabel(),
            QString::fromLatin1(label));
    }
}

// Checks the full shared text first, then the SMS link built from the same sale, then the text in
// the other language without lines.
TEST_F(InvoiceDetailLogicTest, ShareTextAndSmsLink)
{
    QVariantMap m = invoice(QStringLiteral("sent"));
    m.insert(QStringLiteral("customerName"), QStringLiteral("Asha *VIP* & Sons"));
    m.insert(QStringLiteral("customerPhone"), QStringLiteral(" 0712 345 678 "));
    m.insert(QStringLiteral("date"), QStringLiteral("2026-03-01T10:00:00"));
    m.insert(QStringLiteral("discountAmount"), 500.0);
    m.insert(QStringLiteral("returnedAmount"), 1000.0);
    m.insert(QStringLiteral("notes"), QStringLiteral("Pay by_Friday"));
    // Uses the other key spellings, lineItems, qty and lineTotal, where the previous sale had
    // items, quantity and total; both must be understood. The figures agree: 10,500 less the 500
    // discount is the 10,000 total.
    m.insert(QStringLiteral("lineItems"),
        QVariantList { QVariantMap { { QStringLiteral("productName"), QStringLiteral("Rice_5kg") },
            { QStringLiteral("qty"), 2 }, { QStringLiteral("unitPrice"), 5250.0 },
            { QStringLiteral("lineTotal"), 10500.0 } } });
    const InvoiceDetailLogic s(m, PermissionService::owner(), kNow);
    const QString bar(21, QChar(0x2501));
    // The total is the document's, not lowered by the return.
    EXPECT_EQ(s.shareText(),
        QStringLiteral("*INVOICE — INV-7*\n") + bar + QStringLiteral("\nCustomer: *Asha *VIP* & Sons*\n"
                                                                     "Date: 01/03/2026\n\n"
                                                                     "• Rice_5kg × 2 @ TZS 5,250 = *TZS 10,500*\n")
            + bar + QStringLiteral("\nDiscount: -TZS 500\n*TOTAL: TZS 10,000*\n\n_Pay by_Friday_\n"));

    const QUrl link = s.smsLink();
    EXPECT_EQ(link.scheme(), QStringLiteral("sms"));
    // Spaces inside the number are removed as well as those around it.
    EXPECT_EQ(link.path(), QStringLiteral("0712345678"));
    // The value is taken still encoded and decoded by hand. The customer name holds an ampersand,
    // which would end the body parameter early if the link didn't percent-encode it.
    const QString body = QUrl::fromPercentEncoding(QUrlQuery(link).queryItemValue(QStringLiteral("body"),
        QUrl::FullyEncoded).toUtf8());
    // SMS has no bold or italic marks, so stars and underscores are removed everywhere, also from
    // typed text: "by_Friday" becomes "byFriday", with no space put in its place.
    EXPECT_FALSE(body.contains(u'*'));
    EXPECT_FALSE(body.contains(u'_'));
    EXPECT_TRUE(body.contains(QStringLiteral("Customer: Asha VIP & Sons"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Pay byFriday")));

    // No phone: no recipient; the text still goes.
    m.remove(QStringLiteral("customerPhone"));
    EXPECT_EQ(InvoiceDetailLogic(m, PermissionService::owner(), kNow).smsLink().path(), QString());

    // The language is switched after the earlier objects were built, and a new object picks it up.
    // The changed type also has to change the heading word.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    m.insert(QStringLiteral("type"), QStringLiteral("quotation"));
    m.remove(QStringLiteral("lineItems"));
    const QString sw = InvoiceDetailLogic(m, PermissionService::owner(), kNow).shareText();
    EXPECT_TRUE(sw.startsWith(QStringLiteral("*NUKUU — INV-7*\n"))) << sw.toStdString();
    // Without lines the empty line is followed by the separator.
    EXPECT_TRUE(sw.contains(QStringLiteral("\n\n") + bar));
}

// Covers the static functions that return a patched copy of the sale map after a payment, return
// or conversion. The map passed in is const and stays as it was.
TEST_F(InvoiceDetailLogicTest, PatchesAfterEachAction)
{
    const QVariantMap m = invoice(QStringLiteral("partial"));
    // The braces hold the sum received, the new paid total and the new status: 4,000 already paid
    // plus 6,000 gives 10,000.
    const QVariantMap paid = InvoiceDetailLogic::afterPayment(m, { 6000, 10000, QStringLiteral("paid") },
        QStringLiteral("bank"), QStringLiteral("pm_bank"));
    EXPECT_EQ(paid.value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    EXPECT_EQ(paid.value(QStringLiteral("amountPaid")).toDouble(), 10000.0);
    EXPECT_EQ(paid.value(QStringLiteral("paymentAccountId")).toString(), QStringLiteral("pm_bank"));
    EXPECT_EQ(InvoiceDetailLogic::paymentMessage({ 6000, 10000, QStringLiteral("paid") }),
        QStringLiteral("Invoice fully paid!"));
    // The message names the sum just received, 2,500, not the running total of 6,500.
    EXPECT_EQ(InvoiceDetailLogic::paymentMessage({ 2500, 6500, QStringLiteral("partial") }),
        QStringLiteral("Payment recorded — TZS 2,500 received."));

    QVariantMap returned = m;
    returned.insert(QStringLiteral("returnedAmount"), 500.0);
    const QVariantMap after = InvoiceDetailLogic::afterReturn(returned,
        QVariantMap { { QStringLiteral("saved"), true }, { QStringLiteral("returnedAmount"), 1500.0 },
            { QStringLiteral("creditNoteNumber"), QStringLiteral("CN-2") } });
    // Returns add up: 500 from before plus 1,500 now. Overwriting instead of adding would lose the
    // earlier return.
    EXPECT_EQ(after.value(QStringLiteral("returnedAmount")).toDouble(), 2000.0);
    EXPECT_TRUE(after.value(QStringLiteral("hasReturn")).toBool());
    EXPECT_EQ(after.value(QStringLiteral("creditNoteNumber")).toString(), QStringLiteral("CN-2"));
    // A result that wasn't saved, or a null one, must leave the map equal to what it was.
    EXPECT_EQ(InvoiceDetailLogic::afterReturn(returned, QVariantMap { { QStringLiteral("saved"), false } }), returned);
    EXPECT_EQ(InvoiceDetailLogic::afterReturn(returned, QVariant()), returned);

    const QVariantMap converted = InvoiceDetailLogic::afterConvert(invoice(QStringLiteral("draft"), QStringLiteral("quotation")));
    // Conversion changes two keys at once: a draft quotation comes out as an invoice that counts
    // as sent, not as a draft invoice.
    EXPECT_EQ(converted.value(QStringLiteral("type")).toString(), QStringLiteral("invoice"));
    EXPECT_EQ(converted.value(QStringLiteral("status")).toString(), QStringLiteral("sent"));

    // Mark as Paid settles an on-account sale as cash.
    QVariantMap credit = m;
    credit.insert(QStringLiteral("paymentMethod"), QStringLiteral("credit"));
    credit.insert(QStringLiteral("paymentAccountId"), QString());
    const InvoiceDetailLogic c(credit, PermissionService::owner(), kNow);
    EXPECT_EQ(c.markPaidMethod(), QStringLiteral("cash"));
    // An empty account id is reported as no account at all, so callers need only test for nullopt.
    EXPECT_EQ(c.markPaidAccount(), std::nullopt);
}

} // namespace

namespace {

using Form = SalesReturnForm;

// Decodes as UTF-8 because the expected text holds a long dash, which fromLatin1 would turn into
// several wrong characters.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// A sale with a tenth taken off: 3,420 / 3,800 = 0.9. The subtotal fits the quantities as the form
// reads them, 2 × 1,500 + 1 × 800 + 1 × 0. One line has a text quantity and one a blank product
// id.
QVariantMap soldMap()
{
    // The quantity is a QVariant so that a line can carry a fraction, a whole number or text.
    const auto line = [](const char* id, const char* name, const QVariant& qty, double price) {
        return QVariantMap { { QStringLiteral("productId"), QString::fromLatin1(id) },
            { QStringLiteral("name"), QString::fromLatin1(name) }, { QStringLiteral("quantity"), qty },
            { QStringLiteral("unitPrice"), price } };
    };
    return { { QStringLiteral("id"), QStringLiteral("s1") }, { QStringLiteral("invoiceNumber"), QStringLiteral("INV-1") },
        { QStringLiteral("subtotal"), 3800.0 }, { QStringLiteral("totalAmount"), 3420.0 },
        { QStringLiteral("lineItems"), QVariantList() },
        { QStringLiteral("items"),
            QVariantList { line("p-1", "Rice", 2.5, 1500), line("svc", "Delivery", QStringLiteral("x"), 800),
                line("", "Bag", 1, 0) } } };
}

// A new form starts with its lines selected at the full sold quantity; the test steps down from
// there and then lowers the limits.
TEST_F(InvoiceDetailLogicTest, ReturnLinesStepperAndWhatIsLeft)
{
    Form form(soldMap());
    ASSERT_EQ(form.lines().size(), 3); // "items" when "lineItems" is empty
    EXPECT_EQ(form.lines()[0].soldQty, 2); // 2.5 is cut down
    EXPECT_EQ(form.lines()[1].soldQty, 1); // a text quantity counts as 1
    EXPECT_TRUE(form.lines()[0].selected);
    EXPECT_EQ(form.lines()[0].returnQty, 2);
    EXPECT_FALSE(form.lines()[0].canIncrease());
    form.step(0, -1);
    form.step(0, -1); // never below 1
    EXPECT_EQ(form.lines()[0].returnQty, 1);
    EXPECT_FALSE(form.lines()[0].canDecrease());

    // One of the two was returned before and the delivery is gone: the limits follow.
    form.limitTo({ { QStringLiteral("p-1"), 1.0 }, { QStringLiteral("Bag"), 1.0 } });
    // The map gives what is left, by product id, or by name for the bag, whose id is blank. The
    // delivery isn't in it, and a missing entry means nothing left, not unlimited.
    EXPECT_EQ(form.lines()[0].limit, 1);
    EXPECT_FALSE(form.lines()[0].canIncrease());
    EXPECT_FALSE(form.lines()[1].enabled());
    EXPECT_FALSE(form.lines()[1].selected);
    form.toggle(1); // a line with nothing left stays off
    EXPECT_FALSE(form.lines()[1].selected);
    // Two lines of one product share what is left, in order.
    QVariantMap twice = soldMap();
    twice.insert(QStringLiteral("items"),
        QVariantList { QVariantMap { { QStringLiteral("productId"), QStringLiteral("p-1") }, { QStringLiteral("quantity"), 2 } },
            QVariantMap { { QStringLiteral("productId"), QStringLiteral("p-1") }, { QStringLiteral("quantity"), 2 } } });
    const Form shared(twice, QHash<QString, double> { { QStringLiteral("p-1"), 3.0 } });
    // Three are left for two lines of 2: the first takes its full 2 and the second gets the
    // remaining 1. Giving both a limit of 2 would allow 4 to be returned.
    EXPECT_EQ(shared.lines()[0].limit, 2);
    EXPECT_EQ(shared.lines()[1].limit, 1);
}

// The credit is the line value scaled by total / subtotal, then capped at total - returned. With
// VAT that is 5,000 × 10,620 / 10,000 = 5,310; in the capped row 2,700 is cut to 2,700 - 2,000 =
// 700. Without a subtotal the ratio can't be formed and the credit is 0.
TEST_F(InvoiceDetailLogicTest, ReturnCreditIsWhatTheNoteBooks)
{
    struct Case {
        const char* name;
        double subtotal, total, returned, lineValue, credit;
    };
    const Case cases[] = {
        { "discounted sale", 3000, 2700, 0, 3000, 2700 },
        { "with VAT", 10000, 10620, 0, 5000, 5310 },
        { "capped at what is left", 3000, 2700, 2000, 3000, 700 },
        { "no subtotal", 0, 0, 0, 1200, 0 },
    };
    for (const Case& c : cases) {
        const QVariantMap invoice { { QStringLiteral("subtotal"), c.subtotal }, { QStringLiteral("totalAmount"), c.total },
            { QStringLiteral("returnedAmount"), c.returned } };
        EXPECT_DOUBLE_EQ(SalesReturn::creditFor(invoice, c.lineValue), c.credit) << c.name;
    }
    Form form(soldMap());
    // Switching off the bag and the delivery leaves only the rice, so the scaling can be checked
    // on one line: 3,000 × 0.9 = 2,700.
    form.toggle(2);
    form.toggle(1);
    // 2 × 1,500 of a sale discounted by a tenth.
    EXPECT_DOUBLE_EQ(form.lineValue(), 3000.0);
    EXPECT_DOUBLE_EQ(form.creditAmount(), 2700.0);
}

// Walks one form through its states, so the order of the steps matters: later expectations rely on
// the selection, reason and replacement set before them.
TEST_F(InvoiceDetailLogicTest, ReturnReasonsProofStockRowAndChecks)
{
    const QSet<QString> services { QStringLiteral("svc") };
    Form form(soldMap());
    // The stock row depends on which kinds of line are selected. Goods together with a service
    // give the toggle plus a note, a service without stock goods gives the note alone, and goods
    // alone give the plain toggle.
    EXPECT_EQ(form.stockRow(services), Form::StockRow::toggleWithServices);
    form.toggle(0);
    EXPECT_EQ(form.stockRow(services), Form::StockRow::servicesNote);
    form.toggle(1);
    EXPECT_EQ(form.stockRow(services), Form::StockRow::none); // a line without a product never restocks
    form.toggle(2);
    EXPECT_EQ(form.check(), QStringLiteral("Select at least one item to return"));
    form.toggle(0);
    EXPECT_EQ(form.stockRow(services), Form::StockRow::toggle);

    // check() reports one problem at a time: first the selection, then the reason, the proof photo
    // and the replacement.
    EXPECT_EQ(form.check(), QStringLiteral("Choose a reason for the return"));
    form.pickReason(Form::Reason::defective);
    // Picking this reason switches restocking off by itself, and changing to another reason later
    // doesn't switch it back on.
    EXPECT_FALSE(form.restock());
    EXPECT_TRUE(form.proofRequired());
    EXPECT_EQ(form.check(), QStringLiteral("Attach a proof photo for a damaged-goods return"));
    form.pickReason(Form::Reason::other);
    EXPECT_FALSE(form.restock()); // stays off
    EXPECT_FALSE(form.proofRequired());
    form.setNote(QStringLiteral("  box torn  "));
    // The note is trimmed before it is joined to the reason's label.
    EXPECT_EQ(form.composedReason(), s("Other — box torn"));

    form.setExchange(true);
    EXPECT_EQ(form.check(), QStringLiteral("Select a replacement product for the exchange"));
    // Every name contains "rice". Leaving out the service leaves six matches, and the limit of
    // five then drops the last, id 7. A blank type counts as goods.
    const QList<Form::Product> products { { "1", "Rice 5kg", "stock", 3, "bag", 9000 }, { "2", "Rice delivery", "service", 0, "", 0 },
        { "3", "Brown rice", "stock", 0, "kg", 3000 }, { "4", "Rice 1kg", "", 1, "kg", 1 }, { "5", "Rice 2kg", "", 1, "kg", 1 },
        { "6", "Rice 10kg", "", 1, "kg", 1 }, { "7", "Rice 25kg", "", 1, "kg", 1 } };
    const QList<Form::Product> found = Form::suggestions(products, QStringLiteral(" RICE "));
    ASSERT_EQ(found.size(), 5); // services skipped, out of stock offered, five at most
    // Id 3 has no stock but still takes second place, which shows that list order is kept.
    EXPECT_EQ(found[1].id, QStringLiteral("3"));
    form.chooseReplacement(found[0]);
    form.setExchange(false);
    form.setExchange(true);
    EXPECT_EQ(form.check(), std::nullopt); // the replacement stays chosen
    EXPECT_FALSE(form.needsAccount()); // an exchange moves no money
    form.setExchange(false);
    EXPECT_TRUE(form.needsAccount()); // the picker's map names no account
    const SalesReturnRequest request = form.request(services);
    // Only the rice is still selected, so one line is sent. The request follows the exchange
    // switch, not the replacement that is still remembered.
    ASSERT_EQ(request.lines.size(), 1);
    EXPECT_EQ(request.reasonCategory, QStringLiteral("other"));
    EXPECT_FALSE(request.exchange);
}

} // namespace

namespace {

using Edit = InvoiceEditLogic;

// Reads two stored sales, one sent and one on-account draft, and checks the fallbacks used where a
// key is missing, empty or not a number.
TEST_F(InvoiceDetailLogicTest, EditFormReadsTheSaleMap)
{
    const QVariantMap sale { { QStringLiteral("type"), QStringLiteral("invoice") }, { QStringLiteral("status"), QStringLiteral("sent") },
        { QStringLiteral("vatAmount"), 180.0 }, { QStringLiteral("discountAmount"), 100.0 },
        { QStringLiteral("paymentMethod"), QStringLiteral("bank_transfer") }, { QStringLiteral("paymentAccountId"), QString() },
        { QStringLiteral("customerName"), QStringLiteral("Asha") }, { QStringLiteral("date"), QStringLiteral("2026-03-01T10:00:00") },
        { QStringLiteral("items"),
            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Rice") }, { QStringLiteral("quantity"), 2.5 },
                               { QStringLiteral("unitPrice"), 1500.40 } },
                QVariantMap { { QStringLiteral("name"), QStringLiteral("Bag") }, { QStringLiteral("quantity"), QStringLiteral("x") } } } } };
    const Edit e(false, sale, kNow);
    EXPECT_TRUE(e.vat); // no "vatApplied": on when VAT was stored
    EXPECT_EQ(e.accountId, QStringLiteral("pm_bank")); // the method's account
    ASSERT_EQ(e.lines.size(), 2);
    // Quantities follow the same rule as in the return form: 2.5 is cut to 2 and text becomes 1.
    EXPECT_EQ(e.lines[0].value.qty, 2);
    EXPECT_EQ(e.lines[1].value.qty, 1);
    EXPECT_DOUBLE_EQ(e.lines[0].value.unitPrice, 1500.40); // as stored, not rounded
    EXPECT_EQ(Edit::date(e.invoiceDate), QStringLiteral("01/03/2026"));
    ASSERT_TRUE(e.customer);
    // The map has only the customer's name, so the choice is built without a known limit and holds
    // 0.
    EXPECT_EQ(e.customer->creditLimit, 0.0);
    EXPECT_FALSE(e.finalising(false)); // stored as sent

    Edit credit(false, QVariantMap { { QStringLiteral("paymentMethod"), QStringLiteral("credit") },
                           { QStringLiteral("status"), QStringLiteral("draft") } }, kNow);
    EXPECT_TRUE(credit.onAccount);
    // A sale on account takes no money now, so no payment account may be filled in.
    EXPECT_FALSE(credit.accountId);
    EXPECT_EQ(credit.lines.size(), 1); // one blank line
    // Finalising means that a stored draft is saved as more than a draft. Saving it as a draft
    // again isn't finalising, nor is saving a sale that was already sent.
    EXPECT_TRUE(credit.finalising(false));
    EXPECT_FALSE(credit.finalising(true));
    // Lines keep their keys: removing one never hands its card to another.
    const int second = credit.addLine();
    // The line is looked up by its key, not its position, so the name must still belong to that
    // key after the first line is removed.
    credit.line(second)->value.name = QStringLiteral("Soap");
    credit.removeLine(credit.lines.first().key);
    ASSERT_EQ(credit.lines.size(), 1);
    EXPECT_EQ(credit.lines.first().key, second);
    EXPECT_EQ(credit.lines.first().value.name, QStringLiteral("Soap"));
    credit.removeLine(second); // the last line stays
    EXPECT_EQ(credit.lines.size(), 1);
}

// Tax is taken after the discount: (10,000 - 1,000) × 0.18 = 1,620, and 9,000 + 1,620 = 10,620. A
// discount of 9,000 on 5,000 counts as 5,000 only. The subtotal itself may go below zero, 1,000 -
// 1,500 = -500, but the discount and total then stop at 0.
TEST_F(InvoiceDetailLogicTest, EditTotals)
{
    struct Case {
        const char* name;
        double price, lineDiscount, discount;
        bool vat;
        double sub, eff, tax, total;
    };
    const Case cases[] = {
        { "VAT after discount", 10000, 0, 1000, true, 10000, 1000, 1620, 10620 },
        { "discount above the subtotal", 5000, 0, 9000, true, 5000, 5000, 0, 0 },
        { "negative subtotal", 1000, 1500, 200, false, -500, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Edit e(false, {}, kNow);
        // An empty sale still opens with one blank line of quantity 1, so index 0 exists and the
        // price alone makes the subtotal.
        e.lines[0].value.unitPrice = c.price;
        e.lines[0].value.lineDiscount = c.lineDiscount;
        e.discount = c.discount;
        e.vat = c.vat;
        EXPECT_DOUBLE_EQ(e.subtotal(), c.sub) << c.name;
        EXPECT_DOUBLE_EQ(e.effectiveDiscount(), c.eff) << c.name;
        EXPECT_DOUBLE_EQ(e.vatAmount(), c.tax) << c.name;
        EXPECT_DOUBLE_EQ(e.grandTotal(), c.total) << c.name;
    }
}

// Fixes one problem after another on the same form, so that the next message in the order comes
// up.
TEST_F(InvoiceDetailLogicTest, EditChecksInOrder)
{
    const QVariantMap draftSale { { QStringLiteral("status"), QStringLiteral("draft") } };
    Edit e(false, draftSale, kNow);
    EXPECT_EQ(e.check(false, std::nullopt), QStringLiteral("Add at least one item"));
    e.lines[0].value = { QStringLiteral("p-1"), QStringLiteral("Rice"), 1000, 3, 0, QStringLiteral("kg") };
    e.onAccount = true;
    EXPECT_EQ(e.check(false, std::nullopt), QStringLiteral("Please select a customer before recording a credit sale."));
    EXPECT_EQ(e.check(true, std::nullopt), std::nullopt); // a draft skips the rest
    // The customer owes 4,500, given as text, against a limit of 5,000. That leaves 500, and the
    // line of 3 × 1,000 goes beyond it.
    e.customer = Edit::CustomerChoice { QStringLiteral("c-1"), QStringLiteral("Asha"), {}, QStringLiteral("4500"), 5000 };
    EXPECT_EQ(e.check(false, std::nullopt), QStringLiteral("Credit limit exceeded. Asha can only borrow TZS 500 more."));
    // A limit of 0 means that no limit is applied, so the check moves on to stock.
    e.customer->creditLimit = 0;
    const QList<Edit::Product> products { { QStringLiteral("p-1"), QStringLiteral("Rice"), QStringLiteral("stock"), 2 } };
    EXPECT_EQ(e.check(false, products), QStringLiteral("Only 2 of Rice in stock."));
    EXPECT_EQ(e.check(false, std::nullopt), std::nullopt); // still loading: no check
    // Products that failed to load are different from products still loading: the error stops the
    // save, while plain nullopt lets it through.
    EXPECT_EQ(e.check(false, std::nullopt, QStringLiteral("no network")), QStringLiteral("Save failed: no network"));
    e.onAccount = false;
    // The stock is still too low here, yet the account message comes first, so the account is
    // checked before stock.
    EXPECT_EQ(e.check(false, products), QStringLiteral("Select an activated payment account"));
    e.accountId = QStringLiteral("pm_cash");
    const QList<Edit::Product> none { { QStringLiteral("p-1"), QStringLiteral("Rice"), QStringLiteral("stock"), 0 } };
    EXPECT_EQ(e.check(false, none), QStringLiteral("Rice is out of stock."));
    e.quotation = true;
    EXPECT_EQ(e.check(false, none), std::nullopt); // a quotation takes no stock
}

} // namespace
