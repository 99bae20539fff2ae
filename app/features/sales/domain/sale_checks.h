#pragma once

#include "features/sales/domain/sale_draft.h"

#include <optional>

namespace kivora {

// Where a check's message shows in the sheet.
enum class SaleField { general, items, customer, payment };

struct SaleCheckFailure {
    QString message {};
    SaleField field = SaleField::general;
    friend bool operator==(const SaleCheckFailure&, const SaleCheckFailure&) = default;
};

// The amounts a checked sale records.
struct SaleAmounts {
    double subtotal = 0.0;
    double discount = 0.0; // clamped to the subtotal
    double vat = 0.0; // 18 % of subtotal less discount, when on
    double grandTotal = 0.0;
    double amountPaid = 0.0;
    SalePayStatus status = SalePayStatus::paid; // a part payment reaching the total is paid
    double owed() const { return grandTotal - amountPaid; }
    QString statusText() const;
};

// The ticket after its checks: blank lines removed, the amounts worked out.
struct CheckedSale {
    SaleDraft draft {};
    SaleAmounts amounts {};
};

// The save's checks in their fixed order; the first that fails is the answer. Pure: reads
// nothing but the draft.
struct SaleChecks {
    static constexpr double kServiceLimit = 9999;

    // Blank lines without a product go when some, not all, lines are blank.
    static QList<SaleLine> withoutBlankLines(const QList<SaleLine>& lines);
    static SaleAmounts amounts(const SaleDraft& draft);
    // A product's lines are checked together against its stock, so two lines of one product
    // cannot sell more than there is.
    static std::optional<SaleCheckFailure> checkLines(const QList<SaleLine>& lines);
    // What `run` answers, or the checked sale.
    static std::optional<SaleCheckFailure> run(const SaleDraft& draft, CheckedSale* checked);

    static QString outOfStock(const QString& name);
    static QString onlyInStock(double stock, const QString& name);
};

} // namespace kivora
