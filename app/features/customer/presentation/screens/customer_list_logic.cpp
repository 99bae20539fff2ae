/*
 * Turns the visible customers into what the list page shows: which rows, in what order, with which
 * figures, words and colours. setCustomers() takes a delivery and prepares one record of
 * lower-cased keys per customer, at the same index as the customer; shown() filters on those keys
 * and returns indexes, not customers. The sort orders and the latest answers are cached as indexes
 * too, so they hold for one delivery and are dropped by the next. The label, colour and date
 * helpers are static and work from their arguments alone, with the language passed in as a flag.
 */
#include "features/customer/presentation/screens/customer_list_logic.h"

#include "core/utils/money.h"
#include "features/customer/data/customer_formats.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// The tests compare against lower-case words, so the list must have passed through lowered()
// first.
bool anyTag(const QStringList& lowered, auto test)
{
    return std::any_of(lowered.begin(), lowered.end(), test);
}

// Only the whole tag counts here, while the three tests below accept their word anywhere in the
// tag: "vip gold" is not VIP, but "wholesale north" is wholesale. Those three know the Swahili and
// the English word, so tags in either language land in one group.
bool isVip(const QString& t) { return t == u"vip"; }
bool isBlack(const QString& t) { return t.contains(u"nyeusi") || t.contains(u"black"); }
bool isWholesale(const QString& t) { return t.contains(u"jumla") || t.contains(u"wholesale"); }
bool isRetail(const QString& t) { return t.contains(u"reja") || t.contains(u"retail"); }

QStringList lowered(const QStringList& tags)
{
    QStringList out;
    out.reserve(tags.size());
    for (const QString& t : tags)
        out.append(t.toLower());
    return out;
}

// One bit per segment at the enum's own number, so a customer can be in several at once. Tags
// "vip" and "wholesale" with a balance of 500 give 1 + 2 + 4 + 32 = 39. The type has room for
// eight segments, of which six are in use.
quint8 segmentBits(const QStringList& lowerTags, double balance)
{
    quint8 bits = 1u << int(CustomerListLogic::Segment::all);
    if (anyTag(lowerTags, isVip))
        bits |= 1u << int(CustomerListLogic::Segment::vip);
    if (anyTag(lowerTags, isWholesale))
        bits |= 1u << int(CustomerListLogic::Segment::wholesale);
    if (anyTag(lowerTags, isRetail))
        bits |= 1u << int(CustomerListLogic::Segment::retail);
    if (anyTag(lowerTags, isBlack))
        bits |= 1u << int(CustomerListLogic::Segment::blacklisted);
    if (balance > 0)
        bits |= 1u << int(CustomerListLogic::Segment::hasBalance);
    return bits;
}

} // namespace

const QList<CustomerListLogic::Segment>& CustomerListLogic::segments()
{
    static const QList<Segment> all { Segment::all, Segment::vip, Segment::wholesale, Segment::retail,
        Segment::blacklisted, Segment::hasBalance };
    return all;
}

const QList<CustomerListLogic::Sort>& CustomerListLogic::sorts()
{
    static const QList<Sort> all { Sort::nameAz, Sort::nameZa, Sort::balanceHigh, Sort::balanceLow };
    return all;
}

QString CustomerListLogic::segmentLabel(Segment segment, bool swahili)
{
    switch (segment) {
    case Segment::all: return pick(swahili, "All", "Wote");
    case Segment::vip: return QStringLiteral("VIP");
    case Segment::wholesale: return pick(swahili, "Wholesale", "Jumla");
    case Segment::retail: return pick(swahili, "Retail", "Reja reja");
    case Segment::blacklisted: return pick(swahili, "Blacklisted", "Orodha Nyeusi");
    case Segment::hasBalance: return pick(swahili, "Owes Balance", "Ana Deni");
    }
    return {};
}

QString CustomerListLogic::sortLabel(Sort sort, bool swahili)
{
    switch (sort) {
    case Sort::nameAz: return pick(swahili, "Name A–Z", "Jina A–Z");
    case Sort::nameZa: return pick(swahili, "Name Z–A", "Jina Z–A");
    case Sort::balanceHigh: return pick(swahili, "Balance ↑", "Salio ↑");
    case Sort::balanceLow: return pick(swahili, "Balance ↓", "Salio ↓");
    }
    return {};
}

bool CustomerListLogic::matches(Segment segment, const Customer& customer)
{
    return segmentBits(lowered(customer.tags()), customer.balanceAmount()) & (1u << int(segment));
}

QHash<QString, double> CustomerListLogic::payableOwed(const std::vector<Debt>& payables, const QDateTime& now)
{
    QHash<QString, double> owed;
    for (const Debt& d : payables) {
        if (d.partyId().isEmpty())
            continue;
        // An overpaid payable counts as 0 instead of lowering the others: with 1000 owed and 400
        // paid, and 500 owed and 700 paid, the same party comes to 600 + 0 = 600.
        const double left = std::max(d.totalOwedWithInterest(now) - d.paidAmount(), 0.0);
        owed[d.partyId()] += Money::finiteOr(left);
    }
    return owed;
}

// Fills what follows from the customer alone; payable stays 0 until setCustomers() sets it from
// the payables.
CustomerListLogic::Keys CustomerListLogic::keysOf(const Customer& c)
{
    Keys k;
    k.name = c.name().toLower();
    k.email = c.email().toLower();
    k.address = c.address().toLower();
    k.tags = lowered(c.tags());
    k.balance = c.balanceAmount();
    k.segments = segmentBits(k.tags, k.balance);
    // One text per customer for the search: the lower-cased name, the phone as stored, the
    // lower-cased e-mail, address and tags, kept apart by a separator no query holds.
    const QChar gap(0x1F);
    k.haystack = k.name + gap + c.phone() + gap + k.email + gap + k.address;
    for (const QString& t : k.tags)
        k.haystack += gap + t;
    return k;
}

// Keys of an unchanged customer are moved over from the last delivery, so one edit costs one call
// of keysOf() and not one per customer. With A, B, C before and A, B2, C now, A matches in step,
// B2 has B's id but another record and is computed anew, and C matches in step again. A customer
// found out of step is looked up by record instead.
void CustomerListLogic::setCustomers(std::vector<Customer> customers, QHash<QString, double> payableOwed)
{
    // A delivery after one write holds the other customers unchanged (the same shared record):
    // their keys are kept, found in step with the last delivery, else by record.
    std::vector<Customer> before = std::move(customers_);
    std::vector<Keys> beforeKeys = std::move(keys_);
    std::vector<bool> taken(before.size(), false);
    // An address is enough to recognise a record because the old list stays alive until the end,
    // so no new record can reuse one.
    QHash<const Customer::Fields*, int> beforeAt;
    bool indexed = false;
    customers_ = std::move(customers);
    // These hold indexes into the old list. orderFor() takes a matching size to mean "already
    // sorted", so an order left here would be used for a new list of the same length.
    recent_.clear();
    nameOrder_.clear();
    balanceOrder_.clear();
    keys_.clear();
    keys_.reserve(customers_.size());
    size_t j = 0;
    for (const Customer& c : customers_) {
        int from = -1;
        if (j < before.size() && &before[j].fields() == &c.fields()) {
            from = int(j++);
        } else if (j < before.size() && before[j].id() == c.id()) {
            ++j; // changed
        } else if (!before.empty()) {
            if (!indexed) {
                beforeAt.reserve(qsizetype(before.size()));
                for (size_t i = 0; i < before.size(); ++i)
                    beforeAt.insert(&before[i].fields(), int(i));
                indexed = true;
            }
            from = beforeAt.value(&c.fields(), -1);
        }
        // Keys can be moved out only once; a record that appears twice in a delivery gets its
        // second set from keysOf().
        if (from >= 0 && taken[size_t(from)])
            from = -1;
        Keys k = from >= 0 ? std::move(beforeKeys[size_t(from)]) : keysOf(c);
        if (from >= 0)
            taken[size_t(from)] = true;
        // Set for reused keys too: the payables may have changed while the customer did not.
        k.payable = payableOwed.isEmpty() ? 0.0 : payableOwed.value(c.id(), 0.0);
        keys_.push_back(std::move(k));
    }
}

// Returns a reference into the cache, good until the next setCustomers(). One order is by name,
// the other by balance with the highest first; equal keys keep the order of delivery.
const std::vector<int>& CustomerListLogic::orderFor(Sort sort) const
{
    // Sorted once per delivery; a keystroke only walks the order and filters.
    const bool byName = sort == Sort::nameAz || sort == Sort::nameZa;
    std::vector<int>& order = byName ? nameOrder_ : balanceOrder_;
    if (order.size() == customers_.size())
        return order;
    order.resize(customers_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    if (byName) {
        const auto before = [this](int a, int b) {
            return QString::compare(customers_[size_t(a)].name(), customers_[size_t(b)].name()) < 0;
        };
        // The database delivers by name already, nearly always in this order too.
        if (!std::is_sorted(order.begin(), order.end(), before))
            std::stable_sort(order.begin(), order.end(), before);
    }
    else
        std::stable_sort(order.begin(), order.end(),
            [this](int a, int b) { return keys_[size_t(a)].balance > keys_[size_t(b)].balance; });
    return order;
}

// Tries the cheapest way first: the same question asked before, then a filter over the answer to a
// shorter query, then a walk over the whole sorted order. Each newly computed answer is remembered
// for later calls.
std::vector<int> CustomerListLogic::shown(Segment segment, Sort sort, const QString& query) const
{
    QString q = query.trimmed().toLower();
    q.remove(QChar(0x1F)); // the separator of the search text never matches
    const quint8 bit = quint8(1u << int(segment));
    const auto keep = [&](int i) {
        const Keys& k = keys_[size_t(i)];
        if (!(k.segments & bit))
            return false;
        if (q.isEmpty())
            return true;
        return k.haystack.contains(q);
    };
    const auto remember = [this, segment, sort, &q](const std::vector<int>& shown) {
        if (recent_.size() >= kRecentAnswers)
            recent_.erase(recent_.begin());
        recent_.push_back({ segment, sort, q, shown });
    };
    // A query typed back to one of the last ones (a backspace) has its answer already.
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
        if (it->segment == segment && it->sort == sort && it->query == q)
            return it->shown;
    // Every text holding the longer query holds the shorter one, so it is among the answer of
    // the longest earlier query it starts with, in the same order.
    const Answer* narrowed = nullptr;
    // With answers held for "", "a" and "as", the query "ash" starts from that of "as". Segment
    // and sort are equal, so the loop below need not test the segment again.
    for (const Answer& a : recent_)
        if (a.segment == segment && a.sort == sort && q.startsWith(a.query)
            && (!narrowed || a.query.size() > narrowed->query.size()))
            narrowed = &a;
    std::vector<int> out;
    if (narrowed) {
        out.reserve(narrowed->shown.size());
        for (int i : narrowed->shown)
            if (q.isEmpty() || keys_[size_t(i)].haystack.contains(q))
                out.push_back(i);
        // Only after the loop: remember() may erase from recent_ or make it grow, and narrowed
        // points into it.
        remember(out);
        return out;
    }
    const std::vector<int>& order = orderFor(sort);
    out.reserve(order.size());
    // Z–A and lowest first walk the same orders backwards (equal keys may come in any order).
    if (sort == Sort::nameZa || sort == Sort::balanceLow) {
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (keep(*it))
                out.push_back(*it);
    } else {
        for (int i : order)
            if (keep(i))
                out.push_back(i);
    }
    remember(out);
    return out;
}

// Covers the whole delivery, not just the rows left by search or segment. The amount is net of
// credit: balances of 5000 and -2000 give 3000 with one customer owing. Without the right to see
// balances both money figures stay green dashes.
CustomerListLogic::HeaderFigures CustomerListLogic::headerFigures(bool maySeeBalances) const
{
    HeaderFigures f { { QString::number(customers_.size()), Colors::teal }, { QStringLiteral("—"), Colors::green },
        { QStringLiteral("—"), Colors::green } };
    if (!maySeeBalances)
        return f;
    double sum = 0;
    int owing = 0;
    for (const Keys& k : keys_) {
        sum += k.balance;
        if (k.balance > 0)
            ++owing;
    }
    f.owed = { QStringLiteral("TSh ") + formatShortAmount(sum), sum > 0 ? Colors::orange : Colors::green };
    f.owing = { QString::number(owing), owing == 0 ? Colors::green : Colors::red };
    return f;
}

// A debt outranks an active filter, but red needs the right to see balances, so the dot does not
// reveal debts.
CustomerListLogic::Dot CustomerListLogic::dot(bool maySeeBalances, int activeFilterCount) const
{
    if (maySeeBalances && std::any_of(keys_.begin(), keys_.end(), [](const Keys& k) { return k.balance > 0; }))
        return Dot::red;
    return activeFilterCount > 0 ? Dot::amber : Dot::none;
}

int CustomerListLogic::activeFilterCount(Segment segment, Sort sort)
{
    return (segment != Segment::all ? 1 : 0) + (sort != Sort::nameAz ? 1 : 0);
}

// The query is tested first, so a fruitless search within a segment is reported as a search
// without results.
CustomerListLogic::Empty CustomerListLogic::emptyKind(const QString& query, Segment segment)
{
    if (!query.isEmpty())
        return Empty::noSearchResults;
    if (segment != Segment::all)
        return Empty::noMatchInSegment;
    return Empty::noCustomers;
}

QString CustomerListLogic::emptyTitle(Empty kind, const QString& query, bool swahili)
{
    switch (kind) {
    case Empty::noSearchResults:
        return pick(swahili, "No results for ", "Hakuna matokeo ya ") + QLatin1Char('"') + query + QLatin1Char('"');
    case Empty::noMatchInSegment:
        return pick(swahili, "No customers in this group", "Hakuna wateja katika kikundi hiki");
    case Empty::noCustomers:
        return pick(swahili, "No customers yet", "Bado hakuna wateja");
    }
    return {};
}

QString CustomerListLogic::emptyText(Empty kind, bool swahili)
{
    switch (kind) {
    case Empty::noSearchResults:
        return pick(swahili, "Try searching by name, phone, or tag.", "Jaribu kutafuta kwa jina, simu, au lebo.");
    case Empty::noMatchInSegment:
        return pick(swahili, "Try a different filter.", "Jaribu kichujio tofauti.");
    case Empty::noCustomers:
        return pick(swahili, "Add your first customer to start tracking sales and balances.",
            "Ongeza mteja wa kwanza kuanza kufuatilia mauzo na salio.");
    }
    return {};
}

QString CustomerListLogic::emptyIcon(Empty kind)
{
    switch (kind) {
    case Empty::noSearchResults: return QStringLiteral("search_off");
    case Empty::noMatchInSegment: return QStringLiteral("filter_alt_off");
    case Empty::noCustomers: return QStringLiteral("people");
    }
    return {};
}

CustomerListLogic::ColoredText CustomerListLogic::amountText(double n, bool swahili)
{
    if (n > 0)
        return { QStringLiteral("TZS ") + formatShortAmount(n), Colors::red };
    if (n < 0)
        return { QStringLiteral("+TZS ") + formatShortAmount(-n), Colors::green };
    return { pick(swahili, "Clear", "Safi"), Colors::green }; // 0, and NaN
}

CustomerListLogic::ColoredText CustomerListLogic::creditLine(const Customer& c, bool swahili)
{
    const double balance = c.balanceAmount();
    // Written as !(x > 0) so that NaN ends here too, along with no debt, credit, and a limit of 0.
    if (!(balance > 0) || !(c.creditLimit() > 0))
        return {};
    const Argb colour = c.isOverCreditLimit() ? Colors::red : Colors::orange;
    if (balance > c.creditLimit())
        return { pick(swahili, "Over limit!", "Imezidi!"), colour };
    return { Money::fixed(c.creditUtilization() * 100, 0) + QStringLiteral("% used"), colour };
}

CustomerListLogic::ColoredText CustomerListLogic::tileFooter(
    const Customer& c, bool maySeeBalances, const QDateTime& now, bool swahili)
{
    const double balance = c.balanceAmount();
    // A limit of 0 means none, so it is ruled out before the comparison. A user who may not see
    // balances gets the last purchase instead of the warning.
    if (maySeeBalances && balance > 0 && c.creditLimit() > 0 && balance > c.creditLimit())
        return { pick(swahili, "Over credit limit!", "Imezidi kikomo!"), Colors::red };
    const QString last = relativeLastPurchase(c, now, swahili);
    if (!last.isEmpty())
        return { last, Colors::slate };
    return {};
}

QString CustomerListLogic::relativeLastPurchase(const Customer& c, const QDateTime& now, bool swahili)
{
    const QString& text = c.lastTransactionDate();
    if (text.isEmpty() || text == u"0" || text == u"—")
        return {};
    const std::optional<QDateTime> at = c.lastPurchaseAt();
    if (!at)
        return text;
    // d counts whole 24-hour spans: 47 hours gives 1 and reads "Yesterday". A purchase dated after
    // now gives 0 or less and reads "Today".
    const qint64 d = at->msecsTo(now) / 86'400'000;
    if (d <= 0)
        return pick(swahili, "Today", "Leo");
    if (d == 1)
        return pick(swahili, "Yesterday", "Jana");
    if (d < 30)
        return swahili ? QStringLiteral("Siku %1 zilizopita").arg(d) : QStringLiteral("%1 days ago").arg(d);
    // Months have 30 days and years 12 such months: 359 days reads "11mo ago", 360 days reads "1y
    // ago".
    const qint64 m = d / 30;
    if (m < 12)
        return swahili ? QStringLiteral("Miezi %1 iliyopita").arg(m) : QStringLiteral("%1mo ago").arg(m);
    const qint64 y = m / 12;
    return swahili ? QStringLiteral("Zaidi ya mwaka %1").arg(y) : QStringLiteral("%1y ago").arg(y);
}

CustomerListLogic::Argb CustomerListLogic::tagColor(const QString& tag)
{
    const QString t = tag.toLower();
    if (isVip(t))
        return Colors::brown;
    if (isBlack(t))
        return Colors::red;
    if (isWholesale(t))
        return Colors::teal;
    return Colors::darkBlue;
}

// One colour for the whole customer, so the order of the tests is the rank: "VIP" and
// "Blacklisted" together give red, wherever they stand in the list.
CustomerListLogic::Argb CustomerListLogic::accentColor(const QStringList& tags)
{
    const QStringList t = lowered(tags);
    if (anyTag(t, isBlack))
        return Colors::red;
    if (anyTag(t, isVip))
        return Colors::brown;
    if (anyTag(t, isWholesale))
        return Colors::teal;
    return Colors::navy;
}

QStringList CustomerListLogic::shownTags(const QStringList& tags)
{
    QStringList out;
    for (const QString& t : tags)
        if (t.compare(u"contact", Qt::CaseInsensitive) != 0)
            out.append(t);
    return out;
}

// Takes two UTF-16 units when the name opens with a surrogate pair, such as an emoji.
QString CustomerListLogic::initial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair stays whole.
    const int n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

} // namespace kivora
