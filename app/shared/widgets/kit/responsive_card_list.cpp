/*
 * Shows a model's rows as cards or tiles in a scrolling view and turns pointer and keyboard input
 * into taps, double taps and a row menu. Changes to rows or settings mark the layout dirty; the
 * next geometry question or paint runs relayout(), which lets the layout choose the mode and then
 * fits the delegate and scroll range to it. Painting works out each row's state flags here and
 * leaves the content to the delegate. The pressed row is shared by all input handlers: a drag, a
 * scroll, a long press or the release ends it, and flags tell the release when not to tap.
 */
#include "shared/widgets/kit/responsive_card_list.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStyleHints>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

namespace kivora {

namespace {

constexpr double kGridCardRadius = 14;

bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

// Pulled in by half a unit on each side, so the outline, 1 wide and centred on this path, stays
// inside the cell. The list also clips a card's content to this path, which keeps it within the
// round corners.
QPainterPath gridCardPath(const QRectF& cell)
{
    QPainterPath path;
    path.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), kGridCardRadius, kGridCardRadius);
    return path;
}

namespace {

void drawGridCardFrame(QPainter& p, const QRectF& cell)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A soft navy shadow 3 below, drawn as widening rings of falling strength (blur about 10).
    for (int i = 5; i >= 1; --i) {
        // Ring 5 gets alpha 0.014 / 5, about 0.003, and ring 1 gets 0.014. The rings lie on top of
        // each other, so the shadow is strongest near the card.
        QColor c = QColor::fromRgba(AppColors::navy);
        c.setAlphaF(0.04 * 0.35 * (6 - i) / 5.0);
        p.setBrush(c);
        p.drawRoundedRect(cell.translated(0, 3).adjusted(-i, -i, i, i), kGridCardRadius + i, kGridCardRadius + i);
    }
    const QPainterPath path = gridCardPath(cell);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

} // namespace

void paintGridCardFrame(QPainter& p, const QRectF& cell)
{
    // Every card of a grid has one size: its frame (shadow rings, fill, outline) is drawn once
    // per size and copied after, since the antialiased rings cost more than the card's texts.
    const QTransform& t = p.worldTransform();
    // A copied frame would blur or distort under a scaled or rotated painter, and an empty cell
    // gives no useful pixmap, so these are drawn directly.
    if (t.type() > QTransform::TxTranslate || cell.width() <= 0 || cell.height() <= 0) {
        drawGridCardFrame(p, cell);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Room for the shadow's widest ring (5 around, 3 lower) and the outline.
    const QMarginsF room(6, 6, 6, 10);
    // Where the cell lands once the painter's shift is added. The fraction is drawn into the frame
    // and only whole steps are left for the copy: at x = 10.25 the card starts 0.25 further into
    // the pixmap, which is then placed at a whole position. Edges so look as they would when drawn
    // in place.
    const QPointF at = cell.topLeft() + QPointF(t.dx(), t.dy());
    const QPointF fraction(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    // Whatever changes the frame's pixels belongs in the key: size, fraction and pixel ratio. A
    // colour or radius that came to vary per card would have to join them.
    const QString key = QStringLiteral("kivora-grid-card-%1x%2+%3+%4@%5")
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(fraction.x(), 0, 'f', 2)
                            .arg(fraction.y(), 0, 'f', 2)
                            .arg(dpr);
    QPixmap frame;
    // The cache may drop a frame at any time; a miss only means drawing it again.
    if (!QPixmapCache::find(key, &frame)) {
        const QSizeF size = QSizeF(cell.size()).grownBy(room);
        // Rounded up before scaling so the edge is not cut: a cell 300.5 wide needs 312.5 with its
        // room, so 313, which is 626 pixels at ratio 2.
        frame = QPixmap((QSizeF(std::ceil(size.width()), std::ceil(size.height())) * dpr).toSize());
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        QPainter q(&frame);
        drawGridCardFrame(q, QRectF(QPointF(room.left(), room.top()) + fraction, cell.size()));
        q.end();
        QPixmapCache::insert(key, frame);
    }
    p.drawPixmap(cell.topLeft() - fraction - QPointF(room.left(), room.top()), frame);
}

ResponsiveCardList::ResponsiveCardList(QWidget* parent)
    : QAbstractItemView(parent)
{
    setObjectName(QStringLiteral("responsiveCardList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    AppScrollBehavior::apply(this);
    // Installed after the drag-scroll filter, so it sees the moves a drag takes from the view.
    viewport()->installEventFilter(this);
    // Serves until a card or tile delegate is set, so the view has one to measure and paint with
    // from the start.
    setItemDelegate(new QStyledItemDelegate(this));

    longPress_.setSingleShot(true);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        // Copied, because pressed_ is cleared below before the menu opens.
        const QModelIndex index = pressed_;
        if (!index.isValid() || !rowActions().any())
            return;
        // Tells the coming release to do nothing, so holding a row never also taps it.
        longPressed_ = true;
        setPressedIndex({});
        openRowMenu(index, viewport()->mapToGlobal(pressPos_));
    });
    tapTimer_.setSingleShot(true);
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        const QModelIndex index = pendingTap_;
        pendingTap_ = QPersistentModelIndex();
        // Tested again, since the row may have been removed or disabled while the tap waited.
        if (index.isValid() && onTap && isTappable(index))
            onTap(index);
    });
    // A drag that scrolls takes the press over.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (pressed_.isValid())
            cancelPress();
    });
}

ResponsiveCardList::~ResponsiveCardList() = default;

void ResponsiveCardList::setCardDelegate(QAbstractItemDelegate* delegate)
{
    // A delegate without a parent becomes the list's child and is deleted with it; one with a
    // parent stays with its owner.
    if (delegate && !delegate->parent())
        delegate->setParent(this);
    cardDelegate_ = delegate;
    applyDelegateForMode();
    markDirty();
}

void ResponsiveCardList::setTileDelegate(QAbstractItemDelegate* delegate)
{
    if (delegate && !delegate->parent())
        delegate->setParent(this);
    tileDelegate_ = delegate;
    applyDelegateForMode();
    markDirty();
}

void ResponsiveCardList::setBottomSpace(double space)
{
    bottomSpace_ = space;
    markDirty();
}

void ResponsiveCardList::setMinCardWidth(double width)
{
    minCardWidth_ = width;
    markDirty();
}

void ResponsiveCardList::setUniformItemHeights(bool uniform)
{
    uniformHeights_ = uniform;
    markDirty();
}

void ResponsiveCardList::setWideOverride(std::optional<bool> wide)
{
    wideOverride_ = wide;
    markDirty();
}

const ResponsiveListLayout& ResponsiveCardList::listLayout() const
{
    ensureLayout();
    return layout_;
}

bool ResponsiveCardList::isInGrid(const QStyleOptionViewItem& option)
{
    const auto* view = qobject_cast<const ResponsiveCardList*>(option.widget);
    return view && view->mode() == Mode::gridCards;
}

QString ResponsiveCardList::keyOf(const QModelIndex& index)
{
    // A model without keys gets the row number, so the fourth row is "3". Such a key names a
    // place, not an entry, and points to another entry once rows move.
    const QVariant key = index.data(ListRoles::key);
    return key.isValid() && !key.toString().isEmpty() ? key.toString() : QString::number(index.row());
}

RowActions ResponsiveCardList::rowActions() const
{
    // Tiles take their actions from the tile delegate, the other modes from the swipe card. With
    // neither there are none, which also turns off the long press and the menu.
    if (mode() == Mode::tiles) {
        if (auto* tiles = qobject_cast<PosTileDelegate*>(tileDelegate_.data()))
            return tiles->actions;
        return {};
    }
    if (swipe_)
        return swipe_->actions();
    return {};
}

bool ResponsiveCardList::isRowDisabled(const QModelIndex& index) const
{
    if (!index.isValid())
        return true;
    if (mode() == Mode::tiles) {
        // The tile's spec and the model's flags can each disable a row on their own.
        const QVariant spec = index.data(ListRoles::tileSpec);
        if (spec.canConvert<PosTile::Spec>() && spec.value<PosTile::Spec>().disabled)
            return true;
    }
    return !(index.flags() & Qt::ItemIsEnabled);
}

bool ResponsiveCardList::isTappable(const QModelIndex& index) const
{
    return (onTap || onDoubleTap) && !isRowDisabled(index);
}

void ResponsiveCardList::markDirty()
{
    // Only notes the need, so several changes in a row cost one layout. It runs at the next
    // geometry question or with the delayed items layout, whichever comes first.
    dirty_ = true;
    viewport()->update();
    scheduleDelayedItemsLayout();
}

void ResponsiveCardList::ensureLayout() const
{
    // Const questions need fresh positions too, hence the cast. While relayout() runs, inLayout_
    // keeps a question asked from within it, such as by a delegate being measured, from starting
    // another.
    if (dirty_ && !inLayout_)
        const_cast<ResponsiveCardList*>(this)->relayout(false);
}

void ResponsiveCardList::applyDelegateForMode()
{
    // With no delegate set for the mode, the current one stays.
    QAbstractItemDelegate* wanted = mode() == Mode::tiles ? tileDelegate_.data() : cardDelegate_.data();
    if (wanted && itemDelegate() != wanted)
        setItemDelegate(wanted);
}

void ResponsiveCardList::relayout(bool keepTopRow)
{
    inLayout_ = true;
    // The row at the top and how far into it the view stands, so a new width keeps it in view.
    int anchor = -1;
    double into = 0;
    // Must be read before the new layout replaces the old positions.
    if (keepTopRow && layout_.count() > 0) {
        anchor = layout_.firstItemAt(verticalOffset());
        if (anchor >= 0)
            into = verticalOffset() - layout_.cellRect(anchor).top();
    }
    const Mode before = layout_.mode();
    const bool wide = wideOverride_.value_or(OverlayHost::isWideFor(this));
    QAbstractItemModel* m = model();
    const int count = m ? m->rowCount(rootIndex()) : 0;

    ResponsiveListLayout::Input in;
    in.width = viewport()->width();
    in.wide = wide;
    in.count = count;
    in.bottomSpace = bottomSpace_;
    in.minCardWidth = minCardWidth_;
    in.uniformHeights = uniformHeights_;
    // In tile mode the view's own delegate is the tile one, so rows are measured with the card
    // delegate whenever one is set.
    QAbstractItemDelegate* cards = cardDelegate_ ? cardDelegate_.data() : itemDelegate();
    in.itemHeight = [this, m, cards](int row, double cellWidth) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Gives the cell's width and no height: the delegate answers with the height it needs at
        // that width.
        option.rect = QRect(0, 0, static_cast<int>(cellWidth), 0);
        return double(cards->sizeHint(option, m->index(row, 0, rootIndex())).height());
    };
    layout_.layout(in);
    laidOutWidth_ = in.width;
    // Cleared before the mode signal, so a slot that marks the list dirty again is not overruled.
    dirty_ = false;
    if (layout_.mode() != before) {
        applyDelegateForMode();
        emit layoutModeChanged(layout_.mode());
    }
    // The range has to fit the new content before the value is set, or the scroll bar would clamp
    // the position to the old range.
    updateGeometries();
    if (anchor >= 0 && anchor < layout_.count()) {
        // With the view 30 into a row that now starts at 600, the value becomes 630. If that row
        // is now only 20 high, it is 620, the row's end.
        const QRectF cell = layout_.cellRect(anchor);
        verticalScrollBar()->setValue(static_cast<int>(std::lround(cell.top() + std::min(into, cell.height()))));
    }
    inLayout_ = false;
    viewport()->update();
}

void ResponsiveCardList::doItemsLayout()
{
    relayout(false);
    QAbstractItemView::doItemsLayout();
}

void ResponsiveCardList::reset()
{
    // These rows are gone after a reset, and a tap still waiting must not reach a new one.
    hovered_ = QPersistentModelIndex();
    pressed_ = QPersistentModelIndex();
    pendingTap_ = QPersistentModelIndex();
    QAbstractItemView::reset();
    markDirty();
}

void ResponsiveCardList::setModel(QAbstractItemModel* newModel)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        // Inserts and data changes arrive through the overridden slots. Removal is also listened
        // to here, after the fact, because only then does the model report the smaller count.
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &ResponsiveCardList::markDirty);
        connect(newModel, &QAbstractItemModel::rowsMoved, this, &ResponsiveCardList::markDirty);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &ResponsiveCardList::markDirty);
    }
    markDirty();
}

void ResponsiveCardList::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    markDirty();
}

void ResponsiveCardList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    markDirty();
}

void ResponsiveCardList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
    const QList<int>& roles)
{
    // With uniform heights, a change in row 5 alone is only repainted, while one that starts at
    // row 0 lays out again.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // Heights follow the data only when each row is measured.
    if (!uniformHeights_ || topLeft.row() == 0)
        markDirty();
}

// From content to viewport: a cell at 500 stands at 380 when the list is scrolled by 120. It does
// not refresh the layout, so callers call ensureLayout() first.
QRectF ResponsiveCardList::cellInViewport(int row) const
{
    return layout_.cellRect(row).translated(-horizontalOffset(), -verticalOffset());
}

QRect ResponsiveCardList::visualRect(const QModelIndex& index) const
{
    ensureLayout();
    // Only the first column of rows directly under the root has cells.
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    // Rounded outwards, so repainting this rectangle also covers a cell's fractional edges.
    return cellInViewport(index.row()).toAlignedRect();
}

void ResponsiveCardList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    ensureLayout();
    const QRectF cell = layout_.cellRect(index.row());
    if (!index.isValid() || cell.isEmpty())
        return;
    const double top = verticalOffset();
    const double h = viewport()->height();
    double target = top;
    switch (hint) {
    case PositionAtTop:
        target = cell.top();
        break;
    case PositionAtBottom:
        target = cell.bottom() - h;
        break;
    case PositionAtCenter:
        target = cell.center().y() - h / 2;
        break;
    // Moves by the least that shows the cell. With 100 to 500 in view, a cell from 480 to 560
    // gives 560 - 400 = 160, and one from 120 to 200 moves nothing.
    case EnsureVisible:
        if (cell.top() < top)
            target = cell.top();
        else if (cell.bottom() > top + h)
            target = cell.bottom() - h;
        break;
    }
    // The scroll bar clamps the value, so a target before the start or past the end needs no test
    // above.
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
}

QModelIndex ResponsiveCardList::indexAt(const QPoint& point) const
{
    ensureLayout();
    if (!model())
        return {};
    const int row = layout_.itemAt(QPointF(point) + QPointF(horizontalOffset(), verticalOffset()));
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

QModelIndex ResponsiveCardList::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    ensureLayout();
    const int count = layout_.count();
    if (!model() || count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int columns = layout_.columns();
    // How many cells fit above each other, at least one: a view 600 high with cells 140 high gives
    // 4.28, used as 4. The inner minimum keeps a cell without height from dividing by zero.
    const double page = std::max(1.0, viewport()->height() / std::max(1.0, layout_.cellRect(current.row()).height()));
    int row = current.row();
    switch (action) {
    case MoveUp:
        // Up and down step by a whole line of the grid: with 4 columns, down from row 5 goes to
        // row 9. Steps past either end are clamped below to the first or last row.
        row -= columns;
        break;
    case MoveDown:
        row += columns;
        break;
    case MoveLeft:
    case MovePrevious:
        row -= 1;
        break;
    case MoveRight:
    case MoveNext:
        row += 1;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MovePageUp:
        row -= columns * static_cast<int>(page);
        break;
    case MovePageDown:
        row += columns * static_cast<int>(page);
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int ResponsiveCardList::horizontalOffset() const
{
    return 0;
}

int ResponsiveCardList::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ResponsiveCardList::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void ResponsiveCardList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    ensureLayout();
    const QRectF content = QRectF(rect.normalized()).translated(horizontalOffset(), verticalOffset());
    const auto [first, last] = layout_.itemsBetween(content.top(), content.bottom() + 1);
    QItemSelection selection;
    for (int row = first; row <= last; ++row) {
        // The range is picked by height alone, so in a grid it also holds cells beside the
        // rectangle.
        if (layout_.cellRect(row).intersects(content)) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            selection.select(index, index);
        }
    }
    selectionModel()->select(selection, command);
}

QRegion ResponsiveCardList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect visible = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QRect r = visualRect(model()->index(row, 0, rootIndex()));
            if (r.intersects(visible))
                region += r;
        }
    }
    return region;
}

void ResponsiveCardList::updateGeometries()
{
    // Rounded up so the last fraction can be reached: content 1234.2 high in a view of 600 gives
    // 635. Content that fits gives 0, so nothing scrolls.
    const int range = std::max(0, static_cast<int>(std::ceil(layout_.contentSize().height())) - viewport()->height());
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(viewport()->height());
    QAbstractItemView::updateGeometries();
}

void ResponsiveCardList::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    // Only a new width can move rows, so only then is the top row held in place. A new height
    // still needs relayout() for the scroll range.
    const bool widthChanged = viewport()->width() != laidOutWidth_;
    relayout(widthChanged);
}

void ResponsiveCardList::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    QAbstractItemModel* m = model();
    if (!m || layout_.count() == 0)
        return;
    QPainter p(viewport());
    const QRect exposed = event->rect();
    const double top = verticalOffset() + exposed.top();
    const auto [first, last] = layout_.itemsBetween(top, top + exposed.height());
    QAbstractItemDelegate* delegate = itemDelegate();
    const bool grid = mode() == Mode::gridCards;
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QRectF cell = cellInViewport(row);
        // Cells at the exposed height but beside the exposed part are skipped.
        if (!cell.intersects(exposed))
            continue;
        const QModelIndex index = m->index(row, 0, rootIndex());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = cell.toAlignedRect();
        // The flags from the base option do not describe this row, so they are cleared and set
        // again from the state kept here.
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus
            | QStyle::State_Sunken);
        if (!isRowDisabled(index))
            option.state |= QStyle::State_Enabled;
        else
            option.state &= ~QStyle::State_Enabled;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == hovered_)
            option.state |= QStyle::State_MouseOver;
        // A disabled row can be pressed, for the long press, but does not look pressed.
        if (index == pressed_ && isTappable(index))
            option.state |= QStyle::State_Sunken;
        if (index == current && hasFocus() && keyboardFocus_)
            option.state |= QStyle::State_HasFocus;

        // How far the row is shifted to the left to uncover its action pane; tiles do not swipe.
        const double reveal = swipe_ && mode() != Mode::tiles ? swipe_->revealFor(index) : 0;
        p.save();
        if (grid) {
            // Drawn before the clip is set, because the shadow lies outside the card's path.
            paintGridCardFrame(p, cell);
            p.setClipPath(gridCardPath(cell));
        } else if (reveal > 0) {
            p.setClipRect(cell);
        }
        if (reveal > 0) {
            p.save();
            p.translate(-reveal, 0);
            delegate->paint(&p, option, index);
            // Takes back the shift but not the clip, so the pane is placed by the cell itself and
            // still stays inside it.
            p.restore();
            swipe_->paintPane(p, cell, index, reveal);
        } else {
            delegate->paint(&p, option, index);
        }
        p.restore();
    }
}

double ResponsiveCardList::hoverLevel(const QModelIndex& index) const
{
    if (!index.isValid())
        return 0;
    // At most two rows have a level: the one under the pointer, fading in, and the one just left,
    // fading out.
    if (index == hovered_)
        return hoverIn_;
    if (index == fadingOut_)
        return hoverOut_;
    return 0;
}

void ResponsiveCardList::setHovered(const QModelIndex& index)
{
    if (index == hovered_)
        return;
    const QModelIndex old = hovered_;
    if (hoverFade_)
        hoverFade_->stop();
    // A row still fading from an earlier move loses its place to the one just left. It is
    // repainted once more, or it would keep its half-faded look.
    if (fadingOut_.isValid() && fadingOut_ != index)
        update(fadingOut_);
    fadingOut_ = old;
    // Starts from the level the row had reached: left at 0.4, it fades from 0.4, and halfway
    // through the animation it is at 0.2. Starting from 1 would make it flash.
    hoverOut_ = old.isValid() ? hoverIn_ : 0;
    hovered_ = index;
    // With reduced motion both rows take their final look at once, and no animation is made.
    if (AppMotion::reduceMotion(this)) {
        hoverIn_ = 1;
        hoverOut_ = 0;
    } else {
        hoverIn_ = 0;
        const double outFrom = hoverOut_;
        hoverFade_ = new QVariantAnimation(this);
        hoverFade_->setDuration(160);
        hoverFade_->setStartValue(0.0);
        hoverFade_->setEndValue(1.0);
        connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this, outFrom](const QVariant& v) {
            hoverIn_ = v.toDouble();
            hoverOut_ = outFrom * (1 - hoverIn_);
            if (hovered_.isValid())
                update(hovered_);
            if (fadingOut_.isValid())
                update(fadingOut_);
        });
        hoverFade_->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (old.isValid())
        update(old);
    if (index.isValid())
        update(index);
    updateCursor();
}

void ResponsiveCardList::setPressedIndex(const QModelIndex& index)
{
    if (index == pressed_)
        return;
    const QModelIndex old = pressed_;
    pressed_ = index;
    if (old.isValid())
        update(old);
    if (index.isValid())
        update(index);
}

void ResponsiveCardList::cancelPress()
{
    // Stops the long press as well, so a drag opens no menu. The release then finds no pressed row
    // and taps nothing.
    longPress_.stop();
    setPressedIndex({});
}

void ResponsiveCardList::updateCursor()
{
    // The disabled test comes before the tappable one: a disabled row is not tappable either and
    // would otherwise get the plain cursor.
    if (!hovered_.isValid())
        viewport()->unsetCursor();
    else if (isRowDisabled(hovered_))
        viewport()->setCursor(Qt::ForbiddenCursor);
    else if (isTappable(hovered_))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void ResponsiveCardList::tap(const QModelIndex& index)
{
    if (!isTappable(index))
        return;
    // Without a double tap to tell apart there is nothing to wait for, so the tap runs at once.
    if (!onDoubleTap) {
        if (onTap)
            onTap(index);
        return;
    }
    // Wait out the double-click interval so a double tap never also taps.
    pendingTap_ = index;
    tapTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool ResponsiveCardList::overMoreButton(const QModelIndex& index, const QPoint& pos) const
{
    // The button is drawn on the hovered tile only, so a press at the same spot of another tile
    // counts as an ordinary one.
    return index.isValid() && mode() == Mode::tiles && index == hovered_ && rowActions().any()
        && PosTileDelegate::moreButtonRect(QRectF(visualRect(index))).contains(pos);
}

bool ResponsiveCardList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && pressed_.isValid()
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
        // A drag the scroll filter takes over (even one that cannot scroll) is no press any more.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if ((pos - pressPos_).manhattanLength() >= QApplication::styleHints()->startDragDistance())
            cancelPress();
    }
    return QAbstractItemView::eventFilter(watched, event);
}

void ResponsiveCardList::mousePressEvent(QMouseEvent* event)
{
    keyboardFocus_ = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    // An open menu may have taken the last release, so the flag is cleared here too; otherwise it
    // would swallow this press's tap.
    longPressed_ = false;
    if (event->button() == Qt::LeftButton && overMoreButton(index, pressPos_)) {
        const QRectF button = PosTileDelegate::moreButtonRect(QRectF(visualRect(index)));
        longPressed_ = true; // its release taps nothing
        openRowMenu(index, viewport()->mapToGlobal(button.bottomLeft().toPoint()));
        event->accept();
        return;
    }
    // Any button makes the row current, while the pressed state and the long press below belong to
    // the left one.
    if (index.isValid() && selectionModel())
        selectionModel()->setCurrentIndex(index, selectionCommand(index, event));
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->accept();
        return;
    }
    setPressedIndex(index);
    // A long press opens the menu even on a disabled row: only taps are off there.
    if (rowActions().any())
        longPress_.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void ResponsiveCardList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    setHovered(indexAt(pos));
    if (pressed_.isValid()
        && (pos - pressPos_).manhattanLength() >= QApplication::styleHints()->startDragDistance())
        cancelPress();
    event->accept();
}

void ResponsiveCardList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    longPress_.stop();
    // Copied before it is cleared, since the release still has to compare it with the row under
    // the pointer.
    const QModelIndex pressed = pressed_;
    setPressedIndex({});
    const bool ofDoubleClick = doubleClicked_;
    doubleClicked_ = false;
    // These releases tap nothing: one after the menu was opened by this press, the second of a
    // double click, and one whose press was cancelled or began outside a row.
    if (longPressed_ || ofDoubleClick || !pressed.isValid()) {
        longPressed_ = false;
        event->accept();
        return;
    }
    // Released over another row or a gap, the press counts for nothing.
    if (indexAt(event->position().toPoint()) == pressed) {
        if (selectionMode() != NoSelection && selectionModel())
            selectionModel()->select(pressed, selectionCommand(pressed, event));
        tap(pressed);
    }
    event->accept();
}

void ResponsiveCardList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || !isTappable(index)) {
        event->accept();
        return;
    }
    // Qt sends press, release, double click, release. The first release started the tap timer,
    // which is stopped here before it fires; doubleClicked_ then keeps the second release from
    // tapping.
    tapTimer_.stop();
    pendingTap_ = QPersistentModelIndex();
    doubleClicked_ = true;
    setPressedIndex(index);
    // Without a double tap handler the second click is a tap of its own, so two quick clicks run
    // onTap twice.
    if (onDoubleTap)
        onDoubleTap(index);
    else if (onTap)
        onTap(index);
    event->accept();
}

void ResponsiveCardList::keyPressEvent(QKeyEvent* event)
{
    if (!keyboardFocus_) {
        keyboardFocus_ = true;
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    // A key taps at once, without the double-click wait. It is used up even on a row that cannot
    // be tapped, so it goes no further.
    if (isActivationKey(event->key()) && current.isValid()) {
        if (isTappable(current) && onTap)
            onTap(current);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu && current.isValid()) {
        openRowMenu(current, viewport()->mapToGlobal(visualRect(current).center()));
        event->accept();
        return;
    }
    // Arrow, page, home and end keys are handled by the base class, which asks moveCursor() for
    // the next row.
    QAbstractItemView::keyPressEvent(event);
}

void ResponsiveCardList::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index;
    QPoint at = event->globalPos();
    // A keyboard request is about the current row, wherever the pointer is, so the menu opens at
    // that row's centre.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        at = viewport()->mapToGlobal(visualRect(index).center());
    } else {
        index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    }
    // Without a row or actions no menu opens, and the event is left for a parent widget.
    if (index.isValid() && openRowMenu(index, at)) {
        event->accept();
        return;
    }
    event->ignore();
}

QMenu* ResponsiveCardList::openRowMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const RowActions actions = rowActions();
    if (!index.isValid() || !actions.any())
        return nullptr;
    if (menu_)
        menu_->deleteLater();
    // The actions get the key, read now, rather than the index, since rows may change while the
    // menu is open.
    const QString key = keyOf(index);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowActionsMenu"));
    // The menu deletes itself once closed, so a pointer to it is good only while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(140);
    const QColor navy = QColor::fromRgba(AppColors::navy);
    if (actions.onEdit) {
        QAction* edit = menu->addAction(MaterialIcons::icon(QStringLiteral("edit"), 18, navy),
            LocalizationService::tr(QStringLiteral("Edit"), QStringLiteral("Hariri")));
        edit->setObjectName(QStringLiteral("rowEditAction"));
        // Holds its own copy of the handler, so setting other actions meanwhile does not affect a
        // menu already open.
        connect(edit, &QAction::triggered, this, [onEdit = actions.onEdit, key] { onEdit(key); });
    }
    if (actions.onDelete) {
        QAction* del = menu->addAction(MaterialIcons::icon(QStringLiteral("delete_outline"), 18,
                                           QColor::fromRgba(AppColors::error)),
            LocalizationService::tr(QStringLiteral("Delete"), QStringLiteral("Futa")));
        del->setObjectName(QStringLiteral("rowDeleteAction"));
        connect(del, &QAction::triggered, this, [onDelete = actions.onDelete, key] { onDelete(key); });
    }
    menu_ = menu;
    // Returns at once instead of waiting for a choice, so the caller gets the menu while it is
    // open.
    menu->popup(globalPos);
    return menu;
}

QMenu* ResponsiveCardList::rowMenu() const
{
    return menu_;
}

void ResponsiveCardList::setSwipe(ListSwipeCard* swipe)
{
    swipe_ = swipe;
}

void ResponsiveCardList::focusInEvent(QFocusEvent* event)
{
    // The focus ring shows for keyboard users only.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        keyboardFocus_ = true;
    QAbstractItemView::focusInEvent(event);
}

bool ResponsiveCardList::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Only the round button has a tip. Elsewhere a tip still showing is hidden, and the event
        // ends here, so the delegate's own help is not asked for.
        if (overMoreButton(index, help->pos())) {
            QToolTip::showText(help->globalPos(), LocalizationService::tr(QStringLiteral("More"), QStringLiteral("Zaidi")),
                viewport());
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    case QEvent::Leave:
    case QEvent::HoverLeave:
        // No move event follows once the pointer is outside, so without this the last row would
        // keep its hover look and button.
        setHovered({});
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

} // namespace kivora
