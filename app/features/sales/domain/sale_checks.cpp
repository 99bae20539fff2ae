/*
 * Works out a sale ticket's amounts and decides whether it may be saved. run() drops blank lines,
 * checks the remaining ones, then the customer, the amount paid, the payment account and the
 * credit limit, and stops at the first failure. The later checks rely on amounts(), which may turn
 * a part payment into a full one, so they look at the resulting status where that matters. The
 * cleaned draft and its amounts are handed out together only when every check has passed.
 */
#include "features/sales/domain/sale_checks.h"

#include "core/services/localization_service.h"
#include "core/utils/money.h"

#include <QHash>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

double SaleLine::unitPrice() const
{
    return Money::parseTyped(priceText);
}

QString SaleAmounts::statusText() const
{
    switch (status) {
    case SalePayStatus::paid:
        return u"paid"_s;
    case SalePayStatus::partial:
        return u"partial"_s;
    case SalePayStatus::unpaid:
        return u"unpaid"_s;
    }
    // Reached only by a value outside the enumerators; it gives every path a return value.
    return u"paid"_s;
}

QList<SaleLine> SaleChecks::withoutBlankLines(const QList<SaleLine>& lines)
{
    const auto blank
        = [](const SaleLine& l) { return l.name.trimmed().isEmpty() && !l.hasProduct(); };
    // A ticket with nothing but blank lines is returned as it is, so that checkLines() can ask for
    // the name of item 1 instead of seeing an empty list.
    if (std::all_of(lines.begin(), lines.end(), blank))
        return lines;
    QList<SaleLine> kept;
    for (const SaleLine& l : lines)
        if (!blank(l))
            kept.append(l);
    return kept;
}

SaleAmounts SaleChecks::amounts(const SaleDraft& draft)
{
    SaleAmounts a;
    for (const SaleLine& l : draft.lines)
        a.subtotal += l.unitPrice() * l.quantity;
    // The upper bound is kept at 0 or more because std::clamp needs its bounds in order. On a
    // subtotal of 10,000, a typed discount of 12,000 becomes 10,000 and a negative one becomes 0.
    a.discount = std::clamp(Money::parseTyped(draft.discountText), 0.0, std::max(a.subtotal, 0.0));
    // VAT is added on top of the discounted amount: 10,000 less 1,000 gives 9,000, VAT 1,620 and a
    // grand total of 10,620.
    a.vat = draft.vatEnabled ? (a.subtotal - a.discount) * 0.18 : 0.0;
    a.grandTotal = a.subtotal - a.discount + a.vat;
    a.status = draft.payStatus;
    switch (draft.payStatus) {
    case SalePayStatus::paid:
        a.amountPaid = a.grandTotal;
        break;
    case SalePayStatus::unpaid:
        a.amountPaid = 0.0;
        break;
    case SalePayStatus::partial:
        a.amountPaid = Money::parseTyped(draft.amountPaidText);
        // An overpayment is cut to the total, so owed() does not go negative here: 12,000 typed
        // against 10,620 records 10,620 as paid.
        if (a.amountPaid >= a.grandTotal) {
            a.amountPaid = a.grandTotal;
            a.status = SalePayStatus::paid;
        }
        break;
    }
    return a;
}

QString SaleChecks::outOfStock(const QString& name)
{
    return LocalizationService::tr(name + u" is out of stock."_s, name + u" imekwisha stokuni."_s);
}

QString SaleChecks::onlyInStock(double stock, const QString& name)
{
    const QString n = Money::numberText(stock);
    return LocalizationService::tr(u"Only "_s + n + u" of "_s + name + u" in stock."_s,
        u"Kuna "_s + n + u" tu za "_s + name + u" stokuni."_s);
}

std::optional<SaleCheckFailure> SaleChecks::checkLines(const QList<SaleLine>& lines)
{
    QHash<QString, double> taken; // quantity of each product on the lines so far
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SaleLine& l = lines[i];
        const QString n = QString::number(i + 1);
        const QString name = l.name.trimmed();
        if (name.isEmpty())
            return SaleCheckFailure { LocalizationService::tr(
                                          u"Enter name for item "_s + n, u"Ingiza jina la bidhaaa "_s + n),
                SaleField::items };
        // Written as a negated comparison so that a NaN price is refused along with zero and
        // negative ones.
        if (!(l.unitPrice() > 0))
            return SaleCheckFailure { LocalizationService::tr(
                                          u"Enter price for item "_s + n, u"Ingiza bei ya bidhaaa "_s + n),
                SaleField::items };
        // Free-text lines need only a name and a price; no stock limit applies to them.
        if (!l.hasProduct())
            continue;
        const QString id = l.productId.trimmed();
        const double limit = l.isService() ? kServiceLimit : l.stock;
        if (!l.isService() && limit < 1)
            return SaleCheckFailure { outOfStock(name), SaleField::items };
        // With a stock of 5, two lines of 3 fail on the second, where the sum is 6. Ids are
        // trimmed first, so surrounding spaces do not split a product's sum.
        const double sum = taken.value(id) + l.quantity;
        if (sum > limit)
            return SaleCheckFailure { onlyInStock(limit, name), SaleField::items };
        taken.insert(id, sum);
    }
    return std::nullopt;
}

std::optional<SaleCheckFailure> SaleChecks::run(const SaleDraft& input, CheckedSale* checked)
{
    SaleDraft draft = input;
    draft.lines = withoutBlankLines(input.lines);
    if (auto failure = checkLines(draft.lines))
        return failure;
    const bool hasCustomer = draft.customer && !draft.customer->id.isEmpty();
    // This looks at the status chosen on the sheet, before amounts() can change it: a part payment
    // needs a customer even when it covers the total.
    if (draft.payStatus != SalePayStatus::paid && !hasCustomer)
        return SaleCheckFailure {
            LocalizationService::tr(u"Please select a customer before recording a credit sale."_s,
                u"Tafadhali chagua mteja kabla ya kurekodi mauzo ya mkopo."_s),
            SaleField::customer
        };
    const SaleAmounts a = amounts(draft);
    if (draft.payStatus == SalePayStatus::partial && !(Money::parseTyped(draft.amountPaidText) > 0))
        return SaleCheckFailure { LocalizationService::tr(
                                      u"Enter amount paid."_s, u"Ingiza kiasi kilicholipwa."_s),
            SaleField::payment };
    // A sale whose total is 0, such as one discounted in full, takes no money and so needs no
    // account.
    if (a.status != SalePayStatus::unpaid && a.amountPaid > 0
        && (!draft.payAccount || draft.payAccount->id.isEmpty()))
        return SaleCheckFailure { LocalizationService::tr(
                                      u"Select a payment account"_s, u"Chagua akaunti ya malipo"_s),
            SaleField::payment };
    if (a.status != SalePayStatus::paid && hasCustomer && draft.customer->creditLimit > 0) {
        const SaleCustomer& c = *draft.customer;
        const double balance = Money::parseOr(c.balance, 0.0);
        // With a limit of 50,000 and a balance of 30,000, owing 25,000 more makes 55,000 and
        // fails; the message offers 20,000. A balance already over the limit offers 0.
        if (a.owed() + balance > c.creditLimit) {
            const double available = std::clamp(c.creditLimit - balance, 0.0, c.creditLimit);
            const QString n = Money::fixed(available, 0);
            return SaleCheckFailure {
                LocalizationService::tr(u"Credit limit exceeded. "_s + c.name + u" can only borrow TZS "_s
                        + n + u" more."_s,
                    u"Kikomo cha mkopo kimezidiwa. "_s + c.name + u" anaweza kukopa TZS "_s + n
                        + u" tu zaidi."_s),
                SaleField::customer
            };
        }
    }
    // The output is written only here, so a failed check leaves the caller's value untouched. A
    // null pointer asks for the verdict alone.
    if (checked)
        *checked = CheckedSale { draft, a };
    return std::nullopt;
}

} // namespace kivora
