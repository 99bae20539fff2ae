/*
 * Supplies rows held in memory, a delegate that paints them as cards, and helpers that send mouse
 * events to a widget. The model turns each row into roles, and the delegate reads only those roles
 * through the index, so it does not depend on the row type. Changes go through model methods that
 * emit the matching signals, which keeps attached views in step. The mouse helpers deliver events
 * directly, so a gesture has been handled when the call returns.
 */
#pragma once

// A small list model and card delegate of the kind screens write, for the list piece tests.
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kivora::test {

struct ListRow {
    QString key;
    QString name;
    QString subtitle;
    QString amount;
    // Reaches views only through the tile spec; CardDelegate does not read it.
    bool disabled = false;
};

class ListRowsModel : public QAbstractListModel {
public:
    explicit ListRowsModel(QList<ListRow> rows = {}, QObject* parent = nullptr)
        : QAbstractListModel(parent)
        , rows_(std::move(rows))
    {
    }

    // Makes predictable rows: number 7 has key k7, name Customer 7, a subtitle ending in 000007
    // (padded to six digits) and amount TSh 7000.
    static QList<ListRow> numbered(int count)
    {
        QList<ListRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({ QStringLiteral("k%1").arg(i), QStringLiteral("Customer %1").arg(i),
                QStringLiteral("+255 700 %1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("TSh %1").arg(i * 1000) });
        return rows;
    }

    // A valid parent is a row, and rows of a flat list have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Turns away invalid, out-of-range and foreign indexes, so rows_.at() below stays within
        // the list.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const ListRow& r = rows_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return r.name;
        case ListRoles::key:
            return r.key;
        // Built afresh on each request, so it always reflects the current row.
        case ListRoles::tileSpec: {
            PosTile::Spec spec;
            spec.name = r.name;
            spec.subtitle = r.subtitle;
            spec.amount = r.amount;
            spec.disabled = r.disabled;
            return QVariant::fromValue(spec);
        }
        default:
            return {};
        }
    }
    // A reset makes views drop their selection and persistent indexes; insert(), remove() and
    // rename() keep those of the other rows.
    void setRows(QList<ListRow> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // Views must be told before the list changes. A position equal to the row count appends.
    void insert(int at, const ListRow& row)
    {
        beginInsertRows({}, at, at);
        rows_.insert(at, row);
        endInsertRows();
    }
    void remove(int at)
    {
        beginRemoveRows({}, at, at);
        rows_.removeAt(at);
        endRemoveRows();
    }
    void rename(int at, const QString& name)
    {
        rows_[at].name = name;
        // No roles are named, which tells views that all may have changed; the name is in both the
        // display role and the tile spec.
        emit dataChanged(index(at), index(at));
    }

private:
    QList<ListRow> rows_;
};

// A customer-like card: name and subtitle on the left, amount on the right, a divider unless
// the card stands in a grid.
class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Counts calls to sizeHint(), which is const, hence mutable.
    mutable int sizeHints = 0;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A row 72 high keeps 48 after the insets; the name takes 20 and the subtitle ends at 24 +
        // 18 = 42.
        const QRect r = option.rect.adjusted(16, 12, -16, -12);
        p->save();
        if (!ResponsiveCardList::isInGrid(option))
            p->fillRect(option.rect, Qt::white);
        QFont f = option.font;
        f.setPixelSize(14);
        f.setBold(true);
        p->setFont(f);
        p->setPen(QColor(0x0D1B3E));
        const QString amount = index.data(ListRoles::tileSpec).value<PosTile::Spec>().amount;
        const QFontMetrics m(f);
        // Measured first, because the name gets what is left: 300 wide with an amount of 60 leaves
        // 228 after the gap of 12, and longer names are elided.
        const int amountWidth = m.horizontalAdvance(amount);
        p->drawText(QRect(r.left(), r.top(), r.width() - amountWidth - 12, 20), Qt::AlignLeft | Qt::AlignVCenter,
            m.elidedText(index.data().toString(), Qt::ElideRight, r.width() - amountWidth - 12));
        // QRect::right() is left + width - 1, so the extra pixel of width makes the rectangle end
        // exactly at the card's right edge.
        p->drawText(QRect(r.right() - amountWidth, r.top(), amountWidth + 1, 20), Qt::AlignRight | Qt::AlignVCenter, amount);
        f.setPixelSize(12);
        f.setBold(false);
        p->setFont(f);
        p->setPen(QColor(0x64748B));
        p->drawText(QRect(r.left(), r.top() + 24, r.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
            index.data(ListRoles::tileSpec).value<PosTile::Spec>().subtitle.value_or(QString()));
        if (!ResponsiveCardList::isInGrid(option)) {
            p->setPen(QColor(0xE2E8F0));
            p->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16, option.rect.bottom());
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        ++sizeHints;
        return { option.rect.width(), 72 };
    }
};

// Mouse events with the buttons held, as a real drag sends them.
inline void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
    Qt::MouseButtons buttons = Qt::LeftButton)
{
    // The position is local to the target, and sendEvent() handles the event before returning, so
    // it can live on the stack.
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Multiplying before dividing makes the last move land exactly on the end point: 0 to 80 in 8
// steps moves to 10, 20 and so on up to 80.
inline void drag(QWidget* target, QPoint from, QPoint to, int steps = 8)
{
    sendMouse(target, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= steps; ++i)
        sendMouse(target, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton);
    // On release the left button is the cause but is no longer held, so the set of held buttons is
    // empty.
    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace kivora::test
