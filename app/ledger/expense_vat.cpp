/*
 * Classifies an expense by searching its lower-cased category and note for English and Swahili
 * words. The note's flags build on each other, so their order matters: VAT must be mentioned
 * before its denial or its payment is considered. For example, a note "incl. VAT" on 1180 holds
 * 180 of VAT, while "VAT remitted" marks a payment and holds none.
 */
#include "ledger/expense_vat.h"

#include <QStringView>

namespace kivora {

namespace {

// The words must be given in lower case, since only the text searched has been lowered.
bool mentionsAny(const QString& lower, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* word : words) {
        if (lower.contains(QStringView(word))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ExpenseVat::isTaxCategory(const QString& category)
{
    return category.toLower().contains(u"tax");
}

ExpenseVat ExpenseVat::ofNote(const QString& note)
{
    ExpenseVat facts;
    const QString lower = note.toLower();
    facts.vatNote = lower.contains(u"vat");
    facts.noVatNote = facts.vatNote
        && mentionsAny(lower,
            { u"no vat", u"non-vat", u"non vat", u"without vat", u"not vat", u"vat free",
                u"vat-free", u"vat exempt", u"bila vat", u"hakuna vat", u"haina vat" });
    // "paid, no VAT receipt" is a purchase without VAT, not VAT paid over.
    facts.paymentNote = facts.vatNote && !facts.noVatNote
        && mentionsAny(lower, { u"paid", u"pay", u"remit", u"lipa", u"lipw", u"malipo" });
    return facts;
}

ExpenseVat ExpenseVat::of(const QString& category, const QString& note)
{
    ExpenseVat facts = ofNote(note);
    facts.taxCategory = isTaxCategory(category);
    return facts;
}

} // namespace kivora
