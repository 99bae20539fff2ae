#pragma once

#include "features/finance/presentation/screens/cash_flow_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace kivora {

// The cash flow body as one list: the "My Accounts" row, the account strip, the "Transactions"
// heading, then the month's transactions (or the empty state) and room for the floating
// button. The leading rows stay put, so the strip's widget survives every update.
class CashFlowBodyModel : public QAbstractListModel {
public:
    enum class RowKind { accountsRow, strip, heading, transaction, empty, bottomSpace };
    enum Role { kindRole = Qt::UserRole + 1, detailRole, amountRole, toneRole, iconRole };
    static constexpr int stripRow = 1;
    static constexpr int firstTransactionRow = 3;

    explicit CashFlowBodyModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The month's rows in order; rows are changed, added and removed in place.
    void setTransactions(std::vector<CashFlowLogic::TxnRow> rows);
    const std::vector<CashFlowLogic::TxnRow>& transactions() const { return rows_; }
    RowKind kindAt(int row) const;

private:
    std::vector<CashFlowLogic::TxnRow> rows_;
    bool showEmpty_ = true; // the empty state's row, in place of the transactions
};

// Paints the body's rows by kind; the strip row is the strip widget's place.
class CashFlowBodyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int transactionHeight = 72; // a 64-high card and 8 between
    static constexpr int stripHeight = 76;
};

// The horizontal strip of accounts: three placeholders while loading, else one card per slot.
class AccountStripModel : public QAbstractListModel {
public:
    enum Role { placeholderRole = Qt::UserRole + 1, activatedRole, balanceRole, iconRole, accountIdRole };

    explicit AccountStripModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setLoading();
    void setSlots(std::vector<CashFlowLogic::Slot> slotList);
    bool isLoading() const { return loading_; }
    const std::vector<CashFlowLogic::Slot>& accountSlots() const { return slots_; }

private:
    bool loading_ = true;
    std::vector<CashFlowLogic::Slot> slots_;
};

// One 118 × 76 card: an account's icon, balance and name, or a locked method with "Activate".
class AccountCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The "more" button of an account card (its menu holds "Delete account").
    static QRect moreButtonRect(const QRect& cell);

    static constexpr int cardWidth = 118;
    static constexpr int gap = 10;
};

// The Material glyph for an account or method icon key ("banknotes", "bank", ...).
QString accountGlyph(const QString& iconKey);

} // namespace kivora
