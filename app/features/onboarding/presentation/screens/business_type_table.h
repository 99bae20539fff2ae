#pragma once

#include <QList>
#include <QString>

namespace kivora {

// One business type a new owner can choose. The value is what the business document stores;
// the labels are display texts only.
struct BizType {
    QString value;
    QString english;
    QString swahili;
    QString icon; // a Material icon name

    QString label(bool swahiliText) const { return swahiliText ? swahili : english; }
};

// The built-in list of business types, in display order. Not fetched, never changes at run time.
class BusinessTypeTable {
public:
    BusinessTypeTable() = delete;

    static const QList<BizType>& all();
    // The entry of a stored value; the last entry ("other") for a value the table lacks. The
    // stored value itself is kept unchanged by the caller.
    static const BizType& shownFor(const QString& value);
    // The entry of a value, null when none has it.
    static const BizType* find(const QString& value);
    // What a stored value reads as on screen: its entry's label, or the value itself when the
    // table lacks it (a type chosen from another list).
    static QString labelFor(const QString& value, bool swahiliText);
    // Entries whose lower-cased English or Swahili label contains the lower-cased, trimmed
    // query, in table order; the whole table for an empty query. Plain containment: no accent
    // folding and no matching on the stored values.
    static QList<BizType> search(const QString& query) { return search(all(), query); }
    static QList<BizType> search(const QList<BizType>& types, const QString& query);
};

} // namespace kivora
