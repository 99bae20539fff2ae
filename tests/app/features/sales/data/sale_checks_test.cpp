/*
 * Tests the rules that decide whether a draft sale may be saved and what it comes to. The helpers
 * build lines, drafts and a customer in memory, so no database is involved. SaleChecks::run
 * returns the first failure together with the field it belongs to, or nothing when the draft
 * passes; given a CheckedSale, a passing run also fills in the amounts. The first test walks a
 * table of failures, the second follows the money through part payment, discount and VAT.
 */
#include "features/sales/domain/sale_checks.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// An empty product with an empty type makes a free-text line, whose quantity is not held to any
// stock.
SaleLine line(const char* product, const char* name, double qty, const char* price, double stock,
    const char* type = "stock")
{
    SaleLine l;
    l.productId = QString::fromUtf8(product);
    l.name = QString::fromUtf8(name);
    l.quantity = qty;
    l.priceText = QString::fromUtf8(price);
    l.productType = QString::fromUtf8(type);
    l.stock = stock;
    return l;
}

// The defaults give a paid sale with a cash account. Passing account = false leaves payAccount
// unset, which fails a paid sale that has something to pay.
SaleDraft draft(QList<SaleLine> lines, SalePayStatus status = SalePayStatus::paid,
    const char* paid = "", bool account = true)
{
    SaleDraft d;
    d.lines = std::move(lines);
    d.payStatus = status;
    d.amountPaidText = QString::fromUtf8(paid);
    if (account)
        d.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
    return d;
}

// What the customer may still borrow is limit minus balance: 100000 - 80000 leaves 20000.
SaleCustomer limited(double limit, const char* balance)
{
    return SaleCustomer { .id = QStringLiteral("c-1"), .name = QStringLiteral("Asha"),
        .balance = QString::fromUtf8(balance), .creditLimit = limit };
}

TEST(SaleChecks, FirstFailureAndItsPlace)
{
    const SaleLine ok = line("p1", "Sugar", 1, "1000", 5);
    // The name is a single space, so the check has to treat whitespace as blank.
    const SaleLine blank = line("", " ", 1, "", 0, "");
    SaleDraft credit = draft({ ok }, SalePayStatus::unpaid, "", false);
    // 30 x 1000 = 30000 on credit, above the 20000 this customer has left.
    SaleDraft overLimit = draft({ line("p1", "Sugar", 30, "1000", 100) }, SalePayStatus::unpaid);
    overLimit.customer = limited(100000, "80000");
    struct Case {
        const char* what;
        SaleDraft draft;
        std::optional<SaleCheckFailure> expected;
    };
    // An expected nullopt means the draft passes. Item numbers in the messages count from 1, and
    // the order of the checks matters because one failure is reported. In the summed case the
    // three Sugar lines ask for 3 + 1 + 2 = 6 against a stock of 5.
    const Case cases[] = {
        { "only line blank", draft({ blank }),
            SaleCheckFailure { QStringLiteral("Enter name for item 1"), SaleField::items } },
        { "blank second line dropped", draft({ ok, blank }), std::nullopt },
        { "second line without price beats a bad third",
            draft({ ok, line("", "Tea", 1, "", 0, ""), line("", "", 1, "", 0, "") }),
            SaleCheckFailure { QStringLiteral("Enter price for item 2"), SaleField::items } },
        { "out of stock", draft({ line("p1", "Sugar", 1, "1000", 0.5) }),
            SaleCheckFailure { QStringLiteral("Sugar is out of stock."), SaleField::items } },
        // Each line alone fits the stock of 5; together they do not.
        { "a product's lines summed", draft({ line("p1", "Sugar", 3, "1000", 5), ok,
                                          line("p1", "Sugar", 2, "1000", 5) }),
            SaleCheckFailure { QStringLiteral("Only 5 of Sugar in stock."), SaleField::items } },
        { "service limited to 9999", draft({ line("s1", "Repair", 10000, "10", 0, "service") }),
            SaleCheckFailure { QStringLiteral("Only 9999 of Repair in stock."), SaleField::items } },
        { "free text unlimited", draft({ line("", "Delivery", 500, "10", 0, "") }), std::nullopt },
        { "credit without customer", credit,
            SaleCheckFailure { QStringLiteral("Please select a customer before recording a credit sale."),
                SaleField::customer } },
        { "paid without account", draft({ ok }, SalePayStatus::paid, "", false),
            SaleCheckFailure { QStringLiteral("Select a payment account"), SaleField::payment } },
        { "credit limit", overLimit,
            SaleCheckFailure { QStringLiteral("Credit limit exceeded. Asha can only borrow TZS 20000 more."),
                SaleField::customer } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaleChecks::run(c.draft, nullptr), c.expected) << c.what;
}

TEST(SaleChecks, PaymentAmounts)
{
    SaleDraft partial = draft({ line("p1", "Sugar", 2, "1,000", 5) }, SalePayStatus::partial, "");
    partial.customer = limited(0, "0");
    EXPECT_EQ(SaleChecks::run(partial, nullptr)->message, QStringLiteral("Enter amount paid."));

    // The text carries a currency prefix and a thousands comma. 2,500 is more than the total of 2
    // x 1,000, so the amount is cut to 2000 and nothing stays owed.
    partial.amountPaidText = QStringLiteral("TSh 2,500");
    CheckedSale checked;
    // An empty result means success, and it has to be asserted before the amounts are read.
    ASSERT_FALSE(SaleChecks::run(partial, &checked));
    EXPECT_EQ(checked.amounts.status, SalePayStatus::paid); // reaching the total pays it
    EXPECT_EQ(checked.amounts.amountPaid, 2000.0);
    EXPECT_EQ(checked.amounts.owed(), 0.0);

    // A paid sale is not held to the credit limit; a free sale needs no account.
    SaleDraft paidOver = draft({ line("p1", "Sugar", 30, "1000", 100) });
    // The same 30000 sale that breaks the limit on credit.
    paidOver.customer = limited(100000, "80000");
    EXPECT_FALSE(SaleChecks::run(paidOver, nullptr));
    SaleDraft free = draft({ line("p1", "Sugar", 1, "1000", 5) }, SalePayStatus::paid, "", false);
    // 5000 off a subtotal of 1000 brings the total to zero, so the missing account is no failure.
    free.discountText = QStringLiteral("5000");
    ASSERT_FALSE(SaleChecks::run(free, &checked));
    EXPECT_EQ(checked.amounts.discount, 1000.0); // clamped to the subtotal

    SaleDraft vat = draft({ line("", "Box", 2, "500", 0, "") });
    vat.discountText = QStringLiteral("100");
    vat.vatEnabled = true;
    ASSERT_FALSE(SaleChecks::run(vat, &checked));
    // VAT is taken after the discount: 2 x 500 - 100 = 900, 18% of that is 162, and 900 + 162 =
    // 1062.
    EXPECT_DOUBLE_EQ(checked.amounts.vat, 162.0);
    EXPECT_DOUBLE_EQ(checked.amounts.grandTotal, 1062.0);
}

} // namespace
