/*
 * Holds the inbox rows for the list view and paints them. setRows() turns each new list into the
 * removals, changes and insertions that lead to it, so the view can keep its scroll position and
 * current row where a reset would lose them. The delegate reads a row only through the model's
 * roles and draws it at a fixed height. It asks its clock at each paint, so the age of a notice is
 * worked out when it is drawn.
 */
#include "features/notifications/presentation/widgets/notification_row_delegate.h"

#include "core/services/localization_service.h"
#include "features/notifications/presentation/screens/notifications_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QPainter>

#include <algorithm>

namespace kivora {

NotificationListModel::NotificationListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int NotificationListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has children, as the model contract asks.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const
{
    // Refuses an invalid index, one of another model and a row out of range, so the unchecked
    // access to rows_ below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NotificationLogTableData& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case idRole:
        return row.id;
    case typeRole:
        return row.type;
    case bodyRole:
        return row.body;
    case createdAtRole:
        return row.createdAt;
    case unreadRole:
        return !row.isRead;
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(idRole, "id");
    names.insert(typeRole, "type");
    names.insert(bodyRole, "body");
    names.insert(createdAtRole, "createdAt");
    names.insert(unreadRole, "unread");
    return names;
}

// Rows are matched by id. From A B C to D A C, the first pass removes B; then D is not among the
// old rows and is inserted at 0, after which A and C match at 1 and 2. If ids are unique, no old
// row is left over at the end. Each search is linear, so the cost grows with the square of the
// list's length.
void NotificationListModel::setRows(std::vector<NotificationLogTableData> next)
{
    // Rows gone from the new list leave first, from the bottom up.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        // The reference points into rows_ and must not be used after the erase. Going from the
        // bottom up keeps the positions still to be visited valid.
        const QString& id = rows_[size_t(i)].id;
        const bool kept = std::any_of(
            next.begin(), next.end(), [&id](const auto& r) { return r.id == id; });
        if (!kept) {
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    }
    // Then new rows come in at their places; a row that moved resets the list.
    for (size_t i = 0; i < next.size(); ++i) {
        if (i < rows_.size() && rows_[i].id == next[i].id) {
            // The same notice with other content is replaced where it stands, and only that row is
            // reported; equal rows cause no signal and no repaint.
            if (!(rows_[i] == next[i])) {
                rows_[i] = next[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        const QString& id = next[i].id;
        // An id found further down means the order has changed. From A B to B A, B is sought at 0
        // and found at 1, so the list is reset instead of inserting B a second time.
        const bool later = std::any_of(
            rows_.begin() + long(std::min(i, rows_.size())), rows_.end(),
            [&id](const auto& r) { return r.id == id; });
        if (later) {
            beginResetModel();
            // next is emptied by the move, so the loop must not go on; the return below ends it.
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        beginInsertRows({}, int(i), int(i));
        rows_.insert(rows_.begin() + long(i), next[i]);
        endInsertRows();
    }
}

NotificationRowDelegate::NotificationRowDelegate(Clock nowMs, QObject* parent)
    : QStyledItemDelegate(parent)
    , nowMs_(std::move(nowMs))
{
}

// The same height for each row, which the view's uniform item sizes rely on.
QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight };
}

void NotificationRowDelegate::paint(
    QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows; save and restore keep the pen, brush, font and
    // antialiasing from leaking into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, QColor::fromRgba(AppColors::surface));

    const QString type = index.data(NotificationListModel::typeRole).toString();
    const NotificationsLogic::TypeLook look = NotificationsLogic::lookFor(type);
    const QColor colour = QColor::fromRgba(look.color);
    const QRectF badge(r.left() + 16, r.top() + 16, 40, 40);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(badge);
    // The 40 px circle inset by 10 on each side leaves the 20 px box that matches the icon size.
    MaterialIcons::paint(*p, badge.adjusted(10, 10, -10, -10), look.icon, colour, 20);

    // In a row 360 px wide starting at 0, the badge ends at 56, so text starts at 68.
    // QRect::right() is 359, which leaves 359 - 16 - 68 = 275 px for text.
    const int textLeft = int(badge.right()) + 12;
    const int textWidth = r.right() - 16 - textLeft;
    const bool unread = index.data(NotificationListModel::unreadRole).toBool();

    QFont titleFont = AppTheme::font(TextStyle::titleSmall);
    titleFont.setWeight(unread ? QFont::Bold : QFont::Medium);
    const QFontMetrics tm(titleFont);
    // An unread title gives up 14 px for its dot: the dot begins 5.5 px after the text and is 7 px
    // wide, so it ends at 12.5 and still fits after the longest elided title.
    const QString title = tm.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth - (unread ? 14 : 0));
    p->setFont(titleFont);
    p->setPen(QColor::fromRgba(AppColors::navy));
    const QRect titleBox(textLeft, r.top() + 14, textWidth, tm.height());
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (unread) {
        const int dotX = textLeft + tm.horizontalAdvance(title) + 6;
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(AppColors::primary));
        p->drawEllipse(QPointF(dotX + 3, titleBox.center().y() + 0.5), 3.5, 3.5);
    }

    const QFont bodyFont = AppTheme::font(TextStyle::bodySmall);
    const QFontMetrics bm(bodyFont);
    p->setFont(bodyFont);
    p->setPen(QColor::fromRgba(AppColors::body));
    // simplified() folds line breaks and runs of spaces into single spaces, so a body of several
    // lines is elided as one.
    const QString body = bm.elidedText(
        index.data(NotificationListModel::bodyRole).toString().simplified(), Qt::ElideRight,
        textWidth);
    const QRect bodyBox(textLeft, titleBox.bottom() + 4, textWidth, bm.height());
    p->drawText(bodyBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, body);

    const QFont timeFont = AppTheme::font(TextStyle::labelSmall);
    p->setFont(timeFont);
    p->setPen(QColor::fromRgba(AppColors::muted));
    const QString when = NotificationsLogic::relativeTime(
        index.data(NotificationListModel::createdAtRole).toLongLong(), nowMs_(),
        LocalizationService::isSwahili());
    p->drawText(QRect(textLeft, bodyBox.bottom() + 4, textWidth, QFontMetrics(timeFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, when);

    // The half pixel puts the 1 px pen on the middle of the pixel row; with antialiasing on, a
    // whole coordinate would smear the line over two rows.
    if (index.row() < index.model()->rowCount() - 1) {
        p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
}

} // namespace kivora
