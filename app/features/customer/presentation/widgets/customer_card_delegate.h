#pragma once

#include "features/customer/domain/models/customer.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace kivora {

// The shown customers of the list, in the shown order, each with its net position; a new list
// updates the rows in place (removed, inserted, changed, moved) so the view keeps its place.
class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        Customer customer;
        double netPosition = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };
    using Clock = std::function<QDateTime()>;

    explicit CustomerListModel(Clock now, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRows(std::vector<Row> rows);
    // More rows coming or going than this reset the model instead.
    static constexpr qsizetype kInPlaceLimit = 200;
    const std::vector<Row>& rows() const { return rows_; }
    const Row& rowAt(int row) const { return rows_[size_t(row)]; }
    int rowOf(const QString& id) const;

    // Without viewDebt the rows carry no amounts.
    void setMaySeeBalances(bool may);
    bool maySeeBalances() const { return maySeeBalances_; }
    QDateTime now() const { return now_(); }

private:
    std::vector<Row> rows_;
    Clock now_;
    bool maySeeBalances_ = true;
};

// Paints one customer card: the avatar in the accent colour, the name, the organisation chip,
// the subtitle, up to three tags, and at the right the balance with its credit line (a lock
// without viewDebt) over the last purchase; a hairline under every card but the last.
class CustomerCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CustomerCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int cardHeight = 100;
};

} // namespace kivora
