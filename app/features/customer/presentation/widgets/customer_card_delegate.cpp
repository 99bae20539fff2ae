/*
 * Feeds the customer list to a Qt view and paints each row as a card. setRows() takes a whole new
 * list and chooses the model signals that fit, from short dataChanged runs to a full reset, and
 * leaves rows_ equal to that list on every path. data() serves names, tooltips and tile specs,
 * while the delegate bypasses it and reads the row straight from the model. Both use the model's
 * maySeeBalances_ and clock, which decide whether amounts show and what "now" is for the last
 * purchase.
 */
#include "features/customer/presentation/widgets/customer_card_delegate.h"

#include "core/utils/money.h"
#include "core/services/localization_service.h"
#include "features/customer/presentation/screens/customer_list_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

#include <cmath>

namespace kivora {

using Logic = CustomerListLogic;

// The clock is called for each tile spec and each painted card, so it must hold a function;
// calling an empty std::function throws.
CustomerListModel::CustomerListModel(Clock now, QObject* parent)
    : QAbstractListModel(parent)
    , now_(std::move(now))
{
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a customer row, and rows of this flat list have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an index of another model, a nested one or a row past the end, because rows_ is
    // subscripted below without a check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[size_t(index.row())];
    const Customer& c = row.customer;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.name();
    case ListRoles::key:
        return c.id();
    case Qt::ToolTipRole:
        // The exact balance behind the card's short one.
        if (!maySeeBalances_ || Money::round(row.netPosition) == 0)
            return {};
        // The sign is turned round for the reader: a net position of -500 reads "+TZS " with 500,
        // and one of 500 reads plain "TZS ".
        return (row.netPosition < 0 ? QStringLiteral("+TZS ") : QStringLiteral("TZS ")) + Money::grouped(std::abs(row.netPosition));
    case ListRoles::tileSpec: {
        const bool sw = LocalizationService::isSwahili();
        PosTile::Spec spec;
        spec.name = c.name();
        const QString subtitle = c.displaySubtitle();
        if (!subtitle.isEmpty())
            spec.subtitle = subtitle;
        // Without the right the spec keeps its default amount fields; tileFooter() gets the same
        // flag, so both parts of the tile follow one rule.
        if (maySeeBalances_) {
            const Logic::ColoredText amount = Logic::amountText(row.netPosition, sw);
            spec.amount = amount.text;
            spec.amountColor = QColor::fromRgba(amount.color);
            spec.monoAmount = true;
        }
        const Logic::ColoredText footer = Logic::tileFooter(c, maySeeBalances_, now_(), sw);
        spec.footer = footer.text;
        if (!footer.text.isEmpty())
            spec.footerColor = QColor::fromRgba(footer.color);
        return QVariant::fromValue(spec);
    }
    default:
        return {};
    }
}

// A linear scan in which the first match wins; -1 means the customer is not in the list. A later
// setRows() can shift the row, so the result holds only until then.
int CustomerListModel::rowOf(const QString& id) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].customer.id() == id)
            return int(i);
    return -1;
}

void CustomerListModel::setMaySeeBalances(bool may)
{
    if (may == maySeeBalances_)
        return;
    maySeeBalances_ = may;
    // The rows stay as they are and only their presentation differs, so one dataChanged without
    // roles covers them all. An empty list is skipped because index(0) would be invalid there.
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

void CustomerListModel::setRows(std::vector<Row> next)
{
    // The same customers in the same order (a delivery after one write): the changed rows
    // report, without a table of every id.
    if (next.size() == rows_.size()
        && std::equal(rows_.begin(), rows_.end(), next.begin(),
            [](const Row& a, const Row& b) { return a.customer.id() == b.customer.id(); })) {
        int first = -1;
        // Runs one step past the end so that a run reaching the last row is reported too. With
        // rows 2, 3 and 5 of six changed, it emits 2 to 3 at i = 4 and 5 to 5 at i = 6.
        for (size_t i = 0; i <= next.size(); ++i) {
            const bool changed = i < next.size() && !(rows_[i] == next[i]);
            if (changed) {
                rows_[i] = std::move(next[i]);
                if (first < 0)
                    first = int(i);
            } else if (first >= 0) {
                emit dataChanged(index(first), index(int(i) - 1));
                first = -1;
            }
        }
        return;
    }
    // Counts further apart than the limit change at least that many rows.
    if (std::abs(qsizetype(next.size()) - qsizetype(rows_.size())) > kInPlaceLimit) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }

    // Maps each id to its place in the new list; the counting, removal and ordering steps below
    // all look here. Ids are taken as unique, since a repeated one would keep only its last place.
    QHash<QString, int> nextAt;
    nextAt.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        nextAt.insert(next[i].customer.id(), int(i));

    // A new search or segment changes thousands of rows: one reset is far cheaper for the view
    // than thousands of removals and inserts. A delivery of the watch changes a few rows, which
    // move in place so the view keeps its selection and scroll.
    qsizetype removed = 0;
    for (const Row& r : rows_)
        if (!nextAt.contains(r.customer.id()))
            ++removed;
    // What the new list holds beyond the kept rows must be inserted. Going from 10 rows with 2
    // gone to 12 rows gives 12 - (10 - 2) = 4 inserted, so 6 is measured against the limit.
    const qsizetype inserted = qsizetype(next.size()) - (qsizetype(rows_.size()) - removed);
    if (removed + inserted > kInPlaceLimit) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }

    // Rows gone leave first, in runs from the bottom up.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (nextAt.contains(rows_[size_t(i)].customer.id())) {
            --i;
            continue;
        }
        // Widens the run upwards over neighbours that are gone too. For A B C D without B and C, i
        // = 2 gives first = 1, one removal of rows 1 to 2, and the scan goes on at row 0. Going
        // upwards leaves the numbers of the rows still to be checked unshifted.
        int first = i;
        while (first > 0 && !nextAt.contains(rows_[size_t(first - 1)].customer.id()))
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Kept rows in another order (a new sort) move as one layout change, persistent indexes
    // following their customers.
    const bool ordered = std::is_sorted(rows_.begin(), rows_.end(), [&nextAt](const Row& a, const Row& b) {
        return nextAt.value(a.customer.id()) < nextAt.value(b.customer.id());
    });
    if (!ordered) {
        // Has to come before rows_ changes, while views can still record their positions against
        // the old order.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(rows_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // order names the old row for each new place, and newRowOf is its inverse. Rows C A B
        // bound for A B C give order 1 2 0 and newRowOf 2 0 1, so C, once row 0, lands in row 2.
        std::sort(order.begin(), order.end(), [this, &nextAt](int a, int b) {
            return nextAt.value(rows_[size_t(a)].customer.id()) < nextAt.value(rows_[size_t(b)].customer.id());
        });
        std::vector<int> newRowOf(rows_.size());
        std::vector<Row> moved;
        moved.reserve(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[size_t(order[i])] = int(i);
            moved.push_back(std::move(rows_[size_t(order[i])]));
        }
        rows_ = std::move(moved);
        // Persistent indexes still carry their old row numbers at this point, so newRowOf
        // translates each one to where its customer now stands.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.append(index(newRowOf[size_t(p.row())]));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Now the rows are a subsequence of the new list: new rows come in at their places in runs,
    // changed rows report their change.
    size_t j = 0;
    int changedFirst = -1, changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    // i walks the new list and j walks rows_; they are equal at the top of each pass because
    // everything before them already matches. For A C becoming A B C D, A matches, B goes in at
    // row 1, C matches and D goes in at row 3.
    for (size_t i = 0; i < next.size();) {
        if (j < rows_.size() && rows_[j].customer.id() == next[i].customer.id()) {
            if (!(rows_[j] == next[i])) {
                rows_[j] = std::move(next[i]);
                if (changedFirst < 0)
                    changedFirst = int(j);
                changedLast = int(j);
            } else {
                flushChanged();
            }
            ++i;
            ++j;
            continue;
        }
        // Closes the run of changed rows first, so that one dataChanged range never spans rows
        // that are about to be inserted.
        flushChanged();
        size_t end = i;
        // A null stop means rows_ is used up, and the rest of the new list then comes in as one
        // run.
        const QString stop = j < rows_.size() ? rows_[j].customer.id() : QString();
        while (end < next.size() && (stop.isNull() || next[end].customer.id() != stop))
            ++end;
        beginInsertRows({}, int(j), int(j + (end - i) - 1));
        rows_.insert(rows_.begin() + qsizetype(j), std::make_move_iterator(next.begin() + qsizetype(i)),
            std::make_move_iterator(next.begin() + qsizetype(end)));
        endInsertRows();
        // Steps over the rows just put in, back to the old row that ended the run.
        j += end - i;
        i = end;
    }
    flushChanged();
}

CustomerCardDelegate::CustomerCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize CustomerCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is fixed whatever the card shows; the offsets in paint() are laid out for it.
    return { option.rect.width(), cardHeight };
}

namespace {

QFont font(int pixelSize, int weight, bool mono = false)
{
    QFont f = mono ? QFont(AppTheme::monoFontFamily) : QFont();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A small rounded chip; returns its width.
int paintChip(QPainter* p, int x, int y, const QString& text, QColor colour, int maxWidth)
{
    // The 12 pixels are 6 of padding on each side, taken off before eliding and added back to the
    // width. Pen, brush and font are left changed, so the caller sets its own before it draws
    // again.
    const QFont f = font(10, QFont::Bold);
    const QFontMetrics fm(f);
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(maxWidth - 12, 0));
    const int w = fm.horizontalAdvance(shown) + 12;
    QColor fill = colour;
    fill.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(x, y, w, 18), 6, 6);
    p->setFont(f);
    p->setPen(colour);
    p->drawText(QRect(x, y, w, 18), Qt::AlignCenter, shown);
    return w;
}

} // namespace

void CustomerCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast yields null for an invalid index and for one of a proxy model, and then no card is
    // drawn.
    const auto* model = qobject_cast<const CustomerListModel*>(index.model());
    if (!model)
        return;
    const CustomerListModel::Row& row = model->rowAt(index.row());
    const Customer& c = row.customer;
    const bool sw = LocalizationService::isSwahili();
    const bool inGrid = ResponsiveCardList::isInGrid(option);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (!inGrid)
        p->fillRect(r, QColor::fromRgba(AppColors::white));
    // Focus shades with alpha 20 against 10 for hover, and wins when both hold.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, QColor(0x0D, 0x1B, 0x3E, option.state & QStyle::State_HasFocus ? 20 : 10));

    // Avatar.
    const QColor accent = QColor::fromRgba(Logic::accentColor(c.tags()));
    const QRectF avatar(r.left() + 16, r.top() + 16, 42, 42);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(avatar);
    p->setPen(accent);
    p->setFont(font(17, QFont::Bold));
    p->drawText(avatar, Qt::AlignCenter, Logic::initial(c.name()));

    // Right column.
    const int rightW = 118;
    const QRect right(r.right() - 16 - rightW, r.top() + 14, rightW, r.height() - 28);
    if (model->maySeeBalances()) {
        p->setFont(font(11, QFont::Medium));
        p->setPen(QColor::fromRgba(Logic::Colors::slate));
        p->drawText(QRect(right.left(), right.top(), rightW, 14), Qt::AlignRight | Qt::AlignVCenter,
            tr2("Balance", "Salio"));
        const Logic::ColoredText amount = Logic::amountText(row.netPosition, sw);
        p->setFont(font(15, QFont::Bold, true));
        p->setPen(QColor::fromRgba(amount.color));
        // Eliding at the left keeps the final digits of an amount too wide for the column.
        p->drawText(QRect(right.left(), right.top() + 15, rightW, 20), Qt::AlignRight | Qt::AlignVCenter,
            QFontMetrics(p->font()).elidedText(amount.text, Qt::ElideLeft, rightW));
        const Logic::ColoredText credit = Logic::creditLine(c, sw);
        if (!credit.text.isEmpty()) {
            p->setFont(font(11, QFont::DemiBold));
            p->setPen(QColor::fromRgba(credit.color));
            p->drawText(QRect(right.left(), right.top() + 36, rightW, 14), Qt::AlignRight | Qt::AlignVCenter,
                credit.text);
        }
    } else {
        p->drawPixmap(right.right() - 18, right.top() + 8,
            MaterialIcons::pixmap(QStringLiteral("lock"), 18, QColor::fromRgba(Logic::Colors::slate)));
    }
    const QString last = Logic::relativeLastPurchase(c, model->now(), sw);
    if (!last.isEmpty()) {
        p->setFont(font(11, QFont::Normal));
        const QFontMetrics fm(p->font());
        // Sets 16 pixels aside for the history icon, which is 12 wide and stands 3 before the
        // text.
        const QString shown = fm.elidedText(last, Qt::ElideRight, rightW - 16);
        const int tw = fm.horizontalAdvance(shown);
        p->setPen(QColor::fromRgba(Logic::Colors::slate));
        p->drawText(QRect(right.right() - tw, right.bottom() - 14, tw, 14), Qt::AlignRight | Qt::AlignVCenter, shown);
        p->drawPixmap(right.right() - tw - 15, right.bottom() - 13,
            MaterialIcons::pixmap(QStringLiteral("history"), 12, QColor::fromRgba(Logic::Colors::slate)));
    }

    // Middle column.
    const int left = r.left() + 70;
    // In a cell 360 wide starting at 0, r.right() is 359 and the right column starts at 225, which
    // leaves 225 - 12 - 70 = 143 for the text. The floor of 20 keeps the width positive in a very
    // narrow cell.
    const int textW = std::max(right.left() - 12 - left, 20);
    int y = r.top() + 12;
    p->setFont(font(15, QFont::DemiBold));
    p->setPen(QColor::fromRgba(Logic::Colors::navy));
    p->drawText(QRect(left, y, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(p->font()).elidedText(c.name(), Qt::ElideRight, textW));
    y += 22;
    if (c.isOrganisation()) {
        paintChip(p, left, y, tr2("ORG", "SHIRIKA"), QColor::fromRgba(Logic::Colors::darkBlue), textW);
        y += 21;
    }
    const QString subtitle = c.displaySubtitle();
    if (!subtitle.isEmpty()) {
        p->setFont(font(12, QFont::Normal));
        p->setPen(QColor::fromRgba(Logic::Colors::slate));
        p->drawText(QRect(left, y, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p->font()).elidedText(subtitle, Qt::ElideRight, textW));
        y += 18;
    }
    const QStringList tags = Logic::shownTags(c.tags());
    int x = left;
    // With chip and subtitle both present y has grown to 12 + 22 + 21 + 18 = 73, so tags end at 91
    // of the 100 pixels; in a shorter cell the test drops them.
    for (int i = 0; i < std::min<qsizetype>(3, tags.size()) && y + 18 <= r.bottom(); ++i) {
        // Each chip takes its width and a gap of 4 from the room; below 30 pixels no further tag
        // is started.
        const int room = left + textW - x;
        if (room < 30)
            break;
        x += paintChip(p, x, y, tags[i], QColor::fromRgba(Logic::tagColor(tags[i])), room) + 4;
    }

    const bool last_ = index.row() == index.model()->rowCount() - 1;
    if (!inGrid && !last_) {
        p->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        // The half pixel puts the line on the centre of the last pixel row, so a pen of width 1
        // fills that row instead of blurring over two.
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
}

} // namespace kivora
