#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/domain/sales_history.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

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

private:
    void replace(const QList<OrderedMap>& sales, const QStringList& ids,
        std::unique_ptr<SalesHistoryIndex> index, SalesHistoryView next, const QDateTime& now);

    QList<OrderedMap> sales_;
    std::unique_ptr<SalesHistoryIndex> index_;
    QStringList ids_; // per sale in sales_
    SalesHistoryView view_;
    SalesFilter filter_ = SalesFilter::all;
    QString search_;
    QDateTime now_;
};

} // namespace kivora
