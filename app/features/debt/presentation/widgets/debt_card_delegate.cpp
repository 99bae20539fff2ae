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

int DebtListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DebtListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[size_t(index.row())];
    const bool sw = LocalizationService::isSwahili();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.header ? Logic::groupHeader(row.group, row.groupCount, sw) : row.item.debt.partyName();
    case ListRoles::key:
        return row.key;
    case ListRoles::tileSpec: {
        if (row.header)
            return {};
        const Debt& d = row.item.debt;
        PosTile::Spec spec;
        spec.name = d.partyName();
        if (!d.partyPhone().isEmpty())
            spec.subtitle = d.partyPhone();
        spec.amount = Logic::fmtAmt(row.item.outstanding);
        spec.amountColor = QColor::fromRgba(d.isReceivable() ? Logic::Colors::green : Logic::Colors::red);
        spec.monoAmount = true;
        spec.footer = Logic::tileFooter(row.item, sw);
        spec.footerColor = QColor::fromRgba(Logic::bucketColor(row.item.bucket));
        return QVariant::fromValue(spec);
    }
    default:
        return {};
    }
}

int DebtListModel::rowOf(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return int(i);
    return -1;
}

void DebtListModel::refreshTexts()
{
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

void DebtListModel::setReordered(std::vector<Row> next)
{
    if (qsizetype(next.size()) > kInPlaceLimit && next.size() == rows_.size()) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    setRows(std::move(next));
}

void DebtListModel::setRows(std::vector<Row> next)
{
    // The same rows in the same order (a delivery after one payment): the changed rows report,
    // without a table of every key.
    if (next.size() == rows_.size()
        && std::equal(rows_.begin(), rows_.end(), next.begin(), [](const Row& a, const Row& b) { return a.key == b.key; })) {
        int first = -1;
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

    QHash<QString, int> nextAt;
    nextAt.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        nextAt.insert(next[i].key, int(i));

    // A new search or sort changes thousands of rows: one reset is far cheaper for the view than
    // thousands of removals and inserts. A delivery of the watch changes a few rows, which move
    // in place so the view keeps its selection and scroll.
    qsizetype removed = 0;
    for (const Row& r : rows_)
        if (!nextAt.contains(r.key))
            ++removed;
    const qsizetype inserted = qsizetype(next.size()) - (qsizetype(rows_.size()) - removed);
    // A new sort of a long list moves nearly every row: a reset as well.
    const bool reorderedLong = qsizetype(rows_.size()) > kInPlaceLimit && qsizetype(next.size()) == qsizetype(rows_.size())
        && removed == 0 && !std::equal(rows_.begin(), rows_.end(), next.begin(), [](const Row& a, const Row& b) { return a.key == b.key; });
    if (removed + inserted > kInPlaceLimit || reorderedLong) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }

    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (nextAt.contains(rows_[size_t(i)].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextAt.contains(rows_[size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    const bool ordered = std::is_sorted(rows_.begin(), rows_.end(),
        [&nextAt](const Row& a, const Row& b) { return nextAt.value(a.key) < nextAt.value(b.key); });
    if (!ordered) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(rows_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this, &nextAt](int a, int b) {
            return nextAt.value(rows_[size_t(a)].key) < nextAt.value(rows_[size_t(b)].key);
        });
        std::vector<int> newRowOf(rows_.size());
        std::vector<Row> moved;
        moved.reserve(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[size_t(order[i])] = int(i);
            moved.push_back(std::move(rows_[size_t(order[i])]));
        }
        rows_ = std::move(moved);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.append(index(newRowOf[size_t(p.row())]));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The kept rows are now a subsequence of the new list: new rows come in at their places,
    // changed rows report their change. The last row changes look too (its hairline).
    size_t j = 0;
    int changedFirst = -1, changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    const int oldLast = int(rows_.size()) - 1;
    for (size_t i = 0; i < next.size();) {
        if (j < rows_.size() && rows_[j].key == next[i].key) {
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
        flushChanged();
        size_t end = i;
        const QString stop = j < rows_.size() ? rows_[j].key : QString();
        while (end < next.size() && (stop.isNull() || next[end].key != stop))
            ++end;
        beginInsertRows({}, int(j), int(j + (end - i) - 1));
        rows_.insert(rows_.begin() + qsizetype(j), std::make_move_iterator(next.begin() + qsizetype(i)),
            std::make_move_iterator(next.begin() + qsizetype(end)));
        endInsertRows();
        j += end - i;
        i = end;
    }
    flushChanged();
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
    const auto* model = qobject_cast<const DebtListModel*>(index.model());
    const bool header = model && index.isValid() && model->rowAt(index.row()).header;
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

    if (row.header) {
        const QColor colour = QColor::fromRgba(Logic::groupColor(row.group));
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        p->drawEllipse(QRectF(r.left() + 18, r.bottom() - 17, 8, 8));
        p->setFont(font(13, QFont::Bold));
        p->setPen(colour);
        p->drawText(QRect(r.left() + 34, r.bottom() - 24, r.width() - 50, 22), Qt::AlignLeft | Qt::AlignVCenter,
            Logic::groupHeader(row.group, row.groupCount, sw));
        p->restore();
        return;
    }

    const Debt& d = row.item.debt;
    if (!inGrid)
        p->fillRect(r, QColor::fromRgba(AppColors::white));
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
    const QString amount = Logic::fmtAmt(row.item.outstanding);
    p->drawText(QRect(rightX, r.top() + 14, rightW, 22), Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(p->font()).elidedText(amount, Qt::ElideLeft, rightW));
    const QColor badgeColour = QColor::fromRgba(Logic::bucketColor(row.item.bucket));
    const QFont badgeFont = font(11, QFont::DemiBold);
    const QFontMetrics bfm(badgeFont);
    const QString badge = bfm.elidedText(Logic::cardBadge(row.item, sw), Qt::ElideRight, rightW - 12);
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
        p->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
}

} // namespace kivora
