/*
 * Holds the choices of one return and derives from them the figures, the messages and the request
 * to save. The constructor builds the lines from the sale map, and limitTo() narrows them once
 * earlier returns are known. After that toggle() and step() change a line within its limit, and
 * the totals, stock row and request skip lines that are unselected or used up. request() does not
 * validate, so check() must have returned no message first.
 */
#include "features/invoice/presentation/screens/sales_return_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "ledger/documents/sale_map_readers.h"

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

QString tr(const QString& english, const QString& swahili)
{
    return LocalizationService::tr(english, swahili);
}

// A missing or non-numeric quantity counts as 1, 2.9 as 2, and anything below 1 as 0, which leaves
// the line disabled. The cap keeps the conversion inside the int range.
int wholeQuantity(const QVariant& v)
{
    if (!CloudValue::isNumber(v))
        return 1;
    const double q = CloudValue::number(v);
    return q >= 1 ? int(std::min(std::trunc(q), 1e9)) : 0;
}

} // namespace

SalesReturnForm::SalesReturnForm(QVariantMap sale, std::optional<QHash<QString, double>> remaining)
    : sale_(std::move(sale))
{
    QVariantList raw = CloudValue::toList(sale_.value(u"lineItems"_s));
    if (raw.isEmpty())
        raw = CloudValue::toList(sale_.value(u"items"_s));
    for (const QVariant& entry : raw) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap m = CloudValue::toMap(entry);
        Line l;
        l.productId = CloudValue::textOf(m, { "productId", "inventoryItemId" });
        l.productName = CloudValue::textOf(m, { "productName", "name" });
        l.unitPrice = parseNumericAmount(m.value(u"unitPrice"_s));
        l.soldQty = wholeQuantity(CloudValue::first(m, { "qty", "quantity" }));
        l.limit = l.soldQty;
        l.selected = l.limit >= 1;
        // The return quantity stays at 1 or more even when the limit is 0; enabled() is what keeps
        // such a line out of the totals.
        l.returnQty = std::max(1, l.limit);
        lines_.append(l);
    }
    if (remaining)
        limitTo(*remaining);
}

// Works on a copy that is used up line by line. With sold quantities of 3 and 2 under one key and
// 4 left, the first line gets 3 and the second gets 1.
void SalesReturnForm::limitTo(const QHash<QString, double>& remaining)
{
    QHash<QString, double> left = remaining;
    for (Line& l : lines_) {
        const QString key = SalesReturn::lineKey(l.productId, l.productName);
        // The small addition keeps rounding noise from costing a unit: 2.9999999999 counts as 3. A
        // key missing from the hash reads as 0, so its line is closed.
        const int free = int(std::floor(std::max(0.0, left.value(key)) + 1e-9));
        l.limit = std::min(l.soldQty, free);
        left[key] = left.value(key) - l.limit;
        if (l.limit < 1)
            l.selected = false;
        // The upper bound is at least 1 because std::clamp needs its low bound not above its high
        // one.
        l.returnQty = std::clamp(l.returnQty, 1, std::max(1, l.limit));
    }
}

QString SalesReturnForm::reference() const
{
    const QString number = textOf(sale_.value(u"invoiceNumber"_s));
    return number.isEmpty() ? textOf(sale_.value(u"id"_s)) : number;
}

// An index outside the list and a line with nothing left are ignored, so a late click does no
// harm.
void SalesReturnForm::toggle(int line)
{
    if (line < 0 || line >= lines_.size() || !lines_[line].enabled())
        return;
    lines_[line].selected = !lines_[line].selected;
}

// The quantity does not go below 1; leaving a line out is done with toggle(). An unselected line
// does not step at all.
void SalesReturnForm::step(int line, int delta)
{
    if (line < 0 || line >= lines_.size())
        return;
    Line& l = lines_[line];
    if ((delta < 0 && !l.canDecrease()) || (delta > 0 && !l.canIncrease()))
        return;
    l.returnQty = std::clamp(l.returnQty + delta, 1, std::max(1, l.limit));
}

// The screen lays out its chips in this order. A new reason has to be added here and in the label
// and category switches, which otherwise treat it as "other".
QList<SalesReturnForm::Reason> SalesReturnForm::reasons()
{
    return { Reason::damagedInTransit, Reason::damagedInStorage, Reason::defective, Reason::wrongItem,
        Reason::changedMind, Reason::other };
}

QString SalesReturnForm::reasonLabel(Reason reason)
{
    switch (reason) {
    case Reason::damagedInTransit: return tr(u"Damaged in transit"_s, u"Iliharibika njiani"_s);
    case Reason::damagedInStorage: return tr(u"Damaged — poor storage"_s, u"Iliharibika kwa kuhifadhi vibaya"_s);
    case Reason::defective: return tr(u"Defective / faulty"_s, u"Ina hitilafu"_s);
    case Reason::wrongItem: return tr(u"Wrong item delivered"_s, u"Bidhaa isiyo sahihi ilipelekwa"_s);
    case Reason::changedMind: return tr(u"Customer changed mind"_s, u"Mteja alibadili mawazo"_s);
    case Reason::other: break;
    }
    return tr(u"Other"_s, u"Nyingine"_s);
}

// Fixed keys for the request, independent of the language, unlike reasonLabel().
QString SalesReturnForm::reasonCategory(Reason reason)
{
    switch (reason) {
    case Reason::damagedInTransit: return u"damagedInTransit"_s;
    case Reason::damagedInStorage: return u"damagedInStorage"_s;
    case Reason::defective: return u"defective"_s;
    case Reason::wrongItem: return u"wrongItem"_s;
    case Reason::changedMind: return u"changedMind"_s;
    case Reason::other: break;
    }
    return u"other"_s;
}

bool SalesReturnForm::isDamage(Reason reason)
{
    return reason == Reason::damagedInTransit || reason == Reason::damagedInStorage || reason == Reason::defective;
}

// Changing later to a reason without damage does not switch restocking on again; setRestock() does
// that.
void SalesReturnForm::pickReason(Reason reason)
{
    reason_ = reason;
    if (isDamage(reason))
        restock_ = false; // damaged goods do not go back on the shelf
}

bool SalesReturnForm::proofRequired() const
{
    return reason_ && isDamage(*reason_);
}

// The label is taken in the language in use at this moment. Without a reason the note stands
// alone, and without a note the label does.
QString SalesReturnForm::composedReason() const
{
    const QString note = note_.trimmed();
    if (!reason_)
        return note;
    return note.isEmpty() ? reasonLabel(*reason_) : reasonLabel(*reason_) + u" — "_s + note;
}

void SalesReturnForm::chooseReplacement(const Product& product)
{
    replacement_ = product;
}

// Matches keep the order of the product list, so the five are the first found and not the closest.
// Blank text gives none.
QList<SalesReturnForm::Product> SalesReturnForm::suggestions(const QList<Product>& products, const QString& text)
{
    const QString needle = text.trimmed().toLower();
    QList<Product> out;
    if (needle.isEmpty())
        return out;
    for (const Product& p : products) {
        if (p.productType == "service"_L1 || !p.name.toLower().contains(needle))
            continue;
        out.append(p);
        if (out.size() == 5)
            break;
    }
    return out;
}

// An exchange asks for no account, nor does a sale that already names one. An id of blanks counts
// as missing.
bool SalesReturnForm::needsAccount() const
{
    return !exchange_ && textOf(sale_.value(u"paymentAccountId"_s)).trimmed().isEmpty();
}

bool SalesReturnForm::hasSelection() const
{
    for (const Line& l : lines_)
        if (l.selected && l.returnQty >= 1 && l.enabled())
            return true;
    return false;
}

double SalesReturnForm::lineValue() const
{
    double value = 0.0;
    for (const Line& l : lines_)
        if (l.selected && l.enabled())
            value += l.unitPrice * l.returnQty;
    return value;
}

// Not the plain line value: SalesReturn::creditFor() works the credit out from that value and the
// sale.
double SalesReturnForm::creditAmount() const
{
    return SalesReturn::creditFor(sale_, lineValue());
}

// A line without a product id counts as neither stock nor service, so a selection of such lines
// alone gives none.
SalesReturnForm::StockRow SalesReturnForm::stockRow(const QSet<QString>& serviceIds) const
{
    bool stockable = false;
    bool service = false;
    for (const Line& l : lines_) {
        if (!l.selected || !l.enabled() || l.returnQty < 1)
            continue;
        if (serviceIds.contains(l.productId))
            service = true;
        else if (!l.productId.isEmpty())
            stockable = true;
    }
    if (stockable)
        return service ? StockRow::toggleWithServices : StockRow::toggle;
    return service ? StockRow::servicesNote : StockRow::none;
}

// The order follows the form from top to bottom except for the replacement, which comes last.
// Proof is asked for after the reason, since the reason decides whether it is needed.
std::optional<QString> SalesReturnForm::check() const
{
    if (!hasSelection())
        return tr(u"Select at least one item to return"_s, u"Chagua bidhaaa angalau moja ya kurudisha"_s);
    if (!reason_)
        return tr(u"Choose a reason for the return"_s, u"Chagua sababu ya kurudisha"_s);
    if (proofRequired() && !proof_)
        return tr(u"Attach a proof photo for a damaged-goods return"_s,
            u"Ambatanisha picha ya ushahidi kwa marejesho ya bidhaa iliyoharibika"_s);
    if (exchange_ && !replacement_)
        return tr(u"Select a replacement product for the exchange"_s, u"Chagua bidhaa ya kubadilishana"_s);
    return std::nullopt;
}

SalesReturnRequest SalesReturnForm::request(const QSet<QString>& serviceIds) const
{
    SalesReturnRequest r;
    r.sale = sale_;
    for (const Line& l : lines_)
        if (l.selected && l.enabled() && l.returnQty >= 1)
            r.lines.append({ l.productId, l.productName, l.unitPrice, l.returnQty, serviceIds.contains(l.productId) });
    r.reasonCategory = reason_ ? reasonCategory(*reason_) : QString();
    r.reason = composedReason();
    r.restock = restock_;
    r.exchange = exchange_;
    // A replacement chosen before switching back to a refund stays in the form but is left out of
    // the request.
    if (exchange_ && replacement_) {
        r.exchangeProductId = replacement_->id;
        r.exchangeProductName = replacement_->name;
        r.exchangePrice = replacement_->price;
    }
    if (needsAccount())
        r.accountId = accountId_;
    r.proofPhoto = proof_;
    return r;
}

} // namespace kivora
