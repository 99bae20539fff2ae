#include "features/inventory/presentation/screens/inventory_screen_logic.h"

#include "core/services/localization_service.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kivora {

using S = InventoryStatus;

int InventoryScreenLogic::Filter::activeCount() const
{
    return int(types.size()) + (health > 0 ? 1 : 0) + (expiry > 0 ? 1 : 0)
        + (sort != SortOption::nameAz ? 1 : 0);
}

namespace {

// A name's first eight UTF-16 units as two numbers (missing units as 0) beside its text, so
// that most comparisons of a sort read no string. Names whose numbers differ are ordered by
// them as QString::compare orders the names; equal numbers compare the whole texts.
struct NameKey {
    quint64 head = 0;
    quint64 tail = 0;
    QStringView name;
    int index = 0;

    NameKey() = default;
    explicit NameKey(QStringView text, int at)
        : name(text)
        , index(at)
    {
        for (qsizetype k = 0; k < 8; ++k) {
            const quint64 unit = k < text.size() ? text[k].unicode() : 0;
            (k < 4 ? head : tail) |= unit << (16 * (3 - k % 4));
        }
    }
    friend bool operator<(const NameKey& a, const NameKey& b)
    {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.tail != b.tail)
            return a.tail < b.tail;
        return QtPrivate::compareStrings(a.name, b.name, Qt::CaseSensitive) < 0;
    }
};

// The value of a key, or null when the map has none.
const QVariant* valueOf(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? nullptr : &*it;
}

QString textOf(const QVariant* value)
{
    return value ? value->toString() : QString();
}

} // namespace

InventoryScreenLogic::Row InventoryScreenLogic::derive(const QVariantMap& map)
{
    Row r;
    r.map = map;
    r.id = textOf(valueOf(map, QStringLiteral("id")));
    // "name" is read once for the shown name, the order and the search.
    const QVariant* name = valueOf(map, QStringLiteral("name"));
    r.sortName = textOf(name);
    if (name && !name->isNull()) {
        r.name = r.sortName;
        r.nameLower = r.sortName.toLower();
    } else {
        const QVariant* productName = valueOf(map, QStringLiteral("productName"));
        r.name = productName && !productName->isNull() ? productName->toString() : QStringLiteral("—");
        r.nameLower = textOf(productName).toLower();
    }
    r.categoryLower = textOf(valueOf(map, QStringLiteral("category"))).toLower();
    r.sku = textOf(valueOf(map, QStringLiteral("sku")));
    r.skuLower = r.sku.toLower();
    const QVariant* unit = valueOf(map, QStringLiteral("unit"));
    r.unit = !unit || unit->isNull() ? QStringLiteral("pcs") : unit->toString();
    const QVariant* type = valueOf(map, QStringLiteral("productType"));
    if (type && !type->isNull()) {
        const QString stored = type->toString();
        r.type = S::typeOf(stored);
        r.manufactured = stored == QLatin1String("manufactured");
    }
    r.stock = S::stock(map);
    r.quantity = S::stockQuantity(map);
    r.reorder = S::reorder(map);
    r.selling = S::sellingPrice(map);
    r.buying = S::buyingPrice(map);
    r.margin = S::margin(r.selling, r.buying);
    r.health = S::healthLevel(r.type, r.stock, r.reorder);
    r.expiryMs = S::expiryInstant(map);
    return r;
}

void InventoryScreenLogic::setMaps(const QList<QVariantMap>& maps, qint64 nowMs)
{
    derived_ = 0;
    if (!updateInPlace(maps))
        rebuild(maps);
    maps_ = maps;
    nowMs_ = nowMs;
    recount();
}

bool InventoryScreenLogic::updateInPlace(const QList<QVariantMap>& maps)
{
    // After one write the delivery holds the same items in the same places, a few of them with
    // a new map: derive those where they sit and leave every other row as it is.
    if (rows_.empty() || maps.size() != maps_.size())
        return false;
    std::vector<qsizetype> changed;
    for (qsizetype n = 0; n < maps.size(); ++n)
        if (!maps_[n].isSharedWith(maps[n]))
            changed.push_back(n);
    for (qsizetype n : changed) {
        const QString id = maps[n].value(QStringLiteral("id")).toString();
        if (id.isEmpty() || id != rows_[size_t(n)]->id)
            return false;
    }
    bool namesKept = true;
    for (qsizetype n : changed) {
        auto row = std::make_shared<const Row>(derive(maps[n]));
        const size_t i = size_t(n);
        namesKept = namesKept && row->sortName == rows_[i]->sortName;
        rows_[i] = std::move(row);
        place(i);
    }
    derived_ = int(changed.size());
    if (!namesKept)
        sortByName();
    return true;
}

void InventoryScreenLogic::rebuild(const QList<QVariantMap>& maps)
{
    std::vector<RowPtr> next(size_t(maps.size()));
    std::vector<NameKey> byName; // the name order, when the derive made it
    if (rows_.empty() && maps.size() >= kSplitFrom) {
        // A first delivery derives every map. The rows are independent of each other, so a
        // large shop's list is derived on a few threads in parts taken in turn (a helper held
        // up on a busy machine leaves its parts to the others), each part sorted by name; the
        // sorted parts are merged once joined.
        const qsizetype count = maps.size();
        const qsizetype chunks = (count + kSplitPart - 1) / kSplitPart;
        const qsizetype threads = std::clamp(qsizetype(std::thread::hardware_concurrency()), qsizetype(1), qsizetype(4));
        byName.resize(size_t(count));
        std::atomic<qsizetype> nextChunk { 0 };
        const auto work = [&maps, &next, &byName, &nextChunk, chunks, count] {
            for (qsizetype c = nextChunk++; c < chunks; c = nextChunk++) {
                const qsizetype begin = c * kSplitPart;
                const qsizetype end = std::min(count, begin + kSplitPart);
                for (qsizetype n = begin; n < end; ++n) {
                    next[size_t(n)] = std::make_shared<const Row>(derive(maps[n]));
                    byName[size_t(n)] = NameKey(next[size_t(n)]->sortName, int(n));
                }
                std::stable_sort(byName.begin() + begin, byName.begin() + end);
            }
        };
        std::vector<std::thread> helpers;
        for (qsizetype t = 1; t < threads; ++t)
            helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers)
            t.join();
        // Merging keeps the left part first among equal names: the order of one stable sort.
        for (qsizetype width = kSplitPart; width < count; width *= 2)
            for (qsizetype lo = 0; lo + width < count; lo += 2 * width)
                std::inplace_merge(byName.begin() + lo, byName.begin() + lo + width, byName.begin() + std::min(count, lo + 2 * width));
        derived_ = int(count);
    } else {
        // A map the provider reused is the same data: keep the row derived from it, found
        // where it was or else by id.
        QHash<QString, qsizetype> before;
        for (qsizetype n = 0; n < maps.size(); ++n) {
            const QVariantMap& map = maps[n];
            if (n < maps_.size() && maps_[n].isSharedWith(map)) {
                next[size_t(n)] = rows_[size_t(n)];
                continue;
            }
            if (before.isEmpty() && !rows_.empty())
                for (size_t i = 0; i < rows_.size(); ++i)
                    before.insert(rows_[i]->id, qsizetype(i));
            const auto it = before.constFind(map.value(QStringLiteral("id")).toString());
            if (it != before.constEnd() && maps_[*it].isSharedWith(map)) {
                next[size_t(n)] = rows_[size_t(*it)];
                continue;
            }
            next[size_t(n)] = std::make_shared<const Row>(derive(map));
            ++derived_;
        }
    }
    rows_ = std::move(next);
    stockKey_.resize(rows_.size());
    sellingKey_.resize(rows_.size());
    marginKey_.resize(rows_.size());
    facts_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        place(i);
    if (byName.empty()) {
        sortByName();
        return;
    }
    nameOrder_.resize(byName.size());
    for (size_t i = 0; i < byName.size(); ++i)
        nameOrder_[i] = byName[i].index;
}

void InventoryScreenLogic::place(size_t i)
{
    const Row& r = *rows_[i];
    stockKey_[i] = r.stock;
    sellingKey_[i] = r.selling;
    marginKey_[i] = r.margin;
    facts_[i] = Facts { r.expiryMs, r.selling, r.buying, r.stock, r.quantity, r.reorder, r.health, r.type };
}


void InventoryScreenLogic::sortByName()
{
    std::vector<NameKey> keys;
    keys.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        keys.emplace_back(rows_[i]->sortName, int(i));
    // Stable: rows of one name keep their delivery order.
    std::stable_sort(keys.begin(), keys.end());
    nameOrder_.resize(rows_.size());
    for (size_t i = 0; i < keys.size(); ++i)
        nameOrder_[i] = keys[i].index;
}

void InventoryScreenLogic::setNow(qint64 nowMs)
{
    nowMs_ = nowMs;
    recount();
}

void InventoryScreenLogic::recount()
{
    double value = 0;
    double atSelling = 0;
    int out = 0;
    int low = 0;
    Counts counts;
    anyAlert_ = false;
    for (const Facts& r : facts_) {
        if (r.health == 3)
            ++counts.outOfStock;
        else if (r.health == 2)
            ++counts.low;
        if (S::isExpiringSoon(r.expiryMs, nowMs_))
            ++counts.expiringSoon;
        if (S::isExpired(r.expiryMs, nowMs_))
            ++counts.expired;
        if (S::fullStatusLevel(r.health, r.expiryMs, nowMs_) >= 2)
            anyAlert_ = true;
        // The header counts returns too; only services hold no stock.
        if (r.type == ProductType::service)
            continue;
        if (r.stock == 0)
            ++out;
        else if (r.stock <= r.reorder)
            ++low;
        // Valued at the quantity as stored: 9.5 litres are not 9.
        value += r.buying * r.quantity;
        atSelling += r.selling * r.quantity;
    }
    counts_ = counts;
    const double profit = atSelling - value;
    const int alerts = out + low;
    header_ = Header {
        Figure { QString::number(rows_.size()), S::Colors::teal },
        Figure { S::fmtAmount(value), S::Colors::navy },
        Figure { S::fmtAmount(profit), profit >= 0 ? S::Colors::green : S::Colors::red },
        Figure { QString::number(alerts), alerts == 0 ? S::Colors::green : S::Colors::amber },
    };
}

int InventoryScreenLogic::indexOf(const QString& id) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->id == id)
            return int(i);
    return -1;
}

int InventoryScreenLogic::fullLevelOf(int index) const
{
    const Facts& r = facts_[size_t(index)];
    return S::fullStatusLevel(r.health, r.expiryMs, nowMs_);
}

InventoryScreenLogic::Dot InventoryScreenLogic::dot(int activeFilterCount) const
{
    if (anyAlert_)
        return Dot::red;
    return activeFilterCount >= 1 ? Dot::amber : Dot::none;
}

std::vector<int> InventoryScreenLogic::shown(const Filter& f) const
{
    const QString query = f.query.toLower();
    std::vector<int> out;
    out.reserve(rows_.size());
    for (int i : nameOrder_) {
        const Facts& r = facts_[size_t(i)];
        if (!f.types.empty() && !f.types.count(r.type))
            continue;
        if (f.health > 0 && r.health != f.health)
            continue;
        if (f.expiry == 1 && !S::isExpiringSoon(r.expiryMs, nowMs_))
            continue;
        if (f.expiry == 2 && !S::isExpired(r.expiryMs, nowMs_))
            continue;
        // The texts last: they are the only values read from the row itself.
        if (!query.isEmpty()) {
            const Row& texts = *rows_[size_t(i)];
            if (!texts.nameLower.contains(query) && !texts.categoryLower.contains(query) && !texts.skuLower.contains(query))
                continue;
        }
        out.push_back(i);
    }
    // The rows arrive in name order; a stable sort keeps that order among equal keys.
    const auto by = [&](const auto& key, bool descending) {
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return descending ? key[size_t(b)] < key[size_t(a)] : key[size_t(a)] < key[size_t(b)];
        });
    };
    switch (f.sort) {
    case SortOption::nameAz: break;
    case SortOption::nameZa: {
        // The name order backwards; rows of one name keep their order among themselves.
        std::vector<int> reversed;
        reversed.reserve(out.size());
        size_t end = out.size();
        while (end > 0) {
            size_t start = end - 1;
            while (start > 0 && rows_[size_t(out[start - 1])]->sortName == rows_[size_t(out[end - 1])]->sortName)
                --start;
            reversed.insert(reversed.end(), out.begin() + qsizetype(start), out.begin() + qsizetype(end));
            end = start;
        }
        out = std::move(reversed);
        break;
    }
    case SortOption::stockLow: by(stockKey_, false); break;
    case SortOption::stockHigh: by(stockKey_, true); break;
    case SortOption::priceLow: by(sellingKey_, false); break;
    case SortOption::priceHigh: by(sellingKey_, true); break;
    case SortOption::marginHigh: by(marginKey_, true); break;
    }
    return out;
}

QList<QVariantMap> InventoryScreenLogic::applyFiltersAndSort(
    const QList<QVariantMap>& maps, const Filter& filter, qint64 nowMs)
{
    InventoryScreenLogic logic;
    logic.setMaps(maps, nowMs);
    QList<QVariantMap> out;
    for (int i : logic.shown(filter))
        out.push_back(logic.row(i).map);
    return out;
}

QString InventoryScreenLogic::expiryText(int level, int days)
{
    if (level == 4) {
        if (days < 0)
            return tr2("Expires soon", "Karibu kuisha");
        return LocalizationService::isSwahili() ? QStringLiteral("Inaisha siku %1").arg(days)
                                                : QStringLiteral("Exp. in %1 days").arg(days);
    }
    if (level == 5)
        return tr2("Expired", "Imeisha muda");
    return {};
}

QString InventoryScreenLogic::stockLine(const Row& row)
{
    return InventoryStatus::stockText(row.quantity) + QLatin1Char(' ') + row.unit;
}

} // namespace kivora
