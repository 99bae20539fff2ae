/*
 * Declares the return picker: a list model that maps rows to invoices by index, a delegate that
 * paints them, and the sheet that owns the search logic and feeds the model from it. pick() shows
 * the sheet and waits for its result, while setQuery() and choose() let the same steps be driven
 * from code.
 */
#pragma once

#include "features/invoice/presentation/widgets/return_picker_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace kivora {

class ProviderContainer;
class SmartSkeleton;

// The sales shown in the return picker, in the shown order.
class SaleForReturnModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setShown(const ReturnPickerLogic* logic, std::vector<int> shown);
    // Needs an earlier setShown() and a row from 0 to rowCount() - 1; nothing is checked here. The
    // reference holds until the logic receives new invoices.
    const Invoice& invoiceAt(int row) const { return logic_->invoices()[size_t(shown_[size_t(row)])]; }

private:
    // Not owned; null until the first setShown().
    const ReturnPickerLogic* logic_ = nullptr;
    // Positions in logic_->invoices(), one per row.
    std::vector<int> shown_;
};

// Works with SaleForReturnModel only and draws nothing for another model.
class SaleForReturnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Picks the sale goods come back from; closes with its sale map.
class SelectSaleForReturnSheet : public QWidget {
    Q_OBJECT
public:
    SelectSaleForReturnSheet(ProviderContainer& container, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<QVariantMap>> pick(QWidget* context, ProviderContainer& container);
    SaleForReturnModel* model() const { return model_; }
    void setQuery(const QString& text);
    void choose(int row);

private:
    void reload();
    void render();

    ProviderContainer& container_;
    ReturnPickerLogic logic_;
    QString query_;
    // True when loading failed and no earlier value is left to show.
    bool failed_ = false;
    QLineEdit* search_;
    QStackedWidget* area_;
    QListView* list_;
    SaleForReturnModel* model_;
    QLabel* message_;
    QLabel* messageIcon_;
    QWidget* messageBox_;
    SmartSkeleton* skeleton_;
};

} // namespace kivora
