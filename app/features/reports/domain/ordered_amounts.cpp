/*
 * Keeps the sum of each key in a list ordered by first appearance, while a hash holds the key's
 * position in that list, so lookups need no scan.
 */
#include "features/reports/domain/ordered_amounts.h"

namespace kivora {

void OrderedAmounts::add(const QString& key, double amount)
{
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        entries_[*it].second += amount;
        return;
    }
    // The size is read before the append, so it is the position the new entry is about to take;
    // both lines must keep this order.
    index_.insert(key, entries_.size());
    entries_.append({ key, amount });
}

double OrderedAmounts::value(const QString& key) const
{
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? 0.0 : entries_[*it].second;
}

QStringList OrderedAmounts::keys() const
{
    QStringList result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        result.append(entry.first);
    }
    return result;
}

double OrderedAmounts::sum() const
{
    double total = 0.0;
    for (const Entry& entry : entries_) {
        total += entry.second;
    }
    return total;
}

} // namespace kivora
