/*
 * Watches a scroll view's mouse and wheel events, adds up how far the user pulls past the top, and
 * runs a caller-supplied coroutine when a long enough pull ends. The event filter feeds distances
 * to the gesture; a release or the end of wheel input closes it, and the badge then shows until
 * the work finishes or throws. A refreshing flag spans the work, so pulls that end meanwhile start
 * nothing. A separate coroutine runs one sync and reports the outcome as a toast.
 */
#include "shared/widgets/kit/silent_refresh.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/sync/sync_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/toast/app_notification.h"

#include <QAbstractScrollArea>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace kivora {

// ---- PullGesture

void PullGesture::pulled(double distance)
{
    if (distance <= 0)
        return;
    distance_ += distance;
    // Distances only add up, so 50 and then 30 reach the default trigger of 80, and dragging back
    // up afterwards does not disarm.
    if (distance_ >= trigger_)
        armed_ = true;
}

bool PullGesture::scrollEnded()
{
    // Decided before the reset below, which also happens while a refresh runs: a pull that ends
    // during one is dropped, not kept for later.
    const bool start = armed_ && !refreshing_;
    distance_ = 0;
    armed_ = false;
    return start;
}

// ---- RefreshBadge

RefreshBadge::RefreshBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("refreshBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Room around the 26 circle for its shadow.
    setFixedSize(38, 38);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(AppColors::withAlpha(AppColors::black, 66));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(6);
    setGraphicsEffect(shadow);
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms makes a full turn in 60 ticks, just under a second.
        angle_ = std::fmod(angle_ + 6, 360);
        update();
    });
    hide();
}

void RefreshBadge::setAngle(double degrees)
{
    angle_ = degrees;
    update();
}

void RefreshBadge::setOpacity(double opacity)
{
    opacity_ = opacity;
    setVisible(opacity_ > 0);
    // The timer is left alone until the opacity reaches zero, so a fade-out does not freeze the
    // ring.
    if (opacity_ <= 0)
        spin_.stop();
    update();
}

void RefreshBadge::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    // The old fade deletes itself once stopped. The new one starts from the current opacity, so a
    // reversal half-way does not jump.
    if (fade_)
        fade_->stop();
    const bool still = AppMotion::reduceMotion(this);
    if (active_ && !still)
        spin_.start();
    if (still) {
        setOpacity(active_ ? 1 : 0);
        return;
    }
    show();
    raise();
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(160);
    fade_->setStartValue(opacity_);
    fade_->setEndValue(active_ ? 1.0 : 0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void RefreshBadge::paintEvent(QPaintEvent*)
{
    if (opacity_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QRectF circle(6, 6, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::navy));
    p.drawEllipse(circle);
    // The ring 5 in from the edge, stroke 2: three quarters of a turn, turning.
    const QRectF ring = circle.adjusted(6, 6, -6, -6);
    QPen pen(QColor::fromRgba(AppColors::primary), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree and counts counter-clockwise, so the negated angle
    // turns the ring clockwise.
    p.drawArc(ring, qRound(-angle_ * 16), 270 * 16);
}

// ---- SilentRefresh

SilentRefresh::SilentRefresh(QAbstractScrollArea* view, Action onRefresh, double triggerDistance)
    : QObject(view)
    , view_(view)
    , onRefresh_(std::move(onRefresh))
    , gesture_(triggerDistance)
    , badge_(new RefreshBadge(view))
{
    setObjectName(QStringLiteral("silentRefresh"));
    // The drag-scroll filter first, so this filter (installed later, called earlier) sees every
    // move before the drag consumes it.
    AppScrollBehavior::apply(view);
    // The viewport receives the mouse and wheel input; the view itself is watched for resizes and
    // shows, which move the badge.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    wheelEnd_.setSingleShot(true);
    wheelEnd_.setInterval(wheelEndMs);
    connect(&wheelEnd_, &QTimer::timeout, this, &SilentRefresh::scrollEnded);
    placeBadge();
}

bool SilentRefresh::atTop() const
{
    const QScrollBar* bar = view_->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void SilentRefresh::placeBadge()
{
    if (!view_)
        return;
    // 10 below the top edge, centred; the widget is 6 larger than the circle on each side.
    badge_->move((view_->width() - badge_->width()) / 2, 10 - 6);
    badge_->raise();
}

bool SilentRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // Only these matter; others also arrive while the view is being destroyed, when it must
    // not be touched.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    if (!view_)
        return false;
    // Pointer events that also reach the view stop here, so that no press or wheel step is counted
    // twice.
    if (watched == view_.data()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeBadge();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            if (pressed_)
                gesture_.cancel();
            pressed_ = true;
            pressY_ = e->globalPosition().y();
            pressValue_ = view_->verticalScrollBar()->value();
            lastOverscroll_ = 0;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton))
            break;
        // How far the drag went past the top: the part of its way down the view could not
        // follow.
        const QScrollBar* bar = view_->verticalScrollBar();
        const double down = e->globalPosition().y() - pressY_;
        // If the press came with the bar 30 above its minimum and the pointer is now 50 lower, 30
        // went into scrolling and 20 is overscroll.
        const double overscroll = std::max(0.0, down - (pressValue_ - bar->minimum()));
        // Only growth is passed on: going from 20 to 35 adds 15. A retreat adds nothing but lowers
        // the mark, so pulling down again counts anew.
        if (overscroll > lastOverscroll_)
            gesture_.pulled(overscroll - lastOverscroll_);
        lastOverscroll_ = overscroll;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && pressed_) {
            pressed_ = false;
            scrollEnded();
        }
        break;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Devices that report scroll phases end the pull themselves; for the rest the timer does
        // it, restarted by each wheel event.
        if (e->phase() == Qt::ScrollEnd) {
            wheelEnd_.stop();
            scrollEnded();
            break;
        }
        // Pixel deltas count as they are. Without them a notch of 120 units counts 40, so two
        // notches reach the default trigger of 80.
        const double up = !e->pixelDelta().isNull() ? e->pixelDelta().y()
                                                    : e->angleDelta().y() / 120.0 * wheelNotchPixels;
        if (up > 0 && atTop())
            gesture_.pulled(up);
        wheelEnd_.start();
        break;
    }
    default:
        break;
    }
    return false;
}

void SilentRefresh::scrollEnded()
{
    if (gesture_.scrollEnded())
        runRefresh();
}

QCoro::Task<> SilentRefresh::runRefresh()
{
    // The view, and this object with it, may be destroyed while the work is awaited, so members
    // are touched afterwards only if this guard still holds.
    QPointer<SilentRefresh> self(this);
    QPointer<RefreshBadge> badge(badge_);
    // Set before the first suspension, so that a scroll end during the work cannot start a second
    // refresh.
    gesture_.setRefreshing(true);
    badge_->setActive(true);
    // A copy: the work may outlive this object, and with it the action's captures.
    const Action action = onRefresh_;
    try {
        if (action)
            co_await action();
    } catch (...) {
        // The badge goes away whatever happened to the work.
    }
    if (!self)
        co_return;
    gesture_.setRefreshing(false);
    if (badge)
        badge->setActive(false);
}

// ---- triggerSilentSync

QCoro::Task<void> triggerSilentSync(QWidget* context, ProviderContainer& container)
{
    QPointer<QWidget> view(context);
    // This shared pointer keeps the service alive across the await, for the error and count read
    // after it.
    std::shared_ptr<SyncService> service;
    try {
        // A provider that throws is treated like one without a service: the coroutine ends with no
        // toast.
        service = container.read(syncServiceProvider);
    } catch (...) {
        service.reset();
    }
    if (!service)
        co_return;
    try {
        co_await service->syncNow();
    } catch (...) {
        // The engine reports its failures through its last error.
    }
    if (!view)
        co_return;
    if (service->lastError()) {
        AppNotification::error(view, tr2("Couldn't refresh — check your connection.",
                                         "Imeshindwa kusasisha — angalia mtandao wako."));
    } else if (service->pulledCount() < 1) {
        AppNotification::info(view, tr2("Already up to date.", "Tayari iko sawa."));
    } else {
        AppNotification::success(view, tr2("Updated with the latest changes.", "Imesasishwa na mabadiliko mapya."));
    }
}

} // namespace kivora
