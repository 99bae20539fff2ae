#pragma once

#include <QString>

namespace kivora {

// What an expense's category and note say about VAT, read the same by every figure.
struct ExpenseVat {
    bool taxCategory = false; // the category mentions a tax
    bool vatNote = false;     // the note mentions VAT
    bool paymentNote = false; // the note speaks of paying VAT (not of a purchase without it)
    bool noVatNote = false;   // the note says the expense carries no VAT ("no VAT invoice")

    static bool isTaxCategory(const QString& category);
    // vatNote, paymentNote and noVatNote of a note.
    static ExpenseVat ofNote(const QString& note);
    static ExpenseVat of(const QString& category, const QString& note);

    // VAT paid over to the tax office: a settlement of VAT owed, not an expense.
    bool vatPayment() const { return taxCategory || (vatNote && paymentNote); }
    // The VAT held in a VAT-inclusive amount (18 %), for an expense that holds some.
    double inputVatOf(double amount) const
    {
        return (vatNote || taxCategory) && !vatPayment() && !noVatNote ? amount * 0.18 / 1.18 : 0.0;
    }
};

} // namespace kivora
