#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kivora {

// Amounts per text key, keys kept in order of first appearance (reports list groups in the
// order the records brought them, never sorted).
class OrderedAmounts {
public:
    using Entry = std::pair<QString, double>;

    void add(const QString& key, double amount);

    // 0 for a key that never appeared.
    double value(const QString& key) const;
    bool contains(const QString& key) const { return index_.contains(key); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<Entry>& entries() const { return entries_; }
    QStringList keys() const;
    double sum() const;

    bool operator==(const OrderedAmounts& other) const { return entries_ == other.entries_; }

private:
    QList<Entry> entries_;
    QHash<QString, qsizetype> index_;
};

} // namespace kivora
