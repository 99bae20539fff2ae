/*
 * Turns the two open debt lists into what the tracker page shows: texts, colours, header figures
 * and the indexes of the rows to draw. setDebts() comes first and measures both lists against one
 * moment; shown() then filters and orders them, and groups() splits its payable answer by due
 * date. Both work with indexes into the current delivery, so an answer must not be carried over to
 * the next one. Sort orders and recent search answers are cached per list, built when first asked
 * for and dropped when a delivery makes them stale.
 */
#include "features/debt/presentation/screens/debt_tracking_logic.h"

#include "core/utils/money.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>
#include <cmath>

namespace kivora {

using Logic = DebtTrackingLogic;

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// The aging bucket of a debt from its figures, as Debt::agingBucket decides it.
QString bucketOf(bool settled, int days)
{
    if (settled)
        return DebtAgingBucket::paid;
    // Despite its key, days0To30 starts at day 1; a debt due today (0) or later (negative) is
    // current.
    if (days < 1)
        return DebtAgingBucket::current;
    if (days <= 30)
        return DebtAgingBucket::days0To30;
    if (days <= 60)
        return DebtAgingBucket::days31To60;
    if (days <= 90)
        return DebtAgingBucket::days61To90;
    return DebtAgingBucket::over90;
}

} // namespace

const QList<Logic::Sort>& Logic::sorts()
{
    static const QList<Sort> all { Sort::nameAz, Sort::nameZa, Sort::amountHigh, Sort::amountLow,
        Sort::dueDateAsc };
    return all;
}

QString Logic::sortLabel(Sort sort, bool sw)
{
    switch (sort) {
    case Sort::nameAz: return pick(sw, "Name A\u2013Z", "Jina A\u2013Z");
    case Sort::nameZa: return pick(sw, "Name Z\u2013A", "Jina Z\u2013A");
    case Sort::amountHigh: return pick(sw, "Amount \u2191", "Kiasi \u2191");
    case Sort::amountLow: return pick(sw, "Amount \u2193", "Kiasi \u2193");
    case Sort::dueDateAsc: return pick(sw, "Due Date", "Tarehe ya Mwisho");
    }
    return {};
}

const QStringList& Logic::bucketKeys()
{
    static const QStringList keys { DebtAgingBucket::current, DebtAgingBucket::days0To30,
        DebtAgingBucket::days31To60, DebtAgingBucket::days61To90, DebtAgingBucket::over90 };
    return keys;
}

// The range labels are the same in both languages. A key outside the list, the empty one included,
// comes back unchanged, so render() can pass an unset bucket.
QString Logic::bucketLabel(const QString& key, bool sw)
{
    if (key == DebtAgingBucket::current)
        return pick(sw, "Current", "Sasa");
    if (key == DebtAgingBucket::days0To30)
        return QString::fromUtf8("0\u201330 days");
    if (key == DebtAgingBucket::days31To60)
        return QString::fromUtf8("31\u201360 days");
    if (key == DebtAgingBucket::days61To90)
        return QString::fromUtf8("61\u201390 days");
    if (key == DebtAgingBucket::over90)
        return QStringLiteral("90+ days");
    return key;
}

Logic::Argb Logic::bucketColor(const QString& key)
{
    if (key == DebtAgingBucket::current)
        return Colors::green;
    if (key == DebtAgingBucket::days0To30)
        return Colors::amber;
    if (key == DebtAgingBucket::days31To60)
        return Colors::orange;
    if (key == DebtAgingBucket::days61To90)
        return Colors::redOrange;
    if (key == DebtAgingBucket::over90)
        return Colors::red;
    return Colors::slate;
}

QString Logic::groupTitle(Group group, bool sw)
{
    switch (group) {
    case Group::overdue: return pick(sw, "Overdue", "Zimechelewa");
    case Group::dueThisWeek: return pick(sw, "Due This Week", "Inakaribia");
    case Group::upcoming: return pick(sw, "Upcoming", "Zijazo");
    }
    return {};
}

Logic::Argb Logic::groupColor(Group group)
{
    switch (group) {
    case Group::overdue: return Colors::red;
    case Group::dueThisWeek: return Colors::amber;
    case Group::upcoming: return Colors::slate;
    }
    return Colors::slate;
}

QString Logic::groupHeader(Group group, int count, bool sw)
{
    return groupTitle(group, sw) + QStringLiteral("  (") + QString::number(count) + QLatin1Char(')');
}

// Both ends of the week are included: 0 (due today) and -7 are dueThisWeek, 1 is overdue and -8 is
// upcoming. The order of the enum matters, because groups() uses the value as an array index.
Logic::Group Logic::groupOf(int days)
{
    if (days > 0)
        return Group::overdue;
    if (days >= -7)
        return Group::dueThisWeek;
    return Group::upcoming;
}

QString Logic::fmtAmt(double amount)
{
    return QStringLiteral("TZS ") + Money::grouped(amount, 0);
}

QString Logic::fmtDate(const QString& date)
{
    return SalesFormats::debtDate(date);
}

QString Logic::cardBadge(const Item& item, bool sw)
{
    if (item.daysOverdue > 0)
        return QString::number(item.daysOverdue) + QLatin1Char(' ')
            + pick(sw, "days overdue", "siku zimechelewa");
    return QStringLiteral("Due ") + fmtDate(item.debt.dueDate());
}

QString Logic::tileFooter(const Item& item, bool sw)
{
    if (item.daysOverdue > 0)
        return cardBadge(item, sw);
    return pick(sw, "Due ", "Mwisho ") + fmtDate(item.debt.dueDate());
}

QString Logic::initial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A leading surrogate pair is one character.
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

bool Logic::filterActive(const QString& bucket, Sort sort)
{
    return !bucket.isEmpty() || sort != Sort::nameAz;
}

// Spaces alone do not count as a search, matching the trimming in shown().
Logic::Empty Logic::emptyKind(Tab tab, const QString& query)
{
    if (!query.trimmed().isEmpty())
        return Empty::noResults;
    return tab == Tab::receivables ? Empty::settled : Empty::noBills;
}

QString Logic::emptyTitle(Empty kind, const QString& query, bool sw)
{
    switch (kind) {
    case Empty::settled: return pick(sw, "You're all settled up!", "Umesawazishwa kikamilifu!");
    case Empty::noBills: return pick(sw, "No outstanding bills", "Hakuna bili zilizo wazi");
    case Empty::noResults:
        return pick(sw, "No results for ", "Hakuna matokeo ya ") + QLatin1Char('"') + query + QLatin1Char('"');
    }
    return {};
}

QString Logic::emptyText(Empty kind, bool sw)
{
    switch (kind) {
    case Empty::settled:
        return pick(sw, "No outstanding amounts owed to you right now.", "Hakuna kiasi kinachokudaiwa kwa sasa.");
    case Empty::noBills:
        return pick(sw, "All your supplier payments are up to date.", "Malipo yote ya wasambazaji yamekamilika.");
    case Empty::noResults: return pick(sw, "Try a different search term.", "Jaribu neno tofauti la kutafuta.");
    }
    return {};
}

QString Logic::emptyIcon(Empty kind)
{
    switch (kind) {
    case Empty::settled: return QStringLiteral("check_circle");
    case Empty::noBills: return QStringLiteral("handshake");
    case Empty::noResults: return QStringLiteral("search_off");
    }
    return {};
}

// Replaces a list's items by a freshly measured vector and keeps from the old delivery what still
// holds: the lower-cased names of unchanged records, and sort orders whose keys did not move. The
// cached answers go in any case, since an amount or bucket may have changed under them.
void Logic::fill(List& list, const std::vector<Debt>& debts, const QDateTime& now)
{
    // Holds the old items alive for the comparison below, when list.items already points to the
    // new vector. Whoever shares the old vector sees no change, because a new one is built instead
    // of editing it.
    const Items beforeItems = list.items;
    const std::vector<Item>& before = *beforeItems;
    auto items = std::make_shared<std::vector<Item>>();
    std::vector<QString> lowerBefore = std::move(list.lowerNames);
    list.lowerNames.clear();
    list.recent.clear();
    items->reserve(debts.size());
    list.lowerNames.reserve(debts.size());
    list.total = 0;
    // Reading a due date in local time is slow: each is read once, for every delivery after.
    Debt::readLocalTimes(debts);
    for (const Debt& d : debts) {
        const size_t i = items->size();
        // A debt the delivery left where it was shares its record, and so its name.
        if (i < before.size() && i < lowerBefore.size() && &before[i].debt.fields() == &d.fields())
            list.lowerNames.push_back(std::move(lowerBefore[i]));
        else
            list.lowerNames.push_back(d.partyName().toLower());
        Item item;
        item.debt = d;
        item.outstanding = d.outstandingAmount(now);
        item.daysOverdue = d.daysOverdue(now);
        // Written off or nothing outstanding means paid, whatever the days; the negated test sends
        // a NaN amount there too. With 45 days overdue, 0 outstanding gives paid and 10
        // outstanding gives days31To60.
        item.bucket = bucketOf(d.isWrittenOff() || !(item.outstanding > 0), item.daysOverdue);
        list.total += item.outstanding;
        items->push_back(std::move(item));
    }
    list.items = std::move(items);
    const std::vector<Item>& after = *list.items;
    // A payment changes one amount, not the names or due dates: an order whose keys the
    // delivery left as they were (the same debts in the same sequence) is kept.
    const bool sameDebts = before.size() == after.size()
        && std::equal(before.begin(), before.end(), after.begin(),
            [](const Item& a, const Item& b) { return a.debt.id() == b.debt.id(); });
    // An order is a list of indexes, so it stays right only if the same debts stand at the same
    // indexes and the key in question is equal at each one. If a payment lowers one amount,
    // byAmount is emptied while byName and byDue stay.
    const auto keep = [&](std::vector<int>& order, auto sameKey) {
        if (!sameDebts || order.size() != before.size()
            || !std::equal(before.begin(), before.end(), after.begin(), sameKey))
            order.clear();
    };
    keep(list.byName, [](const Item& a, const Item& b) { return a.debt.partyName() == b.debt.partyName(); });
    keep(list.byDue, [](const Item& a, const Item& b) { return a.debt.dueDate() == b.debt.dueDate(); });
    keep(list.byAmount, [](const Item& a, const Item& b) { return a.outstanding == b.outstanding; });
}

void Logic::setDebts(const std::vector<Debt>& receivables, const std::vector<Debt>& payables,
    const QDateTime& now)
{
    fill(rec_, receivables, now);
    fill(pay_, payables, now);
}

// The pointer aims into the current delivery and may dangle after the next setDebts(), so use it
// before waiting on anything.
const Logic::Item* Logic::find(const QString& id) const
{
    for (const List* list : { &rec_, &pay_ })
        for (const Item& item : *list->items)
            if (item.debt.id() == id)
                return &item;
    return nullptr;
}

// Gives the ascending order for a sort key, building it on first use. A vector as long as the
// items counts as built, which is why fill() marks a stale order by emptying it; with no items the
// empty order is already right.
const std::vector<int>& Logic::orderFor(const List& list, Sort sort) const
{
    std::vector<int>* order = nullptr;
    // Opposite directions share one vector. shown() reads it backwards for nameZa and amountHigh,
    // so ties come out in reverse delivery order there.
    switch (sort) {
    case Sort::nameAz:
    case Sort::nameZa: order = &list.byName; break;
    case Sort::amountHigh:
    case Sort::amountLow: order = &list.byAmount; break;
    case Sort::dueDateAsc: order = &list.byDue; break;
    }
    const std::vector<Item>& items = *list.items;
    if (order->size() == items.size())
        return *order;
    order->resize(items.size());
    // Keys were fixed at the delivery, so each comparison is a plain read. They are gathered
    // side by side first, so that a comparison reads no debt record.
    switch (sort) {
    case Sort::nameAz:
    case Sort::nameZa:
    case Sort::dueDateAsc: {
        const bool byName = sort != Sort::dueDateAsc;
        std::vector<std::pair<QStringView, int>> keyed;
        keyed.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            keyed.emplace_back(byName ? items[i].debt.partyName() : items[i].debt.dueDate(), int(i));
        // Names compare by code unit with case counting, so "Zuri" comes before "ali"; due dates
        // compare as text as well. The stable sort keeps equal keys in delivery order.
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        for (size_t i = 0; i < keyed.size(); ++i)
            (*order)[i] = keyed[i].second;
        break;
    }
    case Sort::amountHigh:
    case Sort::amountLow: {
        std::vector<std::pair<double, int>> keyed;
        keyed.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            keyed.emplace_back(items[i].outstanding, int(i));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            (*order)[i] = keyed[i].second;
        break;
    }
    }
    return *order;
}

// Answers from the cache if it can, else filters a base list of indexes: the answer of a shorter
// search, or the full order. With "am" and "ama" cached, typing "amah" narrows the answer of
// "ama". That loses nothing, because a text containing the longer needle also contains its
// beginning.
std::vector<int> Logic::shown(Tab tab, const QString& query, const QString& bucket, Sort sort) const
{
    const List& list = tab == Tab::receivables ? rec_ : pay_;
    const QString needle = query.trimmed().toLower();
    // Payables ignore the bucket and are cached under the empty one, so a bucket change still
    // finds their earlier answers.
    const bool byBucket = tab == Tab::receivables && !bucket.isEmpty();
    const QString shownBucket = byBucket ? bucket : QString();
    // A search typed back (a backspace) has its answer already; one that only grew narrows the
    // answer of the longest earlier search it starts with, in the same order.
    const Answer* narrowed = nullptr;
    for (auto it = list.recent.rbegin(); it != list.recent.rend(); ++it) {
        if (it->sort != sort || it->bucket != shownBucket)
            continue;
        if (it->needle == needle)
            return it->shown;
        if (needle.startsWith(it->needle) && (!narrowed || it->needle.size() > narrowed->needle.size()))
            narrowed = &*it;
    }
    std::vector<int> out;
    const auto keep = [&](int i) {
        const Item& item = (*list.items)[size_t(i)];
        if (byBucket && item.bucket != bucket)
            return;
        if (!needle.isEmpty() && !list.lowerNames[size_t(i)].contains(needle) && !item.debt.partyPhone().contains(needle))
            return;
        out.push_back(i);
    };
    if (narrowed) {
        out.reserve(narrowed->shown.size());
        for (int i : narrowed->shown)
            keep(i);
    } else {
        const std::vector<int>& order = orderFor(list, sort);
        out.reserve(order.size());
        // The descending orders walk the ascending one backwards.
        if (sort == Sort::nameZa || sort == Sort::amountHigh)
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                keep(*it);
        else
            for (int i : order)
                keep(i);
    }
    // narrowed points into recent, so the erase and the push wait until the filtering is over. The
    // oldest answer goes first: a ninth one pushes out the first.
    if (list.recent.size() >= kRecentAnswers)
        list.recent.erase(list.recent.begin());
    list.recent.push_back({ sort, shownBucket, needle, out });
    return out;
}

// Expects indexes from a payables answer; those of receivables would pick the wrong debts or run
// past the end.
std::array<std::vector<int>, 3> Logic::groups(const std::vector<int>& shown) const
{
    std::array<std::vector<int>, 3> out;
    for (int i : shown)
        out[size_t(groupOf((*pay_.items)[size_t(i)].daysOverdue))].push_back(i);
    return out;
}

Logic::Figures Logic::figures() const
{
    Figures f;
    f.owedToYou = fmtAmt(rec_.total);
    f.youOwe = fmtAmt(pay_.total);
    // The sign survives only as colour: 500 owed to you against 800 owed by you is -300, shown as
    // TZS 300 in red. An exact zero is green.
    const double net = rec_.total - pay_.total;
    f.net = fmtAmt(std::abs(net));
    f.netColor = net >= 0 ? Colors::green : Colors::red;
    return f;
}

} // namespace kivora
