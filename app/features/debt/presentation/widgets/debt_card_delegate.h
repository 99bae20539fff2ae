#pragma once

#include "features/debt/presentation/screens/debt_tracking_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace kivora {

// The rows of one debt tab in the shown order: debts, and on the payables tab the group headers
// before their debts. A row points at an item of the logic's delivery, which the model keeps
// alive, instead of copying it. A new list updates the rows in place (removed, inserted, changed,
// moved) so the view keeps its place; a change of thousands of rows resets instead.
class DebtListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Item = DebtTrackingLogic::Item;
    using Items = DebtTrackingLogic::Items;
    struct Row {
        const Item* item = nullptr; // in the items handed over with the rows; none for a header
        DebtTrackingLogic::Group group = DebtTrackingLogic::Group::overdue;
        int groupCount = 0;
        bool header() const { return item == nullptr; }
        static Row debt(const Item& item) { return { &item, {}, 0 }; }
        static Row groupHeader(DebtTrackingLogic::Group group, int count) { return { nullptr, group, count }; }
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // `items` holds what the rows point at.
    void setRows(Items items, std::vector<Row> rows);
    // The same rows in a new order: a long list resets at once, as nearly every row moves.
    void setReordered(Items items, std::vector<Row> rows);
    static constexpr qsizetype kInPlaceLimit = 200;
    const std::vector<Row>& rows() const { return rows_; }
    const Row& rowAt(int row) const { return rows_[size_t(row)]; }
    // The debt of a row that is no header.
    const Item& itemAt(int row) const { return *rows_[size_t(row)].item; }
    // The debt's id, or "group:N" for a header.
    QString keyAt(int row) const;
    int rowOf(const QString& key) const;
    static bool isHeaderKey(const QString& key) { return key.startsWith(QLatin1String("group:")); }

    // Repaints every row (a change of language).
    void refreshTexts();

private:
    void resetTo(Items items, std::vector<Row> rows);
    void setRowsInPlace(std::vector<Row>& rows);

    Items items_ = std::make_shared<const std::vector<Item>>();
    std::vector<Row> rows_;
};

// Paints one debt card (avatar, party, phone, outstanding amount and its bucket badge; a
// hairline under every card but the last) or a group header (a dot and the title in the
// group's colour).
class DebtCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int cardHeight = 76;
    static constexpr int headerHeight = 40;
};

} // namespace kivora
