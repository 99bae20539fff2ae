#pragma once

#include <QStyledItemDelegate>

namespace kivora {

// Paints one sale of the history: title with its tags and the amount, the date, line count,
// status chip and Share button, and at most one warning row.
class SaleCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int cardHeight = 92;
    // Where the Share button of a card lies, in the card's own coordinates.
    static QRectF shareRect(const QRectF& card);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kivora
