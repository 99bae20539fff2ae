#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/domain/sales_history.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kivora {

// The listed sales of the history: the provider's sale maps, narrowed by the status filter
// and the search. A new list or query changes only the rows that differ, matched by id, so the
// view keeps its current row and scroll position.
class SalesHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        saleRole = Qt::UserRole + 1, // the sale map (OrderedMap)
        cardRole, // SaleCardText
    };

    explicit SalesHistoryModel(QObject* parent = nullptr);

    // A list with its index (the list before is not read again); the same index is a no-op.
    // A long list's rows are worked out off the interface thread and shown once done, unless
    // a newer list or query came meanwhile.
    void setHistory(const SalesHistoryList& history, const QDateTime& now);
    // A list indexed here, from the rows of the last one.
    void setSales(const QList<OrderedMap>& sales, const QDateTime& now);
    void setQuery(SalesFilter filter, const QString& search, const QDateTime& now);

    const SalesHeaderFigures& figures() const { return view_.figures; }
    int saleCount() const { return int(sales_.size()); }
    OrderedMap saleAt(int row) const;
    QString idAt(int row) const;
    // The listed row of a sale id, -1 when it is not listed.
    int rowOfId(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // Around the rows of a new list, so a view can keep its place.
    void historyAboutToChange();
    void historyChanged();

private:
    void applyHistory(const SalesHistoryList& history, SalesHistoryView next, const QDateTime& now);
    void replace(const QList<OrderedMap>& sales, const QStringList& ids,
        std::shared_ptr<const SalesHistoryIndex> index, SalesHistoryView next, const QDateTime& now);

    QList<OrderedMap> sales_;
    std::shared_ptr<const SalesHistoryIndex> index_;
    QStringList ids_; // per sale in sales_
    SalesHistoryView view_;
    SalesFilter filter_ = SalesFilter::all;
    QString search_;
    QDateTime now_;
    std::optional<SalesHistoryList> pending_; // being worked out
    quint64 generation_ = 0;
};

} // namespace kivora
