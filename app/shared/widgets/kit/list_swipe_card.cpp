/*
 * Turns sideways drags on the rows of a card list into an Edit/Delete pane and runs the action
 * clicked there. Mouse events of the viewport and key presses of the view pass through
 * eventFilter, which decides whether a press belongs to the pane, closes it, or may become a
 * swipe. One row at a time can be open: `row_` and `reveal_` hold which one and by how many
 * pixels, and setReveal changes both together. Hit testing and painting share the action list, so
 * a click finds the action drawn in that slot.
 */
#include "shared/widgets/kit/list_swipe_card.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>

namespace kivora {

namespace {

constexpr double kPaneRadius = 14;

// A rectangle with only the chosen corners rounded.
QPainterPath partlyRounded(const QRectF& r, double radius, bool left, bool right)
{
    // Runs clockwise from the top edge. Qt counts arc angles counter-clockwise from three o'clock,
    // so each corner sweeps by -90. With a radius of 0 the arc is skipped and the two lines meet
    // in a square corner.
    QPainterPath path;
    const double rl = left ? radius : 0;
    const double rr = right ? radius : 0;
    path.moveTo(r.left() + rl, r.top());
    path.lineTo(r.right() - rr, r.top());
    if (rr > 0)
        path.arcTo(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr, 90, -90);
    path.lineTo(r.right(), r.bottom() - rr);
    if (rr > 0)
        path.arcTo(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr, 0, -90);
    path.lineTo(r.left() + rl, r.bottom());
    if (rl > 0)
        path.arcTo(r.left(), r.bottom() - 2 * rl, 2 * rl, 2 * rl, 270, -90);
    path.lineTo(r.left(), r.top() + rl);
    if (rl > 0)
        path.arcTo(r.left(), r.top(), 2 * rl, 2 * rl, 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

ListSwipeCard::ListSwipeCard(ResponsiveCardList* view)
    : QObject(view)
    , view_(view)
{
    setObjectName(QStringLiteral("listSwipeCard"));
    view->setSwipe(this);
    // After the drag-scroll filter, so this one sees the events first and can keep a sideways
    // drag from scrolling.
    view->viewport()->installEventFilter(this);
    // Keys go to the view and mouse events to its viewport, hence two filters.
    view->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListSwipeCard::close);
    connect(view, &ResponsiveCardList::layoutModeChanged, this, &ListSwipeCard::close);
}

// In a row 400 wide, one action gives a pane of 88 and two give 176.
double ListSwipeCard::paneShareFor(int actionCount)
{
    return actionCount <= 0 ? 0 : actionCount == 1 ? 0.22 : 0.44;
}

// Rows other than the open one report 0. The persistent index follows the open row when the model
// inserts or removes rows above it.
double ListSwipeCard::revealFor(const QModelIndex& index) const
{
    return index.isValid() && QPersistentModelIndex(index) == row_ ? reveal_ : 0;
}

void ListSwipeCard::setReveal(const QModelIndex& index, double reveal)
{
    if (!view_)
        return;
    // Copied before `row_` changes, because the row that loses the pane has to be repainted as
    // well as the one that gains it.
    const QModelIndex old = row_;
    row_ = index;
    reveal_ = index.isValid() ? reveal : 0;
    if (old.isValid())
        view_->update(old);
    if (index.isValid())
        view_->update(index);
}

void ListSwipeCard::open(const QModelIndex& index)
{
    if (!view_ || !index.isValid() || actionCount() == 0 || view_->mode() == ResponsiveCardList::Mode::tiles)
        return;
    setReveal(index, paneWidthFor(view_->visualRect(index).width()));
}

void ListSwipeCard::close()
{
    // `reveal_` is tested too: when the model removes the open row, `row_` turns invalid by itself
    // while the width stays behind.
    if (row_.isValid() || reveal_ != 0)
        setReveal({}, 0);
}

// Edit comes first, so it is the left slot when both actions exist.
QList<ListSwipeCard::Action> ListSwipeCard::paneActions() const
{
    QList<Action> list;
    if (onEdit)
        list << Action::edit;
    if (onDelete)
        list << Action::remove;
    return list;
}

std::optional<ListSwipeCard::Action> ListSwipeCard::actionAt(const QPoint& pos) const
{
    if (!view_ || !row_.isValid() || reveal_ <= 0)
        return std::nullopt;
    const QRectF cell = view_->visualRect(row_);
    const QRectF pane(cell.right() + 1 - reveal_, cell.top(), reveal_, cell.height());
    if (!pane.contains(pos))
        return std::nullopt;
    // The offset into the pane divided by the slot width gives the slot: in a pane of 176 with two
    // actions, 100 / 88 gives 1, Delete. A point on the pane's right edge still counts as inside
    // and would give 2, so the result is clamped to the last slot.
    const QList<Action> list = paneActions();
    const int slot = std::clamp(static_cast<int>((pos.x() - pane.left()) / (pane.width() / list.size())), 0,
        static_cast<int>(list.size()) - 1);
    return list.at(slot);
}

void ListSwipeCard::paintPane(QPainter& p, const QRectF& cell, const QModelIndex&, double reveal) const
{
    const QList<Action> list = paneActions();
    if (list.isEmpty() || reveal <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pane(cell.right() - reveal, cell.top(), reveal, cell.height());
    // The slots share the width revealed so far, not the final one: with 88 of 176 showing, two
    // actions get 44 each and grow with the drag.
    const double share = pane.width() / list.size();
    for (int i = 0; i < list.size(); ++i) {
        const bool edit = list[i] == Action::edit;
        const QRectF r(pane.left() + i * share, pane.top(), share, pane.height());
        // Only the pane's outer corners are round.
        p.fillPath(partlyRounded(r, kPaneRadius, i == 0, i == list.size() - 1),
            QColor::fromRgba(edit ? AppColors::navy : AppColors::error));
        const QString label = edit ? LocalizationService::tr(QStringLiteral("Edit"), QStringLiteral("Hariri"))
                                   : LocalizationService::tr(QStringLiteral("Delete"), QStringLiteral("Futa"));
        QFont font(AppTheme::fontFamily);
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const double iconSize = 20;
        // Icon, gap and label are centred as one block: with a text height of 15 it is 39 high and
        // starts 19.5 above the middle.
        const double block = iconSize + 4 + metrics.height();
        const double top = r.center().y() - block / 2;
        MaterialIcons::paint(p, QRectF(r.center().x() - iconSize / 2, top, iconSize, iconSize),
            edit ? QStringLiteral("edit") : QStringLiteral("delete_outline"), Qt::white, iconSize);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left() + 2, top + iconSize + 4, r.width() - 4, metrics.height()), Qt::AlignCenter,
            metrics.elidedText(label, Qt::ElideRight, r.width() - 4));
    }
    p.restore();
}

void ListSwipeCard::run(Action action)
{
    if (!view_ || !row_.isValid())
        return;
    // The key is read before close() clears `row_`. The callback is copied, so it stays whole even
    // if it replaces `onEdit` or `onDelete` while it runs.
    const QString key = ResponsiveCardList::keyOf(row_);
    const auto callback = action == Action::edit ? onEdit : onDelete;
    close();
    if (callback)
        callback(key);
}

bool ListSwipeCard::eventFilter(QObject* watched, QEvent* event)
{
    // Only input is of interest; other events also arrive while the view is being destroyed,
    // when it must not be touched.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (!view_)
        return false;
    // The view itself is watched for Escape alone, and the key is consumed only while a row is
    // open; otherwise it goes on to its usual handling.
    if (watched == view_.data()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && row_.isValid()) {
            close();
            return true;
        }
        return false;
    }
    if (actionCount() == 0 || view_->mode() == ResponsiveCardList::Mode::tiles)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        const QPoint pos = e->position().toPoint();
        pressedAction_ = actionAt(pos);
        if (pressedAction_) {
            // A press on the pane belongs to the pane, not to the row or a scroll.
            swallowRelease_ = true;
            return true;
        }
        if (row_.isValid() && reveal_ > 0) {
            const QModelIndex under = view_->indexAt(pos);
            if (under != row_) {
                // A press elsewhere only closes the open pane.
                close();
                swallowRelease_ = true;
                return true;
            }
        }
        // Nothing is decided yet: the press is noted and still reaches the view, so a tap or a
        // scroll works as usual. On a row already open, `startReveal_` lets the drag go on from
        // its present width.
        pressed_ = true;
        swiping_ = false;
        pressAt_ = pos;
        dragRow_ = view_->indexAt(pos);
        startReveal_ = revealFor(dragRow_);
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton) || !dragRow_.isValid())
            return false;
        const QPoint delta = e->position().toPoint() - pressAt_;
        if (!swiping_) {
            // The drag must be more sideways than vertical and reach the platform's drag distance.
            // If that is 10, a move of (-12, 5) passes, while (-12, 15) is left to scrolling.
            const bool sideways = std::abs(delta.x()) > std::abs(delta.y())
                && std::abs(delta.x()) >= QApplication::styleHints()->startDragDistance();
            // Toward the start opens; the other way only moves an open pane back.
            const bool towardStart = view_->layoutDirection() == Qt::LeftToRight ? delta.x() < 0 : delta.x() > 0;
            if (!sideways || (!towardStart && startReveal_ <= 0))
                return false;
            swiping_ = true;
            // The view was given the press but gets neither the further moves nor the release, so
            // it has to drop that press now.
            view_->cancelPress();
        }
        const double pane = paneWidthFor(view_->visualRect(dragRow_).width());
        // The sign is turned so that a positive value opens in either layout direction. With a
        // pane of 176, a drag of 250 from shut stops at 176, and dragging an open row back by 50
        // leaves 126.
        const double dx = view_->layoutDirection() == Qt::LeftToRight ? -delta.x() : delta.x();
        setReveal(dragRow_, std::clamp(startReveal_ + dx, 0.0, pane));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // Set by a press on the pane or by one that closed it. The action runs only if the release
        // lands on the one pressed, so sliding from Delete to Edit runs nothing; after a closing
        // press `pressedAction_` is empty.
        if (swallowRelease_) {
            swallowRelease_ = false;
            const auto released = actionAt(e->position().toPoint());
            if (pressedAction_ && released == pressedAction_)
                run(*pressedAction_);
            pressedAction_.reset();
            return true;
        }
        pressed_ = false;
        if (!swiping_) {
            // A tap on the open row's content closes its pane.
            if (row_.isValid() && reveal_ > 0) {
                view_->cancelPress();
                close();
                return true;
            }
            return false;
        }
        swiping_ = false;
        // Settles open past half the pane, else shut.
        const double pane = paneWidthFor(view_->visualRect(dragRow_).width());
        // A pane of 176 stays open from 88 on. If the row was removed during the drag, both
        // branches end with no open row, since setReveal zeroes the width for an invalid index.
        if (reveal_ >= pane / 2)
            setReveal(dragRow_, pane);
        else
            close();
        return true;
    }
    // Qt delivers the second press of a quick pair as a double click. It is kept from the row
    // while a pane is open.
    case QEvent::MouseButtonDblClick:
        return swallowRelease_ || (row_.isValid() && reveal_ > 0);
    default:
        return false;
    }
}

} // namespace kivora
