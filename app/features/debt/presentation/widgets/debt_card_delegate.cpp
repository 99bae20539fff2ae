/*
 * Feeds the debt list with rows and paints them. A delivery enters through setRows, or through
 * setReordered for a new order, and either resets the model or edits rows_ in steps: remove, move,
 * then insert and update. Rows hold bare pointers into items_, so rows_ has to point at the new
 * items before items_ lets go of the old ones. The delegate reads rows straight from the model
 * with rowAt, while data() offers them by role. Both look up the language at the time of the call,
 * so refreshTexts only has to signal a change.
 */
#include "features/debt/presentation/widgets/debt_card_delegate.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kivora {

using Logic = DebtTrackingLogic;

namespace {

// The prefix marks a key as a header's and isHeaderKey tests for it, so both have to change
// together.
QString headerKey(Logic::Group group)
{
    return QStringLiteral("group:") + QString::number(int(group));
}

QString keyOf(const DebtListModel::Row& row)
{
    return row.header() ? headerKey(row.group) : row.item->debt.id();
}

// Tells whether two rows stand for the same entry, even if its contents differ. Headers match on
// the group alone, so a header whose count goes from 3 to 4 is kept and reported as changed, not
// removed and inserted again. A header and a debt never match.
bool sameKey(const DebtListModel::Row& a, const DebtListModel::Row& b)
{
    if (a.header() || b.header())
        return a.header() == b.header() && a.group == b.group;
    const QString& x = a.item->debt.id();
    const QString& y = b.item->debt.id();
    // A debt the delivery left as it was shares its record, and so its id.
    return &x == &y || x == y;
}

// Tells whether a kept row needs a repaint. Equal pointers settle it without the full comparison
// of the items; a header compares its count too, since the count goes into its title.
bool sameRow(const DebtListModel::Row& a, const DebtListModel::Row& b)
{
    if (a.header() || b.header())
        return a.header() == b.header() && a.group == b.group && a.groupCount == b.groupCount;
    return a.item == b.item || *a.item == *b.item;
}

} // namespace

int DebtListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DebtListModel::data(const QModelIndex& index, int role) const
{
    // An index that is out of range, has a parent or belongs to another model gives an empty
    // value, so the lookup below stays within rows_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[size_t(index.row())];
    const bool sw = LocalizationService::isSwahili();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.header() ? Logic::groupHeader(row.group, row.groupCount, sw) : row.item->debt.partyName();
    case ListRoles::key:
        return keyOf(row);
    case ListRoles::tileSpec: {
        if (row.header())
            return {};
        const Item& item = *row.item;
        const Debt& d = item.debt;
        PosTile::Spec spec;
        spec.name = d.partyName();
        if (!d.partyPhone().isEmpty())
            spec.subtitle = d.partyPhone();
        spec.amount = Logic::fmtAmt(item.outstanding);
        spec.amountColor = QColor::fromRgba(d.isReceivable() ? Logic::Colors::green : Logic::Colors::red);
        spec.monoAmount = true;
        spec.footer = Logic::tileFooter(item, sw);
        spec.footerColor = QColor::fromRgba(Logic::bucketColor(item.bucket));
        return QVariant::fromValue(spec);
    }
    default:
        return {};
    }
}

QString DebtListModel::keyAt(int row) const
{
    return keyOf(rows_[size_t(row)]);
}

// Searches from the top and builds the key of each row it passes, so the cost grows with the list.
// Gives -1 when no row has the key.
int DebtListModel::rowOf(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (keyOf(rows_[i]) == key)
            return int(i);
    return -1;
}

void DebtListModel::refreshTexts()
{
    // With no rows the last row would be -1, which has no valid index.
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

void DebtListModel::resetTo(Items items, std::vector<Row> rows)
{
    // Rows and items change within one reset, so views drop what they knew of the old rows. The
    // rows go first: after that nothing in the model points at the old items, which the next
    // assignment may free.
    beginResetModel();
    rows_ = std::move(rows);
    items_ = std::move(items);
    endResetModel();
}

void DebtListModel::setReordered(Items items, std::vector<Row> next)
{
    // Catches only lists above the limit whose length stays the same, such as 500 rows to 500. At
    // exactly 200 rows, or with another count, setRows decides.
    if (qsizetype(next.size()) > kInPlaceLimit && next.size() == rows_.size()) {
        resetTo(std::move(items), std::move(next));
        return;
    }
    setRows(std::move(items), std::move(next));
}

void DebtListModel::setRows(Items items, std::vector<Row> next)
{
    // Counts further apart than the limit change at least that many rows.
    if (std::abs(qsizetype(next.size()) - qsizetype(rows_.size())) > kInPlaceLimit) {
        // Example: going from 50 to 300 rows differs by 250, above 200, so this resets before any
        // key is compared.
        resetTo(std::move(items), std::move(next));
        return;
    }
    // While the rows change, kept rows still point at the items of the last delivery and
    // changed ones at the new items: both stay alive until every row points at the new.
    setRowsInPlace(next);
    // Rows that compared equal were left alone and may still point into the old items. Taking over
    // next repoints them without a signal, as their content is the same; only then may items_ let
    // go of the last delivery.
    if (next.size() == rows_.size())
        rows_ = std::move(next);
    items_ = std::move(items);
}

void DebtListModel::setRowsInPlace(std::vector<Row>& next)
{
    // The same rows in the same order (a delivery after one payment): the changed rows report,
    // without a table of every key.
    if (next.size() == rows_.size() && std::equal(rows_.begin(), rows_.end(), next.begin(), sameKey)) {
        int first = -1;
        // Runs one step past the end so that a run reaching the last row is reported too. Example:
        // if rows 1, 2 and 4 of 5 changed, i = 3 reports 1 to 2 and i = 5 reports 4.
        for (size_t i = 0; i <= next.size(); ++i) {
            const bool changed = i < next.size() && !sameRow(rows_[i], next[i]);
            if (changed) {
                rows_[i] = next[i];
                if (first < 0)
                    first = int(i);
            } else if (first >= 0) {
                emit dataChanged(index(first), index(int(i) - 1));
                first = -1;
            }
        }
        return;
    }

    // Maps each new key to its place, so an old row finds its target with one lookup instead of a
    // search through next.
    QHash<QString, int> nextAt;
    nextAt.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        nextAt.insert(keyOf(next[i]), int(i));
    std::vector<int> rowTo(rows_.size()); // the new place of each row, -1 when it goes
    qsizetype removed = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        rowTo[i] = nextAt.value(keyOf(rows_[i]), -1);
        if (rowTo[i] < 0)
            ++removed;
    }

    // A new search or sort changes thousands of rows: one reset is far cheaper for the view than
    // thousands of removals and inserts. A delivery of the watch changes a few rows, which move
    // in place so the view keeps its selection and scroll.
    const qsizetype inserted = qsizetype(next.size()) - (qsizetype(rows_.size()) - removed);
    // A new sort of a long list moves nearly every row: a reset as well.
    const bool reorderedLong = qsizetype(rows_.size()) > kInPlaceLimit && next.size() == rows_.size() && removed == 0;
    // Example: 10 old rows of which 2 go leave 8, so 11 new rows mean 3 inserts, and 2 + 3 = 5
    // stays in place. An unchanged order has already returned above, so equal counts with nothing
    // removed mean a reorder.
    if (removed + inserted > kInPlaceLimit || reorderedLong) {
        beginResetModel();
        // Copied, not moved, because setRows still reads the size of next and then takes it over.
        rows_ = next;
        endResetModel();
        return;
    }

    // Goes from the back so that a removal leaves the row numbers still to be visited as they are.
    // Neighbouring rows go in one step, and rowTo shrinks along with rows_ to keep the two
    // aligned. Example: with rowTo 0, -1, -1, 1 the rows 1 to 2 go together.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (rowTo[size_t(i)] >= 0) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && rowTo[size_t(first - 1)] < 0)
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        rowTo.erase(rowTo.begin() + first, rowTo.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    if (!std::is_sorted(rowTo.begin(), rowTo.end())) {
        // Has to come before rows_ changes: views answer it by saving their state as persistent
        // indexes, which is why persistentIndexList is read only afterwards.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Order lists the old rows in their new sequence and newRowOf is its inverse. Example:
        // rowTo 2, 0, 1 gives order 1, 2, 0 and newRowOf 2, 0, 1. Targets may have gaps where
        // inserts will follow, so rowTo 5, 2 becomes newRowOf 1, 0.
        std::vector<int> order(rows_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&rowTo](int a, int b) { return rowTo[size_t(a)] < rowTo[size_t(b)]; });
        std::vector<int> newRowOf(rows_.size());
        std::vector<Row> moved;
        moved.reserve(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[size_t(order[i])] = int(i);
            moved.push_back(rows_[size_t(order[i])]);
        }
        rows_ = std::move(moved);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // Each persistent index follows its entry to the new row; otherwise a selection would stay
        // on its row number and mark another debt.
        for (const QModelIndex& p : from)
            to.append(index(newRowOf[size_t(p.row())]));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The kept rows are now a subsequence of the new list: new rows come in at their places,
    // changed rows report their change. The last row changes look too (its hairline).
    size_t j = 0;
    int changedFirst = -1, changedLast = -1;
    // Joins neighbouring changed rows into one signal; changedFirst is -1 while none is waiting.
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    const int oldLast = int(rows_.size()) - 1;
    // At the top of each pass the first j rows of rows_ already match the first i of next, and i
    // equals j.
    for (size_t i = 0; i < next.size();) {
        if (j < rows_.size() && sameKey(rows_[j], next[i])) {
            if (!sameRow(rows_[j], next[i])) {
                rows_[j] = next[i];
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
        flushChanged();
        // Gathers the new rows up to the next kept one into a single insert. Example: for kept A,
        // D and new A, B, C, D, end stops at 3, rows 1 to 2 go in, and i and j both go on at 3.
        size_t end = i;
        while (end < next.size() && (j >= rows_.size() || !sameKey(next[end], rows_[j])))
            ++end;
        beginInsertRows({}, int(j), int(j + (end - i) - 1));
        rows_.insert(rows_.begin() + qsizetype(j), next.begin() + qsizetype(i), next.begin() + qsizetype(end));
        endInsertRows();
        j += end - i;
        i = end;
    }
    flushChanged();
    // Example: when A, B grows to A, B, C, row 1 is no longer last and has to be repainted with
    // its hairline.
    if (oldLast >= 0 && oldLast < int(rows_.size()) - 1)
        emit dataChanged(index(oldLast), index(oldLast));
}

namespace {

QFont font(int pixelSize, int weight, bool mono = false)
{
    QFont f = mono ? QFont(AppTheme::monoFontFamily) : QFont();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

QSize DebtCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An index of any other model type is measured as a card, while paint draws nothing for it.
    const auto* model = qobject_cast<const DebtListModel*>(index.model());
    const bool header = model && index.isValid() && model->rowAt(index.row()).header();
    return { option.rect.width(), header ? headerHeight : cardHeight };
}

void DebtCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DebtListModel*>(index.model());
    if (!model)
        return;
    const DebtListModel::Row& row = model->rowAt(index.row());
    const bool sw = LocalizationService::isSwahili();
    const bool inGrid = ResponsiveCardList::isInGrid(option);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    if (row.header()) {
        const QColor colour = QColor::fromRgba(Logic::groupColor(row.group));
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        // The dot's centre lies 13 pixels above r.bottom(), as does that of the 22 pixel title
        // box, so the two line up.
        p->drawEllipse(QRectF(r.left() + 18, r.bottom() - 17, 8, 8));
        p->setFont(font(13, QFont::Bold));
        p->setPen(colour);
        p->drawText(QRect(r.left() + 34, r.bottom() - 24, r.width() - 50, 22), Qt::AlignLeft | Qt::AlignVCenter,
            Logic::groupHeader(row.group, row.groupCount, sw));
        p->restore();
        return;
    }

    const Logic::Item& item = *row.item;
    const Debt& d = item.debt;
    if (!inGrid)
        p->fillRect(r, QColor::fromRgba(AppColors::white));
    // Focus gives the stronger tint and wins when the pointer is over the card as well.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, QColor(0x0D, 0x1B, 0x3E, option.state & QStyle::State_HasFocus ? 20 : 10));

    const QColor tone = QColor::fromRgba(d.isReceivable() ? Logic::Colors::green : Logic::Colors::red);
    const QRectF avatar(r.left() + 16, r.top() + (r.height() - 42) / 2.0, 42, 42);
    QColor tint = tone;
    tint.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(avatar);
    p->setPen(tone);
    p->setFont(font(17, QFont::Bold));
    p->drawText(avatar, Qt::AlignCenter, Logic::initial(d.partyName()));

    // Right column: amount over the badge.
    const int rightW = 150;
    const int rightX = r.right() - 16 - rightW;
    p->setFont(font(15, QFont::Bold, true));
    p->setPen(QColor::fromRgba(Logic::Colors::navy));
    const QString amount = Logic::fmtAmt(item.outstanding);
    p->drawText(QRect(rightX, r.top() + 14, rightW, 22), Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(p->font()).elidedText(amount, Qt::ElideLeft, rightW));
    const QColor badgeColour = QColor::fromRgba(Logic::bucketColor(item.bucket));
    const QFont badgeFont = font(11, QFont::DemiBold);
    const QFontMetrics bfm(badgeFont);
    // Elided to 138 pixels, so with its 12 of padding the badge stays within the 150 pixel column.
    const QString badge = bfm.elidedText(Logic::cardBadge(item, sw), Qt::ElideRight, rightW - 12);
    const int bw = bfm.horizontalAdvance(badge) + 12;
    QColor badgeFill = badgeColour;
    badgeFill.setAlphaF(0.12);
    const QRectF badgeBox(r.right() - 16 - bw, r.top() + 42, bw, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(badgeFill);
    p->drawRoundedRect(badgeBox, 6, 6);
    p->setFont(badgeFont);
    p->setPen(badgeColour);
    p->drawText(badgeBox, Qt::AlignCenter, badge);

    // Middle column: party and phone.
    const int left = r.left() + 70;
    // The phone shares its line with the badge and may run up to it; the name sits beside the
    // amount and stops at the full column. Both keep at least 20 pixels on a narrow card.
    const int textW = std::max(int(badgeBox.left()) - 12 - left, 20);
    const int nameW = std::max(r.right() - 16 - rightW - 8 - left, 20);
    const bool phone = !d.partyPhone().isEmpty();
    p->setFont(font(15, QFont::DemiBold));
    p->setPen(QColor::fromRgba(Logic::Colors::navy));
    p->drawText(QRect(left, r.top() + (phone ? 16 : 26), nameW, 22), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(p->font()).elidedText(d.partyName(), Qt::ElideRight, nameW));
    if (phone) {
        p->setFont(font(12, QFont::Normal));
        p->setPen(QColor::fromRgba(Logic::Colors::slate));
        p->drawText(QRect(left, r.top() + 40, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p->font()).elidedText(d.partyPhone(), Qt::ElideRight, textW));
    }

    const bool last = index.row() == index.model()->rowCount() - 1;
    if (!inGrid && !last) {
        // Adding 0.5 centres the one pixel line on the last pixel row of the card, so antialiasing
        // does not spread it over two.
        p->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
}

} // namespace kivora
