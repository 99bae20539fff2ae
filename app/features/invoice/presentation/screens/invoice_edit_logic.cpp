/*
 * Turns a stored sale map into editable form state, works out its totals, checks it and packs it
 * for saving. The constructor fills the public fields once; callers then change those fields and
 * the lines directly, so the totals are computed afresh on each call and nothing is cached.
 * check() and form() use the same grandTotal(), so the amount tested against a credit limit is the
 * amount handed to the save. form() checks nothing itself, so check() has to come first with the
 * same draft flag.
 */
#include "features/invoice/presentation/screens/invoice_edit_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"
#include "ledger/payment_method_accounts.h"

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

} // namespace

InvoiceEditLogic::InvoiceEditLogic(bool isQuotation, const QVariantMap& sale, QDateTime now)
    : quotation(isQuotation)
    , invoiceDate(std::move(now))
{
    quotation = textOf(sale.value(u"type"_s)) == "quotation"_L1;
    const QVariant vatApplied = sale.value(u"vatApplied"_s);
    // A real boolean decides, even false beside a stored amount. Without one the amount speaks:
    // 1800 switches VAT on, 0 leaves it off.
    vat = CloudValue::isBool(vatApplied) ? vatApplied.toBool() : parseNumericAmount(sale.value(u"vatAmount"_s)) > 0;
    discount = parseNumericAmount(sale.value(u"discountAmount"_s));
    notes = textOf(sale.value(u"notes"_s));
    const QString customerId = textOf(sale.value(u"customerId"_s));
    const QString customerName = textOf(sale.value(u"customerName"_s));
    // A name without an id is still kept as the customer, but check() refuses it for a credit
    // sale. Balance and limit are not read from the map, so the limit check is skipped for a
    // restored customer.
    if (!customerId.isEmpty() || !customerName.isEmpty())
        customer = CustomerChoice { customerId, customerName, textOf(sale.value(u"customerPhone"_s)) };
    if (const auto at = readSaleDate(sale))
        invoiceDate = *at;
    dueDate = readTimestamp(sale.value(u"dueDate"_s));
    const QString method = textOf(sale.value(u"paymentMethod"_s)).toLower();
    const QString stored = textOf(sale.value(u"paymentAccountId"_s));
    // The order matters: credit wins over a stored account, and a stored account wins over one
    // derived from the method. If none applies, accountId stays unset and check() asks for it when
    // finalising.
    if (method == "credit"_L1) {
        onAccount = true;
    } else if (!stored.isEmpty()) {
        accountId = stored;
    } else if (const auto id = PaymentMethodAccounts::accountIdForMethod(method)) {
        accountId = *id;
    }
    storedStatus_ = textOf(sale.value(u"status"_s)).toLower();

    QVariantList raw = CloudValue::toList(sale.value(u"lineItems"_s));
    if (raw.isEmpty())
        raw = CloudValue::toList(sale.value(u"items"_s));
    for (const QVariant& entry : raw) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap m = CloudValue::toMap(entry);
        InvoiceEditLine l;
        l.productId = CloudValue::textOf(m, { "productId", "inventoryItemId" });
        l.name = CloudValue::textOf(m, { "productName", "name" });
        // Kept as stored: a price of 1500.40 stays so until its own field is edited.
        l.unitPrice = parseNumericAmount(m.value(u"unitPrice"_s));
        const QVariant qty = CloudValue::first(m, { "qty", "quantity" });
        // The clamp comes before the cast because converting a double outside the int range is
        // undefined. 2.7 becomes 2, and a missing or non-numeric quantity becomes 1.
        l.qty = CloudValue::isNumber(qty) ? int(std::trunc(std::clamp(CloudValue::number(qty), -1e9, 1e9))) : 1;
        l.lineDiscount = parseNumericAmount(m.value(u"lineDiscount"_s));
        l.unit = textOf(m.value(u"unit"_s));
        // Keys count up and are not reused after a removal, so an old key cannot reach a newer
        // line.
        lines.append({ nextKey_++, l });
    }
    if (lines.isEmpty())
        addLine();
}

int InvoiceEditLogic::addLine()
{
    InvoiceEditLine blank;
    blank.unit.clear();
    lines.append({ nextKey_, blank });
    // Returns the key just given to the blank line and moves the counter on for the next one.
    return nextKey_++;
}

void InvoiceEditLogic::removeLine(int key)
{
    // The last line stays, so the form keeps a row to type in. An unknown key changes nothing.
    if (lines.size() <= 1)
        return;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].key == key) {
            lines.removeAt(i);
            return;
        }
}

// The pointer leads into the list itself, so it must not be kept across addLine() or removeLine().
// An unknown key gives null.
InvoiceEditLogic::Line* InvoiceEditLogic::line(int key)
{
    for (Line& l : lines)
        if (l.key == key)
            return &l;
    return nullptr;
}

// The line discount is an amount for the whole line, not per unit: 2 × 1500 less 200 gives 2800.
// The sum may be negative; the methods below allow for that.
double InvoiceEditLogic::subtotal() const
{
    double sum = 0.0;
    for (const Line& l : lines)
        sum += l.value.unitPrice * l.value.qty - l.value.lineDiscount;
    return sum;
}

double InvoiceEditLogic::effectiveDiscount() const
{
    // A negative subtotal (a stored line discount above its line) leaves no valid range.
    const double sub = subtotal();
    // A discount of 5000 on a subtotal of 3000 counts as 3000, while the typed value stays in the
    // field and applies again if lines are added.
    return sub <= 0 ? 0.0 : std::clamp(discount, 0.0, sub);
}

double InvoiceEditLogic::vatAmount() const
{
    // VAT is added on top of the discounted amount: 10000 less 1000 leaves 9000, which gives 1620
    // and a grand total of 10620.
    return vat ? std::max(0.0, subtotal() - effectiveDiscount()) * 0.18 : 0.0;
}

double InvoiceEditLogic::grandTotal() const
{
    return std::max(0.0, subtotal() - effectiveDiscount() + vatAmount());
}

bool InvoiceEditLogic::finalising(bool draft) const
{
    // The status was lower-cased when read, so "Draft" matches too. An invoice already past draft
    // gives false, and check() then skips the payment account and the stock.
    return !draft && !quotation && (storedStatus_.isEmpty() || storedStatus_ == "draft"_L1);
}

std::optional<QString> InvoiceEditLogic::check(
    bool draft, const std::optional<QList<Product>>& products, const QString& productsError) const
{
    bool named = false;
    for (const Line& l : lines)
        named = named || !l.value.name.trimmed().isEmpty();
    if (!named)
        return tr(u"Add at least one item"_s, u"Ongeza bidhaaa angalau moja"_s);
    // Drafts and quotations need no more than one named line.
    if (draft || quotation)
        return std::nullopt;
    if (onAccount && (!customer || customer->id.isEmpty()))
        return tr(u"Please select a customer before recording a credit sale."_s,
            u"Tafadhali chagua mteja kabla ya kurekodi mauzo ya mkopo."_s);
    // The customer is known to be set here, because the check above has returned otherwise.
    if (onAccount && customer->creditLimit > 0) {
        const double balance = Money::parseOr(customer->balance, 0.0);
        // With a limit of 100000, a balance of 80000 and a total of 30000, the sum of 110000 is
        // refused and the message offers 20000. The clamp shows 0 for a balance already over the
        // limit and no more than the limit for a negative balance.
        if (balance + grandTotal() > customer->creditLimit) {
            const double available = std::clamp(customer->creditLimit - balance, 0.0, customer->creditLimit);
            const QString n = SalesFormats::sNum(available);
            return tr(u"Credit limit exceeded. "_s + customer->name + u" can only borrow TZS "_s + n + u" more."_s,
                u"Kikomo cha mkopo kimezidiwa. "_s + customer->name + u" anaweza kukopa TZS "_s + n + u" tu zaidi."_s);
        }
    }
    if (!finalising(draft))
        return std::nullopt;
    if (!onAccount && (!accountId || accountId->isEmpty()))
        return tr(u"Select an activated payment account"_s, u"Chagua akaunti ya malipo iliyowashwa"_s);
    // Stock cannot be checked against a list that failed to load: finalising waits for it.
    if (!productsError.isEmpty())
        return tr(u"Save failed: "_s, u"Imeshindwa kuhifadhi: "_s) + productsError;
    if (!products)
        return std::nullopt;
    for (const Line& l : lines) {
        if (l.value.productId.isEmpty() || l.value.name.trimmed().isEmpty())
            continue;
        const Product* match = nullptr;
        for (const Product& p : *products)
            if (p.id == l.value.productId)
                match = &p;
        // A product absent from the list and a service both pass, as there is no stock figure to
        // hold them to.
        if (!match || match->productType == "service"_L1)
            continue;
        if (match->stock < l.value.qty) {
            const QString name = l.value.name.trimmed();
            if (match->stock > 0)
                return tr(u"Only "_s + QString::number(match->stock) + u" of "_s + name + u" in stock."_s,
                    u"Kuna "_s + QString::number(match->stock) + u" tu za "_s + name + u" stokuni."_s);
            return tr(name + u" is out of stock."_s, name + u" imekwisha stokuni."_s);
        }
    }
    return std::nullopt;
}

InvoiceEditForm InvoiceEditLogic::form(bool draft) const
{
    InvoiceEditForm f;
    f.draft = draft;
    f.quotation = quotation;
    f.onAccount = onAccount;
    for (const Line& l : lines)
        f.lines.append(l.value);
    if (customer) {
        f.customerId = customer->id;
        f.customerName = customer->name;
        f.customerPhone = customer->phone;
    }
    f.invoiceDate = invoiceDate.date();
    if (dueDate)
        f.dueDate = dueDate->date();
    // An account picked before switching to credit stays in the field but is not sent.
    f.accountId = onAccount ? QString() : accountId.value_or(QString());
    f.mpesaReference = mpesaReference.trimmed();
    f.subtotal = subtotal();
    // The limited discount goes out, not the typed one, so it agrees with the VAT and grand total
    // beside it.
    f.discount = effectiveDiscount();
    f.vat = vatAmount();
    f.vatApplied = vat;
    f.grandTotal = grandTotal();
    f.notes = notes;
    return f;
}

QString InvoiceEditLogic::money(double amount)
{
    return u"TZS "_s + SalesFormats::sNum(amount);
}

QString InvoiceEditLogic::date(const QDateTime& at)
{
    return at.toString(u"dd/MM/yyyy"_s);
}

} // namespace kivora
