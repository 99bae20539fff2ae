#pragma once

#include "features/finance/domain/models/expense_category.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace kivora {

// The category strip: "All", one pill per listed category in list order, then "Manage".
class CategoryPillModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, iconRole, colorRole, selectedRole, isAllRole, isManageRole };

    explicit CategoryPillModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCategories(QList<ExpenseCategory> categories);
    void setFilter(std::optional<QString> filter);
    // The language changed: the labels are read again.
    void refreshTexts();
    const QList<ExpenseCategory>& categories() const { return categories_; }

private:
    QList<ExpenseCategory> categories_;
    std::optional<QString> filter_;
};

// A pill: filled with its colour while selected, else outlined in light grey.
class CategoryPillDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int pillHeight = 36;
};

} // namespace kivora
