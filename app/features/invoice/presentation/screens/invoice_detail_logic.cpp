/*
 * Answers questions about one sale held as a loosely typed map. Small readers pull single keys and
 * cope with absent values and alternative key names; amounts, rights, tiles and texts are then
 * worked out from those readers on each call, so nothing is cached. The moment "now" is fixed at
 * construction and the held map is not changed by the methods here. The static after-action
 * functions take a map by value and return the changed copy, so the new state shows only through
 * an object built from that returned map.
 */
#include "features/invoice/presentation/screens/invoice_detail_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_reminder_service.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns an absent value into an empty string, so callers need only isEmpty() to decide whether
// there is something to show.
QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

QString tr(const QString& english, const QString& swahili)
{
    return LocalizationService::tr(english, swahili);
}

} // namespace

InvoiceDetailLogic::InvoiceDetailLogic(QVariantMap sale, PermissionService rights, QDateTime now)
    : sale_(std::move(sale))
    , rights_(std::move(rights))
    , now_(std::move(now))
{
}

// Falls back from the invoice number to the record id and then to a dash, which keeps the heading
// of shareText() and shareSubject() from ending in nothing.
QString InvoiceDetailLogic::number() const
{
    const QVariant number = sale_.value(u"invoiceNumber"_s);
    if (CloudValue::isPresent(number))
        return CloudValue::text(number);
    const QVariant id = sale_.value(u"id"_s);
    return CloudValue::isPresent(id) ? CloudValue::text(id) : u"—"_s;
}

QString InvoiceDetailLogic::customer() const
{
    const QVariant name = sale_.value(u"customerName"_s);
    return CloudValue::isPresent(name) ? CloudValue::text(name) : tr(u"Walk-in"_s, u"Mteja wa Njiani"_s);
}

// paymentStatus is consulted only when status is absent. Trimming and lower-casing here let the
// other methods compare with plain lower-case words: " Paid " reads as "paid". A blank result
// becomes "pending", which tiles() treats as still open for payment.
QString InvoiceDetailLogic::status() const
{
    QVariant raw = sale_.value(u"status"_s);
    if (!CloudValue::isPresent(raw))
        raw = sale_.value(u"paymentStatus"_s);
    const QString s = textOf(raw).trimmed().toLower();
    return s.isEmpty() ? u"pending"_s : s;
}

// Anything other than "quotation" in any letter case, a missing type included, counts as an
// invoice.
bool InvoiceDetailLogic::isQuotation() const
{
    return textOf(sale_.value(u"type"_s)).toLower() == "quotation"_L1;
}

std::optional<QDateTime> InvoiceDetailLogic::invoiceDate() const
{
    return readSaleDate(sale_);
}

std::optional<QDateTime> InvoiceDetailLogic::dueDate() const
{
    return readTimestamp(sale_.value(u"dueDate"_s));
}

double InvoiceDetailLogic::subtotal() const
{
    return parseNumericAmount(sale_.value(u"subtotal"_s));
}

double InvoiceDetailLogic::discount() const
{
    return parseNumericAmount(sale_.value(u"discountAmount"_s));
}

double InvoiceDetailLogic::vat() const
{
    return parseNumericAmount(sale_.value(u"vatAmount"_s));
}

// A stored boolean decides; without one the answer is inferred from the amount. A VAT amount of
// 1,800 with no flag gives true, while the same amount with a false flag gives false and
// totalsRows() then leaves the row out.
bool InvoiceDetailLogic::vatApplied() const
{
    const QVariant v = sale_.value(u"vatApplied"_s);
    return CloudValue::isBool(v) ? v.toBool() : vat() > 0;
}

double InvoiceDetailLogic::total() const
{
    return parseNumericAmount(CloudValue::first(sale_, { "totalAmount", "amount" }));
}

double InvoiceDetailLogic::amountPaid() const
{
    return parseNumericAmount(sale_.value(u"amountPaid"_s));
}

// Only a real boolean true counts; a missing key or a value of another type reads as no return.
bool InvoiceDetailLogic::hasReturn() const
{
    const QVariant v = sale_.value(u"hasReturn"_s);
    return CloudValue::isBool(v) && v.toBool();
}

double InvoiceDetailLogic::returnedAmount() const
{
    return parseNumericAmount(sale_.value(u"returnedAmount"_s));
}

QString InvoiceDetailLogic::creditNoteNumber() const
{
    return textOf(sale_.value(u"creditNoteNumber"_s));
}

bool InvoiceDetailLogic::hasPaymentMethod() const
{
    // Every sale map carries the key; an empty one would be an empty card.
    return !paymentMethod().isEmpty();
}

QString InvoiceDetailLogic::paymentMethod() const
{
    return textOf(sale_.value(u"paymentMethod"_s));
}

QString InvoiceDetailLogic::mpesaReference() const
{
    return textOf(sale_.value(u"mpesaReference"_s));
}

QString InvoiceDetailLogic::notes() const
{
    return textOf(sale_.value(u"notes"_s));
}

QString InvoiceDetailLogic::issuer() const
{
    return textOf(sale_.value(u"createdBy"_s));
}

QString InvoiceDetailLogic::phone() const
{
    return textOf(sale_.value(u"customerPhone"_s)).trimmed();
}

// The total less what was returned, held between 0 and the total. The upper bound is max(t, 0)
// because std::clamp requires its low bound not to exceed its high one, which a negative total
// would break. A total of 10,000 with 2,000 returned gives 8,000; with 12,000 returned it gives 0.
double InvoiceDetailLogic::netTotal() const
{
    const double t = total();
    return std::clamp(t - returnedAmount(), 0.0, std::max(t, 0.0));
}

// Starts from the net total, so returned goods lower the debt. With a net of 8,000, a payment of
// 5,000 leaves 3,000 and one of 9,000 leaves 0, not a negative balance. netTotal() is never below
// 0, which keeps the clamp bounds in order.
double InvoiceDetailLogic::outstanding() const
{
    const double net = netTotal();
    return std::clamp(net - amountPaid(), 0.0, net);
}

// Paid and cancelled sales, and those without a due date, are not overdue. The due time of day is
// dropped: due on 5 March at 15:00, the sale is overdue as soon as 5 March has passed midnight.
bool InvoiceDetailLogic::overdue() const
{
    const auto due = dueDate();
    if (!due)
        return false;
    const QString s = status();
    if (s == "paid"_L1 || s == "cancelled"_L1)
        return false;
    // A due day counts from its first moment.
    return QDateTime(due->date(), QTime(0, 0)) < now_;
}

// Reads two stored shapes. A non-empty "lineItems" list wins and its maps are returned as they
// stand; otherwise entries of "items" are rebuilt under the same key names. Entries that are not
// maps are dropped in both cases, so the count can be lower than the stored list's.
QList<QVariantMap> InvoiceDetailLogic::lineItems() const
{
    QList<QVariantMap> out;
    const QVariantList lineItems = CloudValue::toList(sale_.value(u"lineItems"_s));
    if (!lineItems.isEmpty()) {
        for (const QVariant& entry : lineItems)
            if (CloudValue::isMap(entry))
                out.append(CloudValue::toMap(entry));
        return out;
    }
    for (const QVariant& entry : CloudValue::toList(sale_.value(u"items"_s))) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap raw = CloudValue::toMap(entry);
        // Picks a value from several possible keys. Without an explicit fallback the result is an
        // invalid QVariant, so an absent line total or product id stays absent instead of turning
        // into an empty text.
        const auto first = [&raw](std::initializer_list<const char*> keys, const QVariant& fallback = {}) {
            const QVariant v = CloudValue::first(raw, keys);
            return CloudValue::isPresent(v) ? v : fallback;
        };
        // An entry with name "Soap", quantity 3 and total 4,500 comes out with productName "Soap",
        // qty 3 and lineTotal 4,500, and an empty unit if it had none. A missing quantity becomes
        // 1, while unitPrice is copied with no fallback.
        out.append(QVariantMap { { u"productName"_s, first({ "productName", "name" }, QString()) },
            { u"qty"_s, first({ "qty", "quantity" }, 1) }, { u"unitPrice"_s, raw.value(u"unitPrice"_s) },
            { u"lineTotal"_s, first({ "lineTotal", "total" }) }, { u"unit"_s, first({ "unit" }, QString()) },
            { u"productType"_s, first({ "productType" }, QString()) },
            { u"productId"_s, first({ "productId", "inventoryItemId" }) } });
    }
    return out;
}

// Floating-point quantities get the number format of Money, whereas integers and texts are shown
// through their plain text form. An absent quantity reads as one, in line with the default
// lineItems() fills in.
QString InvoiceDetailLogic::quantityText(const QVariant& quantity)
{
    if (!CloudValue::isPresent(quantity))
        return u"1"_s;
    if (quantity.typeId() == QMetaType::Double || quantity.typeId() == QMetaType::Float)
        return Money::numberText(quantity.toDouble());
    return CloudValue::text(quantity);
}

QList<InvoiceDetailLogic::Line> InvoiceDetailLogic::lines() const
{
    QList<Line> out;
    for (const QVariantMap& item : lineItems()) {
        Line l;
        const QString name = textOf(item.value(u"productName"_s));
        l.name = CloudValue::isPresent(item.value(u"productName"_s)) ? name : u"—"_s;
        // Collecting the parts first and joining them afterwards avoids a stray separator when one
        // is missing. Unit "kg" and price 1,500 give "kg · TZS 1,500 each" in English; a price of
        // 0 leaves just "kg".
        QStringList detail;
        const QString unit = textOf(item.value(u"unit"_s));
        if (!unit.isEmpty())
            detail.append(unit);
        const double price = parseNumericAmount(item.value(u"unitPrice"_s));
        if (price > 0)
            detail.append(money(price) + u' ' + tr(u"each"_s, u"kila"_s));
        l.detail = detail.join(u" · "_s);
        l.total = money(parseNumericAmount(item.value(u"lineTotal"_s)));
        // Both key names are tried because rows taken straight from "lineItems" have not been
        // renamed.
        l.quantity = u"×"_s + quantityText(CloudValue::first(item, { "qty", "quantity" }));
        l.service = textOf(item.value(u"productType"_s)) == "service"_L1;
        out.append(l);
    }
    return out;
}

bool InvoiceDetailLogic::canEdit() const
{
    return rights_.can(AppPermission::editSale);
}

// Two conditions must hold together: the right to create or edit sales, and the separate right to
// record payments.
bool InvoiceDetailLogic::canTakePayments() const
{
    return (rights_.can(AppPermission::createSale) || rights_.can(AppPermission::editSale))
        && rights_.canRecordPayments();
}

bool InvoiceDetailLogic::canReturn() const
{
    return rights_.can(AppPermission::issueRefund);
}

bool InvoiceDetailLogic::canAct() const
{
    return canEdit() || canTakePayments() || canReturn();
}

// The order of the add() calls is the order of the tiles. With full rights a draft invoice gets
// markPaid, recordPayment, markSent, edit and cancel; a paid one gets issueReturn, edit and
// cancel; a cancelled sale gets none.
QList<InvoiceDetailLogic::TileState> InvoiceDetailLogic::tiles(bool busy) const
{
    const QString s = status();
    const bool quotation = isQuotation();
    const bool cancelled = s == "cancelled"_L1;
    // Defined by exclusion, so "draft", "sent", "pending" and any unfamiliar status still accept
    // payments.
    const bool open = !quotation && s != "paid"_L1 && !cancelled;
    QList<TileState> out;
    // Busy disables a tile only if it was added with honoursBusy set. The return and edit tiles
    // pass false and stay enabled during a running action.
    const auto add = [&out, busy](Tile tile, const QString& label, bool honoursBusy) {
        out.append({ tile, label, !(busy && honoursBusy) });
    };
    if (quotation && !cancelled && canEdit())
        add(Tile::convert, tr(u"Convert to Invoice"_s, u"Badilisha kuwa Ankara"_s), true);
    if (open && canTakePayments()) {
        add(Tile::markPaid, tr(u"Mark as Paid"_s, u"Weka kama Imelipwa"_s), true);
        add(Tile::recordPayment, tr(u"Record Payment"_s, u"Rekodi Malipo"_s), true);
    }
    if (!quotation && s == "draft"_L1 && canEdit())
        add(Tile::markSent, tr(u"Mark as Sent"_s, u"Weka kama Imetumwa"_s), true);
    if (!quotation && s == "paid"_L1 && canReturn())
        add(Tile::issueReturn, tr(u"Issue Credit Note / Return"_s, u"Toa Nota ya Mkopo / Rudisha"_s), false);
    if (!cancelled && canEdit()) {
        add(Tile::edit, tr(u"Edit Invoice"_s, u"Hariri Ankara"_s), false);
        add(Tile::cancel, tr(u"Cancel Invoice"_s, u"Futa Ankara"_s), true);
    }
    return out;
}

QString InvoiceDetailLogic::money(double amount)
{
    return u"TZS "_s + SalesFormats::sNum(amount);
}

QString InvoiceDetailLogic::date(const std::optional<QDateTime>& at)
{
    return at ? at->toString(u"dd/MM/yyyy"_s) : u"-"_s;
}

QString InvoiceDetailLogic::title() const
{
    return isQuotation() ? tr(u"Quotation"_s, u"Nukuu"_s) : tr(u"Invoice"_s, u"Ankara"_s);
}

QString InvoiceDetailLogic::dateText() const
{
    return date(invoiceDate());
}

QString InvoiceDetailLogic::dueText() const
{
    return date(dueDate());
}

QString InvoiceDetailLogic::itemCountText() const
{
    const qsizetype n = lineItems().size();
    if (n == 0)
        return {};
    return u"· "_s + QString::number(n) + u' '
        + (n == 1 ? tr(u"item"_s, u"kitu"_s) : tr(u"items"_s, u"vitu"_s));
}

// The status overrules the arithmetic: a sale marked "paid" shows no balance even if its stored
// amountPaid is short of the total.
QString InvoiceDetailLogic::outstandingText() const
{
    const QString s = status();
    if (outstanding() <= 0 || s == "paid"_L1 || s == "cancelled"_L1)
        return {};
    return tr(u"Due"_s, u"Baki"_s) + u": "_s + money(outstanding());
}

QString InvoiceDetailLogic::returnedText() const
{
    if (returnedAmount() <= 0)
        return {};
    QString out = tr(u"Returned"_s, u"Imerudishwa"_s) + u": -TZS "_s + SalesFormats::sNum(returnedAmount());
    if (!creditNoteNumber().isEmpty())
        out += u" · "_s + creditNoteNumber();
    return out;
}

QString InvoiceDetailLogic::overdueText() const
{
    if (!overdue())
        return {};
    return tr(u"Due was"_s, u"Malipo ilikuwa"_s) + u' ' + dueText();
}

QString InvoiceDetailLogic::paymentMethodLabel() const
{
    // Stored by several roads, in several cases ("CASH", "mpesa").
    const QString m = paymentMethod().trimmed().toLower();
    if (m == "cash"_L1)
        return tr(u"Cash"_s, u"Taslimu"_s);
    if (m == "mpesa"_L1 || m == "m-pesa"_L1)
        return u"M-Pesa"_s;
    if (m == "bank"_L1 || m == "bank_transfer"_L1)
        return tr(u"Bank Transfer"_s, u"Benki"_s);
    if (m == "card"_L1)
        return tr(u"Card"_s, u"Kadi"_s);
    if (m == "credit"_L1)
        return tr(u"On Account"_s, u"Mkopo"_s);
    // An unrecognised method is shown as it was stored, not in the lower-cased form used for
    // matching.
    return paymentMethod();
}

QList<std::pair<QString, QString>> InvoiceDetailLogic::totalsRows() const
{
    QList<std::pair<QString, QString>> rows;
    rows.append({ tr(u"Subtotal"_s, u"Jumla Ndogo"_s), money(subtotal()) });
    if (discount() > 0)
        rows.append({ tr(u"Discount"_s, u"Punguzo"_s), u"-TZS "_s + SalesFormats::sNum(discount()) });
    // Needs both the flag and a positive amount, so a sale whose flag is false shows no VAT row
    // whatever amount it carries.
    if (vatApplied() && vat() > 0)
        rows.append({ u"VAT (18%)"_s, money(vat()) });
    if (returnedAmount() > 0)
        rows.append({ tr(u"Returned"_s, u"Imerudishwa"_s), u"-TZS "_s + SalesFormats::sNum(returnedAmount()) });
    return rows;
}

// Builds the message line by line, with asterisks and underscores as the bold and italic marks of
// chat apps; smsLink() strips them again. The date, due, discount, VAT and notes lines appear only
// when there is a value for them. The closing total is total(), before returns are taken off.
QString InvoiceDetailLogic::shareText() const
{
    const QString separator = QString(21, QChar(0x2501));
    QString out;
    const auto line = [&out](const QString& text) { out += text + u'\n'; };
    line(u"*"_s + (isQuotation() ? tr(u"QUOTATION"_s, u"NUKUU"_s) : tr(u"INVOICE"_s, u"ANKARA"_s)) + u" — "_s
        + number() + u"*"_s);
    line(separator);
    line(tr(u"Customer:"_s, u"Mteja:"_s) + u" *"_s + customer() + u"*"_s);
    if (invoiceDate())
        line(tr(u"Date:"_s, u"Tarehe:"_s) + u' ' + dateText());
    if (dueDate())
        line(tr(u"Due:"_s, u"Mwisho:"_s) + u' ' + dueText());
    line(QString());
    for (const QVariantMap& item : lineItems()) {
        const QString name = CloudValue::textOf(item, { "productName", "name" });
        const QString qty = quantityText(CloudValue::first(item, { "qty", "quantity" }));
        const double lineTotal = parseNumericAmount(CloudValue::first(item, { "lineTotal", "total" }));
        // Three pieces of soap at 1,500 read "• Soap × 3 @ TZS 1,500 = *TZS 4,500*". The line
        // total is the stored one, not quantity times price.
        line(u"• "_s + name + u" × "_s + qty + u" @ TZS "_s
            + SalesFormats::sNum(parseNumericAmount(item.value(u"unitPrice"_s))) + u" = *TZS "_s
            + SalesFormats::sNum(lineTotal) + u"*"_s);
    }
    line(separator);
    if (discount() > 0)
        line(tr(u"Discount:"_s, u"Punguzo:"_s) + u" -TZS "_s + SalesFormats::sNum(discount()));
    if (vat() > 0)
        line(u"VAT (18%): TZS "_s + SalesFormats::sNum(vat()));
    line(u"*"_s + tr(u"TOTAL:"_s, u"JUMLA:"_s) + u" TZS "_s + SalesFormats::sNum(total()) + u"*"_s);
    if (!notes().isEmpty()) {
        line(QString());
        line(u"_"_s + notes() + u"_"_s);
    }
    return out;
}

QUrl InvoiceDetailLogic::smsLink() const
{
    QString body = shareText();
    // Plain text messages do not render these marks. The removal runs over the whole body, names
    // and notes included.
    body.remove(u'*');
    body.remove(u'_');
    return CustomerReminderService::smsLink(phone(), body);
}

QString InvoiceDetailLogic::shareSubject() const
{
    return title() + u' ' + number();
}

// The same condition under which tiles() adds markSent; change the two together.
bool InvoiceDetailLogic::offersMarkSent() const
{
    return !isQuotation() && status() == "draft"_L1 && canEdit();
}

// newPaid replaces the stored amountPaid instead of being added to it, so it has to be the running
// total after the payment. The method and account are stored too, where markPaidMethod() and
// markPaidAccount() would find them.
QVariantMap InvoiceDetailLogic::afterPayment(QVariantMap sale, const InvoicePaymentResult& result,
    const QString& method, const QString& accountId)
{
    sale.insert(u"amountPaid"_s, result.newPaid);
    sale.insert(u"status"_s, result.status);
    sale.insert(u"paymentMethod"_s, method);
    sale.insert(u"paymentAccountId"_s, accountId);
    return sale;
}

// Unlike afterPayment(), leaves the stored method and account as they were.
QVariantMap InvoiceDetailLogic::afterMarkPaid(QVariantMap sale, const InvoicePaymentResult& result)
{
    sale.insert(u"amountPaid"_s, result.newPaid);
    sale.insert(u"status"_s, result.status);
    return sale;
}

QVariantMap InvoiceDetailLogic::afterStatus(QVariantMap sale, const QString& status)
{
    sale.insert(u"status"_s, status);
    return sale;
}

// Once the type is "invoice" and the status "sent", tiles() stops offering convert and can offer
// the payment tiles, but not markSent, which needs a draft.
QVariantMap InvoiceDetailLogic::afterConvert(QVariantMap sale)
{
    sale.insert(u"type"_s, u"invoice"_s);
    sale.insert(u"status"_s, u"sent"_s);
    return sale;
}

QVariantMap InvoiceDetailLogic::afterReturn(QVariantMap sale, const QVariant& result)
{
    const QVariantMap r = CloudValue::toMap(result);
    if (!CloudValue::isBool(r.value(u"saved"_s)) || !r.value(u"saved"_s).toBool())
        return sale;
    sale.insert(u"hasReturn"_s, true);
    // Returns add up: 2,000 returned earlier and 1,500 in this result give 3,500, which netTotal()
    // then takes off the total.
    sale.insert(u"returnedAmount"_s,
        parseNumericAmount(sale.value(u"returnedAmount"_s)) + parseNumericAmount(r.value(u"returnedAmount"_s)));
    // A result without a credit note number keeps the one already stored; a new number replaces
    // it.
    const QString note = textOf(r.value(u"creditNoteNumber"_s));
    if (!note.isEmpty())
        sale.insert(u"creditNoteNumber"_s, note);
    return sale;
}

QString InvoiceDetailLogic::paymentMessage(const InvoicePaymentResult& result)
{
    if (result.status == "paid"_L1)
        return tr(u"Invoice fully paid!"_s, u"Ankara imelipwa kamili!"_s);
    return tr(u"Payment recorded — TZS "_s, u"Malipo yamerekodiwa — TZS "_s) + SalesFormats::sNum(result.applied)
        + tr(u" received."_s, u" imepokelewa."_s);
}

QString InvoiceDetailLogic::markPaidMethod() const
{
    const QString m = paymentMethod();
    // The || binds tighter than the ?:, so an empty method and "credit" both give "cash", while
    // "mpesa" comes back unchanged.
    return m.isEmpty() || m == "credit"_L1 ? u"cash"_s : m;
}

std::optional<QString> InvoiceDetailLogic::markPaidAccount() const
{
    const QString a = textOf(sale_.value(u"paymentAccountId"_s));
    return a.isEmpty() ? std::nullopt : std::optional<QString>(a);
}

} // namespace kivora
