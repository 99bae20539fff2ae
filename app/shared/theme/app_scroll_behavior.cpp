/*
 * Turns a left-button drag on a scroll area's viewport into scroll bar movement through an event
 * filter that apply() installs. The filter goes from pressed to dragging once the pointer has
 * moved far enough, and swallows events only in the dragging state, so plain clicks reach the view
 * untouched.
 */
#include "shared/theme/app_scroll_behavior.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>

namespace kivora {

namespace {

// Drag-scrolling follows the pointer one to one, without a fling: predictable with a mouse and
// under test, where kinetic scrolling depends on event timing.
class DragScrollFilter : public QObject {
public:
    // The area is the parent, so the filter dies with it and area_ needs no guard. The object name
    // is the mark by which apply() finds an earlier filter.
    explicit DragScrollFilter(QAbstractScrollArea* area)
        : QObject(area)
        , area_(area)
    {
        setObjectName(QStringLiteral("dragScrollFilter"));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                pressed_ = true;
                dragging_ = false;
                pressAt_ = e->globalPosition().toPoint();
                startH_ = area_->horizontalScrollBar()->value();
                startV_ = area_->verticalScrollBar()->value();
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!pressed_ || !(e->buttons() & Qt::LeftButton))
                return false;
            // Measured from the press, not from the last move, so rounding can't add up. Pulling
            // 30 px upwards from a bar value of 100 gives a delta of -30 and a value of 130.
            const QPoint delta = e->globalPosition().toPoint() - pressAt_;
            // The distance counts until the drag begins; after that, moving back close to the
            // press still scrolls.
            if (!dragging_
                && delta.manhattanLength() < QApplication::styleHints()->startDragDistance())
                return false;
            dragging_ = true;
            area_->horizontalScrollBar()->setValue(startH_ - delta.x());
            area_->verticalScrollBar()->setValue(startV_ - delta.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton)
                return false;
            // Read before the reset: the release that ends a drag is consumed, or the view would
            // take it for a click.
            const bool wasDragging = dragging_;
            pressed_ = false;
            dragging_ = false;
            return wasDragging;
        }
        default:
            return false;
        }
    }

private:
    QAbstractScrollArea* area_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    int startH_ = 0;
    int startV_ = 0;
};

} // namespace

void AppScrollBehavior::apply(QAbstractScrollArea* area)
{
    if (!area
        || area->findChild<QObject*>(
            QStringLiteral("dragScrollFilter"), Qt::FindDirectChildrenOnly))
        return;
    // Scrolling by item, a bar value would count rows, and the pixel offsets of a drag would leap
    // through the list.
    if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    area->viewport()->installEventFilter(new DragScrollFilter(area));
}

} // namespace kivora
