/*
 * Checks how an invoice is written as a cloud document and as a sale map, and how it is read back
 * from documents of many shapes. The writing and copying tests start from one filled invoice and
 * state their expectations as small changes to it. Writing yields an ordered map, because the
 * order of the keys is checked too. Reading accepts aliases, numbers held as text and missing
 * keys, and throws for a few values of the wrong kind.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "ledger/documents/sale_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/invoice.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// The change runs after the defaults, so it can replace or clear any of them. The amounts agree at
// first (2 x 500 = 1000, plus 180 tax = 1180, of which 500 is paid), but nothing is worked out
// again when a change touches one of them.
Invoice sale(const std::function<void(Invoice::Fields&)>& change = {})
{
    Invoice::Fields f;
    f.id = "inv-1";
    f.customerId = "c-1";
    f.customerName = "Asha";
    f.customerPhone = "0712345678";
    f.invoiceNumber = "INV-0042";
    f.date = "2025-03-05T10:15:00.000";
    f.dueDate = "2025-04-05";
    f.status = "partial";
    f.type = "invoice";
    f.subtotal = 1000;
    f.discountAmount = 0;
    f.tax = 180;
    f.total = 1180;
    f.amountPaid = 500;
    f.paymentMethod = "mpesa";
    f.paymentAccountId = "pm_mpesa";
    // The second line has no id and a base price of 0, which is the case where the written line
    // leaves basePrice out.
    f.items = {
        InvoiceItem({ .id = "p-1",
            .name = "Soda",
            .description = "",
            .quantity = 2,
            .unitPrice = 500,
            .total = 1000,
            .basePrice = 450 }),
        InvoiceItem({ .id = "",
            .name = "Delivery",
            .description = "free text",
            .quantity = 1,
            .unitPrice = 0,
            .total = 0,
            .basePrice = 0 }),
    };
    f.note = "asante";
    f.createdBy = "uid-1";
    f.createdAt = "2025-03-05T10:15:00.000";
    f.updatedAt = "2025-03-05T10:16:00.000";
    if (change)
        change(f);
    return Invoice(f);
}

} // namespace

TEST(InvoiceTest, DocumentRoundTrip)
{
    // The plain sale, one whose return keys are written, and a quotation with an empty line list.
    const Invoice cases[] = {
        sale(),
        sale([](auto& f) {
            f.hasReturn = true;
            f.returnedAmount = 300;
            f.creditNoteNumber = "CN-1";
        }),
        sale([](auto& f) {
            f.type = "quotation";
            f.status = "sent";
            f.items.clear();
        }),
    };
    for (const Invoice& invoice : cases) {
        const OrderedMap doc = invoice.toFirestore();
        // The document does not carry the id, so it is handed in again on reading.
        EXPECT_EQ(Invoice::fromFirestore(doc.toVariantMap(), invoice.id()), invoice);
        // The second pass goes through JSON text, so the result cannot depend on types that live
        // just in the in-memory map.
        const auto payload = OrderedJson::parseObject(OrderedJson::write(doc));
        ASSERT_TRUE(payload);
        EXPECT_EQ(Invoice::fromFirestore(payload->toVariantMap(), invoice.id()), invoice);
    }
}

TEST(InvoiceTest, WritesItsKeysInOrderLeavingOutEmptyOptionalOnes)
{
    struct Case {
        Invoice invoice;
        QStringList keys;
    };
    // The keys the three cases share, in the order they are written; the optional ones follow.
    const QStringList head { "customerId", "customerName", "customerPhone", "invoiceNumber", "date",
        "dueDate", "status", "type", "subtotal", "discountAmount", "tax", "vatAmount", "total",
        "totalAmount", "amount", "amountPaid", "paymentMethod" };
    const Case cases[] = {
        { sale(),
            head
                + QStringList { "paymentAccountId", "items", "note", "createdBy", "createdAt",
                    "updatedAt" } },
        { sale([](auto& f) {
             f.paymentAccountId = "";
             f.createdBy = "";
             f.returnedAmount = 50;
         }),
            head + QStringList { "items", "note", "createdAt", "updatedAt" } },
        { sale([](auto& f) {
             // With the flag set the amount is written. The credit note number is still empty, so
             // its key stays out.
             f.hasReturn = true;
             f.returnedAmount = 50;
         }),
            head
                + QStringList { "paymentAccountId", "items", "note", "createdBy", "createdAt",
                    "updatedAt", "hasReturn", "returnedAmount" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.invoice.toFirestore().keys(), c.keys);

    const OrderedMap doc = sale().toFirestore();
    // Tax goes out under two names and the total under three, and the values must agree whichever
    // name a reader takes.
    EXPECT_EQ(doc.value("vatAmount"), doc.value("tax"));
    EXPECT_EQ(doc.value("totalAmount"), doc.value("total"));
    EXPECT_EQ(doc.value("amount"), doc.value("total"));
    // Whole amounts stay doubles, which is why the text below has 2.0 and 1000.0 and not 2 and
    // 1000.
    EXPECT_EQ(doc.value("total").metaType().id(), QMetaType::Double);
    const QByteArray lines = OrderedJson::write(doc.value("items"));
    // Compared as exact text. The id is repeated as productId and the quantity as qty, and the
    // delivery line, whose base price is 0, has no basePrice.
    EXPECT_EQ(lines,
        R"([{"id":"p-1","productId":"p-1","name":"Soda","description":"","quantity":2.0,"qty":2.0,"unitPrice":500.0,"total":1000.0,"basePrice":450.0},)"
        R"({"id":"","productId":"","name":"Delivery","description":"free text","quantity":1.0,"qty":1.0,"unitPrice":0.0,"total":0.0}])");
}

TEST(InvoiceTest, ReadsTheDocumentsOfEveryWriter)
{
    // One moment serves all timestamp cases; it reads back as text with milliseconds and no zone.
    const auto created = CloudTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 30)));
    // A case's document holds just the keys it is about, so the rest of the invoice takes its
    // defaults.
    struct Case {
        const char* label;
        QVariantMap doc;
        std::function<bool(const Invoice&)> holds;
    };
    const Case cases[] = {
        { "empty items fall back to lineItems",
            { { "items", QVariantList {} },
                { "lineItems",
                    QVariantList { QVariantMap { { "productName", "Chai" }, { "qty", 3 },
                        { "unitPrice", 200 }, { "lineTotal", 550 } } } } },
            [](auto& i) {
                // The given lineTotal of 550 is not 3 x 200 = 600, which shows that a stored total
                // wins over multiplying.
                return i.items().size() == 1 && i.items()[0].name() == "Chai"
                    && i.items()[0].quantity() == 3.0 && i.items()[0].total() == 550.0;
            } },
        { "no lines at all", {}, [](auto& i) { return i.items().isEmpty(); } },
        { "non-map lines skipped",
            { { "items", QVariantList { "x", 3, QVariantMap { { "name", "A" } } } } },
            [](auto& i) { return i.items().size() == 1; } },
        { "direct sale line id",
            { { "items",
                QVariantList { QVariantMap { { "inventoryItemId", "p-9" }, { "qty", 2 } } } } },
            [](auto& i) { return i.items()[0].id() == "p-9"; } },
        { "line without quantity or total",
            { { "items", QVariantList { QVariantMap { { "unitPrice", 250 } } } } },
            [](auto& i) {
                // A missing quantity counts as 1, and the missing total becomes 1 x 250.
                return i.items()[0].quantity() == 1.0 && i.items()[0].total() == 250.0;
            } },
        { "totalAmount when total missing", { { "totalAmount", 1500 } },
            [](auto& i) { return i.total() == 1500.0; } },
        { "total wins when both present", { { "total", 1200 }, { "totalAmount", 1500 } },
            [](auto& i) { return i.total() == 1200.0; } },
        { "amount as the third choice", { { "amount", 900 } },
            [](auto& i) { return i.total() == 900.0; } },
        { "vatAmount alias", { { "vatAmount", 18 } }, [](auto& i) { return i.tax() == 18.0; } },
        { "notes alias", { { "notes", "n" } }, [](auto& i) { return i.note() == "n"; } },
        { "numbers held as text",
            { { "subtotal", "1500" }, { "amountPaid", "12.5" }, { "discountAmount", "abc" } },
            [](auto& i) {
                // Text that is a number is read as one; "abc" becomes 0 and raises no error.
                return i.subtotal() == 1500.0 && i.amountPaid() == 12.5
                    && i.discountAmount() == 0.0;
            } },
        { "truth value as amount", { { "amountPaid", true } },
            [](auto& i) { return i.amountPaid() == 0.0; } },
        { "status and type defaults", {},
            [](auto& i) { return i.status() == "pending" && i.type() == "invoice"; } },
        { "number in a text key", { { "invoiceNumber", 42 } },
            [](auto& i) { return i.invoiceNumber() == "42"; } },
        { "direct sale: date from the server createdAt", { { "createdAt", created.toVariant() } },
            [](auto& i) {
                return i.date() == "2025-03-05T09:30:00.000" && i.createdAt() == i.date();
            } },
        { "invoiceDate before createdAt",
            { { "invoiceDate", created.toVariant() }, { "createdAt", "2020-01-01" } },
            [](auto& i) { return i.date() == "2025-03-05T09:30:00.000"; } },
        { "timestamp due date", { { "dueDate", created.toVariant() } },
            [](auto& i) { return i.dueDate() == "2025-03-05T09:30:00.000"; } },
        { "a number as a date reads empty", { { "date", 1741156200000LL } },
            [](auto& i) { return i.date().isEmpty(); } },
        { "return fields",
            { { "hasReturn", true }, { "returnedAmount", 300 }, { "creditNoteNumber", "CN-2" } },
            [](auto& i) {
                return i.hasReturn() && i.returnedAmount() == 300.0
                    && i.creditNoteNumber() == "CN-2";
            } },
        { "id from the caller", { { "id", "ignored" } },
            [](auto& i) { return i.id() == "doc-7"; } },
    };
    // The id comes from the argument in all cases, even where the document has an "id" of its own.
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(Invoice::fromFirestore(c.doc, "doc-7"))) << c.label;

    // Here reading is strict: text in the return flag or in place of the line list throws, whereas
    // an unreadable amount falls back to 0.
    EXPECT_THROW(Invoice::fromFirestore({ { "hasReturn", "yes" } }, "x"), DocumentFormatError);
    EXPECT_THROW(Invoice::fromFirestore({ { "lineItems", "x" } }, "x"), DocumentFormatError);
}

TEST(InvoiceTest, CopyReplacesOnlyItsSevenFields)
{
    const Invoice invoice = sale();
    EXPECT_EQ(invoice.copyWith({}), invoice);
    // Paying the full 1180 leaves the status at "partial": the copy changes what it is told to and
    // derives nothing.
    EXPECT_EQ(
        invoice.copyWith({ .amountPaid = 1180.0 }), sale([](auto& f) { f.amountPaid = 1180; }));
    EXPECT_EQ(invoice.copyWith({ .id = "n",
                  .status = "paid",
                  .type = "quotation",
                  .paymentMethod = "cash",
                  .paymentAccountId = "pm_cash",
                  .updatedAt = "u" }),
        sale([](auto& f) {
            f.id = "n";
            f.status = "paid";
            f.type = "quotation";
            f.paymentMethod = "cash";
            f.paymentAccountId = "pm_cash";
            f.updatedAt = "u";
        }));
}

TEST(SaleMapTest, CarriesEveryKeyWithItsAliases)
{
    // A sale map carries its keys even when the values are empty or false, unlike the cloud
    // document. The account is emptied here to show its key stays.
    const OrderedMap map = SaleMap::fromInvoice(sale([](auto& f) { f.paymentAccountId = ""; }));
    EXPECT_EQ(map.keys(),
        QStringList({ "id", "customerId", "customerName", "customerPhone", "invoiceNumber", "date",
            "dueDate", "status", "paymentStatus", "type", "subtotal", "discountAmount", "tax",
            "vatAmount", "total", "totalAmount", "amount", "amountPaid", "paymentMethod",
            "paymentAccountId", "items", "note", "notes", "createdBy", "createdAt", "updatedAt",
            "hasReturn", "returnedAmount", "creditNoteNumber" }));
    EXPECT_EQ(map.value("tax").toDouble(), 180.0);
    EXPECT_EQ(map.value("vatAmount").toDouble(), 180.0);
    for (const char* key : { "total", "totalAmount", "amount" })
        EXPECT_EQ(map.value(key).toDouble(), 1180.0) << key;
    EXPECT_EQ(map.value("paymentAccountId"), QString(""));
    // Repeats the status under a second name, as total and tax are repeated above.
    EXPECT_EQ(map.value("paymentStatus"), "partial");
    EXPECT_EQ(readInvoiceTotal(map), 1180.0);
    EXPECT_EQ(readSaleDate(map), QDateTime(QDate(2025, 3, 5), QTime(10, 15)));

    // A sale map reads back as the same invoice.
    EXPECT_EQ(Invoice::fromFirestore(map.toVariantMap(), "inv-1"),
        sale([](auto& f) { f.paymentAccountId = ""; }));
}
