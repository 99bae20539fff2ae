#pragma once

#include "features/finance/presentation/screens/cash_flow_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace kivora {

// One transaction row of an account's page or of a reconciliation day.
struct AccountRow {
    CashFlowLogic::Tone tone = CashFlowLogic::Tone::inflow;
    QString icon;
    QString description;
    QString date; // empty on a reconciliation day
    QString reference;
    std::optional<QString> creator;
    QString amount;
    friend bool operator==(const AccountRow&, const AccountRow&) = default;
};

// The rows, updated in place: changed rows are told, the tail added or removed.
class AccountRowsModel : public QAbstractListModel {
public:
    enum Role { toneRole = Qt::UserRole + 1, iconRole, dateRole, referenceRole, creatorRole, amountRole };
    explicit AccountRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRows(std::vector<AccountRow> rows);
    const std::vector<AccountRow>& rows() const { return rows_; }

private:
    std::vector<AccountRow> rows_;
};

// A 64-high card with 8 below: the kind's badge, the description, the second line (date,
// reference chip, who recorded it) and the amount in the kind's colour.
class AccountRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static constexpr int rowHeight = 72;
};

QColor accountToneColour(CashFlowLogic::Tone tone);

} // namespace kivora
