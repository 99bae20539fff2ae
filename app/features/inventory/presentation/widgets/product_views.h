#pragma once

#include "features/inventory/presentation/screens/inventory_screen_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <vector>

class QPainter;

namespace kivora {

class ProviderContainer;

// The shown products in the shown order; a new list updates the rows in place (removed,
// inserted, moved, changed) so the view keeps its selection and scroll.
class InventoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        InventoryScreenLogic::RowPtr product; // shared with the screen's logic
        int level = 0; // full status level against the screen's now
        int days = -1; // days to expiry
        bool operator==(const Row& o) const
        {
            return level == o.level && days == o.days
                && (product == o.product || product->map.isSharedWith(o.product->map));
        }
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRows(std::vector<Row> rows);
    // The logic's rows at `shown`, levels and days against `nowMs`. When every shown product
    // keeps its place, only the rows that changed are touched; otherwise as setRows.
    void showRows(const InventoryScreenLogic& logic, const std::vector<int>& shown, qint64 nowMs);
    static constexpr qsizetype kInPlaceLimit = 200;
    const Row& rowAt(int row) const { return rows_[size_t(row)]; }
    int rowOf(const QString& key) const;
    static const QString& keyOf(const InventoryScreenLogic::Row& product);

private:
    std::vector<Row> rows_;
};

// Paints one product row: the status letter, name (and the MADE tag), SKU, stock line and
// expiry text, and at the right the price over the status pill.
class ProductCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static constexpr int cardHeight = 76;
};

// The small status pill of a level: nothing for level 0. Returns the width used.
int paintStatusPill(QPainter& painter, QPointF topLeft, int level);
int statusPillWidth(int level);

// A widget form of the pill for the detail sheet.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(int level, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int level_;
};

// Asks "Delete Product?" and deletes through the stock operations; the toast tells how it went.
QCoro::Task<void> confirmDeleteProduct(QWidget* context, ProviderContainer& container, QVariantMap product);

} // namespace kivora
