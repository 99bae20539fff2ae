/*
 * Holds a sale while it is being put together and works out what the sheet shows from it. An edit
 * finds its line by key and rewrites product, base price, price text and quantity as one set, so a
 * line's totals and stock limit agree with what it names. Products come from a digested index that
 * answers name searches and code scans, and totals are recomputed from the lines at each read. One
 * message slot is shared by all fields. draft() copies the finished state out, and
 * resetForNextSale() then leaves one blank line. Pointers returned by line() last only until the
 * line list changes.
 */
#include "features/sales/domain/sale_ticket.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sales_formats.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// An absent value reads as an empty string, so callers can test isEmpty() instead of handling
// missing keys.
QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

bool codeMatches(const QVariantMap& product, const QString& code)
{
    const QString c = code.toLower();
    return c == textOf(product.value(u"barcode"_s)).toLower()
        || c == textOf(product.value(u"sku"_s)).toLower();
}

// The upper bound is raised to at least 1 because std::clamp needs its low bound not above its
// high one. With stock 4 a wish for 7 becomes 4; with stock 0 the result is still 1, and
// isOutOfStock() reports the shortage separately.
int clampQty(int value, int maxStock)
{
    return std::clamp(value, 1, std::max(1, maxStock));
}

} // namespace

// --- TicketLine ---------------------------------------------------------------------------

void TicketLine::setQty(int value)
{
    // Number and field text change together here; typeQty() is the one place that lets them differ
    // while the user is typing.
    qty = value;
    const QString text = QString::number(value);
    if (qtyText != text)
        qtyText = text;
}

// The typed text is the only price a line stores, so it is parsed again at each call and there is
// no second number to keep in step.
double TicketLine::unitPrice() const
{
    return Money::parseTyped(priceText);
}

double TicketLine::lineMarkup() const
{
    // The negated comparisons also turn away NaN. Base 1000, typed 1200 and quantity 3 give a
    // markup of 600; a free-text line has no base price and gives 0.
    if (!basePrice || !(*basePrice > 0) || !(unitPrice() > *basePrice))
        return 0;
    return (unitPrice() - *basePrice) * qty;
}

double TicketLine::lineDiscount() const
{
    const double u = unitPrice();
    // A price of zero gives no discount, otherwise a line without a price would count its whole
    // base price as given away. Base 1000, typed 900 and quantity 3 give 300.
    if (!basePrice || !(u > 0) || !(u < *basePrice))
        return 0;
    return (*basePrice - u) * qty;
}

std::optional<double> TicketLine::priceChangePct() const
{
    const double u = unitPrice();
    if (!basePrice || !(*basePrice > 0) || !(u > 0))
        return std::nullopt;
    const double p = (u - *basePrice) / *basePrice * 100;
    // A change this small would print as 0.0 with one decimal, so it counts as no change. From
    // base 2000, a price of 2100 gives 5, while 2000.5 gives 0.025 and therefore nothing.
    if (std::abs(p) < 0.05)
        return std::nullopt;
    return p;
}

bool TicketLine::isService() const
{
    return product && textOf(product->value(u"productType"_s)) == "service"_L1;
}

QString TicketLine::billingCycle() const
{
    // "once" is the fallback for free-text lines and for products without a cycle, which keeps
    // isRecurringService() false for them.
    if (!product)
        return u"once"_s;
    const QVariant v = product->value(u"billingCycle"_s);
    return CloudValue::isPresent(v) ? CloudValue::text(v) : u"once"_s;
}

int TicketLine::maxStock() const
{
    // Free-text lines and services have no stock to run out of, so they get the general limit.
    // Below, currentStock is preferred whenever its key exists, and stock is read only without it;
    // a product with neither key is not limited by stock.
    if (!product || isService())
        return kNoLimit;
    if (product->contains(u"currentStock"_s))
        return parseStock(product->value(u"currentStock"_s));
    if (product->contains(u"stock"_s))
        return parseStock(product->value(u"stock"_s));
    return kNoLimit;
}

QString TicketLine::productId() const
{
    return product ? textOf(product->value(u"id"_s)) : QString();
}

TicketLine::Form TicketLine::form() const
{
    // Editing wins over the rest. A line with a product still shows the search form while its
    // suggestions are open, so code that finishes a choice must also clear showSuggestions.
    if (isEditing)
        return Form::editor;
    if (product && !showSuggestions)
        return Form::cart;
    return Form::search;
}

// --- TicketProductIndex -------------------------------------------------------------------

TicketProductIndex::Entry TicketProductIndex::entryOf(const QVariantMap& p)
{
    // Texts are lowered once here so a search needs no case work per product. The two codes must
    // stay in the first two places of `other`, because index() reads just those as codes.
    Entry e;
    e.name = textOf(p.value(u"name"_s)).toLower();
    e.other[0] = textOf(p.value(u"sku"_s)).toLower();
    e.other[1] = textOf(p.value(u"barcode"_s)).toLower();
    e.other[2] = textOf(p.value(u"category"_s)).toLower();
    return e;
}

TicketProductIndex::TicketProductIndex(QList<QVariantMap> products)
    : products_(std::move(products))
{
    // entries_ runs parallel to products_: the same position means the same product, and both
    // lookups store such positions.
    entries_.reserve(size_t(products_.size()));
    for (const QVariantMap& p : products_)
        entries_.push_back(entryOf(p));
    index();
}

TicketProductIndex::TicketProductIndex(QList<QVariantMap> products, const TicketProductIndex& previous)
    : products_(std::move(products))
{
    const qsizetype n = products_.size();
    // Comparing place by place makes sense only for lists of equal length, so another length is
    // indexed from scratch.
    if (n != previous.products_.size()) {
        *this = TicketProductIndex(std::move(products_));
        return;
    }
    entries_ = previous.entries_;
    bool sameTexts = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QVariantMap& p = products_.at(i);
        // Maps that share their data are equal without being compared, so the old entry stands.
        if (p.isSharedWith(previous.products_.at(i)))
            continue;
        Entry e = entryOf(p);
        if (!(e == entries_[size_t(i)])) {
            sameTexts = false;
            entries_[size_t(i)] = std::move(e);
        }
    }
    // The lookups hold positions, not products, so with the same text at each position they are
    // still right, even where stock or price has changed.
    if (sameTexts) {
        byCode_ = previous.byCode_;
        byName_ = previous.byName_;
        return;
    }
    index();
}

void TicketProductIndex::index()
{
    byCode_.clear();
    byName_.clear();
    byCode_.reserve(qsizetype(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // Only SKU and barcode are entered; the category at place 2 is no code. Both go into one
        // map, and a code already there stays with the earlier product.
        for (int c = 0; c < 2; ++c) {
            if (!e.other[c].isEmpty() && !byCode_.contains(e.other[c]))
                byCode_.insert(e.other[c], qsizetype(i));
        }
        byName_.insert(e.name, qsizetype(i)); // the later product of one name wins
    }
}

QList<QVariantMap> TicketProductIndex::suggest(const QString& query) const
{
    const QString t = query.trimmed().toLower();
    QList<qsizetype> names;
    QList<qsizetype> others;
    if (t.isEmpty())
        return {};
    // The walk can't stop once five matches of mixed kind are found, because a later name match
    // still ranks before an earlier code or category match. Three name matches and four others
    // give the three names and then the first two others.
    for (size_t i = 0; i < entries_.size() && names.size() < 5; ++i) {
        const Entry& e = entries_[i];
        if (e.name.contains(t))
            names.append(qsizetype(i));
        else if (e.other[0].contains(t) || e.other[1].contains(t) || e.other[2].contains(t))
            others.append(qsizetype(i));
    }
    QList<QVariantMap> out;
    for (qsizetype i : names)
        out.append(products_.at(i));
    for (qsizetype i : others) {
        if (out.size() >= 5)
            break;
        out.append(products_.at(i));
    }
    return out;
}

std::optional<QVariantMap> TicketProductIndex::byCode(const QString& code) const
{
    // Stored codes are lower-cased, so the argument is lowered too; it isn't trimmed here.
    const auto it = byCode_.constFind(code.toLower());
    if (it == byCode_.constEnd())
        return std::nullopt;
    return products_.at(*it);
}

std::optional<QVariantMap> TicketProductIndex::byName(const QString& lowerName) const
{
    // The name is looked up as given, so the caller must have lower-cased it.
    const auto it = byName_.constFind(lowerName);
    if (it == byName_.constEnd())
        return std::nullopt;
    return products_.at(*it);
}

// --- SaleTicket ---------------------------------------------------------------------------

SaleTicket::SaleTicket()
    : products_(std::make_shared<TicketProductIndex>())
{
}

void SaleTicket::setProducts(std::shared_ptr<const TicketProductIndex> products)
{
    // A null pointer is replaced by an empty index, since products() and searchFor() dereference
    // products_ without a check.
    products_ = products ? std::move(products) : std::make_shared<TicketProductIndex>();
}

void SaleTicket::start(const QList<PosCartLine>& cart)
{
    lines_.clear();
    for (const PosCartLine& c : cart) {
        TicketLine l = newLine();
        lines_.append(l);
        // The line must be in the list first, as selectProduct() finds it by key. `l` is only a
        // copy by now, so the stored line is fetched again below. The quantity comes last because
        // selectProduct() sets it back to 1.
        selectProduct(l.key, c.product);
        TicketLine* added = line(l.key);
        added->setQty(clampQty(c.quantity, added->maxStock()));
    }
    if (lines_.isEmpty())
        addItem();
}

TicketLine* SaleTicket::line(int key)
{
    // The pointer reaches into lines_, so adding or removing a line may leave it dangling; fetch
    // it again afterwards.
    const int i = indexOf(key);
    return i < 0 ? nullptr : &lines_[i];
}

const TicketLine* SaleTicket::line(int key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &lines_[i];
}

int SaleTicket::indexOf(int key) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (lines_.at(i).key == key)
            return int(i);
    }
    return -1;
}

TicketLine SaleTicket::newLine()
{
    TicketLine l;
    // The counter only goes up, also across start() and resetForNextSale(), so the key of a
    // removed line isn't handed to a new one.
    l.key = nextKey_++;
    return l;
}

int SaleTicket::addItem()
{
    lines_.append(newLine());
    return lines_.last().key;
}

QString SaleTicket::onlyInStock(int stock, const QString& name)
{
    return SaleChecks::onlyInStock(stock, name);
}

void SaleTicket::addProduct(const QVariantMap& product)
{
    const QString id = PosProduct::id(product);
    const QString name = PosProduct::name(product);
    // A product without an id can't be recognised on an existing line, so it gets a line of its
    // own each time.
    if (!id.isEmpty()) {
        for (TicketLine& l : lines_) {
            if (!l.product || l.productId() != id)
                continue;
            // At the limit the quantity stays and the message says how many there are. With stock
            // 4 and quantity 4, one more tap changes only the message.
            if (l.qty < l.maxStock())
                l.setQty(l.qty + 1);
            else
                setMessage(onlyInStock(l.maxStock(), name), SaleField::items);
            return;
        }
    }
    // The first blank line is filled before a new one is added, so the empty line a fresh ticket
    // starts with doesn't stay above the products.
    int target = -1;
    for (const TicketLine& l : lines_) {
        if (l.isBlank()) {
            target = l.key;
            break;
        }
    }
    if (target < 0)
        target = addItem();
    // An older message about the lines is removed first. A product without stock is still put on
    // the ticket; the message set below explains it, and saveLook() reports it.
    clearMessageAt(SaleField::items);
    selectProduct(target, product);
    if (line(target)->isOutOfStock())
        setMessage(SaleChecks::outOfStock(name), SaleField::items);
}

void SaleTicket::selectProduct(int key, const QVariantMap& product)
{
    TicketLine* l = line(key);
    if (!l)
        return;
    const double price = PosProduct::price(product);
    l->product = product;
    l->basePrice = price;
    l->name = PosProduct::name(product);
    // A product without a price leaves the field empty for typing instead of showing 0.
    l->priceText = price > 0 ? Money::fixed(price, 0) : QString();
    l->suggestions.clear();
    l->showSuggestions = false;
    // Choosing a product starts the line over at quantity 1 and drops its periods note, so callers
    // that want another quantity must set it afterwards.
    l->setQty(1);
    l->periodsNote.reset();
    l->isEditing = false;
}

void SaleTicket::searchFor(TicketLine& l)
{
    const QString q = l.name.trimmed();
    // Case and outer spaces don't count as a change of name. With the base price gone, the line no
    // longer reports a markup or discount against the old product.
    if (l.product && q.toLower() != PosProduct::name(*l.product).toLower()) {
        // The name no longer names the product: a free-text line with its price and quantity.
        l.product.reset();
        l.basePrice.reset();
    }
    // A line that still has its product needs no suggestions, and leaving them open would keep
    // form() on the search form.
    if (q.isEmpty() || l.product) {
        l.suggestions.clear();
        l.showSuggestions = false;
        return;
    }
    l.suggestions = products_->suggest(q);
    l.showSuggestions = !l.suggestions.isEmpty();
}

void SaleTicket::setName(int key, const QString& text)
{
    if (TicketLine* l = line(key)) {
        l->name = text;
        searchFor(*l);
    }
}

void SaleTicket::setPriceText(int key, const QString& text)
{
    if (TicketLine* l = line(key))
        l->priceText = text;
}

std::optional<QString> SaleTicket::typeQty(int key, const QString& text)
{
    TicketLine* l = line(key);
    if (!l)
        return std::nullopt;
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    // Text that is no int falls into three cases: empty counts as 1, more than nine characters
    // counts as a number too large and takes the general limit, and the rest counts as 1. With
    // stock 12, "99999999999" becomes 9999 here and 12 after the clamp.
    if (!ok)
        v = text.trimmed().isEmpty() ? 1 : (text.size() > 9 ? TicketLine::kNoLimit : 1);
    const int limited = clampQty(v, l->maxStock());
    l->qtyText = text;
    l->qty = limited;
    l->periodsNote.reset();
    // Only a changed number is written back to the field. With stock 12, "40" returns "12"; an
    // emptied field stays empty while the quantity counts as 1, so the user can go on typing.
    if (limited != v) {
        l->qtyText = QString::number(limited);
        return l->qtyText;
    }
    return std::nullopt;
}

void SaleTicket::increment(int key)
{
    TicketLine* l = line(key);
    // A line without a product may be raised freely; with one, the quantity stops at its stock.
    if (!l || !l->canIncrement())
        return;
    l->setQty(l->qty + 1);
    l->periodsNote.reset();
}

void SaleTicket::decrementEditor(int key)
{
    TicketLine* l = line(key);
    // The editor's minus stops at 1 and doesn't remove the line, unlike decrementLine().
    if (!l || l->qty < 2)
        return;
    l->setQty(l->qty - 1);
    l->periodsNote.reset();
}

void SaleTicket::decrementLine(int key)
{
    TicketLine* l = line(key);
    if (!l)
        return;
    // Above 1 the minus lowers the quantity. At 1 it removes the line, or, if it is the last one,
    // empties it in place so that its key and its widgets stay.
    if (l->qty >= 2) {
        l->setQty(l->qty - 1);
        l->periodsNote.reset();
        return;
    }
    if (lines_.size() > 1) {
        removeLine(key);
        return;
    }
    l->name.clear();
    l->priceText.clear();
    l->product.reset();
    l->basePrice.reset();
    l->suggestions.clear();
    l->showSuggestions = false;
    l->isEditing = false;
    l->setQty(1);
    l->periodsNote.reset();
}

void SaleTicket::removeLine(int key)
{
    const int i = indexOf(key);
    // The last line is kept, so the ticket has a line to type into.
    if (i >= 0 && lines_.size() > 1)
        lines_.removeAt(i);
}

void SaleTicket::clearLine(int key, bool keepPriceAndQty)
{
    TicketLine* l = line(key);
    if (!l)
        return;
    l->name.clear();
    l->product.reset();
    l->basePrice.reset();
    l->suggestions.clear();
    l->showSuggestions = false;
    if (!keepPriceAndQty) {
        l->priceText.clear();
        l->setQty(1);
    }
}

void SaleTicket::setEditing(int key, bool editing)
{
    if (TicketLine* l = line(key)) {
        l->isEditing = editing;
        // Open suggestions would make form() answer search for a line with a product, so they are
        // closed on leaving the editor.
        if (!editing)
            l->showSuggestions = false;
    }
}

void SaleTicket::mergeScan(const QList<ScannedCode>& entries, const TicketProductIndex& products)
{
    if (entries.isEmpty())
        return;
    // Blank lines go first so that scanned products don't end up below empty ones; if nothing is
    // left at the end, one blank line is put back.
    lines_.removeIf([](const TicketLine& l) { return l.isBlank(); });
    for (const ScannedCode& e : entries) {
        TicketLine* match = nullptr;
        for (TicketLine& l : lines_) {
            // Free-text lines have no codes and are passed over. The first line that matches takes
            // the whole count: quantity 2, three scans and stock 4 give 4.
            if (l.product && codeMatches(*l.product, e.code)) {
                match = &l;
                break;
            }
        }
        if (match) {
            match->setQty(clampQty(match->qty + e.count, match->maxStock()));
            continue;
        }
        const std::optional<QVariantMap> product = products.byCode(e.code);
        // A code no product has is skipped without a message; the caller learns nothing of it.
        if (!product)
            continue;
        const int key = addItem();
        selectProduct(key, *product);
        // Fetched after addItem(), since appending may move the lines in memory.
        TicketLine* l = line(key);
        l->setQty(clampQty(e.count, l->maxStock()));
    }
    if (lines_.isEmpty())
        addItem();
}

QList<QVariantMap> SaleTicket::recentlySold(
    const TicketProductIndex& products, const QList<OrderedMap>& sales)
{
    QList<QVariantMap> out;
    if (products.products().isEmpty())
        return out;
    QSet<QString> taken;
    // The list is read from its front, so the caller must pass the newest sale first.
    const qsizetype n = std::min<qsizetype>(sales.size(), 15);
    for (qsizetype s = 0; s < n && out.size() < 3; ++s) {
        const QVariant items = sales.at(s).value(u"items"_s);
        if (!CloudValue::isList(items))
            continue;
        for (const QVariant& item : CloudValue::toList(items)) {
            if (!CloudValue::isMap(item))
                continue;
            const QString key = textOf(CloudValue::toMap(item).value(u"name"_s)).toLower();
            // Products are matched by lower-cased name, and each name is taken once. A name
            // without a product is not recorded and uses up none of the three places.
            if (key.isEmpty() || taken.contains(key))
                continue;
            const std::optional<QVariantMap> product = products.byName(key);
            if (!product)
                continue;
            taken.insert(key);
            out.append(*product);
            if (out.size() >= 3)
                break;
        }
    }
    return out;
}

bool SaleTicket::applyPeriods(int key, const QString& productId, int periods)
{
    TicketLine* l = line(key);
    // Quantity 1 is taken as untouched, so a number the user has already raised isn't overwritten.
    // The id check covers a line that has been given another product in the meantime.
    if (!l || !l->product || l->productId() != productId || l->qty != 1 || periods <= 1)
        return false;
    l->setQty(periods);
    const QString n = QString::number(periods);
    l->periodsNote = LocalizationService::tr(u"Includes "_s + n + u" unpaid periods — adjust if needed"_s,
        u"Inajumuisha vipindi "_s + n + u" visivyolipwa — badilisha ikihitajika"_s);
    return true;
}

double SaleTicket::subtotal() const
{
    double sum = 0;
    // Lines count at their typed prices, so item markups and discounts are already inside this
    // sum.
    for (const TicketLine& l : lines_)
        sum += l.lineTotal();
    return sum;
}

double SaleTicket::discount() const
{
    // The discount can't be negative or exceed the subtotal: 12000 typed against 10000 counts as
    // 10000. The inner max keeps the clamp's bounds in order.
    return std::clamp(Money::parseTyped(discountText), 0.0, std::max(0.0, subtotal()));
}

double SaleTicket::vat() const
{
    // VAT is charged on what is left after the discount: 10000 less 1000 leaves 9000, which gives
    // 1620 and a grand total of 10620.
    return vatEnabled ? (subtotal() - discount()) * 0.18 : 0.0;
}

double SaleTicket::grandTotal() const
{
    return std::max(0.0, subtotal() - discount() + vat());
}

double SaleTicket::itemPriceMarkup() const
{
    double sum = 0;
    // For display beside the totals; grandTotal() must not add it, as the typed prices already
    // contain it.
    for (const TicketLine& l : lines_)
        sum += l.lineMarkup();
    return sum;
}

double SaleTicket::itemPriceDiscount() const
{
    double sum = 0;
    for (const TicketLine& l : lines_)
        sum += l.lineDiscount();
    return sum;
}

int SaleTicket::itemCount() const
{
    int n = 0;
    for (const TicketLine& l : lines_) {
        // A line still being searched is no item yet; a named line without a product is.
        const bool item = l.product || (!l.isBlank() && !l.showSuggestions);
        // Units are counted, not lines: a line of 3 and a line of 2 make 5.
        if (item)
            n += l.qty;
    }
    return n;
}

bool SaleTicket::anyOutOfStock() const
{
    return std::any_of(lines_.begin(), lines_.end(), [](const TicketLine& l) { return l.isOutOfStock(); });
}

void SaleTicket::setPayStatus(SalePayStatus status)
{
    payStatus_ = status;
    // A sale not fully paid needs a customer, so the section is opened. Going back to paid doesn't
    // close it again.
    if (status != SalePayStatus::paid)
        customerExpanded = true;
}

void SaleTicket::setPayAccount(const std::optional<SaleAccount>& account)
{
    payAccount_ = account;
    clearMessageAt(SaleField::payment);
}

void SaleTicket::setCustomer(const std::optional<TicketCustomer>& customer)
{
    customer_ = customer;
    // Passing no customer drops only the choice; the text stays and then serves as the walk-in
    // name. clearCustomer() empties both.
    if (customer) {
        customerText_ = customer->name;
        customerSuggestions_.clear();
        showCustomerSuggestions_ = false;
        clearMessageAt(SaleField::customer);
    }
}

void SaleTicket::setCustomerText(const QString& text, const std::function<QList<TicketCustomer>()>& customers)
{
    customerText_ = text;
    const QString q = text.trimmed();
    if (customer_ && q.toLower() != customer_->name.toLower())
        customer_.reset();
    if (customer_) {
        showCustomerSuggestions_ = false;
        return;
    }
    // The customer list is asked for only when there is text to match, and an empty function
    // counts as no customers. The suggestions are marked as shown even when none match.
    customerSuggestions_ = q.isEmpty() ? QList<TicketCustomer>() : matchCustomers(q, customers ? customers() : QList<TicketCustomer>());
    showCustomerSuggestions_ = !q.isEmpty();
}

void SaleTicket::clearCustomer()
{
    customerText_.clear();
    customer_.reset();
    customerSuggestions_.clear();
    showCustomerSuggestions_ = false;
}

QList<TicketCustomer> SaleTicket::matchCustomers(const QString& query, const QList<TicketCustomer>& customers)
{
    const QString q = query.trimmed();
    const QString lower = q.toLower();
    QList<TicketCustomer> out;
    for (const TicketCustomer& c : customers) {
        // An empty query would match each customer, so setCustomerText() doesn't call this for
        // one.
        if (c.name.toLower().contains(lower) || c.phone.contains(q)) {
            out.append(c);
            if (out.size() == 5)
                break;
        }
    }
    return out;
}

bool SaleTicket::customerRequired() const
{
    return payStatus_ != SalePayStatus::paid && !customer_;
}

bool SaleTicket::showsMpesaRef() const
{
    return payStatus_ != SalePayStatus::unpaid && payAccount_ && payAccount_->id == "pm_mpesa"_L1;
}

void SaleTicket::setMessage(const QString& text, SaleField field)
{
    errorText_ = text;
    errorField_ = field;
}

void SaleTicket::clearMessageAt(SaleField field)
{
    // A message that belongs to another field is left alone, so fixing one field doesn't hide the
    // complaint about another.
    if (errorText_ && errorField_ == field)
        errorText_.reset();
}

SaleTicket::SaveLook SaleTicket::saveLook() const
{
    // Stock is checked before the customer, so a ticket with both problems reports the stock
    // first.
    if (anyOutOfStock())
        return SaveLook::outOfStock;
    if (customerRequired())
        return SaveLook::needsCustomer;
    return SaveLook::ready;
}

QString SaleTicket::saveLabel() const
{
    switch (saveLook()) {
    case SaveLook::outOfStock: return tr2("Item out of stock", "Bidhaaa imekwisha");
    case SaveLook::needsCustomer: return tr2("Select a customer first", "Chagua mteja kwanza");
    case SaveLook::ready: break;
    }
    return tr2("Save Sale", "Hifadhi Mauzo");
}

QString SaleTicket::headerSubtitle(const QDateTime& now) const
{
    const int n = itemCount();
    const QString word = LocalizationService::tr(n == 1 ? u"item"_s : u"items"_s, u"bidhaa"_s);
    return QString::number(n) + u' ' + word + u" · "_s + QString::number(now.date().day()) + u' '
        + SalesFormats::monthAbbrev(now.date().month()) + u", "_s + now.toString(u"HH:mm"_s);
}

SaleDraft SaleTicket::draft() const
{
    SaleDraft d;
    // Blank lines are copied too, and prices and amounts go out as typed text. For services and
    // free-text lines the stock is the general limit of 9999.
    for (const TicketLine& l : lines_) {
        SaleLine s;
        s.productId = l.productId();
        s.name = l.name;
        s.quantity = l.qty;
        s.priceText = l.priceText;
        s.basePrice = l.basePrice;
        s.productType = l.product ? textOf(l.product->value(u"productType"_s)) : QString();
        s.stock = l.maxStock();
        d.lines.append(s);
    }
    d.customer = customer_;
    d.customerSearchText = customerText_;
    d.payStatus = payStatus_;
    d.amountPaidText = amountPaidText;
    d.payAccount = payAccount_;
    d.discountText = discountText;
    d.vatEnabled = vatEnabled;
    d.dueDate = dueDate;
    d.mpesaRef = mpesaRef.trimmed();
    return d;
}

void SaleTicket::resetForNextSale()
{
    lines_.clear();
    amountPaidText.clear();
    discountText.clear();
    mpesaRef.clear();
    clearCustomer();
    payStatus_ = SalePayStatus::paid;
    dueDate.reset();
    vatEnabled = false;
    customerExpanded = false;
    errorText_.reset();
    errorField_ = SaleField::general;
    // Comes after the clearing, so the new ticket has its one blank line, under a key not used
    // before.
    addItem();
}

QString SaleTicket::pctText(double value)
{
    const double a = std::abs(value) + 0.0; // -0 reads as 0
    QString text;
    // The sign is dropped, so the caller has to show the direction. From 10 up there are no
    // decimals; below that there is one, unless it is zero: 12.4 gives "12%", 7.5 gives "7.5%" and
    // 5 gives "5%".
    if (a >= 10) {
        text = Money::fixed(a, 0);
    } else {
        text = Money::fixed(a, 1);
        if (text.endsWith(".0"_L1))
            text.chop(2);
    }
    return text + u'%';
}

} // namespace kivora
