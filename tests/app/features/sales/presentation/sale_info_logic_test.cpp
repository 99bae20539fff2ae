/*
 * Sale maps are turned into the texts and choices of the sale information sheet, and the results
 * are compared field by field without creating a widget. Each check builds a map, mostly through
 * sale(), and passes it to SaleInfoLogic::of with a set of permissions and the fixed time kNow.
 * The expected texts are in English unless a check switches the language. That setting is shared
 * by the whole process, so the test that changes it also resets it.
 */
#include "features/sales/presentation/widgets/sale_info_logic.h"

#include "core/services/localization_service.h"
#include "core/session/permission_service.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed "now" keeps the overdue cases stable: a due date of 9 March 2025 is one day past.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 30));

// An unpaid sale of 10,000 with no due date. Given values replace the defaults of the same key;
// passing QVariant() keeps the key but makes its value null.
QVariantMap sale(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap m { { u"id"_s, u"inv-1"_s }, { u"invoiceNumber"_s, u"INV-1"_s },
        { u"status"_s, u"unpaid"_s }, { u"totalAmount"_s, 10000 }, { u"amountPaid"_s, 0 },
        { u"date"_s, u"2025-03-05"_s } };
    for (const auto& [k, v] : values)
        m.insert(k, v);
    return m;
}

TEST(SaleInfoLogic, StatusChipOutstandingAndPaymentButton)
{
    // The label is both an expected value and the name of the case in failure messages. An empty
    // `outstanding` means that no amount due is shown.
    struct Case {
        QVariantMap sale;
        SaleInfoLogic::Chip chip;
        const char* label;
        const char* outstanding;
        bool markPaid;
    };
    // "pending" and "unpaid" both read as Sent. A passed due date wins over "partial", with 10,000
    // - 4,000 = 6,000 still due. In the last case returns come off first: 10,000 - 2,000 - 3,000 =
    // 5,000.
    const Case cases[] = {
        { sale({ { u"status"_s, u"pending"_s } }), SaleInfoLogic::Chip::sent, "Sent",
            "Due: TZS 10,000", true },
        { sale({}), SaleInfoLogic::Chip::sent, "Sent", "Due: TZS 10,000", true },
        { sale({ { u"dueDate"_s, u"2025-03-09"_s } }), SaleInfoLogic::Chip::overdue, "Overdue",
            "Due: TZS 10,000", true },
        { sale({ { u"status"_s, u"partial"_s }, { u"amountPaid"_s, 4000 },
              { u"dueDate"_s, u"2025-03-01"_s } }),
            SaleInfoLogic::Chip::overdue, "Overdue", "Due: TZS 6,000", true },
        { sale({ { u"status"_s, u"paid"_s }, { u"amountPaid"_s, 10000 } }),
            SaleInfoLogic::Chip::paid, "Paid", "", false },
        { sale({ { u"status"_s, u"cancelled"_s } }), SaleInfoLogic::Chip::cancelled, "Cancelled",
            "", false },
        // the core takes no payment on a quotation, so none is offered
        { sale({ { u"type"_s, u"quotation"_s }, { u"status"_s, u"sent"_s } }),
            SaleInfoLogic::Chip::quotation, "Quotation", "Due: TZS 10,000", false },
        // the total is net of returns
        { sale({ { u"returnedAmount"_s, 2000 }, { u"status"_s, u"partial"_s },
              { u"amountPaid"_s, 3000 } }),
            SaleInfoLogic::Chip::partial, "Partial", "Due: TZS 5,000", true },
    };
    for (const Case& c : cases) {
        // The owner's permissions are used throughout, so a missing payment button comes from the
        // sale and not from a lack of rights.
        const SaleInfoLogic s = SaleInfoLogic::of(c.sale, PermissionService::owner(), kNow);
        EXPECT_EQ(s.chip, c.chip) << c.label;
        EXPECT_EQ(s.chipLabel, QString::fromUtf8(c.label));
        EXPECT_EQ(s.outstandingText, QString::fromUtf8(c.outstanding)) << c.label;
        EXPECT_EQ(s.canMarkPaid, c.markPaid) << c.label;
    }
    const SaleInfoLogic returned = SaleInfoLogic::of(
        sale({ { u"returnedAmount"_s, 2000 } }), PermissionService::owner(), kNow);
    EXPECT_EQ(returned.totalText, u"TZS 8,000"_s);
    // neither createSale nor editSale: no payment
    EXPECT_FALSE(SaleInfoLogic::of(sale({}), PermissionService(), kNow).canMarkPaid);
    // a cashier sells but records no payments on the owner's credit sales
    const auto member = [](PermissionSet rights) {
        // The same part-paid sale for every set of rights, with 6,000 open. The two calls below
        // differ only in manageDebt, so that right decides the button.
        return SaleInfoLogic::of(sale({ { u"status"_s, u"partial"_s }, { u"amountPaid"_s, 4000 } }),
            PermissionService::forMember(std::move(rights), DataScope::all), kNow)
            .canMarkPaid;
    };
    EXPECT_FALSE(member({ AppPermission::viewSales, AppPermission::createSale }));
    EXPECT_TRUE(member({ AppPermission::viewSales, AppPermission::createSale, AppPermission::manageDebt }));
}

TEST(SaleInfoLogic, HeaderLinesSummaryAndMethod)
{
    LocalizationService::resetForTesting();
    const SaleInfoLogic plain = SaleInfoLogic::of(
        sale({ { u"invoiceNumber"_s, QVariant() }, { u"customerName"_s, u"  "_s },
            { u"paymentMethod"_s, u"bank"_s },
            { u"items"_s,
                QVariantList { QVariantMap { { u"name"_s, u"Sugar"_s }, { u"quantity"_s, 2.0 },
                                   { u"unitPrice"_s, 1500 }, { u"total"_s, 3000 } },
                    QVariantMap { { u"name"_s, u"Bag"_s }, { u"unitPrice"_s, 0 } } } } }),
        PermissionService::owner(), kNow);
    // The invoice number is null here, so the sale's id is shown in its place.
    EXPECT_EQ(plain.number, u"inv-1"_s);
    // A customer name made of spaces counts as no name.
    EXPECT_EQ(plain.customer, u"Walk-in"_s);
    EXPECT_EQ(plain.method, u"Bank Transfer"_s); // the stored "bank" reads as its name
    // There is no discount on this sale, so the summary rows are left out.
    EXPECT_TRUE(plain.summary.isEmpty());
    ASSERT_EQ(plain.lines.size(), 2);
    EXPECT_EQ(plain.lines[0].detail, u"×2.0 · TZS 1,500 each"_s);
    EXPECT_EQ(plain.lines[0].total, u"TZS 3,000"_s);
    // The second line has no quantity and a price of 0, so it gets no detail text.
    EXPECT_EQ(plain.lines[1].detail, QString());

    // Built without sale() so that id and number are both missing; the number then shows as a
    // dash. The M-Pesa reference is added after the name of the method.
    const SaleInfoLogic none = SaleInfoLogic::of(
        { { u"discountAmount"_s, 500 }, { u"totalAmount"_s, 9500 }, { u"paymentMethod"_s, u"mpesa"_s },
            { u"mpesaRef"_s, u"QK12"_s } },
        PermissionService::owner(), kNow);
    EXPECT_EQ(none.number, u"—"_s);
    EXPECT_EQ(none.method, u"M-Pesa QK12"_s);
    ASSERT_EQ(none.summary.size(), 2);
    EXPECT_EQ(none.summary[0].second, u"TZS 9,500"_s); // no subtotal: the total
    EXPECT_EQ(none.summary[1].second, u"-TZS 500"_s);

    // The language is changed before of() is called, because the texts are plain strings in the
    // result.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(SaleInfoLogic::of(sale({}), PermissionService::owner(), kNow).customer,
        u"Mteja wa Njiani"_s);
    LocalizationService::resetForTesting();
    // "credit" says that the sale was not paid at once, so settling it falls back to cash. A
    // method that does bring in money is kept.
    EXPECT_EQ(SaleInfoLogic::settleMethod(sale({ { u"paymentMethod"_s, u"credit"_s } })), u"cash"_s);
    EXPECT_EQ(SaleInfoLogic::settleMethod(sale({ { u"paymentMethod"_s, u"mpesa"_s } })), u"mpesa"_s);
}

} // namespace
