#pragma once

#include "features/customer/presentation/widgets/customer_activity_logic.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QStackedLayout;

namespace kivora {

class ProviderContainer;

// A customer's timeline rows. A new delivery replaces only the rows between the unchanged
// start and end, so the view keeps its place when an entry arrives at the top.
class CustomerActivityModel : public QAbstractListModel {
    Q_OBJECT
public:
        using QAbstractListModel::QAbstractListModel;
    void setEntries(std::vector<ActivityEntry> entries);
    const std::vector<ActivityEntry>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ActivityEntry> entries_;
};

// Paints one timeline row: the kind's tile in the state's colour, title and detail line, the
// amount (only for those who see debts) and the status pill.
class CustomerActivityDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 68;
    static constexpr int tailSpace = 60;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool showAmounts = true;
};

// The Activity tab: placeholder rows while the invoices load, the empty view, or the timeline.
// It follows the customer's invoices and payment documents.
class CustomerActivityTab : public QWidget {
    Q_OBJECT
public:
    CustomerActivityTab(ProviderContainer& container, QString customerId, bool showAmounts, QWidget* parent = nullptr);
    QListView* listView() const { return view_; }
    CustomerActivityModel* model() const { return model_; }
    // The scrolling view now shown (the list, or the page of the empty view or placeholder).
    QWidget* current() const;
    void reload();

private:
    ProviderContainer& container_;
    QString customerId_;
    CustomerActivityModel* model_;
    CustomerActivityDelegate* delegate_;
    QListView* view_;
    QStackedLayout* stack_;
    QWidget* skeleton_;
    QWidget* empty_;
};

} // namespace kivora
