/*
 * Shows one toast card at a time as a child of an OverlayHost, holding the card and its dismissal
 * timer in two process-wide guarded slots. show() finds the host above a widget and works out the
 * lift; showVia() empties both slots, builds the card, installs it as an event filter on the host
 * and starts it. The card then places itself, recomputing its geometry on each animation step,
 * host resize and layout request from the host's size and the tour's rectangles. A click, an
 * action button and the timer all end in dismiss(), which fades the card and deletes it later,
 * while a new toast deletes the old card at once.
 */
#include "shared/widgets/toast/app_notification.h"

#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

class AppToast;

// The process-wide slots: the card on screen and the timer that will dismiss it.
QPointer<AppToast>& currentToast()
{
    // Guarded, because the card deletes itself after its fade and also dies with its host; neither
    // path touches this slot, which then reads as null.
    static QPointer<AppToast> toast;
    return toast;
}

QPointer<QTimer>& currentTimer()
{
    // The timer is a child of its toast, so this pointer turns null when the toast is deleted.
    static QPointer<QTimer> timer;
    return timer;
}

class AppToast : public QWidget {
public:
    // Lays out icon, message and buttons from left to right and leaves the card fully transparent.
    // Nothing is placed or shown before start(). The host becomes the parent and so bounds the
    // card's lifetime.
    AppToast(OverlayHost* host, const QString& message, QColor color, std::optional<QString> icon,
        QList<ToastAction> actions, double lift)
        : QWidget(host)
        , color_(color)
        , actions_(std::move(actions))
        , lift_(lift)
    {
        setObjectName(QStringLiteral("appToast"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        // With the same policy on the buttons, a toast leaves keyboard focus in the field the user
        // is typing in, even when it is clicked.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(0);
        if (icon) {
            auto* iconLabel = new QLabel;
            iconLabel->setObjectName(QStringLiteral("toastIconLabel"));
            iconLabel->setPixmap(MaterialIcons::pixmap(*icon, 20, Qt::white, devicePixelRatioF()));
            iconLabel->setFixedSize(20, 20);
            row->addWidget(iconLabel, 0, Qt::AlignVCenter);
            row->addSpacing(12);
        }
        message_ = new QLabel(message);
        message_->setObjectName(QStringLiteral("toastMessageLabel"));
        // Callers' texts may hold characters such as < that a label would otherwise try to read as
        // rich text.
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        QFont f = AppTheme::font(TextStyle::bodyMedium);
        f.setWeight(QFont::Medium);
        message_->setFont(f);
        QPalette p = message_->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        message_->setPalette(p);
        // Clicks on the text land on the card, whose mouseReleaseEvent() dismisses it.
        message_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(message_, 1);
        for (qsizetype i = 0; i < actions_.size(); ++i) {
            const ToastAction& action = actions_.at(i);
            row->addSpacing(8);
            // A single & in a button's text marks a shortcut letter and is not drawn. "Save &
            // print" is passed as "Save && print" and appears with one &.
            auto* button = new QPushButton(QString(action.label).replace(
                QLatin1Char('&'), QLatin1String("&&")));
            button->setObjectName(
                i == 0 ? QStringLiteral("toastActionButton") : QStringLiteral("toastSecondActionButton"));
            button->setProperty("variant", QStringLiteral("text"));
            button->setFocusPolicy(Qt::NoFocus);
            const QColor labelColor = action.color.value_or(Qt::white);
            // name() gives #rrggbb, so the alpha of an action's colour has no effect here.
            button->setStyleSheet(QStringLiteral(
                "QPushButton { color: %1; font-size: 13px; font-weight: bold; min-height: 28px;"
                " padding: 0 8px; background: transparent; border: none; }")
                                      .arg(labelColor.name()));
            const std::function<void()> pressed = action.onPressed;
            connect(button, &QPushButton::clicked, this, [this, pressed] {
                // A button clicked again during the fade does not run its action a second time.
                if (dismissing_)
                    return;
                if (pressed)
                    pressed();
                dismiss();
            });
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
        effect_ = new QGraphicsOpacityEffect(this);
        effect_->setOpacity(0);
        setGraphicsEffect(effect_);
        setAccessibleName(message);
    }

    // Recomputes the whole geometry from the host's present size, so it can be called at any
    // moment. The card is the host's width less 16 px on each side, and its resting bottom edge
    // lies bottomOffset(lift_) above the host's: in a host 800 px high with no lift, at 800 - 80 =
    // 720.
    void place()
    {
        auto* host = parentWidget();
        if (!host)
            return;
        const int w = std::max(1, host->width() - 32);
        // The wrapped message makes the height depend on the width, so the layout is asked for its
        // height at exactly w.
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w)
                                                    : layout()->totalSizeHint().height();
        int bottom = host->height() - static_cast<int>(AppNotification::bottomOffset(lift_));
        // The offset is a quarter of the height when invisible and 0 when fully shown: a 60 px
        // card starts 15 px low.
        const int slide = static_cast<int>(std::round((1 - visible_) * h / 4.0));
        // Above the tour too, so it moves off the tour's card and controls instead of covering
        // them: to the window's top, else just above or below the card.
        const QList<QRect> tour = tourRects(host);
        // Tests the resting place without the slide, so the chosen spot does not change during the
        // animation.
        const auto clear = [&](int b) {
            const QRect r(16, b - h, w, h);
            return std::none_of(tour.begin(), tour.end(), [&r](const QRect& t) { return t.intersects(r); });
        };
        if (!clear(bottom)) {
            // Candidate bottom edges in order of preference. QRect::bottom() is the last row
            // inside the rectangle, so + 9 leaves the same 8 px gap below as - 8 leaves above. If
            // no candidate fits, the usual place near the bottom is kept.
            QList<int> bottoms { 16 + h };
            for (const QRect& t : tour)
                bottoms << t.top() - 8 << t.bottom() + 9 + h;
            for (const int b : bottoms) {
                if (b - h >= 0 && b <= host->height() && clear(b)) {
                    bottom = b;
                    break;
                }
            }
        }
        setGeometry(16, bottom - h + slide, w, h);
    }

    // Shown after its first frame, then fades and slides in.
    void start()
    {
        // visible_ is still 0, so the card appears transparent and slightly low, which is the pose
        // the entry animation starts from.
        place();
        show();
        raise();
        // The card takes no focus, so an alert event is what tells a screen reader about it.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        QPointer<AppToast> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->animateTo(1);
        });
    }

    // Repeated calls do nothing. The first starts the fade and schedules deletion for when the
    // fade has run, so the card still exists, and current() still returns it, for motionMs
    // afterwards.
    void dismiss()
    {
        if (dismissing_)
            return;
        dismissing_ = true;
        animateTo(0);
        // The card is the timer's context, so nothing runs if a new toast has deleted it in the
        // meantime.
        QTimer::singleShot(AppNotification::motionMs, this, [this] { deleteLater(); });
    }

    bool isDismissing() const { return dismissing_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

    // The card keeps receiving the mouse while the button is down, so dragging off it before
    // letting go cancels the dismissal.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            dismiss();
    }

    // A layout request comes from the card's own layout, and also from
    // TourOverlay::placeControls(), which posts one when the tour's card or controls may have
    // moved.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

    // Watches the host, where showVia() installs it. Returning false leaves the event to the host.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    // The tour's card and controls in the host's coordinates, when a tour shows in this host.
    static QList<QRect> tourRects(QWidget* host)
    {
        TourOverlay* tour = PageTour::current();
        if (!tour || !tour->isVisible() || tour->parentWidget() != host)
            return {};
        QList<QRect> out;
        // The tour has no card rectangle between steps, so empty ones are left out. Adding
        // tour->pos() gives host coordinates only because the tour was checked to be a direct
        // child of the host.
        for (const QRectF& r : { tour->cardGeometry(), tour->controlsGeometry() }) {
            if (!r.isEmpty())
                out << r.toAlignedRect().translated(tour->pos());
        }
        return out;
    }

    // Starts from the present visible_ value, so a dismissal halfway through the entry, say at
    // 0.6, fades from 0.6 without a jump.
    void animateTo(double target)
    {
        // While fading out the card lets clicks through to the page beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents, target < 1);
        if (animation_)
            animation_->stop();
        if (AppMotion::reduceMotion(this)) {
            setVisibleValue(target);
            return;
        }
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(AppNotification::motionMs);
        animation_->setStartValue(visible_);
        animation_->setEndValue(target);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setVisibleValue(v.toDouble()); });
        animation_->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // One value drives both opacity and slide, which keeps them in step; place() reads it for the
    // offset.
    void setVisibleValue(double v)
    {
        visible_ = v;
        effect_->setOpacity(v);
        place();
    }

    QColor color_;
    QList<ToastAction> actions_;
    double lift_;
    QLabel* message_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    QPointer<QVariantAnimation> animation_;
    // 0 is transparent and lowered, 1 is opaque and in its resting place.
    double visible_ = 0;
    bool dismissing_ = false;

};

// Removes the current toast at once, without its exit animation.
void dismissCurrent()
{
    // Null when the toast has already gone, since the timer is its child.
    if (currentTimer()) {
        currentTimer()->stop();
        currentTimer()->deleteLater();
    }
    currentTimer() = nullptr;
    // Deleted directly and not through the event loop, so two cards are never on screen together.
    if (currentToast())
        delete currentToast().data();
    currentToast() = nullptr;
}

} // namespace

// Info and success share the navy card; by default only the icon tells them apart.
QColor AppNotification::colorOf(AppNotificationType type)
{
    switch (type) {
    case AppNotificationType::info:
    case AppNotificationType::success:
        return QColor::fromRgba(AppColors::navy);
    case AppNotificationType::error:
        return QColor::fromRgba(AppColors::error);
    case AppNotificationType::warning:
        return QColor::fromRgba(AppColors::warning);
    }
    return QColor::fromRgba(AppColors::navy);
}

// An empty name means no icon, which showVia() tests for.
QString AppNotification::defaultIconOf(AppNotificationType type)
{
    switch (type) {
    case AppNotificationType::info:
        return {};
    case AppNotificationType::success:
        return QStringLiteral("check_circle");
    case AppNotificationType::error:
        return QStringLiteral("error");
    case AppNotificationType::warning:
        return QStringLiteral("warning");
    }
    return {};
}

void AppNotification::show(QWidget* context, const QString& message, ToastOptions options)
{
    if (!context)
        return;
    OverlayHost* host = nullptr;
    // The search begins at the context itself, so a host may be passed directly.
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if ((host = qobject_cast<OverlayHost*>(w)))
            break;
    }
    if (!host)
        return;
    // No on-screen keyboard and no bottom inset on the desktop: the lift is the bar's alone.
    const double lift = std::max(0.0, NavBarLift::of(context));
    showVia(host, message, std::move(options), lift);
}

void AppNotification::showVia(
    OverlayHost* overlay, const QString& message, ToastOptions options, double navLift)
{
    if (!overlay)
        return;
    dismissCurrent();
    std::optional<QString> icon;
    // An icon given by the caller wins over the kind's own, and showIcon off hides both.
    if (options.showIcon) {
        if (options.icon)
            icon = options.icon;
        else if (const QString d = defaultIconOf(options.type); !d.isEmpty())
            icon = d;
    }
    QList<ToastAction> actions;
    if (options.action)
        actions.append(std::move(*options.action));
    // Given without a first action, this one moves to position 0 and its button gets the object
    // name toastActionButton.
    if (options.secondAction)
        actions.append(std::move(*options.secondAction));
    auto* toast = new AppToast(overlay, message, colorOf(options.type), icon, std::move(actions),
        std::max(0.0, navLift));
    // Qt drops the filter by itself when the toast is destroyed.
    overlay->installEventFilter(toast);
    overlay->setToast(toast);
    currentToast() = toast;
    toast->start();

    // Being a child of the toast, the timer cannot outlive it, so the slot read in the callback
    // still holds the toast this timer was made for.
    auto* timer = new QTimer(toast);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, toast, [] {
        if (currentToast())
            currentToast()->dismiss();
    });
    // The time counts from the start of the entry: a default toast begins to fade at 4000 ms and
    // is deleted about 220 ms later.
    timer->start(options.durationMs.value_or(defaultDurationMs));
    currentTimer() = timer;
}

void AppNotification::success(QWidget* context, const QString& message)
{
    // The values follow the field order of ToastOptions: type, duration, icon, showIcon, action,
    // second action. Reordering that struct changes what these calls mean.
    show(context, message, { AppNotificationType::success, {}, {}, true, {}, {} });
}

void AppNotification::error(QWidget* context, const QString& message)
{
    show(context, message, { AppNotificationType::error, {}, {}, true, {}, {} });
}

void AppNotification::warning(QWidget* context, const QString& message)
{
    show(context, message, { AppNotificationType::warning, {}, {}, true, {}, {} });
}

void AppNotification::info(QWidget* context, const QString& message, std::optional<int> durationMs,
    std::optional<QString> icon, std::optional<ToastAction> action)
{
    const bool showIcon = icon.has_value();
    show(context, message,
        { AppNotificationType::info, durationMs, std::move(icon), showIcon, std::move(action), {} });
}

// Stays non-null during the exit fade, until the card is deleted.
QWidget* AppNotification::current()
{
    return currentToast();
}

} // namespace kivora
