#pragma once

#include "features/customer/presentation/widgets/supplier_payables_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;

namespace kivora {

class ProviderContainer;

// The rows of the payables card, one per open payable of the party.
class SupplierPayablesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { titleRole = Qt::UserRole + 1, subtitleRole, amountRole, debtIdRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<SupplierPayablesLogic::Row> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SupplierPayablesLogic::Row> rows_;
};

class SupplierPayableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 60;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool showsChevron = false;
};

// What the business still owes this customer as a supplier; takes no space when nothing is owed.
// It follows the debt list, so a payable paid or written off elsewhere leaves it at once.
class SupplierPayablesCard : public QWidget {
    Q_OBJECT
public:
    SupplierPayablesCard(ProviderContainer& container, QString customerId, QWidget* parent = nullptr);
    // Opens a row's debt; without it the rows only show.
    void setOnOpen(std::function<void(const Debt&)> onOpen);
    SupplierPayablesModel* model() const { return model_; }
    QListView* view() const { return view_; }
    void reload();

private:
    ProviderContainer& container_;
    QString customerId_;
    std::function<void(const Debt&)> onOpen_;
    std::vector<Debt> debts_;
    SupplierPayablesModel* model_;
    SupplierPayableDelegate* delegate_;
    QListView* view_;
    QLabel* total_;
};

} // namespace kivora
