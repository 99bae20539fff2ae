/*
 * One overlay on a host: a widget laid over the whole host that paints the barrier and shadow and
 * holds a surface with the caller's content. Kind and area give the surface a target rectangle,
 * which the animation progress and drag offset then shift; animation, drag, resize and content
 * changes all go through that one layout step. Closing completes the result first, then tells the
 * host, hands focus back and slides out before the entry is deleted. The completed result is also
 * the mark that the entry is closed.
 */
#include "shared/widgets/overlay/overlay_entry.h"

#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

constexpr QRgb kNavy = AppColors::navy;

// Alpha is out of 255, so 0x14 is about 8 percent and 0x73 about 45. The 0 of a full window makes
// paintEvent skip the fill.
QColor defaultBarrier(OverlayKind kind)
{
    QColor navy = QColor::fromRgba(kNavy);
    switch (kind) {
    case OverlayKind::sidePanel:
        navy.setAlpha(0x14);
        break;
    case OverlayKind::fullWindow:
        navy.setAlpha(0);
        break;
    case OverlayKind::bottomSheet:
    case OverlayKind::dialog:
        navy.setAlpha(0x73);
        break;
    }
    return navy;
}

int inDuration(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::bottomSheet:
        return 250;
    case OverlayKind::sidePanel:
        return 260;
    case OverlayKind::fullWindow:
        return AppMotion::taskRoute().forwardMs;
    case OverlayKind::dialog:
        return 200;
    }
    return 200;
}

int outDuration(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::bottomSheet:
        return 200;
    case OverlayKind::sidePanel:
        return 260;
    case OverlayKind::fullWindow:
        return AppMotion::taskRoute().reverseMs;
    case OverlayKind::dialog:
        return 150;
    }
    return 150;
}

double easeOutCubic(double t)
{
    // Fast at first, then slowing: at half the time, 1 - 0.125 = 0.875 of the way is done.
    const double u = 1 - t;
    return 1 - u * u * u;
}

const char* kindName(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::bottomSheet:
        return "bottomSheetOverlay";
    case OverlayKind::sidePanel:
        return "sidePanelOverlay";
    case OverlayKind::fullWindow:
        return "taskScreenOverlay";
    case OverlayKind::dialog:
        return "dialogOverlay";
    }
    return "overlay";
}

// The box that holds the content; paints the surface colour in the kind's shape.
class OverlaySurface : public QWidget {
public:
    OverlaySurface(QWidget* parent, OverlayKind kind, QColor background)
        : QWidget(parent)
        , kind_(kind)
        , background_(background)
    {
        setObjectName(QStringLiteral("overlaySurface"));
        // A see-through panel would show the barrier behind its content, so it falls back to
        // white. Other kinds keep a transparent background and paint nothing.
        if (kind_ == OverlayKind::sidePanel && background_.alpha() == 0)
            background_ = Qt::white;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    OverlayKind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (background_.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        const QRectF r = rect();
        if (kind_ == OverlayKind::sidePanel) {
            // Left corners rounded, right corners square against the window edge.
            QPainterPath path;
            path.addRoundedRect(r.adjusted(0, 0, 24, 0), 24, 24);
            p.setClipRect(r);
            p.drawPath(path);
        } else if (kind_ == OverlayKind::bottomSheet) {
            QPainterPath path;
            // The shape is drawn 24 too tall and clipped; as that exceeds the radius of 20, the
            // bottom corners come out square.
            path.addRoundedRect(r.adjusted(0, 0, 0, 24), 20, 20);
            p.setClipRect(r);
            p.drawPath(path);
        } else if (kind_ == OverlayKind::dialog) {
            p.drawRoundedRect(r, 20, 20);
        } else {
            p.fillRect(r, background_);
        }
    }

private:
    OverlayKind kind_;
    QColor background_;
};

} // namespace

OverlayEntry::OverlayEntry(
    OverlayHost* host, OverlayKind kind, QWidget* content, OverlayOptions options)
    : QWidget(host)
    , kind_(kind)
    , options_(std::move(options))
    , host_(host)
    , content_(content)
{
    setObjectName(QString::fromLatin1(kindName(kind)));
    setFocusPolicy(Qt::NoFocus);
    // Read before the content is shown and can take focus, so that close() knows where to return
    // it.
    focusBefore_ = QApplication::focusWidget();
    surface_ = new OverlaySurface(this, kind, options_.backgroundColor);
    if (content) {
        content->setParent(surface_);
        surface_->layout()->addWidget(content);
        // A side panel is as tall as the window; its content sits at the top, unless it asks to
        // grow (a scrolling sheet fills the panel).
        if (kind == OverlayKind::sidePanel
            && !(content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
            static_cast<QVBoxLayout*>(surface_->layout())->addStretch(1);
        content->show();
    }
    // The filter catches the layout requests that tell of a change in the content's size.
    surface_->installEventFilter(this);
    setGeometry(host->rect());
}

OverlayEntry::~OverlayEntry()
{
    // Read before the next line completes the result, as the host is told whether the entry was
    // still open. Completing here releases those who await an entry deleted without close().
    const bool wasOpen = !result_.isDone();
    result_.complete(std::nullopt);
    if (host_)
        host_->entryGone(this, wasOpen);
}

void OverlayEntry::close(std::optional<QVariant> result)
{
    if (result_.isDone())
        return;
    // Completed first, so that a nested close(), say from a slot on closing, returns at the check
    // above.
    result_.complete(std::move(result));
    // From here on clicks pass to what lies beneath, even while the overlay is still sliding out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    emit closing();
    if (host_)
        host_->entryClosing(this);
    // Focus goes back where it was, unless another overlay has taken it meanwhile.
    QWidget* focus = QApplication::focusWidget();
    if (focusBefore_ && focusBefore_->isVisible() && (!focus || focus == this || isAncestorOf(focus)))
        focusBefore_->setFocus(Qt::OtherFocusReason);
    if (animation_)
        animation_->stop();
    const int duration = AppMotion::reduceMotion(this) ? 0 : outDuration(kind_);
    // With no animation to run, or none that could be seen, deletion is queued at once;
    // deleteLater() keeps this object valid for the callers still on the stack.
    if (duration == 0 || !isVisible()) {
        deleteLater();
        return;
    }
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(duration);
    // Starting from the current progress lets a close during the opening slide turn back from
    // where it has got to.
    animation_->setStartValue(progress_);
    animation_->setEndValue(0.0);
    animation_->setEasingCurve(QEasingCurve::InCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { setProgress(v.toDouble()); });
    connect(animation_, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    animation_->start();
}

QCoro::Task<std::optional<QVariant>> OverlayEntry::result()
{
    // The state outlives the entry, so awaiting after the entry is gone still works.
    const OverlayResult state = result_;
    co_return co_await state;
}

void OverlayEntry::back()
{
    if (result_.isDone())
        return;
    // A handler that returns true has dealt with the step itself, and the overlay stays open.
    if (backHandler_ && backHandler_())
        return;
    close(std::nullopt);
}

OverlayEntry* OverlayEntry::of(const QWidget* widget)
{
    // The search begins with the widget itself, so an entry passed in is its own answer; with
    // nested parents the nearest entry wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* entry = qobject_cast<OverlayEntry*>(const_cast<QWidget*>(w)))
            return entry;
    }
    return nullptr;
}

void OverlayEntry::closeOf(const QWidget* content, std::optional<QVariant> result)
{
    if (OverlayEntry* entry = of(content))
        entry->close(std::move(result));
}

QRect OverlayEntry::surfaceTarget() const
{
    const QRect area = options_.area.isEmpty() ? rect() : options_.area;
    auto* layout = surface_->layout();
    switch (kind_) {
    case OverlayKind::bottomSheet: {
        const int w = area.width();
        const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w)
                                                       : layout->totalSizeHint().height();
        const int cap = static_cast<int>(std::floor(area.height() * OverlayHost::maxSheetHeightFactor));
        // The cap is raised to at least 1 because std::clamp needs a lower bound no greater than
        // the upper one, even in a tiny area.
        const int h = std::clamp(wanted, 1, std::max(1, cap));
        // QRect::bottom() is top + height - 1, hence the + 1: in an area 800 high from 0, a sheet
        // of 300 starts at 799 + 1 - 300 = 500.
        return { area.left(), area.bottom() + 1 - h, w, h };
    }
    case OverlayKind::sidePanel: {
        // An area 400 wide gives a panel of 360; one 1000 wide would give 900 and is held to 460.
        const int w = std::min(static_cast<int>(area.width() * 0.9), 460);
        return { area.right() + 1 - w, area.top(), w, area.height() };
    }
    case OverlayKind::fullWindow:
        return area;
    case OverlayKind::dialog: {
        QSize hint = layout->totalSizeHint();
        // At least 24 stays free on each side: in an area 400 wide, a hint of 500 is cut to 352.
        // The height is then measured at that final width, since narrower text wraps into more
        // lines.
        const int maxW = std::max(1, area.width() - 48);
        const int w = std::min(hint.width(), maxW);
        const int h0 = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : hint.height();
        const int h = std::min(h0, std::max(1, area.height() - 48));
        return { area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h };
    }
    }
    return area;
}

void OverlayEntry::layoutSurface()
{
    QRect target = surfaceTarget();
    const double t = progress_;
    switch (kind_) {
    case OverlayKind::bottomSheet:
        // Half-way in, a sheet 300 high stands 150 below its place; a drag adds its own offset to
        // that.
        target.translate(0, static_cast<int>(std::round((1 - t) * target.height())) + dragOffset_);
        break;
    case OverlayKind::sidePanel:
        target.translate(static_cast<int>(std::round((1 - t) * target.width())), 0);
        break;
    case OverlayKind::fullWindow:
        // A full window travels only 6 percent of its height: one 800 high starts 48 lower.
        target.translate(0, static_cast<int>(std::round((1 - t) * 0.06 * target.height())));
        break;
    case OverlayKind::dialog:
        // A dialog stays in place; progress shows only in the barrier's alpha.
        break;
    }
    surface_->setGeometry(target);
    surface_->setWindowOpacity(1);
}

void OverlayEntry::setProgress(double t)
{
    progress_ = t;
    layoutSurface();
    // Moving the surface is not enough: the barrier's alpha depends on progress, and the shadow
    // follows the surface, and both are painted by this widget.
    update();
}

void OverlayEntry::animateIn()
{
    const int duration = AppMotion::reduceMotion(this) ? 0 : inDuration(kind_);
    if (duration == 0) {
        setProgress(1);
        return;
    }
    // Puts the surface at its starting place before the first animation step, so it does not
    // appear at its final place first.
    setProgress(0);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(duration);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { setProgress(easeOutCubic(v.toDouble())); });
    connect(animation_, &QAbstractAnimation::finished, this, [this] {
        animation_->deleteLater();
        // Clearing the pointer lets eventFilter react to content changes again; the call after it
        // lays the surface out at its end position.
        animation_ = nullptr;
        setProgress(1);
    });
    animation_->start();
}

void OverlayEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor barrier = options_.barrierColor.value_or(defaultBarrier(kind_));
    barrier.setAlphaF(barrier.alphaF() * std::clamp(progress_, 0.0, 1.0));
    if (barrier.alpha() > 0)
        p.fillRect(rect(), barrier);
    // Shadows are painted here, beneath the surface, because a child widget cannot paint outside
    // its own rectangle.
    if (kind_ == OverlayKind::sidePanel) {
        QList<BoxShadow> shadow
            = { { AppColors::withAlpha(AppColors::navy, 0x33), QPointF(-2, 0), 24 } };
        AppTheme::paintShadow(p, surface_->geometry(), 24, shadow);
    } else if (kind_ == OverlayKind::dialog) {
        AppTheme::paintShadow(p, surface_->geometry(), 20, AppTheme::modalShadow());
    }
}

void OverlayEntry::setDismissible(bool dismissible)
{
    dismissible_ = dismissible;
    // The drag has to be dropped here, since the release handler closes on a long drag without
    // asking again whether dismissing is allowed.
    if (!dismissible && dragging_) {
        dragging_ = false;
        dragOffset_ = 0;
        layoutSurface();
    }
}

void OverlayEntry::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    pressOnBarrier_ = !surface_->geometry().contains(event->position().toPoint());
    dragging_ = false;
    // A press on the surface arrives here only when the content left it unaccepted, so pressing a
    // button in the sheet starts no drag.
    if (!pressOnBarrier_ && kind_ == OverlayKind::bottomSheet && options_.dragToDismiss && dismissible_
        && event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragStartY_ = event->position().toPoint().y();
    }
}

void OverlayEntry::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_)
        return;
    // Upward movement counts as zero, so the sheet cannot be lifted off its resting place.
    dragOffset_ = std::max(0, event->position().toPoint().y() - dragStartY_);
    layoutSurface();
}

void OverlayEntry::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (dragging_) {
        dragging_ = false;
        // The drag must pass a quarter of the height: with a sheet 400 high, 100 springs back and
        // 101 closes.
        const bool far = dragOffset_ > surface_->height() / 4;
        if (far) {
            // The offset is kept, so the sheet slides out from where it was let go.
            close(std::nullopt);
        } else {
            dragOffset_ = 0;
            layoutSurface();
        }
        return;
    }
    // Press and release must both fall on the barrier; a press that began in the content and
    // slipped outside, such as a text selection, closes nothing.
    if (pressOnBarrier_ && options_.barrierDismissible && dismissible_
        && !surface_->geometry().contains(event->position().toPoint()))
        close(std::nullopt);
    pressOnBarrier_ = false;
}

void OverlayEntry::keyPressEvent(QKeyEvent* event)
{
    // Repeats are left out so that one held Escape takes a single step back, not one for each
    // overlay in turn.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayEntry::resizeEvent(QResizeEvent*)
{
    layoutSurface();
}

QList<QWidget*> OverlayEntry::focusables() const
{
    QList<QWidget*> list;
    // The focus chain is a ring through the whole window, so the walk ends on coming back here and
    // needs the ancestor test. isVisibleTo() also works before the entry itself is shown.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(const_cast<OverlayEntry*>(this)) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && !list.contains(w))
            list << w;
    }
    return list;
}

void OverlayEntry::focusFirst()
{
    // focusWidget() remembers the child that last asked for focus, even if it was hidden then, so
    // a field chosen by the content comes before the first in the chain.
    if (content_ && content_->focusWidget() && isAncestorOf(content_->focusWidget())) {
        content_->focusWidget()->setFocus(Qt::PopupFocusReason);
        return;
    }
    const QList<QWidget*> list = focusables();
    // When nothing can take focus the entry takes it itself, so that Escape still arrives at
    // keyPressEvent.
    if (!list.isEmpty())
        list.first()->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

bool OverlayEntry::focusNextPrevChild(bool next)
{
    const QList<QWidget*> list = focusables();
    // Returning true claims the Tab key, so focus cannot leave the overlay even when it holds
    // nothing to focus.
    if (list.isEmpty())
        return true;
    QWidget* current = QApplication::focusWidget();
    int index = -1;
    for (int i = 0; i < list.size(); ++i) {
        // Focus on an inner part of a compound widget counts as focus on the listed widget around
        // it.
        if (list[i] == current || list[i]->isAncestorOf(current)) {
            index = i;
            break;
        }
    }
    const int n = list.size();
    // Adding n - 1 modulo n steps back without going negative: from 0 of 3, (0 + 2) % 3 is 2. With
    // no current item, Tab goes to the first and Shift+Tab to the last.
    const int target = index < 0 ? (next ? 0 : n - 1) : (index + (next ? 1 : n - 1)) % n;
    list[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool OverlayEntry::eventFilter(QObject* watched, QEvent* event)
{
    // During an animation each step lays the surface out anyway. Otherwise the layout is queued,
    // because a filter sees the request before the surface has handled it.
    if (watched == surface_ && event->type() == QEvent::LayoutRequest && !animation_)
        QMetaObject::invokeMethod(this, [this] { layoutSurface(); }, Qt::QueuedConnection);
    return false;
}

} // namespace kivora
