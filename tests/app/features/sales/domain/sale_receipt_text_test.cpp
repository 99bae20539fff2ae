/*
 * Builds the text receipt of one sample sale and compares it, as a whole for an English invoice
 * and piece by piece for a Swahili quotation. The quotation is the same sale with its type and
 * items changed, which shows what the type alone leaves out. The SMS link is made from the
 * finished receipt and must have lost the markup characters.
 */
#include "core/services/localization_service.h"
#include "features/sales/domain/sale_receipt_text.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

QVariantMap sale()
{
    // Sold at 800 against a base price of 1000. This gap is what the receipt turns into a
    // discount.
    QVariantMap line { { QStringLiteral("name"), QStringLiteral("Sugar") },
        { QStringLiteral("qty"), 2.0 }, { QStringLiteral("unitPrice"), 800.0 },
        { QStringLiteral("basePrice"), 1000.0 }, { QStringLiteral("total"), 1600.0 } };
    // The blank customer name has to print as Walk-in, and discountAmount stays 0 so that the
    // printed discount can come only from the line prices.
    return { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-202503-AB12CD34") },
        { QStringLiteral("customerName"), QStringLiteral("  ") },
        { QStringLiteral("date"), QStringLiteral("2025-03-05T10:00:00.000") },
        { QStringLiteral("dueDate"), QStringLiteral("2025-04-01") },
        { QStringLiteral("type"), QStringLiteral("invoice") },
        { QStringLiteral("items"), QVariantList { line } },
        { QStringLiteral("subtotal"), 1600.0 }, { QStringLiteral("discountAmount"), 0.0 },
        { QStringLiteral("vatAmount"), 0.0 }, { QStringLiteral("totalAmount"), 1600.0 },
        { QStringLiteral("amountPaid"), 1000.0 }, { QStringLiteral("paymentMethod"), QStringLiteral("MPESA") },
        { QStringLiteral("mpesaRef"), QStringLiteral("QX12") } };
}

TEST(SaleReceiptText, WholeReceiptWithMarkdownAndBalance)
{
    const QString text = SaleReceiptText::build(sale(), QStringLiteral("Duka_la *Mama*"), QStringLiteral("Neema"));
    // The line shows the base price, 2 × 1000 = 2000, and the discount is what separates that from
    // the total: 2000 − 1600 = 400. The balance is 1600 − 1000 = 600. A VAT of 0 gets no line, and
    // the marks within the shop name stay as they are.
    const QString expected = QString::fromUtf8(
        "*INVOICE*\n════════════════════════════\n*DUKA_LA *MAMA**\n════════════════════════════\n"
        "*Date:* 5 Mar 2025\n*Due:* 1 Apr 2025\n*No.:* INV-202503-AB12CD34\n*Customer:* Walk-in\n"
        "────────────────────────────\n*ITEMS:*\n1. Sugar\n   2.0 × TSh 1000 = *TSh 2000*\n"
        "────────────────────────────\nSubtotal: TSh 2000\nDiscount: -TSh 400\n"
        "*TOTAL: TSh 1600*\n*Paid:* TSh 1000\n*Balance Due:* TSh 600\nPayment: M-Pesa\nRef: QX12\n"
        "────────────────────────────\nPrinted by: Neema\n_Powered by *Kivora*_ 📊\n");
    EXPECT_EQ(text, expected);
    const QString sms = SaleReceiptText::smsLink(text).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(sms.startsWith(QStringLiteral("sms:?body=")));
    // Decoded first, since an asterisk that was percent-encoded would otherwise go unnoticed.
    EXPECT_FALSE(QUrl::fromPercentEncoding(sms.toUtf8()).contains(QLatin1Char('*')));
    EXPECT_FALSE(QUrl::fromPercentEncoding(sms.toUtf8()).contains(QLatin1Char('_')));
    EXPECT_FALSE(sms.contains(QLatin1Char(' ')));
}

TEST(SaleReceiptText, QuotationInSwahili)
{
    QVariantMap q = sale();
    // Written with a capital letter, it is still recognised as a quotation.
    q.insert(QStringLiteral("type"), QStringLiteral("Quotation"));
    // Without items there is no items heading, and no line from which a discount could be derived.
    q.insert(QStringLiteral("items"), QVariantList {});
    // The language is shared by the whole process, so it is set just for the build and put back
    // before the checks; the other test expects English.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    const QString text = SaleReceiptText::build(q, QStringLiteral("Duka"), QStringLiteral("Neema"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    EXPECT_TRUE(text.startsWith(QStringLiteral("*NUKUU*\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("*Mteja:* Mteja wa kawaida\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Malipo:*"))); // no due line
    // The map still says 1000 was paid, but a quotation does not print payments.
    EXPECT_FALSE(text.contains(QStringLiteral("Imelipwa")));
    EXPECT_FALSE(text.contains(QStringLiteral("BIDHAA")));
    EXPECT_FALSE(text.contains(QStringLiteral("Punguzo"))); // nothing marked down, no discount
}

} // namespace
