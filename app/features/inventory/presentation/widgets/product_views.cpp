/*
 * Feeds and paints the product list: a model holds the shown rows, a delegate draws each as a
 * card, and a pill and a delete question go with them. New lists come in through showRows, which
 * compares them with the held rows place by place and hands over to setRows when a product came,
 * went or moved. setRows edits rows_ by removals, one reorder and inserts, or resets the model
 * when too much differs. The card and the tile both read the level and days stored in the Row, so
 * these stay as they are until the next list is delivered.
 */
#include "features/inventory/presentation/widgets/product_views.h"

#include "core/utils/money.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/inventory/data/inventory_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHash>
#include <QPainter>
#include <QPointer>

#include <algorithm>

#include <cmath>

namespace kivora {

using S = InventoryStatus;
using Logic = InventoryScreenLogic;

namespace {

QFont font(int pixelSize, int weight, bool mono = false)
{
    QFont f = mono ? QFont(AppTheme::monoFontFamily) : QFont();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The alpha given here replaces the one in rgb, so the alpha byte of rgb has no effect.
QColor alpha(QRgb rgb, double a)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(a);
    return c;
}

} // namespace

// The key matches rows between two lists. A product without an id goes by its name, so two of
// these with one name share a key. The result refers into product and must not outlive it.
const QString& InventoryListModel::keyOf(const Logic::Row& product)
{
    return product.id.isEmpty() ? product.name : product.id;
}

int InventoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant InventoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[size_t(index.row())];
    const Logic::Row& p = *row.product;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case ListRoles::key:
        return keyOf(p);
    case Qt::ToolTipRole:
        // The exact price behind the tile's short one.
        return p.selling > 0 ? QStringLiteral("TSh ") + Money::grouped(p.selling) : QVariant();
    case ListRoles::tileSpec: {
        PosTile::Spec spec;
        spec.name = p.name;
        spec.imageUrl = p.map.value(QStringLiteral("imageUrl")).toString();
        if (p.manufactured)
            spec.subtitle = tr2("Manufactured", "Inatengenezwa");
        spec.amount = S::fmtAmount(p.selling);
        spec.amountColor = QColor::fromRgba(S::Colors::teal);
        spec.monoAmount = true;
        // A service is tested first, so it shows its word whatever its level. Levels 4 and 5 show
        // the expiry text in place of the stock line.
        if (p.type == ProductType::service)
            spec.footer = tr2("Service", "Huduma");
        else if (row.level == 4 || row.level == 5)
            spec.footer = Logic::expiryText(row.level, row.days);
        else
            spec.footer = Logic::stockLine(p);
        spec.footerColor = QColor::fromRgba(row.level == 0 ? S::Colors::teal : S::levelColor(row.level));
        // Level 1 has a pill on the card but no badge on the tile. The level is captured by value,
        // because the badge is painted later, when row may be gone. The backing is 2 pixels larger
        // than the pill on each side, so a height of 20 becomes 24.
        if (row.level >= 2 && row.level <= 5) {
            // The pill's fill is see-through: a white backing keeps it readable over a picture.
            spec.badge = [level = row.level](QPainter& painter) {
                const QRectF backing(0, 0, statusPillWidth(level) + 4, 24);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawRoundedRect(backing, 12, 12);
                painter.restore();
                paintStatusPill(painter, QPointF(2, 2), level);
            };
        }
        return QVariant::fromValue(spec);
    }
    default:
        return {};
    }
}

int InventoryListModel::rowOf(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (keyOf(*rows_[i].product) == key)
            return int(i);
    return -1;
}

void InventoryListModel::showRows(const Logic& logic, const std::vector<int>& shown, qint64 nowMs)
{
    // i is an index into logic.rows(), while the row in this model is the position of i in shown.
    const auto rowFor = [&logic, nowMs](int i) {
        return Row { logic.rows()[size_t(i)], logic.fullLevelOf(i), S::daysUntilExpiry(logic.expiryOf(i), nowMs) };
    };
    if (shown.size() == rows_.size()) {
        // A delivery after a write: the same products in the same places, a few of them new.
        std::vector<size_t> changed;
        bool inPlace = true;
        // This pass only compares. rows_ is not touched until each place is known to hold the same
        // product, so giving up here leaves the model whole for setRows.
        for (size_t k = 0; k < shown.size() && inPlace; ++k) {
            const int i = shown[k];
            const Logic::RowPtr& product = logic.rows()[size_t(i)];
            const Row& have = rows_[k];
            // The same pointer is the same product, so only level and days can differ, for example
            // when a day has passed.
            if (have.product == product) {
                if (have.level != logic.fullLevelOf(i) || have.days != S::daysUntilExpiry(logic.expiryOf(i), nowMs))
                    changed.push_back(k);
                continue;
            }
            inPlace = keyOf(*have.product) == keyOf(*product);
            changed.push_back(k);
        }
        if (inPlace) {
            int first = -1, last = -1;
            for (size_t k : changed) {
                Row next = rowFor(shown[k]);
                if (rows_[k] == next)
                    continue;
                rows_[k] = std::move(next);
                // Neighbouring rows go out in one signal. With rows 3, 4 and 7 changed, reaching 7
                // finds last at 4, sends 3 to 4 and starts anew; the end then sends 7 alone.
                if (first >= 0 && int(k) != last + 1) {
                    emit dataChanged(index(first), index(last));
                    first = -1;
                }
                if (first < 0)
                    first = int(k);
                last = int(k);
            }
            if (first >= 0)
                emit dataChanged(index(first), index(last));
            return;
        }
    }
    std::vector<Row> rows;
    rows.reserve(shown.size());
    for (int i : shown)
        rows.push_back(rowFor(i));
    setRows(std::move(rows));
}

// Works by keys in a fixed order: removals, then one reorder of the rows that stay, then a walk
// that updates and inserts. The walk needs the kept rows to stand in the order of next, so the
// reorder cannot come after it.
void InventoryListModel::setRows(std::vector<Row> next)
{
    const auto idOf = [](const Row& r) -> const QString& { return keyOf(*r.product); };
    // One row shared with the logic is the same product: no need to read its key.
    const auto sameKey = [&idOf](const Row& a, const Row& b) { return a.product == b.product || idOf(a) == idOf(b); };
    // A delivery after one write keeps every row in its place: then the rows are compared
    // place by place, with no lookup table.
    if (rows_.empty() && qsizetype(next.size()) > kInPlaceLimit) {
        // A first long list is a reset whatever it holds: no lookup table for it.
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    bool samePlaces = next.size() == rows_.size();
    for (size_t i = 0; samePlaces && i < next.size(); ++i)
        samePlaces = sameKey(rows_[i], next[i]);
    if (!samePlaces) {
        QHash<QString, int> nextAt;
        nextAt.reserve(qsizetype(next.size()));
        for (size_t i = 0; i < next.size(); ++i)
            nextAt.insert(idOf(next[i]), int(i));

        // A new search changes thousands of rows: one reset is far cheaper than thousands of
        // removals and inserts. A delivery of the watch changes a few rows, which move in place.
        qsizetype removed = 0;
        for (const Row& r : rows_)
            if (!nextAt.contains(idOf(r)))
                ++removed;
        // What is not kept from the old rows is new. With 500 old rows, 480 in next and 30
        // removed, 470 stay and 10 are inserted: 40 changes, so the rows are edited in place.
        const qsizetype inserted = qsizetype(next.size()) - (qsizetype(rows_.size()) - removed);
        // A hash smaller than next means that two rows share a key. Matching by key would be
        // ambiguous, so this is a reset too.
        if (removed + inserted > kInPlaceLimit || nextAt.size() != qsizetype(next.size())) {
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        // Goes from the end, so that the rows still to be checked keep their numbers.
        for (int i = int(rows_.size()) - 1; i >= 0;) {
            if (nextAt.contains(idOf(rows_[size_t(i)]))) {
                --i;
                continue;
            }
            // Widens to the whole run of rows that are gone, to announce it once. If B and C leave
            // A B C D, i is 2, first becomes 1 and rows 1 to 2 go in one step.
            int first = i;
            while (first > 0 && !nextAt.contains(idOf(rows_[size_t(first - 1)])))
                --first;
            beginRemoveRows({}, first, i);
            rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
        const bool ordered = std::is_sorted(rows_.begin(), rows_.end(),
            [&](const Row& a, const Row& b) { return nextAt.value(idOf(a)) < nextAt.value(idOf(b)); });
        if (!ordered) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            // order lists the old rows by their new place. For C A B, which should become A B C,
            // it is 1, 2, 0, and its reverse newRowOf is 2, 0, 1.
            std::vector<int> order(rows_.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = int(i);
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return nextAt.value(idOf(rows_[size_t(a)])) < nextAt.value(idOf(rows_[size_t(b)]));
            });
            std::vector<int> newRowOf(rows_.size());
            std::vector<Row> moved;
            moved.reserve(rows_.size());
            for (size_t i = 0; i < order.size(); ++i) {
                newRowOf[size_t(order[i])] = int(i);
                moved.push_back(std::move(rows_[size_t(order[i])]));
            }
            rows_ = std::move(moved);
            // Read after layoutAboutToBeChanged, as a view may make persistent indexes in answer
            // to it. Each is pointed to the new row of its product, or a selection would stay on
            // the place and not on the product.
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const QModelIndex& p : from)
                to.append(index(newRowOf[size_t(p.row())]));
            changePersistentIndexList(from, to);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
    }
    size_t j = 0;
    int changedFirst = -1, changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    for (size_t i = 0; i < next.size();) {
        if (j < rows_.size() && sameKey(rows_[j], next[i])) {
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
        // Sent before the insert, so that a range of changed rows cannot stretch over the new
        // ones.
        flushChanged();
        size_t end = i;
        const QString stop = j < rows_.size() ? idOf(rows_[j]) : QString();
        // The run ends at the next kept row, or at the end of next when rows_ is used up. From A D
        // to A B C D, i and j are 1, end becomes 3, rows 1 to 2 are inserted, and both counters go
        // to 3, where D is met.
        while (end < next.size() && (stop.isNull() || idOf(next[end]) != stop))
            ++end;
        beginInsertRows({}, int(j), int(j + (end - i) - 1));
        rows_.insert(rows_.begin() + qsizetype(j), std::make_move_iterator(next.begin() + qsizetype(i)),
            std::make_move_iterator(next.begin() + qsizetype(end)));
        endInsertRows();
        j += end - i;
        i = end;
    }
    flushChanged();
}

int statusPillWidth(int level)
{
    if (level == 0)
        return 0;
    const QFontMetrics fm(font(10, QFont::Bold));
    // 8 before the dot, 5 for the dot, 4 after it, the text, and 8 at the end. A label 40 wide
    // gives 65.
    return 8 + 5 + 4 + fm.horizontalAdvance(S::fullStatusLabel(level)) + 8;
}

int paintStatusPill(QPainter& p, QPointF topLeft, int level)
{
    if (level == 0)
        return 0;
    const int w = statusPillWidth(level);
    const QRgb c = S::levelColor(level);
    const QRectF box(topLeft, QSizeF(w, 20));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alpha(c, 0.25), 1));
    p.setBrush(alpha(c, 0.10));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c));
    p.drawEllipse(QRectF(box.left() + 8, box.center().y() - 2.5, 5, 5));
    p.setPen(QColor::fromRgba(c));
    p.setFont(font(10, QFont::Bold));
    // The text starts at 17, which is 8 + 5 + 4, so it has to change together with
    // statusPillWidth. Giving up 6 and not 8 at the right leaves the text 2 pixels to spare.
    p.drawText(box.adjusted(17, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, S::fullStatusLabel(level));
    p.restore();
    return w;
}

// The level cannot change later, so the name and the size are set once. Level 0 gives an empty
// name and a size of 0 by 0.
StatusPill::StatusPill(int level, QWidget* parent)
    : QWidget(parent)
    , level_(level)
{
    setObjectName(QStringLiteral("statusPill"));
    setAccessibleName(level == 0 ? QString() : S::fullStatusLabel(level));
    setFixedSize(sizeHint());
}

QSize StatusPill::sizeHint() const
{
    return { statusPillWidth(level_), level_ == 0 ? 0 : 20 };
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintStatusPill(p, QPointF(0, 0), level_);
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), cardHeight };
}

// Needs an InventoryListModel set straight on the view: with a proxy model between them the cast
// fails and nothing is drawn. The right column is measured before the middle one, which gets the
// width that is left.
void ProductCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const InventoryListModel*>(index.model());
    if (!model)
        return;
    const InventoryListModel::Row& row = model->rowAt(index.row());
    const Logic::Row& product = *row.product;
    const bool inGrid = ResponsiveCardList::isInGrid(option);
    const QRect r = option.rect;
    const QRgb colour = S::levelColor(row.level);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (!inGrid)
        p->fillRect(r, QColor::fromRgba(AppColors::white));
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, QColor(0x0D, 0x1B, 0x3E, option.state & QStyle::State_HasFocus ? 20 : 10));

    // The leading letter in the status colour.
    const QRectF circle(r.left() + 16, r.top() + (r.height() - 40) / 2.0, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(alpha(colour, 0.10));
    p->drawEllipse(circle);
    p->setPen(QColor::fromRgba(colour));
    p->setFont(font(16, QFont::Bold));
    const QString letter = product.name.isEmpty() ? QStringLiteral("?") : product.name.left(1).toUpper();
    p->drawText(circle, Qt::AlignCenter, letter);

    // Price over the pill at the right.
    const QString price = S::fmtAmount(product.selling);
    const QFont priceFont = font(14, QFont::Bold);
    const int pillW = statusPillWidth(row.level);
    const int rightW = std::max(QFontMetrics(priceFont).horizontalAdvance(price), pillW);
    const int right = r.right() - 16;
    p->setFont(priceFont);
    p->setPen(QColor::fromRgba(AppColors::navy));
    const bool hasPill = row.level != 0;
    // With a pill the price takes 14 to 34 and the pill 40 to 60 of the 76 pixels. Without one the
    // price is centred, from 28 to 48.
    const int priceTop = hasPill ? r.top() + 14 : r.top() + (r.height() - 20) / 2;
    p->drawText(QRect(right - rightW, priceTop, rightW, 20), Qt::AlignRight | Qt::AlignVCenter, price);
    if (hasPill)
        paintStatusPill(*p, QPointF(right - pillW, r.top() + 40), row.level);

    // Middle column.
    const int left = int(circle.right()) + 12;
    // In a card from 0 that is 360 wide, right is 343 and left is 68, so a right column of 90
    // leaves 173. The floor of 0 keeps a narrow card from giving a negative width.
    const int width = std::max(0, right - rightW - 12 - left);
    QStringList lines;
    int y = r.top() + 12;
    const QFont nameFont = font(15, QFont::Bold);
    const QFontMetrics nameFm(nameFont);
    // The tag's 40 and the 6 before it, kept free so that a long name is shortened and leaves room
    // for the tag.
    const int madeW = product.manufactured ? 46 : 0;
    const QString name = nameFm.elidedText(product.name, Qt::ElideRight, std::max(0, width - madeW));
    p->setFont(nameFont);
    p->setPen(QColor::fromRgba(AppColors::navy));
    p->drawText(QRect(left, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (product.manufactured) {
        const int x = left + nameFm.horizontalAdvance(name) + 6;
        const QRectF tag(x, y + 3, 40, 14);
        p->setPen(Qt::NoPen);
        p->setBrush(alpha(S::Colors::teal, 0.12));
        p->drawRoundedRect(tag, 4, 4);
        MaterialIcons::icon(QStringLiteral("precision_manufacturing"), 9, QColor::fromRgba(S::Colors::teal))
            .paint(p, QRect(int(tag.left()) + 3, int(tag.top()) + 2, 10, 10));
        p->setPen(QColor::fromRgba(S::Colors::teal));
        p->setFont(font(8, QFont::ExtraBold));
        p->drawText(tag.adjusted(14, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("MADE"));
    }
    y += 20;
    // y is captured by reference and moves down 16 with each line, so the lines after one that is
    // left out move up.
    const auto line = [&](const QString& text, const QFont& f, QColor c) {
        p->setFont(f);
        p->setPen(c);
        p->drawText(QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(f).elidedText(text, Qt::ElideRight, width));
        y += 16;
    };
    if (!product.sku.isEmpty())
        line(product.sku, font(11, QFont::Normal), QColor::fromRgba(AppColors::muted));
    if (product.type != ProductType::service)
        line(Logic::stockLine(product), font(12, QFont::Bold), QColor::fromRgba(colour));
    const QString expiry = Logic::expiryText(row.level, row.days);
    // Dropped when it does not fit. After the SKU and the stock line y is 64, and 64 + 16 is more
    // than 77, so no expiry is drawn; without the SKU y is 48 and it is.
    if (!expiry.isEmpty() && y + 16 <= r.bottom() + 2)
        line(expiry, font(11, QFont::DemiBold), QColor::fromRgba(colour));

    const bool last = index.row() == model->rowCount() - 1;
    if (!inGrid && !last) {
        p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p->drawLine(left, r.bottom(), r.right(), r.bottom());
    }
    p->restore();
}

// The product is copied into the coroutine. The context and the container are not: self watches
// the context across each wait, and the container has to outlive the call.
QCoro::Task<void> confirmDeleteProduct(QWidget* context, ProviderContainer& container, QVariantMap product)
{
    QPointer<QWidget> self(context);
    const QString name = S::displayName(product);
    const bool yes = co_await ConfirmDialog::ask(context, tr2("Delete Product?", "Futa Bidhaa?"),
        tr2("Delete ", "Futa ") + QLatin1Char('"') + name + QLatin1Char('"')
            + tr2("? This cannot be undone.", "? Hii haiwezi kutenduliwa."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    // A context that closed while the question was open counts as a no, and nothing is deleted.
    if (!self || !yes)
        co_return;
    const ProductActions actions = container.read(productActionsProvider);
    const ProductActionOutcome out = co_await actions.remove(product.value(QStringLiteral("id")).toString());
    // The removal has already run here, so without the context only the toast is left out.
    if (!self)
        co_return;
    switch (out.kind) {
    case ProductActionOutcome::Kind::Done: AppNotification::success(self, out.message); break;
    case ProductActionOutcome::Kind::Ignored: break;
    case ProductActionOutcome::Kind::Refused:
    case ProductActionOutcome::Kind::Failed: AppNotification::error(self, out.message); break;
    }
}

} // namespace kivora
