#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kivora {

enum class SalesFilter { all, paid, sent, overdue, draft, cancelled };

// The three figures of the sales history's header, over every sale.
struct SalesHeaderFigures {
    double today = 0.0; // net totals of the sales dated today, whatever their status
    double pending = 0.0; // what is still owed on the open sales that are not overdue
    int overdue = 0;
    friend bool operator==(const SalesHeaderFigures&, const SalesHeaderFigures&) = default;
};

// What the history shows for one filter and search: the places of the listed sales and the
// header figures over every sale.
struct SalesHistoryView {
    QList<qsizetype> rows {};
    SalesHeaderFigures figures {};
};

// The sales of one list as the history reads them, digested once when the list arrives, so
// that each change of filter or search goes over compact rows instead of the maps.
class SalesHistoryIndex {
public:
    explicit SalesHistoryIndex(const QList<OrderedMap>& sales);
    // The same index, taking the rows of sales whose maps are shared with `previousSales` (the
    // list `previous` was built from) instead of reading them again: after one sale only the
    // new or changed maps are read. A changed map is never shared, as a write detaches it.
    SalesHistoryIndex(const QList<OrderedMap>& sales, const QList<OrderedMap>& previousSales,
        const SalesHistoryIndex& previous);
    SalesHistoryView view(SalesFilter filter, const QString& search, const QDateTime& now) const;
    qsizetype size() const { return qsizetype(rows_.size()); }
    // The sale's "id" as text; empty when it has none.
    const QString& idAt(qsizetype i) const { return rows_[size_t(i)].id; }
    // Per sale, its id, or "#" and its place for a sale without one: what the list keys by.
    const QStringList& keys() const { return keys_; }

    struct Row {
        int status = 0;
        int saleDay = 0; // yyyymmdd in local time; 0 for none
        double total = 0.0; // net of returns
        double paid = 0.0;
        QString due; // sortable local time text; empty for none
        QString name; // case-folded
        QString number; // case-folded; the id when there is no number
        QString id;
    };

private:
    static Row digest(const OrderedMap& sale);
    void makeKeys();
    std::vector<Row> rows_;
    QStringList keys_;
};

// A sale list with its history index.
struct SalesHistoryList {
    QList<OrderedMap> sales;
    std::shared_ptr<const SalesHistoryIndex> index;
};

// The rules of the sales history on sale maps: normalised status, overdue, status filter,
// search and header figures. Every rule takes the present moment, so a list is judged
// against one instant throughout.
class SalesHistory {
public:
    static QString filterLabel(SalesFilter filter);

    // paid, partial, unpaid, sent, draft, overdue or cancelled; anything else is "sent".
    static QString normalizeStatus(const OrderedMap& sale);
    // Open sales whose due moment has passed, and those stored as "overdue". A plain due date
    // counts from the first moment of its day.
    static bool isOverdue(const OrderedMap& sale, const QDateTime& now);
    static bool matchesFilter(const OrderedMap& sale, SalesFilter filter, const QDateTime& now);

    // The places in `sales` of the sales the list shows, in the list's own order (newest
    // recorded first): those matching the filter and, when `search` is not blank, whose
    // customer name or number (else id) contains it, ignoring case.
    static QList<qsizetype> apply(const QList<OrderedMap>& sales, SalesFilter filter,
        const QString& search, const QDateTime& now);
    static SalesHeaderFigures header(const QList<OrderedMap>& sales, const QDateTime& now);
    // Both at once, in one pass over the sales.
    static SalesHistoryView view(const QList<OrderedMap>& sales, SalesFilter filter,
        const QString& search, const QDateTime& now);
};

} // namespace kivora
