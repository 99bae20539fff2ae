#pragma once

#include "features/finance/domain/models/expense.h"
#include "features/finance/domain/models/expense_category.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <vector>

namespace kivora {

// The shown expenses of the month, in list order; a new list updates the rows in place.
class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        subtitleRole,
        amountTextRole,
        hasReceiptRole,
        iconRole,
        colorRole,
    };

    explicit ExpenseListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<Expense> rows);
    // The listed categories the rows take their label, icon and colour from.
    void setCategories(QList<ExpenseCategory> categories);
    const std::vector<Expense>& rows() const { return rows_; }
    const Expense* find(const QString& id) const;

private:
    std::vector<Expense> rows_;
    QList<ExpenseCategory> categories_;
};

// Paints one expense: the category badge, title, category and date (with a receipt mark), the
// amount, and a hairline under every row but the last.
class ExpenseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 72;
};

} // namespace kivora
