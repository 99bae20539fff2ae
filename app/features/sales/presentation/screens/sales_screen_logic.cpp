/*
 * Holds the rules of the sales page as plain state: which of the two views shows, the search, the
 * status filter and a cart of product lines. The setters and cart methods change that state, and
 * the const methods derive from it which controls show and what they say. A cart line keeps a copy
 * of the product map, so totals and counts are worked out from the cart on demand and nothing has
 * to be kept in step. Apart from this state, the static functions turn one stored sale into the
 * finished texts and chip of a history card, with the current time passed in by the caller.
 */
#include "features/sales/presentation/screens/sales_screen_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "features/sales/domain/pos_catalogue.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// An absent value becomes an empty string, so callers need only one isEmpty test for both missing
// and blank fields.
QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

// Falls back to "lineItems" when "items" is missing, not a list or empty. If neither holds a list
// the result is empty, so callers can take the size without a check.
QVariantList linesOf(const OrderedMap& sale)
{
    QVariant value = sale.value(u"items"_s);
    if (!CloudValue::isList(value) || CloudValue::toList(value).isEmpty())
        value = sale.value(u"lineItems"_s);
    return CloudValue::isList(value) ? CloudValue::toList(value) : QVariantList();
}

} // namespace

SalesScreenLogic::SalesScreenLogic(bool canCreateSale)
    : canCreateSale_(canCreateSale)
{
}

bool SalesScreenLogic::setHistoryShown(bool shown)
{
    // Leaving early keeps an open search and its text when the current mode is set again.
    if (shown == historyShown_)
        return false;
    historyShown_ = shown;
    // Both modes share one search text, so a product search must not carry over to the sales list.
    setSearchOpen(false);
    return true;
}

bool SalesScreenLogic::showsAddSale(bool wide) const
{
    // In sell mode the button needs both a narrow window and an empty cart; a wide window hides it
    // whatever the cart holds.
    return canCreateSale_ && (historyShown_ || (!wide && cart_.isEmpty()));
}

bool SalesScreenLogic::toggleShowsLabels(int width, int height)
{
    // For example, 500 by 400 shows labels through the second test, while 500 by 800 fails both.
    return width >= 600 || width > height;
}

void SalesScreenLogic::setSearchOpen(bool open)
{
    searchOpen_ = open;
    if (!open)
        searchText_.clear();
}

QString SalesScreenLogic::searchHint() const
{
    return sellMode() ? tr2("Product name, SKU or barcode…", "Jina la bidhaa, SKU au barcode…")
                      : tr2("Customer name or invoice #…", "Jina la mteja au namba ya ankara…");
}

FilterDot SalesScreenLogic::filterDot(int overdueCount) const
{
    // Overdue sales win over a set filter, so the active dot appears only when the count is zero.
    if (overdueCount > 0)
        return FilterDot::overdue;
    return filter_ != SalesFilter::all ? FilterDot::active : FilterDot::none;
}

std::optional<QString> SalesScreenLogic::activeFilterChip() const
{
    if (sellMode() || filter_ == SalesFilter::all)
        return std::nullopt;
    return SalesHistory::filterLabel(filter_);
}

SalesScreenLogic::EmptyText SalesScreenLogic::emptyText() const
{
    switch (filter_) {
    case SalesFilter::paid:
        return { tr2("All paid up", "Yote yalilipwa"),
            tr2("Paid invoices will show up here once customers settle.",
                "Ankara zilizolipwa zitaonekana hapa.") };
    case SalesFilter::overdue:
        return { tr2("Nothing overdue — nice!", "Hakuna zilizochelewa — vizuri!"),
            tr2("All your invoices are on track.", "Ankara zako zote ziko sawa.") };
    case SalesFilter::draft:
        return { tr2("No drafts saved", "Hakuna rasimu zilizohifadhiwa"),
            tr2("Unfinished sales will be saved here as drafts.",
                "Mauzo ambayo hayajakamilika yatahifadhiwa hapa kama rasimu.") };
    default:
        return { tr2("Your first sale is waiting!", "Mauzo yako ya kwanza yanangoja!"),
            tr2("Tap Add Sale to record a payment.", "Bonyeza Ongeza Mauzo kurekodi malipo.") };
    }
}

// Matches lines by product id, so a product has at most one line and repeated taps raise its
// quantity.
SalesScreenLogic::CartAdd SalesScreenLogic::cartAdd(const QVariantMap& product)
{
    if (PosProduct::isOutOfStock(product))
        return CartAdd::ignored;
    const QString id = PosProduct::id(product);
    for (PosCartLine& line : cart_) {
        if (PosProduct::id(line.product) != id)
            continue;
        // The limit comes from the product passed in, not the copy in the cart. With a stock of 3
        // and 3 in the cart the line stays as it was, its stored copy included.
        if (!PosProduct::isService(product) && line.quantity >= PosProduct::stock(product))
            return CartAdd::atLimit;
        line.product = product; // the latest stock and price
        ++line.quantity;
        return CartAdd::raised;
    }
    cart_.append(PosCartLine { product, 1 });
    return CartAdd::added;
}

void SalesScreenLogic::cartRemove(const QVariantMap& product)
{
    const QString id = PosProduct::id(product);
    for (qsizetype i = 0; i < cart_.size(); ++i) {
        if (PosProduct::id(cart_.at(i).product) != id)
            continue;
        // The last unit takes the whole line away, so no line stays at zero and an empty cart can
        // be told by isEmpty.
        if (cart_.at(i).quantity < 2)
            cart_.removeAt(i);
        else
            --cart_[i].quantity;
        return;
    }
}

int SalesScreenLogic::cartCount() const
{
    int n = 0;
    // Counts units, not lines: quantities 2 and 3 give 5.
    for (const PosCartLine& line : cart_)
        n += line.quantity;
    return n;
}

double SalesScreenLogic::cartTotal() const
{
    double total = 0;
    // Uses the price in the stored copy, which changes only when cartAdd raises that line.
    for (const PosCartLine& line : cart_)
        total += PosProduct::price(line.product) * line.quantity;
    return total;
}

int SalesScreenLogic::cartQuantity(const QString& productId) const
{
    for (const PosCartLine& line : cart_)
        if (PosProduct::id(line.product) == productId)
            return line.quantity;
    return 0;
}

QString SalesScreenLogic::stockLimitText(const QVariantMap& product)
{
    const QString n = QString::number(PosProduct::stock(product));
    const QString name = PosProduct::name(product);
    return LocalizationService::tr(u"Only "_s + n + u" of "_s + name + u" in stock."_s,
        u"Kuna "_s + n + u" tu za "_s + name + u" stokuni."_s);
}

// Tries the customer, then the first line's "name", then its "productName", and last the walk-in
// text. Names of blanks only count as missing. Later lines are never searched for a name.
QString SalesScreenLogic::cardTitle(const OrderedMap& sale)
{
    const QString customer = textOf(sale.value(u"customerName"_s)).trimmed();
    if (!customer.isEmpty())
        return customer;
    const QVariantList lines = linesOf(sale);
    if (!lines.isEmpty() && CloudValue::isMap(lines.first())) {
        const QVariantMap first = CloudValue::toMap(lines.first());
        QString name = textOf(first.value(u"name"_s)).trimmed();
        if (name.isEmpty())
            name = textOf(first.value(u"productName"_s)).trimmed();
        if (!name.isEmpty()) {
            if (lines.size() == 1)
                return name;
            // Three lines starting with Sugar read "Sugar & 2 more".
            return name + u" & "_s + QString::number(lines.size() - 1) + u' '
                + tr2("more", "zaidi");
        }
    }
    return tr2("Walk-in", "Mteja wa Kawaida");
}

SaleCardText SalesScreenLogic::saleCard(const OrderedMap& sale, const QDateTime& now)
{
    SaleCardText card;
    card.title = cardTitle(sale);
    const bool quotation = textOf(sale.value(u"type"_s)).toLower() == u"quotation"_s;
    card.quotationTag = quotation;
    const QVariant returned = sale.value(u"hasReturn"_s);
    // A value that is not a bool leaves the tag off.
    card.returnedTag = CloudValue::isBool(returned) && returned.toBool();
    const double total = readInvoiceTotal(sale);
    card.amount = SalesFormats::fmtAmt(total);
    card.exactText = u"TSh "_s + SalesFormats::sNum(total);

    card.second = SalesFormats::fmtDate(readSaleDate(sale));
    const qsizetype lines = linesOf(sale).size();
    if (lines > 0)
        card.second += u" · "_s + QString::number(lines) + u' '
            + (lines == 1 ? tr2("item", "kitu") : tr2("items", "vitu"));

    const QString status = SalesHistory::normalizeStatus(sale);
    // The order of these tests decides the chip: overdue hides a partial status, and a quotation
    // gets its own chip only when no earlier test matches. quotationTag is set apart from this, so
    // a paid quotation keeps its tag beside the paid chip. An unrecognised status ends as unpaid.
    const bool overdue = SalesHistory::isOverdue(sale, now);
    if (overdue)
        card.chip = SaleChip::overdue;
    else if (status == u"paid"_s)
        card.chip = SaleChip::paid;
    else if (status == u"partial"_s)
        card.chip = SaleChip::partial;
    else if (status == u"draft"_s)
        card.chip = SaleChip::draft;
    else if (status == u"cancelled"_s)
        card.chip = SaleChip::cancelled;
    else if (quotation)
        card.chip = SaleChip::quotation;
    else
        card.chip = SaleChip::unpaid;
    // There is no default, so a new chip without a case here would leave its label empty.
    switch (card.chip) {
    case SaleChip::overdue: card.chipLabel = tr2("Overdue", "Imechelewa"); break;
    case SaleChip::paid: card.chipLabel = tr2("Paid", "Imelipwa"); break;
    case SaleChip::partial: card.chipLabel = tr2("Partial", "Nusu"); break;
    case SaleChip::draft: card.chipLabel = tr2("Draft", "Rasimu"); break;
    case SaleChip::cancelled: card.chipLabel = tr2("Cancelled", "Imefutwa"); break;
    case SaleChip::quotation: card.chipLabel = tr2("Quotation", "Nukuu"); break;
    case SaleChip::unpaid: card.chipLabel = tr2("Unpaid", "Haijalipwa"); break;
    }

    const std::optional<QDateTime> due = readTimestamp(sale.value(u"dueDate"_s));
    // Testing due as well guards the dereference below; an overdue partial sale with no readable
    // due date falls through to the balance row.
    if (overdue && due) {
        card.third = SaleThirdRow::dueWas;
        card.thirdText = tr2("Due was", "Malipo ilikuwa") + u' ' + SalesFormats::fmtDate(due)
            + u' ' + QString::number(due->date().year());
    } else if (status == u"partial"_s) {
        const double balance
            = std::clamp(total - parseNumericAmount(sale.value(u"amountPaid"_s)), 0.0, total);
        // A total of 9720 with 5000 paid leaves 4720. Payment equal to the total, or above it,
        // gives 0 and no third row.
        if (balance > 0) {
            card.third = SaleThirdRow::balance;
            card.thirdText = tr2("Balance due", "Baki") + u": "_s + SalesFormats::fmtAmt(balance);
            card.exactText += u" · "_s + tr2("Balance due", "Baki") + u": TSh "_s + SalesFormats::sNum(balance);
        }
    }
    return card;
}

} // namespace kivora
